// Native crash guard: a handler for the signals of a fault, on a stack of its own (so that a gauge
// that overflowed its stack is reported too), that reports and ends the process at once.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "panel_host/platform/crash_guard.h"

namespace {

const char *signal_fault(int number, int code) {
    switch (number) {
    case SIGSEGV: return code == SEGV_ACCERR ? "access violation (SIGSEGV, no permission)" : "access violation (SIGSEGV)";
    case SIGBUS: return "bus error (SIGBUS: a mapped file cut short, or a misaligned access)";
    case SIGFPE: return code == FPE_INTDIV ? "integer division by zero (SIGFPE)" : "arithmetic fault (SIGFPE)";
    case SIGILL: return "illegal instruction (SIGILL)";
    }
    return "fatal signal";
}

void on_fault(int number, siginfo_t *info, void *) {
    char fault[160];
    std::snprintf(fault, sizeof fault, "%s at address 0x%lx", signal_fault(number, info->si_code),
                  (unsigned long)(uintptr_t)info->si_addr);
    char line[1024];
    compose_crash_report(fault, line, sizeof line);
    std::fflush(stdout);
    size_t length = 0;
    while (line[length] != '\0') ++length;
    if (write(STDERR_FILENO, line, length) < 0) {}
    _exit(EXIT_GAUGE_CRASHED);
}

}  // namespace

void install_crash_guard() {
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
}
