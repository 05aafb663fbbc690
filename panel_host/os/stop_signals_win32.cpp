// Windows: a console control handler, which Windows calls on a thread of its own for Ctrl-C,
// Ctrl-Break and the console closing. It takes the lock that StopHold holds, runs the removal and
// ends the process at once with STATUS_CONTROL_C_EXIT, as Windows' own handler would, as the
// bench's own end (the crash guard takes any other end from a thread for a gauge's).
#include <windows.h>

#include "panel_host/os/crash_guard.h"
#include "panel_host/os/stop_signals.h"

namespace {

struct StopLock {
    CRITICAL_SECTION section;
    StopLock() { InitializeCriticalSection(&section); }
};

StopLock &stop_lock() {
    static StopLock lock;
    return lock;
}

void (*stop_action)() = nullptr;

BOOL WINAPI on_console_stop(DWORD event) {
    const char *what = event == CTRL_C_EVENT ? "Ctrl-C" : event == CTRL_BREAK_EVENT ? "Ctrl-Break" : "the console closing";
    // The end is the stop's, unless a verdict or a report is under way: that one ends the run as
    // it says (this waits), and no part file is taken from under it.
    begin_verdict();
    EnterCriticalSection(&stop_lock().section);
    if (stop_action != nullptr) stop_action();
    char line[128];
    lstrcpyA(line, "panel_host: stopped by ");
    lstrcatA(line, what);
    lstrcatA(line, ": the run's part files are removed\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(lstrlenA(line)), &written, nullptr);
    end_bench_process(int(0xC000013A));
}

}  // namespace

void watch_stop_signals(void (*on_stop)()) {
    stop_lock();
    stop_action = on_stop;
    SetConsoleCtrlHandler(on_console_stop, TRUE);
}

StopHold::StopHold() { EnterCriticalSection(&stop_lock().section); }

StopHold::~StopHold() { LeaveCriticalSection(&stop_lock().section); }
