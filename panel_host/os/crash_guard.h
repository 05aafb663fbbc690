#pragma once
// What a gauge does wrong ends the run with one line that names the scenario line, the gauge and
// the routine, every part file removed, and exit code 3:
//   - a fault nobody handles (an access violation, an illegal instruction, a bus error, a division
//     by zero, a stack overflow) in one of its routines, its mouse function or its module's
//     start-up code;
//   - abort(), a C++ exception that leaves the gauge, exit() called from the gauge;
//   - a call that does not return within the limit per call (the watchdog);
//   - a change to the host's panel services table made during one of its calls;
//   - a fault while the bench reads one of the gauge's records (the line names the record);
//   - a fault on a thread other than the one that calls the gauges (a thread some gauge started):
//     the line says so and names the module that holds the faulting code, not the gauge that
//     happens to be in a call then; an exit() or another end of the process from such a thread
//     likewise;
//   - an end of the process that is not the bench's own: exit(), quick_exit(), _exit() or the
//     system call under them natively, ExitProcess() on Windows, from a gauge or any thread;
//   - calls that take longer than the limit for a whole run altogether (--run-limit-s).
// No run ends without its verdict line: the bench claims the end (begin_verdict) before it writes
// that line, and from then on a fault or an end on another thread waits for the process to end.
// A fault that Windows or the module handles itself is the module's business and is not reported.
// The call wrappers keep a small record of what is being called at each moment, so that the line
// names what was running when the fault came.
//
// The catching is one of the bench's build differences: signal handlers and a watchdog thread
// natively (crash_guard_native.cpp), vectored and unhandled-exception handlers and a watchdog
// thread on Windows (crash_guard_win32.cpp). Everything that runs after a fault only writes into
// fixed buffers and makes calls that are safe in a signal handler.
#include <cstddef>
#include <cstdint>
#include <string>

enum : int { EXIT_GAUGE_CRASHED = 3 };

// The watchdog's limit for one call into a gauge, unless --call-limit-ms sets another; 0 turns the
// watchdog off.
enum : uint32_t { DEFAULT_CALL_LIMIT_MS = 10000, MAX_CALL_LIMIT_MS = 3600000 };
// The limit for the time that the calls into the gauges take altogether in one run, unless
// --run-limit-s sets another; 0 turns it off.
enum : uint32_t { DEFAULT_RUN_LIMIT_S = 600, MAX_RUN_LIMIT_S = 86400 };

// Installs the handlers and starts the watchdog; call once at start-up.
void install_crash_guard();

// The watchdog's limit per call in milliseconds (0: none).
void set_call_limit_ms(uint32_t ms);

// The limit for the gauges' calls altogether in one run, in seconds (0: none).
void set_run_limit_s(uint32_t s);
// The time the gauges' calls have taken so far, forgotten: a new run in the same process (the unit
// tests run many panels in one).
void restart_run_time();

// The run's verdict is about to be written: from now on the bench ends the process itself, and a
// fault or an end of the process on another thread no longer changes what the run says (it waits
// for the end). Call on the thread that calls the gauges, before the verdict line.
void begin_verdict();

// Ends the process now with `code`, as the bench's own end (the exit hooks and, natively, the filter
// of the exit system call let it through): for an end that writes its own line first, such as a
// signal that stops the run. Waits instead when another thread is writing a report.
[[noreturn]] void end_bench_process(int code);

// The scenario line being run ("FILE:LINE: TEXT"), or what the bench is doing between lines.
void set_crash_where(const std::string &where);

// While one lives, a call into `gauge`'s `routine` is in progress; the previous record comes back
// when it ends (a routine may be called from within another's service call).
class GaugeCallRecord {
public:
    // `start_up`: the module's own start-up code runs (loading it).
    GaugeCallRecord(const std::string &gauge, const std::string &routine, bool start_up = false);
    ~GaugeCallRecord();
    GaugeCallRecord(const GaugeCallRecord &) = delete;
    GaugeCallRecord &operator=(const GaugeCallRecord &) = delete;

private:
    char saved_gauge_[64];
    char saved_routine_[256];
    bool saved_start_up_;
};

// While one lives, the bench itself reads `gauge`'s `record` (its gauge header, element list,
// mouse rectangles...): a fault then is the record's, and the line names both.
class GaugeRecordRead {
public:
    GaugeRecordRead(const std::string &gauge, const char *record);
    ~GaugeRecordRead();
    GaugeRecordRead(const GaugeRecordRead &) = delete;
    GaugeRecordRead &operator=(const GaugeRecordRead &) = delete;

private:
    char saved_gauge_[64];
    char saved_record_[128];
};

