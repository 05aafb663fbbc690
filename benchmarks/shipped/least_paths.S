# The least gauge's code, every measured path of it, written by hand for the product's instruction
# set (i586) and the platform's __stdcall convention (the callee pops its arguments; eax, ecx and
# edx are the callee's, ebx, esi, edi and ebp the caller's). The records are least_records.cpp.
#
# What it keeps of the gauges' rules: the panel table is read from least_import before every
# service call; each bound flag is stored on every update without being read; the click starts
# the sound before the switch moves; a click tests the switch word, sets it to 1 or 0 and applies
# the matching transition, which sets or clears bit 30 of each icon's flags and keeps every other
# bit (applied twice it gives what it gives once); the sound object is a zero-filled local-heap
# block of its four words and one slot, made at install and given back at kill. The sound's work is
# that of the library's operations on a ring of buffer_count slots, whatever the count: the click
# plays the current slot's buffer (and steps the ring when it plays), kill releases every slot.
        .intel_syntax noprefix

        .set PANELS, least_import + 4         # the table pointer of the import record
        .set ELEMENT_LIST_INSTALL, 4          # offsets in the panel services table
        .set ELEMENT_LIST_UPDATE, 12
        .set ELEMENT_LIST_GENERATE, 16
        .set ELEMENT_LIST_PLOT, 20
        .set ELEMENT_LIST_KILL, 24
        .set MOUSE_LIST_INSTALL, 28
        .set MOUSE_LIST_REGISTER, 32
        .set MOUSE_LIST_UNREGISTER, 36
        .set TRIGGER_KEY_EVENT, 40
        .set REGISTER_VAR_BY_NAME, 44
        .set LOOKUP_VAR, 52
        .set UNREGISTER_VAR_BY_NAME, 56
        .set IMAGE_FLAGS, 16                  # in an element header
        .set HIDDEN, 0x40000000
        .set BACKGROUND_IMAGE, 32             # the static image's IMAGE pointer
        .set IMAGE_SIZE, 4                    # in an IMAGE
        .set VAR_PTR, 4                       # in a MODULE_VAR
        .set VAR_VALUE, 16
        .set MODULE_VAR_BYTES, 32
        .set VAR_TYPE_SINT32, 19
        .set NAV_LIGHTS_ON_EVENT, 0x10208
        .set NAV_LIGHTS_OFF_EVENT, 0x10209
        .set RT_RCDATA, 10
        .set DSSCL_NORMAL, 1
        .set LMEM_ZEROINIT, 0x40
        .set SOUND_OBJECT, least_master + 32  # the click element's sound object
        .set WAVE_DATA, 0                     # in a sound object: the samples, their count,
        .set WAVE_SIZE, 4
        .set BUFFER_COUNT, 8                  # the slots (1 for the click), the current slot (0
        .set CURRENT_BUFFER, 12               # from the zero fill) and the ring of slots
        .set SLOT_0, 16
        .set SOUND_OBJECT_BYTES, 4 * 4 + 1 * 4
        .set QUERY_INTERFACE, 0 * 4           # method slots: every object
        .set RELEASE, 2 * 4
        .set CREATE_SOUND_BUFFER, 3 * 4       # the device
        .set SET_COOPERATIVE_LEVEL, 6 * 4
        .set GET_STATUS, 9 * 4                # a buffer
        .set LOCK, 11 * 4
        .set PLAY, 12 * 4
        .set SET_CURRENT_POSITION, 13 * 4
        .set STOP, 18 * 4
        .set UNLOCK, 19 * 4
        .set RESTORE, 20 * 4
        .set PLAYING, 1                       # buffer status bits
        .set LOST, 2
        .set BUFFER_FLAGS, 0x100F2            # static; 3D, frequency, pan and volume control; position 2
        .set RIFF, 0x46464952
        .set WAVE, 0x45564157
        .set FMT, 0x20746D66
        .set DATA, 0x61746164
        .set SMALLEST_FORMAT, 14              # bytes of a format record, up to its block alignment
        .set PLATFORM_FORMAT, 18              # the whole record the platform reads, up to its extra count

        .bss
        .align  4
