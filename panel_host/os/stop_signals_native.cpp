// Native: SIGINT, SIGTERM and SIGHUP are blocked in the main thread before any other thread exists,
// so that every thread started later (the watchdog's, a gauge's own) has them blocked too, and one
// thread waits for them with sigwait. It takes the lock that StopHold holds, runs the removal as
// ordinary code, then lets the signal end the process with its default action.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "panel_host/os/crash_guard.h"
#include "panel_host/os/stop_signals.h"

namespace {

pthread_mutex_t stop_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
void (*stop_action)() = nullptr;

// The stops watched for: SIGINT, SIGTERM and SIGHUP, but none that the bench was started with
// ignored (nohup, a background job of a script): a blocked signal would reach sigwait all the same.
sigset_t stop_set;

void note_stop_set() {
    sigemptyset(&stop_set);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&stop_set, number);
    }
}

void *wait_for_stop(void *) {
    const sigset_t set = stop_set;
    int number = 0;
    while (sigwait(&set, &number) != 0) {}
    // The end is the stop's, unless a verdict or a report is under way: that one ends the run as
    // it says (this waits), and no part file is taken from under it.
    begin_verdict();
    pthread_mutex_lock(&stop_lock);
    if (stop_action != nullptr) stop_action();
    char line[128];
    std::snprintf(line, sizeof line, "panel_host: stopped by %s: the run's part files are removed\n",
                  number == SIGINT ? "SIGINT (Ctrl-C)" : number == SIGTERM ? "SIGTERM" : "SIGHUP");
    if (write(STDERR_FILENO, line, std::strlen(line)) < 0) {}
    // The signal's own end: its default action, taken in this thread.
    signal(number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(number);
    end_bench_process(128 + number);
}

}  // namespace

void watch_stop_signals(void (*on_stop)()) {
    stop_action = on_stop;
    note_stop_set();
    const sigset_t set = stop_set;
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&thread, &attributes, wait_for_stop, nullptr) != 0) {
        // Without the thread a stop must not be lost: the signals end the run as before.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        std::fputs("panel_host: cannot watch for Ctrl-C: a run stopped so leaves its part files\n", stderr);
    }
    pthread_attr_destroy(&attributes);
}

StopHold::StopHold() { pthread_mutex_lock(&stop_lock); }

StopHold::~StopHold() { pthread_mutex_unlock(&stop_lock); }
