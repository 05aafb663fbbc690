// A gauge module that does something wrong, for the bench's crash guard: built once for each wrong
// thing (tests/panel_host/hostile_gauges.cmake lists them), by a definition:
//   CRASH_IN_UPDATE     its update routine stores through a null pointer;
//   CRASH_IN_MOUSE      its mouse function does (one child rectangle, 20 x 20, for left clicks);
//   CRASH_IN_LOAD       its module's start-up code does (DllMain on Windows, a constructor natively);
//   HANG_IN_UPDATE      its update routine never returns;
//   HANG_IN_LOAD        its module's start-up code never returns;
//   ABORT_IN_UPDATE     its update routine calls abort();
//   THROW_IN_UPDATE     its update routine throws a C++ exception out of the gauge;
//   EXIT_IN_UPDATE      its update routine calls exit(0);
//   OVERFLOW_IN_UPDATE  its update routine recurses until the stack overflows;
//   OVERWRITE_PANELS    its update routine writes into the host's panel services table;
//   BAD_ELEMENT_LIST    its gauge header's element list points at address 0x10;
//   PROBE_IN_LOAD       its start-up code probes address 0x10 and handles the fault itself
//                       (IsBadReadPtr on Windows, a handler of its own natively): a valid gauge;
//   CRASH_WITH_STDOUT_LOCKED  its update routine has another thread take the lock of the C
//                       runtime's stdout, then stores through a null pointer: a report that
//                       flushes stdout after the fault would wait for ever;
//   BAD_FLAG_ADDRESS    its install registers the flag "bad_flag" at address 0x10;
//   MOUSE_AT_LIMITS     its child boxes lie at the ends of the 32-bit range, far off the gauge, and
//                       its mouse function crashes, so that a wrongly hit box shows.
//   DIVIDE_IN_UPDATE    its update routine divides by zero (an integer division);
//   OVERWRITE_LAST_PANELS  its update routine writes into the last entry of the host's panel
//                       services table (unregister_var_by_name);
//   BAD_GAUGE_NAME      its gauge header's name points at address 0x10;
//   THREAD_CRASH_LATER  its install starts a thread that stores through a null pointer once the
//                       gauge's update has begun (the update waits meanwhile);
//   THREAD_EXIT_LATER   the same thread calls exit(0) instead;
//   THREAD_CRASH_SOON   its install starts a thread and waits until it runs; the thread stores
//                       through a null pointer 1.5 s later, whatever the bench does then (such as loading a module whose start-up code
//                       never returns, which holds the loader's lock);
//   THREAD_EXIT_BETWEEN the same thread calls exit(0) once the update has begun, and the update
//                       returns at once: the exit comes in a call or between calls;
//   EXIT_AT_ONCE_IN_INSTALL  its install calls _exit(0);
//   EXIT_PROCESS_IN_INSTALL  its install ends the process the system's way with code 0
//                       (ExitProcess on Windows, the exit_group system call natively);
//   TERMINATE_IN_INSTALL  its install ends its own process with TerminateProcess and code 0
//                       (Windows; natively the exit_group system call, as above);
//   QUICK_EXIT_IN_UPDATE  its update routine calls quick_exit(0) (native only: the Windows C
//                       runtime the gauges use has none);
//   EXIT_X32_IN_INSTALL  its install makes the exit_group system call through its x32 number
//                       (native x86-64 only; where the kernel lacks x32 the call fails and install
//                       returns);
//   DOUBLE_FREE_IN_UPDATE  its update routine frees one block twice (native only: the sanitizer
//                       finds it);
//   SLEEP_IN_UPDATE     its update routine sleeps 50 ms, short of any call limit, every call;
//   RAISE_IN_LOAD       its start-up code raises a software exception that is no fault, which the
//                       loader turns into a failed load (Windows; natively a valid gauge).
// Every other routine does nothing, so the wrong thing is the only thing it shows. Built for both
// builds: natively as a .so beside the fixture gauge, for Windows as a .gau among the Windows test
// programs.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "gauge_frame/host_records.h"