least_status:       .long 0                   # GetStatus's answer
least_lock:         .long 0, 0, 0, 0          # Lock's two regions: first, its bytes, second, its bytes
least_i3d:          .long 0                   # what the 3D-interface query hands out, released at once
least_walk_end:     .long 0                   # where the wave's chunk walk ends
least_scan_data:    .long 0                   # a "data" chunk met before the format: its body's offset
least_scan_size:    .long 0                   #   and its length (0: no samples yet)
least_spare_format: .long 0, 0, 0, 0, 0       # a format record shorter than 18 bytes, completed

        .data
        .align  4
# The buffer description's five fields: size, flags, bytes, reserved, format.
least_description:  .long 20, BUFFER_FLAGS, 0, 0, 0

        .text

.macro SEND_KEY_EVENT event
        push    0
        push    \event
        mov     eax, [PANELS]
        call    [eax + TRIGGER_KEY_EVENT]
.endm

# ---------------------------------------------------------------------------------------------
# void __stdcall least_update_master(void): 1 when the switch word is 1, else 0, into every bound
# flag: per record its pointer loaded, tested and, when bound, stored through (3 instructions for an
# unbound record, 4 for a bound one: 76 + k for k bound flags, as the compiler makes it of plain
# code). Shorter forms exist that the compiler does not make of plain code: the pointer tested where
# it lies and loaded only when bound (cmp [record], 0; je; mov; mov: 2 and 4 instructions, 51 + 2k),
# or tested with jecxz (2 and 3, 53 + k); and the value taken as the switch word itself, which the
# clicks keep at 0 or 1 (2 fewer). They are not used, so that the least stays the measure of what
# the code can be as compiled.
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
        push    dword ptr [least_list]
        mov     eax, [PANELS]
        call    [eax + ELEMENT_LIST_UPDATE]
        ret
        .size   least_update_master, . - least_update_master

# void __stdcall least_update_nav(void)
#   nav_on 1: the one-time sync, then rows 1 (on-event owed: sent), 2 (nothing) and 4 (switch off);
#   nav_on 0: row 3; any other nav_on: row 5 (switch off) or row 6 (switch on: nothing).
# Lit is an ordered "not equal to zero" of the lights' value: with h the high word doubled (the
# sign shifted out) and l the low word, h + (l != 0) - 1 lies below 0xFFE00000 exactly for a value
# that is neither a zero nor a NaN (imul by 2 doubles the high word in one instruction). nav_on is
# tested first: only the powered rows can sync, so only they pay for the lit test, and only until
# the sync has fired (once it has, the lights are not looked at).
        .globl  least_update_nav
        .type   least_update_nav, @function
least_update_nav:
        push    offset least_nav1
        mov     eax, [PANELS]
        call    [eax + LOOKUP_VAR]
        cmp     dword ptr [least_nav_on], 1
        je      .Lpowered
        jb      .Loff_event                   # row 3
        cmp     dword ptr [least_switch], 0
        jne     .Lnav_elements                # row 6
.Loff_event:                                  # rows 3, 4 and 5: held off on every update
        SEND_KEY_EVENT NAV_LIGHTS_OFF_EVENT
        mov     dword ptr [least_owed], 1
.Lnav_elements:
        push    dword ptr [least_list]
        mov     eax, [PANELS]
        call    [eax + ELEMENT_LIST_UPDATE]
        ret
.Lpowered:
        cmp     dword ptr [least_check], 0
        jne     .Lon_rows                     # synced already: the lights are not looked at
        imul    eax, [least_nav1 + VAR_VALUE + 4], 2
        cmp     dword ptr [least_nav1 + VAR_VALUE], 1
        sbb     eax, 0
        cmp     eax, 0xFFDFFFFF
        ja      .Lon_rows                     # unlit
        mov     dword ptr [least_check], 1    # the sync: the switch follows the lit lights
        mov     dword ptr [least_switch], 1
        and     dword ptr [least_on + IMAGE_FLAGS], ~HIDDEN
        or      dword ptr [least_off + IMAGE_FLAGS], HIDDEN
.Lon_rows:
        cmp     dword ptr [least_switch], 1
        jne     .Loff_event                   # row 4
        cmp     dword ptr [least_owed], 1
        jne     .Lnav_elements                # row 2
        SEND_KEY_EVENT NAV_LIGHTS_ON_EVENT    # row 1
        mov     dword ptr [least_owed], 0
        push    dword ptr [least_list]
        mov     eax, [PANELS]
        call    [eax + ELEMENT_LIST_UPDATE]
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

