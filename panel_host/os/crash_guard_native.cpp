// Native crash guard: handlers for the signals of a fault and of abort(), on a stack of their own
// (so that a gauge that overflowed its stack is reported too); an exit hook for a gauge that calls
// exit(); and a watchdog thread for a call that does not return. Each reports and ends the process
// at once. After a fault only async-signal-safe calls are made: the line is put together in fixed
// buffers, the part files are unlinked (an open file can be), and write and _exit end it.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "panel_host/os/part_files.h"
#include "panel_host/os/crash_guard.h"

namespace {

std::atomic<bool> ending{false};

const char *signal_fault(int number, int code) {
    switch (number) {
    case SIGSEGV: return code == SEGV_ACCERR ? "access violation (SIGSEGV, no permission)" : "access violation (SIGSEGV)";
    case SIGBUS: return "bus error (SIGBUS: a mapped file cut short, or a misaligned access)";
    case SIGFPE: return code == FPE_INTDIV ? "integer division by zero (SIGFPE)" : "arithmetic fault (SIGFPE)";
    case SIGILL: return "illegal instruction (SIGILL)";
    }
    return "fatal signal";
}

// The lowest address of the main thread's stack, where a stack that overflowed meets its guard.
uintptr_t stack_limit = 0;

void note_stack_limit() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) stack_limit = uintptr_t(low);
    pthread_attr_destroy(&attributes);
}

bool near_stack_limit(const void *address) {
    const uintptr_t at = uintptr_t(address), reach = 256 * 1024;
    return stack_limit != 0 && at + reach >= stack_limit && at < stack_limit + reach;
}

void unlink_part(const char *part, std::FILE *) { unlink(part); }

void on_fault(int number, siginfo_t *info, void *) {
    char fault[160];
    FixedLine text(fault, sizeof fault);
    if (number == SIGSEGV && near_stack_limit(info->si_addr)) text.text("stack overflow (SIGSEGV)");
    else text.text(signal_fault(number, info->si_code));
    text.text(" at address ").hex(uint64_t(uintptr_t(info->si_addr)));
    static char line[1024];
    compose_crash_report(fault, line, sizeof line);
    write_report_and_end(line);
}

// abort(): from a gauge (or the C++ runtime ending a gauge's uncaught exception), a crash of the
// gauge; from the bench outside any gauge call, the bench's own.
void on_abort(int) {
    static char line[1024];
    compose_crash_report("abort() was called (SIGABRT)", line, sizeof line);
    write_report_and_end(line);
}

// exit() while a gauge's call is in progress: the gauge ended the process, which is no success.
void on_exit_during_call() {
    if (!gauge_call_running()) return;
    static char line[1024];
    compose_crash_report("it called exit(), ending the process", line, sizeof line);
    write_report_and_end(line);
}

uint64_t steady_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

// The thread tells it has started before any module is loaded.
void *watch_calls(void *started) {
    static_cast<std::atomic<bool> *>(started)->store(true);
    for (;;) {
        const uint32_t tick = watchdog_tick_ms();
        timespec pause{time_t(tick / 1000), long(tick % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        if (!call_over_limit(steady_ms())) continue;
        static char line[1024];
        compose_hang_report(line, sizeof line);
        write_report_and_end(line);
    }
    return nullptr;
}

void start_watchdog() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The watchdog must not take the signals of a fault in the main thread's gauge.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    static std::atomic<bool> started{false};
    const bool running = pthread_create(&thread, &attributes, watch_calls, &started) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    if (!running)
        std::fputs("panel_host: cannot start the watchdog: a gauge that never returns will hang the run\n", stderr);
    while (running && !started.load()) sched_yield();
}

}  // namespace

void write_report_and_end(const char *line) {
    // A fault while reporting (or a second report at once) ends the process without more ado.
    if (ending.exchange(true)) _exit(EXIT_GAUGE_CRASHED);
    for_each_part_file(unlink_part);
    size_t length = 0;
    while (line[length] != '\0') ++length;
    if (write(STDERR_FILENO, line, length) < 0) {}
    _exit(EXIT_GAUGE_CRASHED);
}

void end_run_if_start_up_faulted(unsigned long) {}  // natively a start-up fault reaches the handler itself

void install_crash_guard() {
    // Every line printed before a crash stays printed: the handler cannot flush stdio's buffers.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    for_each_part_file(unlink_part);  // the list exists before any handler reads it
    note_stack_limit();
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(number, &action, nullptr);
    struct sigaction abort_action {};
    abort_action.sa_handler = on_abort;
    abort_action.sa_flags = SA_ONSTACK;
    sigemptyset(&abort_action.sa_mask);
    sigaction(SIGABRT, &abort_action, nullptr);
    std::atexit(on_exit_during_call);
    start_watchdog();
}