#if defined(_WIN32)
#include <windows.h>
#define CRASH_EXPORT __declspec(dllexport)
#else
#include <pthread.h>
#include <sched.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/native/module_resources.h"
#define CRASH_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Volatile, so that the compiler cannot see the null and turn the store into a trap instruction:
// the fault is a real access violation at address 0.
int *volatile nowhere = nullptr;

[[maybe_unused]] void store_through_null() { *nowhere = 1; }

[[maybe_unused]] void sleep_ms(unsigned ms) {
#if defined(_WIN32)
    Sleep(ms);
#else
    timespec pause{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
#endif
}

#if defined(DIVIDE_IN_UPDATE)
volatile int divisor = 0;
volatile int quotient = 0;
#endif

#if defined(THREAD_CRASH_LATER) || defined(THREAD_EXIT_LATER) || defined(THREAD_EXIT_BETWEEN)
// The thread starts at install and acts once the update has begun; the update waits for the end
// (at most a minute, so that a bench that missed it is not stuck for ever).
volatile bool update_began = false;
void act_later() {
    while (!update_began) sleep_ms(1);
#if defined(THREAD_CRASH_LATER)
    store_through_null();
#else
    std::exit(0);
#endif
}
#if defined(_WIN32)
DWORD WINAPI later(void *) {
    act_later();
    return 0;
}
void start_later() { CreateThread(nullptr, 0, later, nullptr, 0, nullptr); }
#else
void *later(void *) {
    act_later();
    return nullptr;
}
void start_later() {
    pthread_t thread;
    pthread_create(&thread, nullptr, later, nullptr);
}
#endif
[[maybe_unused]] void wait_for_the_thread() {
    update_began = true;
    for (int i = 0; i < 60000; ++i) sleep_ms(1);
}
#endif

#if defined(THREAD_CRASH_SOON)
// Install waits until the thread runs: a thread that has not started yet when the next module's
// start-up code takes the loader's lock waits for that lock itself (on Windows) and never faults.
volatile bool soon_running = false;
void crash_soon_now() {
    soon_running = true;
    sleep_ms(1500);
    store_through_null();
}
#if defined(_WIN32)
DWORD WINAPI crash_soon(void *) {
    crash_soon_now();
    return 0;
}
void start_soon() {
    CreateThread(nullptr, 0, crash_soon, nullptr, 0, nullptr);
    while (!soon_running) Sleep(1);
}
#else
void *crash_soon(void *) {
    crash_soon_now();
    return nullptr;
}
void start_soon() {
    pthread_t thread;
    pthread_create(&thread, nullptr, crash_soon, nullptr);
    while (!soon_running) sleep_ms(1);
}
#endif
#endif

#if defined(DOUBLE_FREE_IN_UPDATE)
void *volatile block = nullptr;
#endif

#if defined(HANG_IN_UPDATE) || defined(HANG_IN_LOAD)
volatile unsigned spins = 0;
void spin_for_ever() {
    for (;;) spins = spins + 1;
}
#endif

#if defined(OVERFLOW_IN_UPDATE)
// Each level keeps a buffer and uses it after the next level returns, so that no level is optimised
// away and the recursion cannot become a loop.
// The end is a depth never reached (`limit` is volatile, so the compiler cannot know that).
volatile int depth_seen = 0;
volatile int limit = INT_MAX;
int recurse(int depth) {
    volatile char buffer[512];
    buffer[0] = char(depth);
    depth_seen = depth;
    if (depth == limit) return 0;
    return recurse(depth + 1) + buffer[0];
}
#endif

#if defined(CRASH_WITH_STDOUT_LOCKED)
volatile bool stdout_locked = false;
#if defined(_WIN32)
DWORD WINAPI hold_stdout(void *) {
    _lock_file(stdout);
    stdout_locked = true;
    for (;;) Sleep(INFINITE);
}
void lock_stdout_elsewhere() {
    CreateThread(nullptr, 0, hold_stdout, nullptr, 0, nullptr);
    while (!stdout_locked) Sleep(1);
}
#else
void *hold_stdout(void *) {
    flockfile(stdout);
    stdout_locked = true;
    for (;;) pause();
}
void lock_stdout_elsewhere() {
    pthread_t thread;
    pthread_create(&thread, nullptr, hold_stdout, nullptr);
    while (!stdout_locked) sched_yield();
}
#endif
#endif

#if defined(PROBE_IN_LOAD) && !defined(_WIN32)
sigjmp_buf probe_return;
void probe_fault(int) { siglongjmp(probe_return, 1); }

// Whether `address` can be read, by reading it under a handler of the module's own, put back after.
bool readable(const volatile int *address) {
    struct sigaction own {}, before {};
    own.sa_handler = probe_fault;
    sigemptyset(&own.sa_mask);
    sigaction(SIGSEGV, &own, &before);
    bool ok = false;
    if (sigsetjmp(probe_return, 1) == 0) {
        (void)*address;
        ok = true;
    }
    sigaction(SIGSEGV, &before, nullptr);
    return ok;
}
#endif

}  // namespace