# The wave of the sound object in ebx (its samples and their count) written into the buffer held at
# `slot` (an address operand that names one of its slots) from the buffer's start, through both
# regions of the lock (never more than the wave from either); a failed lock goes to `failed`.
# WRITE_WAVE_SPLIT must follow in the same routine. Clobbers eax, ecx, edx, esi and edi.
.macro WRITE_WAVE name, failed, slot
        mov     ecx, [\slot]
        push    0
        push    offset least_lock + 12
        push    offset least_lock + 8
        push    offset least_lock + 4
        push    offset least_lock
        push    dword ptr [ebx + WAVE_SIZE]
        push    0
        push    ecx
        mov     edx, [ecx]
        call    [edx + LOCK]
        test    eax, eax
        js      \failed
        mov     esi, [ebx + WAVE_DATA]
        mov     edi, [least_lock]
        mov     edx, [ebx + WAVE_SIZE]
        mov     ecx, [least_lock + 4]
        cmp     ecx, edx
        jb      .L\name\()_split            # the first region is shorter than the wave
        mov     ecx, edx
        shr     ecx, 2
        rep movsd
        mov     ecx, edx
        and     ecx, 3
        rep movsb
.L\name\()_unlock:
        push    dword ptr [least_lock + 12]
        push    dword ptr [least_lock + 8]
        push    dword ptr [least_lock + 4]
        push    dword ptr [least_lock]
        mov     ecx, [\slot]
        push    ecx
        mov     edx, [ecx]
        call    [edx + UNLOCK]
.endm
# Its out-of-line part, placed where the flow does not reach: a lock whose first region is shorter
# than the wave.
.macro WRITE_WAVE_SPLIT name
.L\name\()_split:                           # the first region whole, the rest into the second
        sub     edx, ecx
        rep movsb
        mov     edi, [least_lock + 8]
        mov     ecx, [least_lock + 12]
        cmp     ecx, edx
        jb      1f
        mov     ecx, edx
1:
        rep movsb
        jmp     .L\name\()_unlock
.endm

# ---------------------------------------------------------------------------------------------
# The click sound, as the click point's play of the click element with flags 0 does it: the
# buffer of the sound object's current slot plays unless it plays already. A failed status query
# counts as status 0. A playing or lost buffer (PLAY_CLICK_BUSY_OR_LOST, out of line): with one
# slot a playing buffer gives no sound; with more the ring moves on (least_ring_step); a lost
# buffer is restored and the object's wave written into it again before it plays, and when either
# fails no sound starts. No object, or no buffer in the current slot: no sound. Clobbers eax, ecx,
# edx.
.macro CURRENT_SLOT_BUFFER reg            # \reg: the buffer in the current slot of the object in \reg
        mov     eax, [\reg + CURRENT_BUFFER]
        mov     \reg, [\reg + SLOT_0 + eax * 4]
.endm
.macro PLAY_CLICK name
        mov     ecx, [SOUND_OBJECT]
        test    ecx, ecx
        jz      .L\name\()_sounded
        CURRENT_SLOT_BUFFER ecx
        test    ecx, ecx
        jz      .L\name\()_sounded
        push    offset least_status
        push    ecx
        mov     edx, [ecx]
        call    [edx + GET_STATUS]
        test    eax, eax
        js      .L\name\()_play
        test    byte ptr [least_status], PLAYING | LOST
        jnz     .L\name\()_busy_or_lost
.L\name\()_play:
        mov     ecx, [SOUND_OBJECT]
        CURRENT_SLOT_BUFFER ecx
.L\name\()_play_ecx:
        push    0
        push    0
        push    0
        push    ecx
        mov     edx, [ecx]
        call    [edx + PLAY]
.L\name\()_sounded:
.endm
.macro PLAY_CLICK_BUSY_OR_LOST name
.L\name\()_busy_or_lost:
        test    byte ptr [least_status], PLAYING
        jz      .L\name\()_lost
        mov     ecx, [SOUND_OBJECT]
        cmp     dword ptr [ecx + BUFFER_COUNT], 1
        je      .L\name\()_sounded             # a single buffer that plays: no sound
        call    least_ring_step
        jmp     .L\name\()_selected
.L\name\()_lost:
        call    least_restore
.L\name\()_selected:
        mov     ecx, eax
        test    ecx, ecx
        jnz     .L\name\()_play_ecx
        jmp     .L\name\()_sounded
.endm

