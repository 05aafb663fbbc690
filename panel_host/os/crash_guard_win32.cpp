// Windows crash guard. A fault in a gauge that nothing handles reaches the process's
// unhandled-exception filter; a fault that the module or Windows handles (IsBadReadPtr's probe, a
// gauge's own __try) never does, and is left alone. A fault in a module's start-up code (DllMain) is
// caught by the loader itself, which only makes LoadLibrary fail: the vectored handler notes each
// fault raised while a module starts up, and when LoadLibrary then fails with that fault's own
// error, it was the cause. abort() (also the end of a C++ exception that leaves a gauge, whose
// runtime cannot see the bench's handlers) raises SIGABRT in the C runtime that the gauges share
// with the bench; exit() from a gauge runs the bench's exit hook. A watchdog thread ends a call that
// does not return, and writes every report: the faulting thread hands it the fault and waits, so
// that a thread whose stack has overflowed needs none of it.
#include <windows.h>
#include <io.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "panel_host/os/part_files.h"
#include "panel_host/os/crash_guard.h"

namespace {

std::atomic<bool> ending{false};
HANDLE fault_raised = nullptr;  // set when `fault_line` holds a report for the watchdog to write
char fault_line[1024];
DWORD watchdog_thread = 0;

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

// From the thread that faulted: the report goes to the watchdog thread, which has a stack of its
// own, and this thread waits for the end.
[[noreturn]] void hand_over(const char *fault) {
    compose_crash_report(fault, fault_line, sizeof fault_line);
    if (fault_raised == nullptr || GetCurrentThreadId() == watchdog_thread) write_report_and_end(fault_line);
    SetEvent(fault_raised);
    for (;;) Sleep(INFINITE);
}

[[noreturn]] void report_exception(const EXCEPTION_RECORD *record) {
    char fault[160];
    describe(fault, sizeof fault, record->ExceptionCode, record->NumberParameters, record->ExceptionInformation[0],
             record->ExceptionInformation[1], record->ExceptionAddress);
    hand_over(fault);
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

// Only notes what a module's start-up code raised: a handler further on may expect the fault.
LONG WINAPI on_first_chance(EXCEPTION_POINTERS *pointers) {
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    if (module_start_up_running() && is_fault(record->ExceptionCode)) {
        start_up_fault.code = record->ExceptionCode;
        start_up_fault.parameters = record->NumberParameters;
        start_up_fault.access = record->NumberParameters >= 1 ? record->ExceptionInformation[0] : 0;
        start_up_fault.address = record->NumberParameters >= 2 ? record->ExceptionInformation[1] : 0;
        start_up_fault.at = record->ExceptionAddress;
        start_up_fault.call = gauge_call_sequence();
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) { hand_over("abort() was called (SIGABRT; a C++ exception that leaves a gauge ends so too)"); }

void on_exit_during_call() {
    if (gauge_call_running()) hand_over("it called exit(), ending the process");
}

// The Win32 error that the loader gives for an exception of `code` caught in DllMain.
DWORD error_of_status(DWORD code) {
    using Convert = ULONG(WINAPI *)(LONG);
    static const Convert convert =
        reinterpret_cast<Convert>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlNtStatusToDosError")));
    return convert != nullptr ? convert(LONG(code)) : ERROR_NOACCESS;
}

// GetTickCount's milliseconds, kept counting past its 49-day wrap.
uint64_t steady_ms() {
    static DWORD last = GetTickCount();
    static uint64_t total = 0;
    const DWORD now = GetTickCount();
    total += DWORD(now - last);
    last = now;
    return total;
}

// The thread tells it has started (past its own start-up, which takes the loader's lock) before
// any module is loaded: a module that never returns from DllMain holds that lock for ever.
DWORD WINAPI watch_calls(void *started) {
    SetEvent(static_cast<HANDLE>(started));
    for (;;) {
        if (WaitForSingleObject(fault_raised, watchdog_tick_ms()) == WAIT_OBJECT_0) write_report_and_end(fault_line);
        if (!call_over_limit(steady_ms())) continue;
        static char line[1024];
        compose_hang_report(line, sizeof line);
        write_report_and_end(line);
    }
}

// An open file cannot be deleted on Windows: its handle is closed first, under the C runtime (whose
// lock on the file another thread may hold; the process ends right after).
void close_and_delete_part(const char *part, std::FILE *open_file) {
    if (open_file != nullptr) {
        const intptr_t handle = _get_osfhandle(_fileno(open_file));
        if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
    }
    DeleteFileA(part);
}

}  // namespace

void write_report_and_end(const char *line) {
    // A fault while reporting (or a second report at once) ends the process without more ado.
    if (ending.exchange(true)) TerminateProcess(GetCurrentProcess(), EXIT_GAUGE_CRASHED);
    for_each_part_file(close_and_delete_part);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(lstrlenA(line)), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), EXIT_GAUGE_CRASHED);
    ExitProcess(EXIT_GAUGE_CRASHED);
}

void end_run_if_start_up_faulted(unsigned long load_error) {
    const StartUpFault fault = start_up_fault;
    start_up_fault = StartUpFault{};
    if (fault.code == 0 || fault.call != gauge_call_sequence() || error_of_status(fault.code) != load_error) return;
    char text[160];
    describe(text, sizeof text, fault.code, fault.parameters, fault.access, fault.address, fault.at);
    hand_over(text);
}

void install_crash_guard() {
    SetErrorMode(SetErrorMode(0) | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    // Every line printed before a crash stays printed: the report takes no stdio lock to flush.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    for_each_part_file(close_and_delete_part);  // the list exists before any handler reads it
    SetUnhandledExceptionFilter(on_unhandled);
    AddVectoredExceptionHandler(1, on_first_chance);
    std::signal(SIGABRT, on_abort);
    std::atexit(on_exit_during_call);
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