extern "C" {
CRASH_EXPORT GAUGESIMPORT ImportTable = {{PANELS_ENTRY_ID, nullptr}, {0, nullptr}};
}

static PANELS *panels() { return ImportTable.PANELSentry.fnptr; }

extern GAUGEHDR crash_header;

static ELEMENT_STATIC_IMAGE background = {{ELEMENT_TYPE_STATIC_IMAGE, 0x1000, {0, 0}, 1, &crash_header, nullptr, nullptr},
                                          nullptr, 0};
[[maybe_unused]] static ELEMENT_HEADER *element_list[1] = {&background.header};
#if defined(MOUSE_AT_LIMITS)
static PIXSIZE mouse_size = {40, 40};
#else
static PIXSIZE mouse_size = {20, 20};
#endif

static SINT32 GAUGE_CALL crash_mouse(UINT32, UINT32) {
#if defined(CRASH_IN_MOUSE) || defined(MOUSE_AT_LIMITS)
    store_through_null();
#endif
    return 0;
}

static MOUSERECT rects[] = {
    {MOUSE_RECT_PARENT, {0, 0, 0, 0}, -1, 0, 0, nullptr},
#if defined(MOUSE_AT_LIMITS)
    // A click at (30, 30) is 30 - INT32_MIN pixels right of the first box, past the end of a 32-bit
    // number; the second box's centre is past INT32_MAX.
    {MOUSE_RECT_CHILD, {INT32_MIN, INT32_MIN, 20, 20}, 5, 0, MOUSE_EVENT_LEFT_CLICK, crash_mouse},
    {MOUSE_RECT_CHILD, {INT32_MAX - 5, INT32_MAX - 5, 20, 20}, 5, 0, MOUSE_EVENT_LEFT_CLICK, crash_mouse},
#else
    {MOUSE_RECT_CHILD, {0, 0, 20, 20}, 5, 0, MOUSE_EVENT_LEFT_CLICK, crash_mouse},
#endif
    {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, -1, 0, 0, nullptr},
    {MOUSE_RECT_EOL, {0, 0, 0, 0}, -1, 0, 0, nullptr},
};