# The two transitions: the ON transition shows the ON icon and hides the OFF icon, the OFF
# transition the reverse; bit 30 set or cleared, every other bit kept.
.macro ON_TRANSITION
        and     dword ptr [least_on + IMAGE_FLAGS], ~HIDDEN
        or      dword ptr [least_off + IMAGE_FLAGS], HIDDEN
.endm
.macro OFF_TRANSITION
        or      dword ptr [least_on + IMAGE_FLAGS], HIDDEN
        and     dword ptr [least_off + IMAGE_FLAGS], ~HIDDEN
.endm

# SINT32 __stdcall least_click_master(UINT32 point, UINT32 event): switch word 0, on; else off.
        .globl  least_click_master
        .type   least_click_master, @function
least_click_master:
        PLAY_CLICK master
        cmp     dword ptr [least_switch], 0
        jne     .Lmaster_off
        mov     dword ptr [least_switch], 1
        ON_TRANSITION
        xor     eax, eax
        ret     8
.Lmaster_off:
        mov     dword ptr [least_switch], 0
        OFF_TRANSITION
        xor     eax, eax
        ret     8
        PLAY_CLICK_BUSY_OR_LOST master
        .size   least_click_master, . - least_click_master

# SINT32 __stdcall least_click_nav(UINT32 point, UINT32 event): switched on while powered, the
# on-event goes at once; the off-event follows at the next update.
        .globl  least_click_nav
        .type   least_click_nav, @function
least_click_nav:
        PLAY_CLICK nav
        cmp     dword ptr [least_switch], 0
        jne     .Lnav_off
        mov     dword ptr [least_switch], 1
        ON_TRANSITION
        cmp     dword ptr [least_nav_on], 1
        jne     .Lnav_clicked
        SEND_KEY_EVENT NAV_LIGHTS_ON_EVENT
.Lnav_clicked:
        xor     eax, eax
        ret     8
.Lnav_off:
        mov     dword ptr [least_switch], 0
        OFF_TRANSITION
        xor     eax, eax
        ret     8
        PLAY_CLICK_BUSY_OR_LOST nav
        .size   least_click_nav, . - least_click_nav

# IDirectSoundBuffer *least_restore(void): the lost buffer of the sound object's current slot
# restored and the object's wave written into it again; the buffer, or 0 when either fails.
# Clobbers eax, ecx, edx.
        .type   least_restore, @function
least_restore:
        push    ebx
        push    esi
        push    edi
        push    ebp
        mov     ebx, [SOUND_OBJECT]
        mov     eax, [ebx + CURRENT_BUFFER]
        lea     ebp, [ebx + SLOT_0 + eax * 4]   # ebp: the current slot
        mov     ecx, [ebp]
        push    ecx
        mov     edx, [ecx]
        call    [edx + RESTORE]
        test    eax, eax
        js      .Lnot_restored
        WRITE_WAVE restore, .Lnot_restored, ebp
        mov     eax, [ebp]
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        ret
.Lnot_restored:
        xor     eax, eax
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        ret
        WRITE_WAVE_SPLIT restore
        .size   least_restore, . - least_restore

# IDirectSoundBuffer *least_ring_step(void): the current buffer of the sound object (of more than
# one slot) plays, so the ring moves on to the next slot, round to slot 0; that slot's buffer is
# stopped and rewound when it plays too, and restored and written again when it is lost (a failed
# status query counts as status 0). The buffer, or 0 for an empty slot or a failed restore.
# Clobbers eax, ecx, edx.
        .type   least_ring_step, @function
least_ring_step:
        mov     ecx, [SOUND_OBJECT]
        mov     eax, [ecx + CURRENT_BUFFER]
        inc     eax
        cmp     eax, [ecx + BUFFER_COUNT]
        jne     1f
        xor     eax, eax
1:
        mov     [ecx + CURRENT_BUFFER], eax
        mov     ecx, [ecx + SLOT_0 + eax * 4]
        test    ecx, ecx
        jz      .Lring_none
        push    offset least_status
        push    ecx
        mov     edx, [ecx]
        call    [edx + GET_STATUS]
        test    eax, eax
        jns     2f
        mov     dword ptr [least_status], 0
2:
        test    byte ptr [least_status], PLAYING
        jz      3f
        mov     ecx, [SOUND_OBJECT]             # the whole ring plays: the successor is cut off
        CURRENT_SLOT_BUFFER ecx
        push    ecx
        mov     edx, [ecx]
        call    [edx + STOP]
        mov     ecx, [SOUND_OBJECT]
        CURRENT_SLOT_BUFFER ecx
        push    0
        push    ecx
        mov     edx, [ecx]
        call    [edx + SET_CURRENT_POSITION]
