# The least gauge's hot paths, written by hand for the product's instruction set (i586, x87) and
# the platform's __stdcall convention: the master's update over its 23 records, the nav update with
# its one-time sync and decision table, draw, generate and both clicks. The panel table is read
# afresh from least_import at every call; each bound flag is stored without being read; the click
# starts the sound first. The records are those of least_paths.cpp.
        .intel_syntax noprefix
        .text

        .set PANELS, least_import + 4         # the table pointer of the import record
        .set ELEMENT_LIST_UPDATE, 12          # offsets in the panel services table
        .set ELEMENT_LIST_GENERATE, 16
        .set ELEMENT_LIST_PLOT, 20
        .set TRIGGER_KEY_EVENT, 40
        .set LOOKUP_VAR, 52
        .set IMAGE_FLAGS, 16                  # in an element header
        .set HIDDEN, 0x40000000
        .set VAR_PTR, 4                       # in a MODULE_VAR
        .set VAR_VALUE, 16
        .set MODULE_VAR_BYTES, 32
        .set SOUND_DATA, 0                    # in the least's sound record
        .set SOUND_SIZE, 4
        .set SOUND_BUFFER, 8
        .set GET_STATUS, 9 * 4                # buffer method slots
        .set PLAY, 12 * 4
        .set RESTORE, 20 * 4
        .set PLAYING, 1
        .set LOST, 2
        .set NAV_LIGHTS_ON_EVENT, 0x10208
        .set NAV_LIGHTS_OFF_EVENT, 0x10209

# ON transition: the ON icon shows, the OFF icon hides; the OFF transition the reverse.
.macro SHOW_ON
        and     dword ptr [least_on + IMAGE_FLAGS], ~HIDDEN
        or      dword ptr [least_off + IMAGE_FLAGS], HIDDEN
.endm
.macro SHOW_OFF
        and     dword ptr [least_off + IMAGE_FLAGS], ~HIDDEN
        or      dword ptr [least_on + IMAGE_FLAGS], HIDDEN
.endm

.macro SEND_KEY_EVENT event
        push    0
        push    \event
        mov     eax, [PANELS]
        call    [eax + TRIGGER_KEY_EVENT]
.endm

.macro UPDATE_ELEMENTS
        push    dword ptr [least_list]
        mov     eax, [PANELS]
        call    [eax + ELEMENT_LIST_UPDATE]
.endm

# The click sound: the one buffer plays unless it plays already. A failed status query counts as
# status 0; a lost buffer is restored and written again (least_fill) before it plays.
.macro PLAY_CLICK
        mov     eax, [least_sound]
        test    eax, eax
        jz      .Lsilent\@
        mov     ecx, [eax + SOUND_BUFFER]
        test    ecx, ecx
        jz      .Lsilent\@
        push    0                             # the status word
        push    esp
        push    ecx
        mov     edx, [ecx]
        call    [edx + GET_STATUS]
        test    eax, eax
        pop     eax
        js      .Lplay\@
        test    al, PLAYING
        jnz     .Lsilent\@
        test    al, LOST
        jz      .Lplay\@
        mov     eax, [least_sound]
        mov     ecx, [eax + SOUND_BUFFER]
        push    ecx
        mov     edx, [ecx]
        call    [edx + RESTORE]
        test    eax, eax
        js      .Lsilent\@
        mov     eax, [least_sound]
        push    dword ptr [eax + SOUND_SIZE]
        push    dword ptr [eax + SOUND_DATA]
        push    dword ptr [eax + SOUND_BUFFER]
        call    least_fill
        add     esp, 12
        test    al, al
        jz      .Lsilent\@
.Lplay\@:
        mov     eax, [least_sound]
        mov     ecx, [eax + SOUND_BUFFER]
        push    0
        push    0
        push    0
        push    ecx
        mov     edx, [ecx]
        call    [edx + PLAY]
.Lsilent\@:
.endm

# void __stdcall least_update_master(void)
        .globl  least_update_master
        .type   least_update_master, @function