static void GAUGE_CALL install(MODULE_HANDLE) {
    panels()->mouse_list_install(rects, &crash_header, &mouse_size);
    panels()->mouse_list_register(rects, &crash_header);
#if defined(BAD_FLAG_ADDRESS)
    panels()->register_var_by_name(reinterpret_cast<void *>(0x10), VAR_TYPE_SINT32, "bad_flag");
#elif defined(THREAD_CRASH_LATER) || defined(THREAD_EXIT_LATER) || defined(THREAD_EXIT_BETWEEN)
    start_later();
#elif defined(THREAD_CRASH_SOON)
    start_soon();
#elif defined(EXIT_X32_IN_INSTALL) && defined(__x86_64__)
    syscall(0x40000000L | SYS_exit_group, 0);
#elif defined(EXIT_AT_ONCE_IN_INSTALL)
    _exit(0);
#elif defined(EXIT_PROCESS_IN_INSTALL) && defined(_WIN32)
    ExitProcess(0);
#elif defined(TERMINATE_IN_INSTALL) && defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), 0);
#elif defined(EXIT_PROCESS_IN_INSTALL) || defined(TERMINATE_IN_INSTALL)
    syscall(SYS_exit_group, 0);
#endif
}
static void GAUGE_CALL kill(void) { panels()->mouse_list_unregister(rects, &crash_header); }
#if defined(OVERWRITE_PANELS)
static SINT32 GAUGE_CALL own_key_event(UINT32, UINT32) { return 1; }
#elif defined(OVERWRITE_LAST_PANELS)
static SINT32 GAUGE_CALL own_unregister(const char *) { return 0; }
#endif
static void GAUGE_CALL update(void) {
#if defined(CRASH_IN_UPDATE)
    store_through_null();
#elif defined(CRASH_WITH_STDOUT_LOCKED)
    lock_stdout_elsewhere();
    store_through_null();
#elif defined(HANG_IN_UPDATE)
    spin_for_ever();
#elif defined(ABORT_IN_UPDATE)
    std::abort();
#elif defined(THROW_IN_UPDATE)
    throw std::runtime_error("the gauge's own failure");
#elif defined(EXIT_IN_UPDATE)
    std::exit(0);
#elif defined(OVERFLOW_IN_UPDATE)
    recurse(0);
#elif defined(OVERWRITE_PANELS)
    panels()->trigger_key_event = own_key_event;
#elif defined(OVERWRITE_LAST_PANELS)
    panels()->unregister_var_by_name = own_unregister;
#elif defined(DIVIDE_IN_UPDATE)
    quotient = 100 / divisor;
#elif defined(THREAD_CRASH_LATER) || defined(THREAD_EXIT_LATER)
    wait_for_the_thread();
#elif defined(THREAD_EXIT_BETWEEN)
    update_began = true;
#elif defined(QUICK_EXIT_IN_UPDATE)
    std::quick_exit(0);
#elif defined(SLEEP_IN_UPDATE)
    sleep_ms(50);
#elif defined(DOUBLE_FREE_IN_UPDATE)
    block = std::malloc(16);
    std::free(block);
    std::free(block);
#endif
}
static void GAUGE_CALL nothing(void) {}
static void GAUGE_CALL nothing_with_phase(UINT32) {}

#if defined(BAD_ELEMENT_LIST)
static ELEMENT_HEADER **const crash_elements = reinterpret_cast<ELEMENT_HEADER **>(0x10);
#else
static ELEMENT_HEADER **const crash_elements = element_list;
#endif

#if defined(BAD_GAUGE_NAME)
static const char *const crash_name = reinterpret_cast<const char *>(0x10);
#else
static const char *const crash_name = "Crash Fixture";
#endif

GAUGEHDR crash_header = {610, crash_name, crash_elements, nothing, install, nothing, update, nothing_with_phase,
                         nothing, kill, 0, 38, {}};

extern "C" {
CRASH_EXPORT GAUGES Linkage = {GAUGE_MODULE_ID, nothing, nothing, 0, 0, nullptr, &crash_header};
}

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
#if defined(CRASH_IN_LOAD)
    if (reason == DLL_PROCESS_ATTACH) store_through_null();
#elif defined(HANG_IN_LOAD)
    if (reason == DLL_PROCESS_ATTACH) spin_for_ever();
#elif defined(PROBE_IN_LOAD)
    if (reason == DLL_PROCESS_ATTACH && !IsBadReadPtr(reinterpret_cast<void *>(0x10), 4)) return FALSE;
#elif defined(RAISE_IN_LOAD)
    // STATUS_DATATYPE_MISALIGNMENT_ERROR: the loader fails the load with its error, 998, the error
    // of an access violation too.
    if (reason == DLL_PROCESS_ATTACH) RaiseException(0xC00002C5u, 0, 0, nullptr);
#else
    (void)reason;
#endif
    return TRUE;
}
#else
#if defined(CRASH_IN_LOAD)
__attribute__((constructor)) static void crash_at_load() { store_through_null(); }
#elif defined(HANG_IN_LOAD)
__attribute__((constructor)) static void hang_at_load() { spin_for_ever(); }
#elif defined(PROBE_IN_LOAD)
__attribute__((constructor)) static void probe_at_load() {
    if (readable(reinterpret_cast<const volatile int *>(0x10))) std::abort();  // 0x10 is never mapped
}
#endif
extern "C" {
CRASH_EXPORT PLATFORM_MODULE gauge_module_resources = {nullptr, 0};
}
#endif