3:
        test    byte ptr [least_status], LOST
        jnz     least_restore                   # its result is this routine's
        mov     ecx, [SOUND_OBJECT]
        CURRENT_SLOT_BUFFER ecx
        mov     eax, ecx
        ret
.Lring_none:
        xor     eax, eax
        ret
        .size   least_ring_step, . - least_ring_step

# ---------------------------------------------------------------------------------------------
# The gauge's install, the module handle at [esp + 4]: the elements, the mouse rectangles sized by
# the background's image that the first step built, their registration, then the sound. A device
# that is still open (no kill since the last install) is released first. Falls through with the
# stack as it found it; INSTALL_GAUGE_OUT_OF_LINE must follow in the same routine.
.macro INSTALL_GAUGE name
        push    ebx
        push    esi
        push    edi
        push    dword ptr [esp + 16]
        push    offset least_background
        mov     eax, [PANELS]
        call    [eax + ELEMENT_LIST_INSTALL]
        mov     eax, [least_background + BACKGROUND_IMAGE]
        add     eax, IMAGE_SIZE
        push    eax
        push    offset least_gauge
        push    offset least_rects
        mov     eax, [PANELS]
        call    [eax + MOUSE_LIST_INSTALL]
        push    offset least_gauge
        push    offset least_rects
        mov     eax, [PANELS]
        call    [eax + MOUSE_LIST_REGISTER]
        cmp     dword ptr [least_device], 0
        je      1f
        call    least_release_sound
1:
        # The device, cooperating with the active window at the normal level.
        push    0
        push    offset least_device
        push    0
        call    ds_create
        test    eax, eax
        js      .L\name\()_no_device
        cmp     dword ptr [least_device], 0
        je      .L\name\()_no_device
        call    win_active_window
        push    DSSCL_NORMAL
        push    eax
        mov     ecx, [least_device]
        push    ecx
        mov     edx, [ecx]
        call    [edx + SET_COOPERATIVE_LEVEL]
        test    eax, eax
        js      .L\name\()_release_device
        # The wave resource: found, loaded, locked and sized.
        mov     ebx, [esp + 16]               # ebx: the module
        push    RT_RCDATA
        push    offset least_master           # its resource name
        push    ebx
        call    win_find_resource
        test    eax, eax
        jz      .L\name\()_installed
        mov     esi, eax
        push    eax
        push    ebx
        call    win_load_resource
        test    eax, eax
        jz      .L\name\()_installed
        push    eax
        call    win_lock_resource
        test    eax, eax
        jz      .L\name\()_installed
        mov     edi, eax                      # edi: the image
        push    esi
        push    ebx
        call    win_sizeof_resource
        # The RIFF header, and the walk's end: 8 + the RIFF length, held at the image's size.
        cmp     eax, 12
        jb      .L\name\()_installed
        cmp     dword ptr [edi], RIFF
        jne     .L\name\()_installed
        cmp     dword ptr [edi + 8], WAVE
        jne     .L\name\()_installed
        lea     esi, [eax - 8]                # esi: the image's size less a chunk header
        mov     ecx, [edi + 4]
        cmp     ecx, esi
        jb      1f
        mov     ecx, esi
1:
        add     ecx, 8
        mov     [least_walk_end], ecx
        # The chunk walk: the first "fmt " (edx) and the first "data" chunk with samples (or the
        # last without, when no format came first), each body inside the image, every position
        # below the end. A "data" chunk after the format ends the walk; the format after a "data"
        # chunk ends it when that chunk holds samples.
        xor     edx, edx
        mov     [least_scan_size], edx
        mov     ebx, 12                       # ebx: the chunk's position
        cmp     ebx, ecx
        jae     .L\name\()_installed
.L\name\()_chunk:
        mov     eax, esi
        sub     eax, ebx                      # the room behind the chunk's header
        jb      .L\name\()_installed
        mov     ecx, [edi + ebx + 4]          # ecx: the body's length
        cmp     ecx, eax
        ja      .L\name\()_installed
        mov     eax, [edi + ebx]
        add     ebx, 8                        # ebx: the body
        cmp     eax, FMT
        je      .L\name\()_format_chunk
        cmp     eax, DATA
        jne     .L\name\()_next_chunk
        cmp     dword ptr [least_scan_size], 0
        jne     .L\name\()_next_chunk               # the samples are found already
        test    edx, edx
        jnz     .L\name\()_wave_found
        mov     [least_scan_data], ebx
        mov     [least_scan_size], ecx