least_update_master:
        xor     eax, eax
        cmp     dword ptr [least_switch], 1
        sete    al
        .set    record, 0
        .rept   23
        mov     ecx, [least_flags + record * MODULE_VAR_BYTES + VAR_PTR]
        test    ecx, ecx
        jz      1f
        mov     [ecx], eax
1:
        .set    record, record + 1
        .endr
        UPDATE_ELEMENTS
        ret
        .size   least_update_master, . - least_update_master

# void __stdcall least_update_nav(void)
        .globl  least_update_nav
        .type   least_update_nav, @function
least_update_nav:
        push    offset least_nav1
        mov     eax, [PANELS]
        call    [eax + LOOKUP_VAR]
        # The sync: lit (ordered not equal to 0.0: equal and unordered both set ZF), not yet
        # synced, powered.
        fldz
        fcomp   qword ptr [least_nav1 + VAR_VALUE]
        fnstsw  ax
        sahf
        je      .Ldecide
        cmp     dword ptr [least_check], 0
        jne     .Ldecide
        cmp     dword ptr [least_nav_on], 1
        jne     .Ldecide
        mov     dword ptr [least_check], 1
        mov     dword ptr [least_switch], 1
        SHOW_ON
.Ldecide:
        mov     eax, [least_nav_on]
        cmp     eax, 1
        jne     .Lnot_powered
        cmp     dword ptr [least_switch], 1
        jne     .Loff_event                   # row 4
        cmp     dword ptr [least_owed], 1
        jne     .Lupdate                      # row 2
        SEND_KEY_EVENT NAV_LIGHTS_ON_EVENT    # row 1
        mov     dword ptr [least_owed], 0
        jmp     .Lupdate
.Lnot_powered:
        test    eax, eax
        jz      .Loff_event                   # row 3
        cmp     dword ptr [least_switch], 0
        jne     .Lupdate                      # row 6
.Loff_event:                                  # rows 3, 4 and 5
        SEND_KEY_EVENT NAV_LIGHTS_OFF_EVENT
        mov     dword ptr [least_owed], 1
.Lupdate:
        UPDATE_ELEMENTS
        ret
        .size   least_update_nav, . - least_update_nav

# void __stdcall least_draw(void)
        .globl  least_draw
        .type   least_draw, @function
least_draw:
        push    dword ptr [least_list]
        mov     eax, [PANELS]
        call    [eax + ELEMENT_LIST_PLOT]
        ret
        .size   least_draw, . - least_draw

# void __stdcall least_generate(UINT32 phase)
        .globl  least_generate
        .type   least_generate, @function
least_generate:
        mov     eax, [PANELS]
        push    dword ptr [esp + 4]
        push    dword ptr [least_list]
        call    [eax + ELEMENT_LIST_GENERATE]
        ret     4
        .size   least_generate, . - least_generate

# SINT32 __stdcall least_click_master(UINT32 point, UINT32 event)
        .globl  least_click_master
        .type   least_click_master, @function
least_click_master:
        PLAY_CLICK
        cmp     dword ptr [least_switch], 0
        jne     .Lmaster_off
        SHOW_ON
        mov     dword ptr [least_switch], 1
        xor     eax, eax
        ret     8
.Lmaster_off:
        SHOW_OFF
        mov     dword ptr [least_switch], 0
        xor     eax, eax
        ret     8
        .size   least_click_master, . - least_click_master

# SINT32 __stdcall least_click_nav(UINT32 point, UINT32 event)
        .globl  least_click_nav
        .type   least_click_nav, @function
least_click_nav:
        PLAY_CLICK
        cmp     dword ptr [least_switch], 0
        jne     .Lnav_off
        mov     dword ptr [least_switch], 1
        SHOW_ON
        cmp     dword ptr [least_nav_on], 1
        jne     .Lnav_done
        SEND_KEY_EVENT NAV_LIGHTS_ON_EVENT
.Lnav_done:
        xor     eax, eax
        ret     8
.Lnav_off:
        mov     dword ptr [least_switch], 0
        SHOW_OFF
        xor     eax, eax
        ret     8
        .size   least_click_nav, . - least_click_nav

        .section .note.GNU-stack, "", @progbits
