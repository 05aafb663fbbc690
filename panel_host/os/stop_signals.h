#pragma once
// A run stopped from outside: Ctrl-C, SIGTERM or SIGHUP natively; Ctrl-C, Ctrl-Break or the
// console closing on Windows. The bench removes its own part files, says so in one line on the
// standard error, and ends as the stop would have ended it (natively by that signal, exit status
// 128 + its number in a shell; on Windows with STATUS_CONTROL_C_EXIT, 0xC000013A). One of the
// bench's build differences: natively the signals are blocked in every thread and taken by one
// thread of their own with sigwait (stop_signals_native.cpp), so that the removal runs as plain
// code, never inside a signal handler; on Windows a console control handler, which Windows runs on
// a thread of its own (stop_signals_win32.cpp). A stop that comes once the run's verdict or a
// gauge's crash report has begun (crash_guard.h) changes nothing: that end goes on as it says.

// Starts watching for a stop, which calls `on_stop` (holding the StopHold lock) and then ends the
// process. Call once at start-up, before any other thread is started: natively only threads
// started after it have the signals blocked.
void watch_stop_signals(void (*on_stop)());

// While one lives, a stop waits for it to end: the bench holds one while it makes a part file and
// notes its name, and while it moves its outputs into place, so that a stop finds every part file
// noted and none half moved. Held again by the same thread, it nests.
class StopHold {
public:
    StopHold();
    ~StopHold();
    StopHold(const StopHold &) = delete;
    StopHold &operator=(const StopHold &) = delete;
};
