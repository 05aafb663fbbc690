// Windows crash guard. A fault in a gauge that nothing handles reaches the process's
// unhandled-exception filter; a fault that the module or Windows handles (IsBadReadPtr's probe, a
// gauge's own __try) never does, and is left alone. A fault in a module's start-up code (DllMain) is
// caught by the loader itself, which only makes LoadLibrary fail: the vectored handler notes each
// fault raised while a module starts up, and when LoadLibrary then fails with that fault's own
// error, it was the cause. abort() (also the end of a C++ exception that leaves a gauge, whose
// runtime cannot see the bench's handlers) raises SIGABRT in the C runtime that the gauges share
// with the bench; exit() from a gauge runs the bench's exit hook. Every end through ExitProcess
// (exit(), _exit(), ExitProcess itself, from any thread, also in a module's start-up code) passes
// ntdll's RtlExitUserProcess, whose first instruction the guard turns into a jump to its own: an
// end that the bench did not begin is reported, and the bench's own ends with TerminateProcess.
// TerminateProcess of the bench's own process (ntdll's NtTerminateProcess, where it ends) is
// diverted the same way, the bench's own end going on through a copy of the call's first
// instruction. What the guard cannot see: a gauge that makes the system call itself, past ntdll.
// A watchdog thread ends a call that does not
// return, and composes and writes every report: the faulting thread only names the fault in a
// fixed buffer, hands it over and waits, so that a thread whose stack has overflowed needs little
// of it. The watchdog also ends a claim of the end that is never handed over (its thread dead or
// stuck) with a fallback line.
#include <windows.h>
#include <io.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "panel_host/os/part_files.h"
#include "panel_host/os/crash_guard.h"
#include "panel_host/os/module_extents.h"

namespace {

// The thread that ends the process (0: none yet): a report's or the verdict's.
std::atomic<DWORD> ending_thread{0};
std::atomic<bool> verdict_begun{false};
HANDLE fault_raised = nullptr;  // set when `handed` holds a fault for the watchdog to report
char fault_line[1024];

// The fault handed over to the watchdog: what it was (note_report_claimed holds its words), on
// which thread, and the code that faulted.
struct HandedFault {
    const char *deed = "";
    char fault[256] = "";
    const void *code = nullptr;
    bool calling = false;
} handed;
DWORD watchdog_thread = 0;
DWORD calling_thread = 0;

[[noreturn]] void wait_for_the_end() {
    for (;;) Sleep(INFINITE);
}

enum class Claim { won, mine, another };

// Claims the end of the process for this thread.
Claim claim_end() {
    const DWORD me = GetCurrentThreadId();
    DWORD expected = 0;
    if (ending_thread.compare_exchange_strong(expected, me)) return Claim::won;
    return expected == me ? Claim::mine : Claim::another;
}

// The thread that ends the process with TerminateProcess now, which the diverted call lets through.
std::atomic<DWORD> terminating_thread{0};

[[noreturn]] void end_with(UINT code) {
    terminating_thread.store(GetCurrentThreadId());
    TerminateProcess(GetCurrentProcess(), code);
    wait_for_the_end();
}

// Writes `line` and ends the process with exit 3, for the thread that holds the claim.
[[noreturn]] void write_and_end(const char *line);

// The last fault raised while a module's start-up code ran (code 0: none).
struct StartUpFault {
    DWORD code = 0;
    ULONG_PTR access = 0, address = 0;
    void *at = nullptr;
    DWORD parameters = 0;
    uint32_t call = 0;  // gauge_call_sequence() then: which module's start-up raised it
} start_up_fault;

const char *exception_name(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error (a mapped file cut short)";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned access";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_FLT_INVALID_OPERATION: return "invalid floating-point operation";
    }
    return "unhandled exception";
}

void describe(char *fault, size_t size, DWORD code, DWORD parameters, ULONG_PTR access, ULONG_PTR address, void *at) {
    FixedLine text(fault, size);
    if (code == EXCEPTION_ACCESS_VIOLATION && parameters >= 2)
        text.text("access violation (exception ").hex(code, 8).text(") ")
            .text(access == 0 ? "reading" : access == 8 ? "executing" : "writing").text(" address ").hex(address, 8);
    else
        text.text(exception_name(code)).text(" (exception ").hex(code, 8).text(") at ").hex(ULONG_PTR(at), 8);
}

