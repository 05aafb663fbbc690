// Native crash guard: handlers for the signals of a fault and of abort(), on a stack of their own
// (so that a gauge that overflowed its stack is reported too); exit hooks (atexit, at_quick_exit)
// for exit() and quick_exit() from any thread; a system-call filter that turns every exit_group
// the bench did not make itself (_exit(), _Exit(), a raw system call, from any thread) into a
// SIGSYS that is reported; and a watchdog thread for a call that does not return. Each reports and
// ends the process at once. After a fault only async-signal-safe calls are made: the line is put
// together in fixed buffers, the part files are unlinked (an open file can be), and write and the
// exit_group system call end it.
//
// The bench's own end passes the filter by setting bit 8 of exit_group's code, which the kernel
// drops (only the low 8 bits are the exit code). What no handler can see: SIGKILL (its exit code is
// not 0), and a system call that sets that same bit (one that knows the bench's own end).
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "panel_host/os/part_files.h"
#include "panel_host/os/crash_guard.h"
#include "panel_host/os/module_extents.h"

// The sanitizers' hook for their own end, present only in a build with a sanitizer runtime.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// The thread that ends the process (0: none yet), by its kernel thread id: a report's or the
// verdict's.
std::atomic<long> ending_thread{0};
std::atomic<bool> verdict_begun{false};
pthread_t calling_thread;

// The bit of exit_group's code that marks the bench's own end for the filter.
constexpr long OWN_END = 0x100;

[[noreturn]] void end_with(int code) {
    syscall(SYS_exit_group, OWN_END | (code & 0xFF));
    for (;;) pause();
}

[[noreturn]] void wait_for_the_end() {
    for (;;) pause();
}

enum class Claim { won, mine, another };

// Claims the end of the process for this thread.
Claim claim_end() {
    const long me = syscall(SYS_gettid);
    long expected = 0;
    if (ending_thread.compare_exchange_strong(expected, me)) return Claim::won;
    return expected == me ? Claim::mine : Claim::another;
}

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

void unlink_part(const char *part, FileHandle) { unlink(part); }

// The address of the instruction that faulted.
const void *faulting_code(const void *context) {
    const mcontext_t &machine = static_cast<const ucontext_t *>(context)->uc_mcontext;
#if defined(__x86_64__)
    return reinterpret_cast<const void *>(machine.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<const void *>(machine.gregs[REG_EIP]);
#else
    (void)machine;
    return nullptr;
#endif
}

// Writes `line` to the standard error, all of it that can be written.
void write_line(const char *line) {
    size_t length = 0;
    while (line[length] != '\0') ++length;
    if (write(STDERR_FILENO, line, length) < 0) {}
}

// Removes the part files, writes `line` and ends the process with exit 3, for the one that took the
// report's line.
[[noreturn]] void write_taken_line_and_end(const char *line) {
    for_each_part_file(unlink_part);
    write_line(line);
    end_with(EXIT_GAUGE_CRASHED);
}

// A second fault (or end) on the thread that holds the claim: after the verdict began, the bench's
// own, said in a fixed line after whatever the verdict wrote; before, its report's, said in the
// fallback line unless the line was already taken (it is then cut short, never followed by another).
[[noreturn]] void end_after_second_fault(const char *what) {
    static char line[1024];
    if (verdict_begun.load()) {
        compose_verdict_fault_report(what, line, sizeof line);
        write_taken_line_and_end(line);
    }
    if (!take_report_line()) end_with(EXIT_GAUGE_CRASHED);
    compose_unreported_fault(line, sizeof line);
    write_taken_line_and_end(line);
}

// Reports `what` and ends the process: on the thread that calls the gauges as the gauge in its call
// (or the record being read, or the bench), on another thread as that thread's, with the file of
// the module that holds `code` (from the bench's own table of its modules, which takes no lock: the
// loader's may be held for ever by a module's start-up code on another thread). The end is claimed
// first, so that two threads never compose into the one line, and the claim is noted for the
// watchdog, which ends a report that does not get written; after begin_verdict() another thread
// waits for the bench's end.
[[noreturn]] void report(const char *deed, const char *what, const void *code) {
    const Claim claim = claim_end();
    if (claim == Claim::another) wait_for_the_end();
    if (claim == Claim::mine) end_after_second_fault(what);
    note_report_claimed(what, monotonic_us());
    static char line[1024];
    if (on_calling_thread()) {
        compose_crash_report(what, line, sizeof line);
    } else {
        const char *module = nullptr;
        if (code != nullptr) {
            module = module_file_at(code);
            if (module == nullptr) module = "code of no module the bench loaded";
        }
        compose_other_thread_report(deed, module, what, line, sizeof line);
    }
    write_report_and_end(line);
}

void on_fault(int number, siginfo_t *info, void *context) {
    char fault[160];
    FixedLine text(fault, sizeof fault);
    if (number == SIGSEGV && on_calling_thread() && near_stack_limit(info->si_addr)) text.text("stack overflow (SIGSEGV)");
    else text.text(signal_fault(number, info->si_code));
    text.text(" at address ").hex(uint64_t(uintptr_t(info->si_addr)));
    report("crashed", fault, faulting_code(context));
}

// abort(): from a gauge (or the C++ runtime ending a gauge's uncaught exception), a crash of the
// gauge; from the bench outside any gauge call, the bench's own.
void on_abort(int) { report("crashed", "abort() was called (SIGABRT)", nullptr); }

// An end of the process that the bench did not begin: a gauge's (in its call, or from a thread of
// its own), which is no success.
void report_end_of_process(const char *how) { report("ended the process", how, nullptr); }

bool bench_ends_here() {
    return verdict_begun.load() && ending_thread.load() == syscall(SYS_gettid);
}

void on_exit_hook() {
    if (!bench_ends_here()) report_end_of_process("it called exit(), ending the process");
}

void on_quick_exit_hook() {
    if (!bench_ends_here()) report_end_of_process("it called quick_exit(), ending the process");
}

// A sanitizer found a fault and is about to end the process with its own raw exit_group, after its
// report: the end is the bench's (so the filter lets it through), said in a line of its own.
void on_sanitizer_death() {
    const Claim claim = claim_end();
    if (claim == Claim::another) wait_for_the_end();
    static char line[1024];
    if (claim == Claim::mine && verdict_begun.load()) {
        compose_verdict_fault_report("a sanitizer found a fault (its report is above)", line, sizeof line);
        write_taken_line_and_end(line);
    }
    if (!take_report_line()) end_with(EXIT_GAUGE_CRASHED);
    if (on_calling_thread()) compose_crash_report("a sanitizer found a fault (its report is above)", line, sizeof line);
    else compose_other_thread_report("crashed", nullptr, "a sanitizer found a fault (its report is above)", line, sizeof line);
    write_taken_line_and_end(line);
}

// The filter's trap: an exit_group the bench did not make with its mark.
void on_exit_system_call(int, siginfo_t *, void *context) {
    const mcontext_t &machine = static_cast<const ucontext_t *>(context)->uc_mcontext;
#if defined(__x86_64__)
    const long code = long(machine.gregs[REG_RDI]);
#else
    const long code = long(machine.gregs[REG_EBX]);
#endif
    if (ending_thread.load() == syscall(SYS_gettid)) end_with(int(code));  // the bench's (or its C runtime's) own end
    if (ending_thread.load() != 0) wait_for_the_end();
    char how[128];
    FixedLine(how, sizeof how).text("it ended the process at once (_exit() or the exit_group system call, exit code ")
        .number(uint64_t(code & 0xFF)).text(")");
    report_end_of_process(how);
}

// Every exit_group whose code lacks OWN_END traps (SIGSYS), through any of the 64-bit entry's
// numberings (the x32 one is the number with bit 30 set) and the 32-bit entry's; every other system
// call is allowed.
void filter_exit_system_calls() {
#if defined(__x86_64__)
    constexpr unsigned native_arch = AUDIT_ARCH_X86_64;
#else
    constexpr unsigned native_arch = AUDIT_ARCH_I386;
#endif
    constexpr unsigned i386_exit_group = 252;  // the same call through the 32-bit entry
    constexpr unsigned x32_bit = 0x40000000;   // what the x32 numbering adds (x86-64 only)
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_arch, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, ~x32_bit),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 2, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, i386_exit_group, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, OWN_END, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof *program), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0)
        std::fputs("panel_host: cannot filter the exit system call: a gauge that calls _exit() ends the run unseen\n", stderr);
}

