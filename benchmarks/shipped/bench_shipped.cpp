// Runs one path of a shipped gauge module, or of the least gauge, REPEATS times, each run inside
// measured_call() so that callgrind counts it alone (--toggle-collect=measured_call). Set-up and
// checks stay outside the count; every run is checked to have done its job (events sent, flags
// stored, the sound started or not, the icons' flags exactly as the click's transition leaves them,
// the sound object taken from the local heap as the library takes it, everything released), and a
// run that did not fails the program.
//
//   bench_shipped MODULE.gau kind               prints "master" or "nav"
//   bench_shipped MODULE.gau paths              the paths of that kind, one a line
//   bench_shipped MODULE.gau PATH shipped|least REPEATS
//   bench_shipped MODULE.gau sync shipped|least BITS...
//                                           the nav switch's one-time sync, uncounted: for each
//                                           value of the lights (the 16 hex digits of its bits), on
//                                           a fresh load, whether the switch followed the lights
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchmarks/shipped/least_paths.h"
#include "benchmarks/shipped/module_mapper.h"
#include "benchmarks/shipped/stand_ins.h"
#include "gauge_frame/power_flag_names.h"

static_assert(sizeof(void *) == 4, "the shipped modules are 32-bit code");
static_assert(offsetof(MODULE_VAR, var_value) == 16 && sizeof(MODULE_VAR) == 32,
              "the host records as the product lays them out (build with -malign-double)");

