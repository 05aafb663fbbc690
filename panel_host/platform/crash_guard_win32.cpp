// Windows crash guard: the process's unhandled-exception filter. A fault in a gauge that nothing
// handles reaches it; it reports and ends the process at once, before Windows (or Wine) shows its
// crash dialog or dump, and without calling the modules' DllMain again.
#include <windows.h>

#include <cstdio>

#include "panel_host/platform/crash_guard.h"

namespace {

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

[[noreturn]] void report_and_end(const EXCEPTION_RECORD *record) {
    char fault[160];
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        std::snprintf(fault, sizeof fault, "access violation (exception 0x%08lX) %s address 0x%08lX",
                      (unsigned long)record->ExceptionCode,
                      record->ExceptionInformation[0] == 0 ? "reading" : record->ExceptionInformation[0] == 8 ? "executing" : "writing",
                      (unsigned long)record->ExceptionInformation[1]);
    else
        std::snprintf(fault, sizeof fault, "%s (exception 0x%08lX) at 0x%08lX", exception_name(record->ExceptionCode),
                      (unsigned long)record->ExceptionCode, (unsigned long)(ULONG_PTR)record->ExceptionAddress);
    char line[1024];
    compose_crash_report(fault, line, sizeof line);
    std::fflush(stdout);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(lstrlenA(line)), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), EXIT_GAUGE_CRASHED);
    ExitProcess(EXIT_GAUGE_CRASHED);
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

// Nothing a gauge or the bench handles reaches this filter.
LONG WINAPI on_unhandled(EXCEPTION_POINTERS *pointers) { report_and_end(pointers->ExceptionRecord); }

// A fault in a module's start-up code (DllMain) would be caught by the loader, so it is reported
// when it happens, before any handler. Only then: at any other time a handler of its own may
// expect the fault.
LONG WINAPI on_first_chance(EXCEPTION_POINTERS *pointers) {
    if (module_start_up_running() && is_fault(pointers->ExceptionRecord->ExceptionCode))
        report_and_end(pointers->ExceptionRecord);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void install_crash_guard() {
    SetErrorMode(SetErrorMode(0) | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    SetUnhandledExceptionFilter(on_unhandled);
    AddVectoredExceptionHandler(1, on_first_chance);
}