// Whether the calling thread is the one that calls the gauges (the one that installed the guard).
bool on_calling_thread();

// Whether a module's start-up code is running now.
bool module_start_up_running();

// Ends the run now with exit 3 for something the gauge whose call is in progress did wrong:
// "panel_host: WHERE: GAUGE crashed in ROUTINE: WHAT".
[[noreturn]] void end_run_for_gauge_fault(const char *what);

// For the handlers, allocating nothing and calling only what a signal handler may call.
// The report line for `fault` on the thread that calls the gauges ("panel_host: WHERE: GAUGE
// crashed in ROUTINE: FAULT\n") in `line`.
void compose_crash_report(const char *fault, char *line, size_t size);
// The report line for `fault` on another thread: "panel_host: WHERE: a thread other than the one
// that calls the gauges DEED in MODULE: FAULT\n" (`deed` "crashed" or "ended the process", `module`
// the file that holds the code, or null when it is not known).
void compose_other_thread_report(const char *deed, const char *module, const char *fault, char *line, size_t size);
// The report line for a call that has run past the limit.
void compose_hang_report(char *line, size_t size);
// The report line for calls that have run past the limit for a run altogether.
void compose_run_limit_report(char *line, size_t size);
// The watchdog's look, every few milliseconds (`now_us` on the monotonic clock, microseconds):
// whether the call in progress has run past the limit.
bool call_over_limit(uint64_t now_us);
// After call_over_limit() said yes and the report was composed: whether the call it judged is still
// the one in progress (one that returned meanwhile is not reported).
bool watched_call_still_running();
// Whether the gauges' calls have taken longer than the limit for a run altogether by `now_us`.
bool run_over_limit(uint64_t now_us);
// The monotonic clock of the watchdog and of the run limit, in microseconds, finer than the
// shortest limit allowed (crash_guard_native.cpp / crash_guard_win32.cpp).
uint64_t monotonic_us();
// How long the watchdog sleeps between looks.
uint32_t watchdog_tick_ms();
// One look of the watchdog at `now_us`: calls that have run past the limit for a run, or a call
// past the limit for one call, end the run with their report (write_report_and_end).
void watchdog_look(uint64_t now_us);
// Whether a gauge call (or a module's start-up) is in progress.
bool gauge_call_running();
// A number that changes whenever a gauge call begins or ends.
uint32_t gauge_call_sequence();

// A report that claimed the end but whose line nobody began to write within this limit (its thread
// stuck, say in a call that waits for a lock that another thread holds, or dead) is ended by the
// watchdog with compose_unreported_fault()'s line.
enum : uint32_t { REPORT_CLAIM_LIMIT_MS = 2000 };
// The thread that claimed the end for a report notes it, with the fault, at `now_us`.
void note_report_claimed(const char *fault, uint64_t now_us);
// Whether a noted claim has gone past REPORT_CLAIM_LIMIT_MS by `now_us` with its line not taken.
bool report_stuck(uint64_t now_us);
// Takes the one report line for the caller to write: true for the first caller only.
bool take_report_line();
// "panel_host: WHERE: a thread's fault could not be reported in full: FAULT\n", from the noted claim.
void compose_unreported_fault(char *line, size_t size);
// The fixed line for a fault of the bench's own after it began its verdict (its verdict or summary
// may be cut short).
void compose_verdict_fault_report(const char *fault, char *line, size_t size);

// The build's own end: removes the part files, writes `line` to the standard error and ends the
// process with exit 3; only the first caller gets through (crash_guard_native.cpp /
// crash_guard_win32.cpp).
[[noreturn]] void write_report_and_end(const char *line);

// Windows build: after LoadLibrary failed with `load_error`, ends the run when the cause was a fault
// in the module's start-up code that nothing but the loader caught.
void end_run_if_start_up_faulted(unsigned long load_error);

// A bounded text in a fixed buffer, for the lines written after a fault (no allocation, no stdio).
class FixedLine {
public:
    FixedLine(char *buffer, size_t size);
    FixedLine &text(const char *text);
    FixedLine &hex(uint64_t value, int min_digits = 1);  // "0x" and the digits, upper case
    FixedLine &number(uint64_t value);

private:
    char *buffer_;
    size_t size_;
    size_t length_ = 0;
};