namespace {

[[noreturn]] void die(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "bench_shipped: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    exit(1);
}

// One gauge, shipped or least, as the benchmark drives it.
struct Gauge {
    void(GAUGE_CALL *install)(MODULE_HANDLE);
    void(GAUGE_CALL *initialize)(void);
    void(GAUGE_CALL *update)(void);
    void(GAUGE_CALL *generate)(UINT32);
    void(GAUGE_CALL *draw)(void);
    void(GAUGE_CALL *kill)(void);
    MOUSE_FUNCTION click;
    ELEMENT_HEADER *head;
    SINT32 *nav_on;  // nav switch only
};

MappedModule module;
Gauge gauge;
bool nav = false;
MODULE_HANDLE handle;

bool switch_on() {
    const ELEMENT_HEADER *off = gauge.head->next_element[0];
    const ELEMENT_HEADER *on = off->next_element[0];
    return !(on->image_flags & IMAGE_HIDDEN) && (off->image_flags & IMAGE_HIDDEN);
}

void set_switch(bool on) {
    if (switch_on() != on) gauge.click(0, MOUSE_EVENT_LEFT_CLICK);
    if (switch_on() != on) die("the switch does not follow a click");
}

void load_shipped(bool least) {
    typedef int(GAUGE_CALL * EntryFn)(MODULE_HANDLE, UINT32, void *);
    const EntryFn entry = reinterpret_cast<EntryFn>(module.base + module.entry_rva);
    if (!entry(module.base, 1, nullptr)) die("DllMain refused to load");
    GAUGES *linkage = static_cast<GAUGES *>(pe_export(module, "Linkage"));
    GAUGESIMPORT *imports = static_cast<GAUGESIMPORT *>(pe_export(module, "ImportTable"));
    if (linkage == nullptr || imports == nullptr) die("the module does not export Linkage and ImportTable");
    if (linkage->ModuleID != GAUGE_MODULE_ID || imports->PANELSentry.fnID != PANELS_ENTRY_ID)
        die("Linkage or ImportTable carry the wrong ids");
    imports->PANELSentry.fnptr = &stand_in.panels;
    GAUGEHDR *h = linkage->gauge_header_ptr;
    h->query_routine();
    // The kind shows in what install asks of the host: only the nav switch registers "nav_on".
    h->install_routine(handle);
    nav = stand_in.nav_on != nullptr;
    if (stand_in.registered_rects == nullptr) die("install registered no mouse rectangles");
    gauge = {h->install_routine, h->initialize_routine, h->update_routine, h->generate_routine,
             h->draw_routine,    h->kill_routine,       stand_in.registered_rects[1].mouse_function,
             h->elements_list[0], stand_in.nav_on};
    if (least) {
        h->kill_routine();
        least_import.PANELSentry.fnptr = &stand_in.panels;
        if (nav)
            gauge = {least_install_nav, least_initialize_nav, least_update_nav, least_generate, least_draw,
                     least_kill_nav, least_click_nav, least_list[0], &least_nav_on};
        else
            gauge = {least_install_master, least_initialize_master, least_update_master, least_generate, least_draw,
                     least_kill_master, least_click_master, least_list[0], nullptr};
        gauge.install(handle);
    }
    gauge.initialize();
}

// ---- the counted region ----
typedef void (*Operation)(void);
extern "C" __attribute__((noinline)) void measured_call(Operation op) {
    op();
    asm volatile("" ::: "memory");
}

void run_update() { gauge.update(); }
void run_draw() { gauge.draw(); }
void run_generate() { gauge.generate(3); }
SINT32 click_result;
void run_click() { click_result = gauge.click(0, MOUSE_EVENT_LEFT_CLICK); }
void run_install_kill() {
    gauge.install(handle);
    gauge.kill();
}

// ---- the paths ----
struct Path {
    const char *name;
    bool for_master, for_nav;
    void (*prepare)(void);        // once, before the runs
    void (*before)(void);         // before each run, uncounted
    Operation run;
    void (*check)(uint32_t run);  // after each run, uncounted
};

struct Snapshot {
    uint32_t key_events, allocations, frees, buffers_made, plays, updates, plots, generates, restores;
};
Snapshot before_run;
Snapshot snapshot() {
    return {stand_in.key_events, stand_in.allocations, stand_in.frees,      stand_in.buffers_made,
            stand_in.plays,      stand_in.updates,     stand_in.plots,      stand_in.generates,
            stand_in.restores};
}
void nothing() {}

void no_allocation(const char *what) {
    const Snapshot now = snapshot();
    if (now.allocations != before_run.allocations || now.buffers_made != before_run.buffers_made)
        die("%s allocated: %u blocks, %u sound buffers", what, now.allocations - before_run.allocations,
            now.buffers_made - before_run.buffers_made);
}

// Master update: every bound flag holds the switch's value after the update (set to 7 before).
void bind_all() {
    stand_in.bind_names = true;
    gauge.initialize();
    for (size_t i = 0; i < POWER_FLAG_COUNT; ++i)
        if (stand_in.bound_names[i] == nullptr || strcmp(stand_in.bound_names[i], power_flag_names[i]) != 0)
            die("name %zu bound was %s, not %s", i, stand_in.bound_names[i] ? stand_in.bound_names[i] : "(none)",
                power_flag_names[i]);
    set_switch(true);
}
void bind_none() {
    stand_in.bind_names = false;
    gauge.initialize();
    set_switch(true);
}
void flags_to_seven() {
    for (SINT32 &f : stand_in.flags) f = 7;
    before_run = snapshot();
}
void check_master_update(uint32_t) {
    for (size_t i = 0; i < POWER_FLAG_COUNT; ++i)
        if (stand_in.flags[i] != (stand_in.bind_names ? 1 : 7)) die("flag %s holds %d after the update", power_flag_names[i], stand_in.flags[i]);
    if (stand_in.updates != before_run.updates + 1) die("the update did not update the element list");
    no_allocation("the update");
}

// Nav update rows: the state each row needs, then one update that must send what the row says.
void nav_state(SINT32 power, bool on) {
    set_switch(on);
    *gauge.nav_on = power;
}
void owe_on_event() {  // row 1: an off-event update first, so that the on-event is owed
    nav_state(0, true);
    gauge.update();
    *gauge.nav_on = 1;
    before_run = snapshot();
}
void row_2_state() {
    nav_state(1, true);
    gauge.update();  // pays any owed on-event
}
// Row 2 as a gauge runs it most in flight: powered and on, with the simulator's lights lit (1.0, a
// normal number) and already followed, so that the one-time sync has fired and is not run again.
constexpr uint64_t LIGHTS_LIT = 0x3FF0000000000000ull;  // 1.0
void row_2_lit_state() {
    nav_state(1, false);
    stand_in.lights = LIGHTS_LIT;
    gauge.update();  // the sync: the switch follows the lit lights
    if (!switch_on()) die("the switch did not follow the lit lights");
    gauge.update();  // pays the on-event that the sync leaves owed
}
void row_3_state() { nav_state(0, true); }
void row_4_state() { nav_state(1, false); }
void row_5_state() { nav_state(2, false); }
void row_6_state() { nav_state(2, true); }
void snap() { before_run = snapshot(); }
void expect_event(uint32_t event) {
    const Snapshot now = snapshot();
    const uint32_t sent = now.key_events - before_run.key_events;
    if (event == 0 && sent != 0) die("the update sent event 0x%x, none was due", stand_in.last_key_event);
    if (event != 0 && (sent != 1 || stand_in.last_key_event != event))
        die("the update sent %u events (last 0x%x), not 0x%x", sent, stand_in.last_key_event, event);
    if (now.updates != before_run.updates + 1) die("the update did not update the element list");
    no_allocation("the update");
}
void check_on_event(uint32_t) { expect_event(NAV_LIGHTS_ON_EVENT); }
void check_off_event(uint32_t) { expect_event(NAV_LIGHTS_OFF_EVENT); }
void check_no_event(uint32_t) { expect_event(0); }
void check_lit_and_on(uint32_t run) {
    check_no_event(run);
    if (!switch_on()) die("the switch left the on position with the lights lit");
}

void check_draw(uint32_t) {
    if (stand_in.plots != before_run.plots + 1) die("draw did not plot the element list");
    no_allocation("draw");
}
void check_generate(uint32_t) {
    if (stand_in.generates != before_run.generates + 1 || stand_in.last_phase != 3)
        die("generate did not pass phase 3 to the element list");
    no_allocation("generate");
}

// Clicks: the buffer free (stopped) before each, or held playing. Before each click the icons'
// flags are set to one of click_starts, whatever the switch's position: the hidden bits (bit 30)
// in every combination, the other bits set and clear. The click must then apply its transition
// exactly (the ON transition from off: the ON icon's bit 30 cleared, the OFF icon's set; the OFF
// transition from on: the reverse; every other bit as it was), which also gives the same flags when
// a bit already holds its new value, so that a click that flips the bits it finds fails. The
// position is the switch word's, which the icons showed before they were set; after the click an
// update shows where the word is now.
struct IconFlags {
    UINT32 on, off;
};
constexpr IconFlags click_starts[] = {
    {IMAGE_HIDDEN | 3, 3}, {3, IMAGE_HIDDEN | 3}, {3, 3}, {IMAGE_HIDDEN | 3, IMAGE_HIDDEN | 3},
    {0x80000000u, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0x2A}, {0xBFFFFFFFu, 0x0}, {0x40000001u, 0xC0000002u},
};
constexpr size_t CLICK_STARTS = sizeof click_starts / sizeof click_starts[0];
bool switch_before;
size_t click_runs;
IconFlags icons_before;
ELEMENT_HEADER *off_icon() { return gauge.head->next_element[0]; }
ELEMENT_HEADER *on_icon() { return off_icon()->next_element[0]; }
void set_icons_for_click() {
    switch_before = switch_on();
    icons_before = click_starts[click_runs++ % CLICK_STARTS];
    on_icon()->image_flags = icons_before.on;
    off_icon()->image_flags = icons_before.off;
    before_run = snapshot();
}
void free_buffer() {
    stand_in.hold_playing = false;
    if (void *b = last_sound_buffer()) {
        typedef int32_t(__attribute__((stdcall)) * StopFn)(void *);
        reinterpret_cast<StopFn>((*static_cast<void *const **>(b))[18])(b);
    }
    set_icons_for_click();
}
void full_ring() {
    stand_in.hold_playing = true;
    set_icons_for_click();
}
// Where the switch word stands, shown by an update: the master writes 1 (on) or 0 (off) into every
// bound flag; the nav switch with nav_on 2 sends the off-event when it is off and nothing when on.
void check_switch_word(bool on) {
    if (nav) {
        const SINT32 power = *gauge.nav_on;
        *gauge.nav_on = 2;
        const uint32_t events = stand_in.key_events;
        gauge.update();
        const bool off_event = stand_in.key_events == events + 1 && stand_in.last_key_event == NAV_LIGHTS_OFF_EVENT;
        if (off_event == on || (on && stand_in.key_events != events))
            die("after a click to %s the update with nav_on 2 sent %u events (last 0x%x)", on ? "on" : "off",
                stand_in.key_events - events, stand_in.last_key_event);
        *gauge.nav_on = power;
        return;
    }
    for (SINT32 &f : stand_in.flags) f = 7;
    gauge.update();
    for (size_t i = 0; i < POWER_FLAG_COUNT; ++i)
        if (stand_in.flags[i] != (on ? 1 : 0))
            die("after a click to %s the update wrote %d into %s", on ? "on" : "off", stand_in.flags[i], power_flag_names[i]);
}
void check_click(bool sounds) {
    const bool on = !switch_before;
    const UINT32 on_flags = on ? icons_before.on & ~UINT32(IMAGE_HIDDEN) : icons_before.on | IMAGE_HIDDEN;
    const UINT32 off_flags = on ? icons_before.off | IMAGE_HIDDEN : icons_before.off & ~UINT32(IMAGE_HIDDEN);
    if (on_icon()->image_flags != on_flags || off_icon()->image_flags != off_flags)
        die("a click to %s from icon flags 0x%08x (ON) and 0x%08x (OFF) left 0x%08x and 0x%08x, not 0x%08x and 0x%08x",
            on ? "on" : "off", icons_before.on, icons_before.off, on_icon()->image_flags, off_icon()->image_flags,
            on_flags, off_flags);
    if (click_result != 0) die("the click returned %d, not 0", click_result);
    if (stand_in.plays != before_run.plays + (sounds ? 1 : 0))
        die("the click started %u sounds, not %u", stand_in.plays - before_run.plays, sounds ? 1 : 0);
    // The on-event goes at once when the nav switch goes on while nav_on is 1; nothing else sends one.
    const uint32_t events = (nav && on && *gauge.nav_on == 1) ? 1 : 0;
    if (stand_in.key_events != before_run.key_events + events ||
        (events && stand_in.last_key_event != NAV_LIGHTS_ON_EVENT))
        die("the click to %s sent %u events (last 0x%x), not %u", on ? "on" : "off",
            stand_in.key_events - before_run.key_events, stand_in.last_key_event, events);
    no_allocation("the click");
    check_switch_word(on);
}
void check_click_free(uint32_t) { check_click(true); }
void check_click_full(uint32_t) { check_click(false); }
// The sample bytes of the module's click wave: the body of the first "data" chunk of its resource.
struct Samples {
    const uint8_t *data;
    uint32_t size;
};
Samples click_samples() {
    const void *entry = pe_find_resource(module, "CLICK", reinterpret_cast<const char *>(10));
    if (entry == nullptr) die("the module has no CLICK wave");
    const uint8_t *image = static_cast<const uint8_t *>(pe_resource_bytes(module, entry));
    const uint32_t size = pe_resource_size(entry);
    for (uint32_t at = 12; at <= size && size - at >= 8;) {
        uint32_t id, length;
        memcpy(&id, image + at, 4);
        memcpy(&length, image + at + 4, 4);
        if (length > size - at - 8) break;
        if (memcmp(&id, "data", 4) == 0) return {image + at + 8, length};
        at += 8 + length + (length & 1);
    }
    die("the CLICK wave has no data chunk");
}
// The sound object as the library keeps it: one local-heap block asked for zero-filled
// (LMEM_ZEROINIT) and exactly as large as its four words and its one slot, still out, holding the
// wave's samples inside the module's resource, their count, one slot, slot 0 current, and in slot
// 0 the buffer that install made.
constexpr uint32_t LMEM_ZEROINIT = 0x40, SOUND_OBJECT_BYTES = 4 * 4 + 1 * 4;
void check_allocation(const char *what) {
    if (stand_in.last_alloc_flags != LMEM_ZEROINIT || stand_in.last_alloc_bytes != SOUND_OBJECT_BYTES)
        die("%s asked the local heap for %u bytes with flags 0x%x, not %u bytes with 0x%x", what,
            stand_in.last_alloc_bytes, stand_in.last_alloc_flags, SOUND_OBJECT_BYTES, LMEM_ZEROINIT);
    if (stand_in.stray_frees != 0) die("%s gave back %u blocks that were not out", what, stand_in.stray_frees);
}
Samples samples;
void check_sound_object() {
    samples = click_samples();
    if (stand_in.allocations != stand_in.frees + 1 || !block_is_out(stand_in.last_block))
        die("install left %u local-heap blocks out, not the one sound object", stand_in.allocations - stand_in.frees);
    check_allocation("install");
    uint32_t object[5];
    memcpy(object, stand_in.last_block, sizeof object);
    if (object[0] != uint32_t(uintptr_t(samples.data)) || object[1] != samples.size || object[2] != 1 || object[3] != 0 ||
        object[4] != uint32_t(uintptr_t(last_sound_buffer())))
        die("the sound object holds %08x %u %u %u %08x, not the samples at %p, %u, 1 slot, slot 0 current, buffer %p",
            object[0], object[1], object[2], object[3], object[4], static_cast<const void *>(samples.data), samples.size,
            last_sound_buffer());
}
void prepare_click() {
    if (last_sound_buffer() == nullptr) die("install made no sound buffer");
    check_sound_object();
    if (nav) {
        *gauge.nav_on = 1;  // the on path sends the on-event too
    } else {
        stand_in.bind_names = true;  // every flag bound, to show the switch word after each click
        gauge.initialize();
    }
}
// A lost buffer: restored, the wave written into it again, and played.
void prepare_lost_click() {
    prepare_click();
    if (!last_buffer_holds(samples.data, samples.size)) die("install did not write the wave into the buffer");
}
void lose_buffer() {
    free_buffer();
    lose_last_buffer();
    if (last_buffer_holds(samples.data, samples.size)) die("the stand-in did not lose the buffer");
}
void check_click_lost(uint32_t) {
    check_click(true);
    if (stand_in.restores != before_run.restores + 1)
        die("the click restored the lost buffer %u times, not once", stand_in.restores - before_run.restores);
    if (!last_buffer_holds(samples.data, samples.size)) die("the click did not write the wave into the restored buffer");
}

void check_install_kill(uint32_t) {
    if (stand_in.devices_live != 0 || stand_in.buffers_live != 0 || stand_in.allocations != stand_in.frees)
        die("install + kill left %u devices, %u buffers, %u blocks", stand_in.devices_live, stand_in.buffers_live,
            stand_in.allocations - stand_in.frees);
    if (stand_in.buffers_made != before_run.buffers_made + 1) die("install made no sound buffer");
    if (stand_in.allocations != before_run.allocations + 1 || stand_in.last_freed != stand_in.last_block)
        die("install + kill took %u local-heap blocks and gave back %u, not the one sound object",
            stand_in.allocations - before_run.allocations, stand_in.frees - before_run.frees);
    check_allocation("install");
    if (stand_in.registered_rects != nullptr) die("kill left the mouse rectangles registered");
}
void prepare_install_kill() { gauge.kill(); }

const Path paths[] = {
    {"update_23_bound", true, false, bind_all, flags_to_seven, run_update, check_master_update},
    {"update_none_bound", true, false, bind_none, flags_to_seven, run_update, check_master_update},
    {"update_row_1", false, true, nothing, owe_on_event, run_update, check_on_event},
    {"update_row_2", false, true, row_2_state, snap, run_update, check_no_event},
    {"update_row_2_lit", false, true, row_2_lit_state, snap, run_update, check_lit_and_on},
    {"update_row_3", false, true, row_3_state, snap, run_update, check_off_event},
    {"update_row_4", false, true, row_4_state, snap, run_update, check_off_event},
    {"update_row_5", false, true, row_5_state, snap, run_update, check_off_event},
    {"update_row_6", false, true, row_6_state, snap, run_update, check_no_event},
    {"draw", true, true, nothing, snap, run_draw, check_draw},
    {"generate", true, true, nothing, snap, run_generate, check_generate},
    {"click_free_buffer", true, true, prepare_click, free_buffer, run_click, check_click_free},
    {"click_ring_full", true, true, prepare_click, full_ring, run_click, check_click_full},
    {"click_lost_buffer", true, true, prepare_lost_click, lose_buffer, run_click, check_click_lost},
    {"install_kill", true, true, prepare_install_kill, snap, run_install_kill, check_install_kill},
};

void load(const char *path, bool least) {
    size_t import_count;
    const ImportStandIn *imports = import_stand_ins(&import_count);
    char error[300];
    if (!map_module(path, imports, import_count, &module, error, sizeof error)) die("%s: %s", path, error);
    handle = module.base;
    reset_stand_ins(&module);
    least_check = 0;  // the least's own record of the sync, as a fresh load of it would have it
    load_shipped(least);
}

// With the switch off and nav_on 1, the lights at `bits`: one update, then "followed" or "stayed".
// Followed, the switch is clicked off and updated again, and must stay off: the sync fires once.
void sync_once(const char *path, bool least, const char *text) {
    char *end = nullptr;
    const unsigned long long bits = strtoull(text, &end, 16);
    if (strlen(text) != 16 || *end != '\0') die("%s is not the 16 hex digits of a double", text);
    load(path, least);
    if (!nav) die("the sync is a path of the nav switch only");
    set_switch(false);
    *gauge.nav_on = 1;
    stand_in.lights = bits;
    gauge.update();
    uint64_t arrived;  // what the least's record holds: the host's bits, a signalling NaN included
    memcpy(&arrived, &least_nav1.var_value, sizeof arrived);
    if (least && arrived != bits) die("%s: the lights reached the gauge as %016llX", text, (unsigned long long)arrived);
    const bool followed = switch_on();
    if (followed) {
        set_switch(false);
        gauge.update();
        if (switch_on()) die("%s: the switch followed the lights a second time", text);
    }
    printf("%s %s\n", text, followed ? "followed" : "stayed");
    gauge.kill();  // the load ends as a host ends it: the next value's load starts with no device open
}

}  // namespace

