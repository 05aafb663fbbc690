// The gauges' hot paths in the native test build (x86-64), one operation per run, for instruction
// counting under callgrind beside the figures of the shipped code (benchmarks/shipped/). Each
// operation is an extern "C" function so that callgrind can count inside it alone
// (--toggle-collect=bench_*), stand-ins included. The least that each path is measured against is
// counted on the shipped code only (benchmarks/shipped/least_*).
//
//   bench_GAUGE OPERATION REPEATS
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gauge_frame/sound_hooks.h"
#include "gauge_frame/switch_frame.h"
#include "platform/native/module_resources.h"
#include "tests/support/counting_panels.h"

#if defined(BENCH_OMBRIX)
#include "ombrix/ombrix_gauge.h"
#define CLICK_FUNCTION power_switch
#else
#include "lumatog/lumatog_gauge.h"
#define CLICK_FUNCTION lumatog
#endif

extern "C" GAUGE_EXPORT PLATFORM_MODULE gauge_module_resources;

#if defined(BENCH_OMBRIX)
static SINT32 flags[POWER_FLAG_COUNT];

static void prepare() {
    // All 23 names bound: the most work an update can have.
    for (size_t i = 0; i < POWER_FLAG_COUNT; ++i) power_flags[i].var_ptr = &flags[i];
}
#else
static void prepare() {
    // Powered and on with nothing owed: the steady state of a lit panel.
    nav_on = 1;
    nSwitch = 1;
    nCheck = 1;
    apply_on_transition(navon, nav_off);
}
#endif

extern "C" __attribute__((noinline)) void bench_update(void) { gauge_header.update_routine(); }
extern "C" __attribute__((noinline)) void bench_draw(void) { gauge_header.draw_routine(); }
extern "C" __attribute__((noinline)) void bench_click(void) { CLICK_FUNCTION(0, MOUSE_EVENT_LEFT_CLICK); }
extern "C" __attribute__((noinline)) void bench_install_kill(void) {
    gauge_header.install_routine(&gauge_module_resources);
    gauge_header.kill_routine();
}

struct Operation {
    const char *name;
    void (*run)(void);
};

static const Operation operations[] = {
    {"update", bench_update},
    {"draw", bench_draw},
    {"click", bench_click},             {"install_kill", bench_install_kill},
};

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OPERATION REPEATS\n", argv[0]);
        return 2;
    }
    const long repeats = std::strtol(argv[2], nullptr, 10);
    ImportTable.PANELSentry.fnptr = reset_counting_panels();
    gauge_header.query_routine();
    gauge_header.install_routine(&gauge_module_resources);
    gauge_header.initialize_routine();
    prepare();
    for (const Operation &op : operations) {
        if (std::strcmp(op.name, argv[1]) != 0) continue;
        const bool cycles_install = op.run == bench_install_kill;
        if (cycles_install) gauge_header.kill_routine();
        for (long i = 0; i < repeats; ++i) {
            op.run();
            // Outside the count: the click's buffer ends, so that every counted click starts it.
            if (op.run == bench_click) StopGaugeSound(&master);
        }
        if (!cycles_install) gauge_header.kill_routine();
        return 0;
    }
    std::fprintf(stderr, "%s: unknown operation %s\n", argv[0], argv[1]);
    return 2;
}