.L\name\()_next_chunk:
        add     ebx, ecx
        and     ecx, 1
        add     ebx, ecx                      # behind the body and its pad byte
        cmp     ebx, [least_walk_end]
        jb      .L\name\()_chunk
        jmp     .L\name\()_installed
.L\name\()_wave_found:
        # ebx: the samples' offset in the image, ecx: their count, edx: the format record.
        lea     ebx, [edi + ebx]
        mov     [least_description + 8], ecx
        # The format record the platform reads: whole in the resource (18 bytes and the extra bytes
        # that a format other than PCM counts), or, shorter than 18 bytes, completed in a spare
        # with no extra bytes.
        mov     eax, [edx - 4]
        cmp     eax, PLATFORM_FORMAT
        jb      .L\name\()_short_format
        cmp     word ptr [edx], 1
        jne     .L\name\()_format_extra
.L\name\()_format_ready:
        mov     [least_description + 16], edx
        # The sound object: zero-filled, its four words and one slot.
        push    SOUND_OBJECT_BYTES
        push    LMEM_ZEROINIT
        call    win_local_alloc
        test    eax, eax
        jz      .L\name\()_installed
        mov     [SOUND_OBJECT], eax
        mov     [eax + WAVE_DATA], ebx
        mov     ecx, [least_description + 8]
        mov     [eax + WAVE_SIZE], ecx
        mov     dword ptr [eax + BUFFER_COUNT], 1
        mov     ebx, eax                      # ebx: the sound object
        # Its buffer, in slot 0, the wave written in, and the 3D interface asked for and let go.
        push    0
        lea     eax, [ebx + SLOT_0]
        push    eax
        push    offset least_description
        mov     ecx, [least_device]
        push    ecx
        mov     edx, [ecx]
        call    [edx + CREATE_SOUND_BUFFER]
        test    eax, eax
        js      .L\name\()_no_buffer
        cmp     dword ptr [ebx + SLOT_0], 0
        je      .L\name\()_installed
        WRITE_WAVE \name\()_wave, .L\name\()_release_buffer, ebx + SLOT_0
        mov     dword ptr [least_i3d], 0
        push    offset least_i3d
        push    offset least_interface_3d
        mov     ecx, [ebx + SLOT_0]
        push    ecx
        mov     edx, [ecx]
        call    [edx + QUERY_INTERFACE]
        mov     esi, eax
        mov     ecx, [least_i3d]
        test    ecx, ecx
        jz      1f
        push    ecx
        mov     edx, [ecx]
        call    [edx + RELEASE]
1:
        test    esi, esi
        jnz     .L\name\()_release_buffer
.L\name\()_installed:
        pop     edi
        pop     esi
        pop     ebx
.endm
# Install's out-of-line part: the rarer formats, the buffer and device failures.
.macro INSTALL_GAUGE_OUT_OF_LINE name
.L\name\()_format_extra:                    # not PCM: the extra bytes it counts must be there
        movzx   ecx, word ptr [edx + 16]
        add     ecx, PLATFORM_FORMAT
        cmp     ecx, eax
        ja      .L\name\()_installed
        jmp     .L\name\()_format_ready
.L\name\()_short_format:
        mov     esi, edx
        mov     edi, offset least_spare_format
        mov     edx, edi
        mov     dword ptr [edi + 16], 0
        mov     ecx, eax
        cmp     ecx, 16
        jbe     1f
        mov     ecx, 16
1:
        rep movsb
        mov     ecx, offset least_spare_format + 16
        sub     ecx, edi
        xor     eax, eax
        rep stosb
        jmp     .L\name\()_format_ready
.L\name\()_format_chunk:                    # the first format, unless one came already
        test    edx, edx
        jnz     .L\name\()_next_chunk
        cmp     ecx, SMALLEST_FORMAT
        jb      .L\name\()_installed
        lea     edx, [edi + ebx]
        cmp     dword ptr [least_scan_size], 0
        je      .L\name\()_next_chunk
        mov     ebx, [least_scan_data]        # the samples came first
        mov     ecx, [least_scan_size]
        jmp     .L\name\()_wave_found