int main(int argc, char **argv) {
    const bool sync = argc >= 5 && strcmp(argv[2], "sync") == 0;
    if (argc != 3 && argc != 5 && !sync) {
        fprintf(stderr, "usage: %s MODULE.gau kind | paths | PATH shipped|least REPEATS | sync shipped|least BITS...\n",
                argv[0]);
        return 2;
    }
    const bool least = argc >= 5 && strcmp(argv[3], "least") == 0;
    if (argc >= 5 && !least && strcmp(argv[3], "shipped") != 0) die("%s is neither shipped nor least", argv[3]);
    if (sync) {
        for (int i = 4; i < argc; ++i) sync_once(argv[1], least, argv[i]);
        return 0;
    }
    load(argv[1], least);
    if (argc == 3) {
        if (strcmp(argv[2], "kind") == 0) {
            printf("%s\n", nav ? "nav" : "master");
            return 0;
        }
        if (strcmp(argv[2], "paths") != 0) die("unknown request %s", argv[2]);
        for (const Path &p : paths)
            if (nav ? p.for_nav : p.for_master) printf("%s\n", p.name);
        return 0;
    }
    const long repeats = strtol(argv[4], nullptr, 10);
    if (repeats <= 0 || repeats > 1000000) die("REPEATS must be 1 to 1000000, not %s", argv[4]);
    for (const Path &p : paths) {
        if (strcmp(p.name, argv[2]) != 0) continue;
        if (!(nav ? p.for_nav : p.for_master)) die("%s is not a path of this gauge", p.name);
        p.prepare();
        uint64_t blocks = 0, buffers = 0;  // made inside the counted runs
        for (long i = 0; i < repeats; ++i) {
            p.before();
            const uint32_t blocks_before = stand_in.allocations, buffers_before = stand_in.buffers_made;
            measured_call(p.run);
            blocks += stand_in.allocations - blocks_before;
            buffers += stand_in.buffers_made - buffers_before;
            p.check(uint32_t(i));
        }
        printf("%s %s: %ld runs checked; allocations per run: %g heap blocks, %g sound buffers\n", p.name,
               argv[3], repeats, double(blocks) / double(repeats), double(buffers) / double(repeats));
        return 0;
    }
    die("unknown path %s", argv[2]);
}
