#pragma once
// A gauge that crashes (an access violation, an illegal instruction, a bus error, a division by
// zero in one of its routines, its mouse function or while its module loads) ends the run with one
// line that names the scenario line, the gauge, the routine and the fault; every part file is
// removed and the bench exits with code 3. The call wrappers keep a small record of what is being
// called at each moment, so that the line names what was running when the fault came.
//
// The catching is one of the bench's build differences: a signal handler natively
// (crash_guard_native.cpp), the unhandled-exception filter on Windows (crash_guard_win32.cpp).
#include <string>

enum : int { EXIT_GAUGE_CRASHED = 3 };

// Installs the handler; call once at start-up.
void install_crash_guard();

// The scenario line being run ("FILE:LINE: TEXT"), or what the bench is doing between lines.
void set_crash_where(const std::string &where);

// While one lives, a call into `gauge`'s `routine` is in progress; the previous record comes back
// when it ends (a routine may be called from within another's service call).
class GaugeCallRecord {
public:
    // `start_up`: the module's own start-up code runs (loading it), where Windows' loader would
    // otherwise catch the fault itself and report only that the module failed to load.
    GaugeCallRecord(const std::string &gauge, const std::string &routine, bool start_up = false);
    ~GaugeCallRecord();
    GaugeCallRecord(const GaugeCallRecord &) = delete;
    GaugeCallRecord &operator=(const GaugeCallRecord &) = delete;

private:
    char saved_gauge_[64];
    char saved_routine_[256];
    bool saved_start_up_;
};

// Whether a module's start-up code is running now.
bool module_start_up_running();

// For the handlers: the report line for `fault` ("panel_host: WHERE: GAUGE crashed in ROUTINE:
// FAULT\n") written into `line`, and the part files removed. Allocates nothing.
void compose_crash_report(const char *fault, char *line, size_t size);