// Composes the report of the handed-over fault into `fault_line`: on the thread that calls the
// gauges it names the gauge in its call (or the record being read, or the bench); on another thread
// that thread, with the module that holds the code when known, found in the bench's own table of
// its modules, without the loader's lock.
void compose_handed_fault() {
    if (handed.calling) {
        compose_crash_report(handed.fault, fault_line, sizeof fault_line);
        return;
    }
    const char *module = nullptr;
    if (handed.code != nullptr) {
        module = module_file_at(handed.code);
        if (module == nullptr) module = "code of no module the bench loaded";
    }
    compose_other_thread_report(handed.deed, module, handed.fault, fault_line, sizeof fault_line);
}

// A second fault (or end) on the thread that holds the claim: after the verdict began, the bench's
// own, said in a fixed line after whatever the verdict wrote; before, its report's, said in the
// fallback line unless the line was already taken.
[[noreturn]] void end_after_second_fault(const char *fault) {
    if (verdict_begun.load()) {
        compose_verdict_fault_report(fault, fault_line, sizeof fault_line);
        write_and_end(fault_line);
    }
    if (!take_report_line()) end_with(EXIT_GAUGE_CRASHED);
    compose_unreported_fault(fault_line, sizeof fault_line);
    write_and_end(fault_line);
}

// From the thread that faulted or ended the process: the fault goes to the watchdog thread, which
// has a stack of its own and composes the report, and this thread waits for the end. The end is
// claimed first, so that two threads never compose into the one line, and the claim is noted, so
// that the watchdog ends it when it is never handed over; after begin_verdict() another thread
// waits.
[[noreturn]] void hand_over(const char *deed, const char *fault, const void *code) {
    const Claim claim = claim_end();
    if (claim == Claim::another) wait_for_the_end();
    if (claim == Claim::mine) end_after_second_fault(fault);  // a fault while reporting, or after the verdict began
    note_report_claimed(fault, monotonic_us());
    handed.deed = deed;
    lstrcpynA(handed.fault, fault, sizeof handed.fault);
    handed.code = code;
    handed.calling = on_calling_thread();
    if (fault_raised == nullptr || GetCurrentThreadId() == watchdog_thread) {
        if (!take_report_line()) wait_for_the_end();
        compose_handed_fault();
        write_and_end(fault_line);
    }
    SetEvent(fault_raised);
    wait_for_the_end();
}

[[noreturn]] void report_exception(const EXCEPTION_RECORD *record) {
    char fault[160];
    describe(fault, sizeof fault, record->ExceptionCode, record->NumberParameters, record->ExceptionInformation[0],
             record->ExceptionInformation[1], record->ExceptionAddress);
    hand_over("crashed", fault, record->ExceptionAddress);
}

bool is_fault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: case EXCEPTION_IN_PAGE_ERROR: case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: case EXCEPTION_INT_DIVIDE_BY_ZERO: case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return true;
    }
    return false;
}

// Nothing a gauge, Windows or the bench handles reaches this filter.
LONG WINAPI on_unhandled(EXCEPTION_POINTERS *pointers) { report_exception(pointers->ExceptionRecord); }