// The thread tells it has started before any module is loaded.
void *watch_calls(void *started) {
    static_cast<std::atomic<bool> *>(started)->store(true);
    for (;;) {
        const uint32_t tick = watchdog_tick_ms();
        timespec pause{time_t(tick / 1000), long(tick % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        static char line[1024];
        const uint64_t now = monotonic_us();
        if (ending_thread.load() != 0) {  // the process is ending (a fault's report, or the verdict)
            if (report_stuck(now) && take_report_line()) {
                compose_unreported_fault(line, sizeof line);
                write_taken_line_and_end(line);
            }
            continue;
        }
        watchdog_look(now);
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

uint64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

bool on_calling_thread() { return pthread_equal(pthread_self(), calling_thread) != 0; }

void begin_verdict() {
    if (claim_end() == Claim::another) wait_for_the_end();  // a report is being written: it ends the process
    verdict_begun.store(true);
}

void end_bench_process(int code) {
    begin_verdict();
    end_with(code);
}

void write_report_and_end(const char *line) {
    switch (claim_end()) {
    case Claim::another: wait_for_the_end();  // another thread's report ends the process
    case Claim::mine:
        // A report after the verdict began on this thread: the bench's own fault then.
        if (verdict_begun.load()) end_after_second_fault(nullptr);
        break;
    case Claim::won: break;
    }
    if (!take_report_line()) wait_for_the_end();  // the watchdog ends a claim that was stuck
    write_taken_line_and_end(line);
}

void end_run_if_start_up_faulted(unsigned long) {}  // natively a start-up fault reaches the handler itself

void install_crash_guard() {
    // Every line printed before a crash stays printed: the handler cannot flush stdio's buffers.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    for_each_part_file(unlink_part);  // the list exists before any handler reads it
    calling_thread = pthread_self();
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
    struct sigaction exit_action {};
    exit_action.sa_sigaction = on_exit_system_call;
    exit_action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&exit_action.sa_mask);
    sigaction(SIGSYS, &exit_action, nullptr);
    std::atexit(on_exit_hook);
    std::at_quick_exit(on_quick_exit_hook);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(on_sanitizer_death);
    filter_exit_system_calls();
    start_watchdog();
}