.L\name\()_release_buffer:                  # not written, or no 3D interface: no buffer
        mov     ecx, [ebx + SLOT_0]
        push    ecx
        mov     edx, [ecx]
        call    [edx + RELEASE]
.L\name\()_no_buffer:
        mov     dword ptr [ebx + SLOT_0], 0
        jmp     .L\name\()_installed
.L\name\()_release_device:
        mov     ecx, [least_device]
        push    ecx
        mov     edx, [ecx]
        call    [edx + RELEASE]
.L\name\()_no_device:
        mov     dword ptr [least_device], 0
        jmp     .L\name\()_installed
        WRITE_WAVE_SPLIT \name\()_wave
.endm

# The sound given back, when there is a device: every slot of the sound object that holds a buffer
# released and cleared, the object freed to the local heap and the element left without one, then
# the device released. Clobbers eax, ecx, edx.
.macro RELEASE_SOUND name
        cmp     dword ptr [least_device], 0
        je      .L\name\()_released
        mov     eax, [SOUND_OBJECT]
        test    eax, eax
        jz      .L\name\()_no_object
        push    ebx
        push    esi
        mov     ebx, eax                      # ebx: the object
        xor     esi, esi                      # esi: the slot
.L\name\()_slot:
        cmp     esi, [ebx + BUFFER_COUNT]
        jge     .L\name\()_free
        mov     ecx, [ebx + SLOT_0 + esi * 4]
        test    ecx, ecx
        jz      .L\name\()_next_slot
        push    ecx
        mov     edx, [ecx]
        call    [edx + RELEASE]
        mov     dword ptr [ebx + SLOT_0 + esi * 4], 0
.L\name\()_next_slot:
        inc     esi
        jmp     .L\name\()_slot
.L\name\()_free:
        push    ebx
        call    win_local_free
        pop     esi
        pop     ebx
        mov     dword ptr [SOUND_OBJECT], 0
.L\name\()_no_object:
        mov     ecx, [least_device]
        push    ecx
        mov     edx, [ecx]
        call    [edx + RELEASE]
        mov     dword ptr [least_device], 0
.L\name\()_released:
.endm

# The gauge's kill: no more clicks, the elements go, then the sound.
.macro KILL_GAUGE name
        push    offset least_gauge
        push    offset least_rects
        mov     eax, [PANELS]
        call    [eax + MOUSE_LIST_UNREGISTER]
        push    offset least_background
        mov     eax, [PANELS]
        call    [eax + ELEMENT_LIST_KILL]
        RELEASE_SOUND \name
.endm

# least_release_sound: the sound given back, for an install that finds a device still open.
        .type   least_release_sound, @function
least_release_sound:
        RELEASE_SOUND again
        ret
        .size   least_release_sound, . - least_release_sound

# void __stdcall least_install_master(MODULE_HANDLE module)
        .globl  least_install_master
        .type   least_install_master, @function
least_install_master:
        INSTALL_GAUGE install_master
        ret     4
        INSTALL_GAUGE_OUT_OF_LINE install_master
        .size   least_install_master, . - least_install_master

# void __stdcall least_install_nav(MODULE_HANDLE module): the gauge, then "nav_on" published.
        .globl  least_install_nav
        .type   least_install_nav, @function
least_install_nav:
        INSTALL_GAUGE install_nav
        push    offset least_nav_on_name
        push    VAR_TYPE_SINT32
        push    offset least_nav_on
        mov     eax, [PANELS]
        call    [eax + REGISTER_VAR_BY_NAME]
        ret     4
        INSTALL_GAUGE_OUT_OF_LINE install_nav
        .size   least_install_nav, . - least_install_nav

# void __stdcall least_kill_master(void)
        .globl  least_kill_master
        .type   least_kill_master, @function
least_kill_master:
        KILL_GAUGE kill_master
        ret
        .size   least_kill_master, . - least_kill_master

# void __stdcall least_kill_nav(void): the gauge, then "nav_on" withdrawn.
        .globl  least_kill_nav
        .type   least_kill_nav, @function
least_kill_nav:
        KILL_GAUGE kill_nav
        push    offset least_nav_on_name
        mov     eax, [PANELS]
        call    [eax + UNREGISTER_VAR_BY_NAME]
        ret
        .size   least_kill_nav, . - least_kill_nav

        .section .note.GNU-stack, "", @progbits