// Only notes what a module's start-up code raised: a handler further on may expect the fault. The
// start-up code runs on the thread that calls the gauges: a fault on any other thread meanwhile is
// no start-up fault.
LONG WINAPI on_first_chance(EXCEPTION_POINTERS *pointers) {
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    if (on_calling_thread() && module_start_up_running() && is_fault(record->ExceptionCode)) {
        start_up_fault.code = record->ExceptionCode;
        start_up_fault.parameters = record->NumberParameters;
        start_up_fault.access = record->NumberParameters >= 1 ? record->ExceptionInformation[0] : 0;
        start_up_fault.address = record->NumberParameters >= 2 ? record->ExceptionInformation[1] : 0;
        start_up_fault.at = record->ExceptionAddress;
        start_up_fault.call = gauge_call_sequence();
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) { hand_over("crashed", "abort() was called (SIGABRT; a C++ exception that leaves a gauge ends so too)", nullptr); }

bool bench_ends_here() { return verdict_begun.load() && ending_thread.load() == GetCurrentThreadId(); }

void on_exit_hook() {
    if (!bench_ends_here()) hand_over("ended the process", "it called exit(), ending the process", nullptr);
}

// In place of RtlExitUserProcess: the bench's own end goes on with its code; any other is reported.
void WINAPI on_exit_process(DWORD code) {
    if (ending_thread.load() == GetCurrentThreadId()) end_with(code);
    if (ending_thread.load() != 0) wait_for_the_end();
    char how[128];
    FixedLine(how, sizeof how).text("it ended the process (ExitProcess, exit code ").number(code).text(")");
    hand_over("ended the process", how, nullptr);
}

// NtTerminateProcess as it was: its first instruction, copied, then a jump to the rest.
using TerminateCall = LONG(WINAPI *)(HANDLE, LONG);
TerminateCall terminate_as_it_was = nullptr;

bool is_this_process(HANDLE process) {
    return process == GetCurrentProcess() || (process != nullptr && GetProcessId(process) == GetCurrentProcessId());
}

// In place of NtTerminateProcess: another process, or the bench's own end, goes on; an end of this
// process that the bench did not begin is reported.
LONG WINAPI on_terminate_process(HANDLE process, LONG status) {
    if (!is_this_process(process) || terminating_thread.load() == GetCurrentThreadId())
        return terminate_as_it_was(process, status);
    if (ending_thread.load() != 0) wait_for_the_end();
    char how[128];
    FixedLine(how, sizeof how).text("it ended the process (TerminateProcess, exit code ").number(DWORD(status)).text(")");
    hand_over("ended the process", how, nullptr);
}

// Writes `bytes` over the code at `target`.
bool patch_code(void *target, const unsigned char *bytes, size_t size) {
    DWORD before = 0;
    if (!VirtualProtect(target, size, PAGE_EXECUTE_READWRITE, &before)) return false;
    CopyMemory(target, bytes, size);
    VirtualProtect(target, size, before, &before);
    FlushInstructionCache(GetCurrentProcess(), target, size);
    return true;
}

// A jump from `from` to `to`: E9 and the 32-bit distance from the end of the jump.
void jump_code(unsigned char *code, const void *from, const void *to) {
    code[0] = 0xE9;
    const int32_t distance = int32_t(reinterpret_cast<uintptr_t>(to) - (reinterpret_cast<uintptr_t>(from) + 5));
    CopyMemory(code + 1, &distance, 4);
}

void *ntdll_function(const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name));
}

// Turns the first instruction of ntdll's RtlExitUserProcess (where ExitProcess ends) into a jump to
// on_exit_process.
bool divert_exit_process() {
    void *target = ntdll_function("RtlExitUserProcess");
    if (target == nullptr) return false;
    unsigned char jump[5];
    jump_code(jump, target, reinterpret_cast<void *>(&on_exit_process));
    return patch_code(target, jump, sizeof jump);
}

// The same for NtTerminateProcess, whose first instruction (a system call's stub begins with
// `mov eax, NUMBER`, five bytes that hold no address) is first copied before a jump to the rest.
bool divert_terminate_process() {
    unsigned char *target = static_cast<unsigned char *>(ntdll_function("NtTerminateProcess"));
    if (target == nullptr || target[0] != 0xB8) return false;
    unsigned char *copy = static_cast<unsigned char *>(VirtualAlloc(nullptr, 16, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    if (copy == nullptr) return false;
    CopyMemory(copy, target, 5);
    jump_code(copy + 5, copy + 5, target + 5);
    FlushInstructionCache(GetCurrentProcess(), copy, 10);
    terminate_as_it_was = reinterpret_cast<TerminateCall>(reinterpret_cast<void *>(copy));
    unsigned char jump[5];
    jump_code(jump, target, reinterpret_cast<void *>(&on_terminate_process));
    return patch_code(target, jump, sizeof jump);
}

// The Win32 error that the loader gives for an exception of `code` caught in DllMain.
DWORD error_of_status(DWORD code) {
    using Convert = ULONG(WINAPI *)(LONG);
    static const Convert convert =
        reinterpret_cast<Convert>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlNtStatusToDosError")));
    return convert != nullptr ? convert(LONG(code)) : ERROR_NOACCESS;
}


// The thread tells it has started (past its own start-up, which takes the loader's lock) before
// any module is loaded: a module that never returns from DllMain holds that lock for ever.
DWORD WINAPI watch_calls(void *started) {
    SetEvent(static_cast<HANDLE>(started));
    for (;;) {
        if (WaitForSingleObject(fault_raised, watchdog_tick_ms()) == WAIT_OBJECT_0) {
            if (!take_report_line()) wait_for_the_end();
            compose_handed_fault();
            write_and_end(fault_line);
        }
        static char line[1024];
        const uint64_t now = monotonic_us();
        if (ending_thread.load() != 0) {  // the process is ending (a fault's report, or the verdict)
            if (report_stuck(now) && take_report_line()) {
                compose_unreported_fault(line, sizeof line);
                write_and_end(line);
            }
            continue;
        }
        watchdog_look(now);
    }
}

// An open file is closed before it is deleted (the process ends right after).
void close_and_delete_part(const char *part, FileHandle open_file) {
    close_file_now(open_file);
    DeleteFileA(part);
}

void write_and_end(const char *line) {
    for_each_part_file(close_and_delete_part);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(lstrlenA(line)), &written, nullptr);
    end_with(EXIT_GAUGE_CRASHED);
}

}  // namespace

uint64_t monotonic_us() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return uint64_t(f.QuadPart);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const uint64_t counts = uint64_t(now.QuadPart);
    return counts / frequency * 1000000u + counts % frequency * 1000000u / frequency;
}

bool on_calling_thread() { return GetCurrentThreadId() == calling_thread; }

void begin_verdict() {
    if (claim_end() == Claim::another) wait_for_the_end();  // a report is being written: it ends the process
    verdict_begun.store(true);
}

void end_bench_process(int code) {
    begin_verdict();
    end_with(UINT(code));
}

void write_report_and_end(const char *line) {
    switch (claim_end()) {
    case Claim::another: wait_for_the_end();
    case Claim::mine: end_after_second_fault(nullptr);  // a fault while reporting, or after the verdict began
    case Claim::won: break;
    }
    if (!take_report_line()) wait_for_the_end();
    write_and_end(line);
}

void end_run_if_start_up_faulted(unsigned long load_error) {
    const StartUpFault fault = start_up_fault;
    start_up_fault = StartUpFault{};
    if (fault.code == 0 || fault.call != gauge_call_sequence() || error_of_status(fault.code) != load_error) return;
    char text[160];
    describe(text, sizeof text, fault.code, fault.parameters, fault.access, fault.address, fault.at);
    hand_over("crashed", text, fault.at);
}

void install_crash_guard() {
    SetErrorMode(SetErrorMode(0) | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    // Every line printed before a crash stays printed: the report takes no stdio lock to flush.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    for_each_part_file(close_and_delete_part);  // the list exists before any handler reads it
    calling_thread = GetCurrentThreadId();
    SetUnhandledExceptionFilter(on_unhandled);
    AddVectoredExceptionHandler(1, on_first_chance);
    std::signal(SIGABRT, on_abort);
    std::atexit(on_exit_hook);
    if (!divert_exit_process())
        std::fputs("panel_host: cannot watch ExitProcess: a gauge that calls it ends the run unseen\n", stderr);
    if (!divert_terminate_process())
        std::fputs("panel_host: cannot watch TerminateProcess: a gauge that calls it ends the run unseen\n", stderr);
    fault_raised = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (fault_raised == nullptr || started == nullptr ||
        CreateThread(nullptr, 64 * 1024, watch_calls, started, 0, &watchdog_thread) == nullptr) {
        fault_raised = nullptr;
        std::fputs("panel_host: cannot start the watchdog: a gauge that never returns will hang the run\n", stderr);
        return;
    }
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
}
