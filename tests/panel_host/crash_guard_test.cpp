// The crash guard's bookkeeping, without a fault: the watchdog's judgement on a monotonic clock that
// the test moves by hand (in microseconds), and which gauge and routine (or record, or thread) the
// report line names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "panel_host/os/crash_guard.h"
#include "panel_host/os/module_extents.h"

namespace {

std::string crash_line(const char *fault) {
    char line[1024];
    compose_crash_report(fault, line, sizeof line);
    return line;
}

std::string hang_line() {
    char line[1024];
    compose_hang_report(line, sizeof line);
    return line;
}

constexpr uint64_t MS = 1000;  // microseconds

// The watchdog's view starts afresh while no call runs.
struct Watchdog : ::testing::Test {
    void SetUp() override {
        set_call_limit_ms(500);
        ASSERT_FALSE(call_over_limit(0));
        set_crash_where("w.scenario:4: cycle");
    }
    void TearDown() override { set_call_limit_ms(DEFAULT_CALL_LIMIT_MS); }
};

TEST_F(Watchdog, OnlyOneCallThatRunsPastTheLimitIsOverIt) {
    EXPECT_FALSE(call_over_limit(10'000 * MS)) << "no call runs";
    const GaugeCallRecord calling("slow", "update_routine");
    struct Look {
        uint64_t now_us;
        bool over;
    } looks[] = {{1000 * MS, false}, {1500 * MS - 1, false}, {1500 * MS, true}, {9000 * MS, true}};
    for (const Look &look : looks) EXPECT_EQ(call_over_limit(look.now_us), look.over) << "at " << look.now_us << " us";
    EXPECT_TRUE(watched_call_still_running());
    EXPECT_EQ(hang_line(), "panel_host: w.scenario:4: cycle: slow hung in update_routine: no return within 500 ms (the "
                           "limit for one call; --call-limit-ms sets it)\n");
}

// The report is composed after the look: a call that returned meanwhile (and another that began) is
// not the one judged.
TEST_F(Watchdog, ACallThatReturnsAfterTheLookIsNotReported) {
    {
        const GaugeCallRecord calling("slow", "update_routine");
        ASSERT_FALSE(call_over_limit(1000 * MS));
        ASSERT_TRUE(call_over_limit(1500 * MS));
    }
    EXPECT_FALSE(watched_call_still_running()) << "no call runs";
    const GaugeCallRecord next("quick", "update_routine");
    EXPECT_FALSE(watched_call_still_running()) << "another call runs";
}

// While calls begin and end on another thread (a routine's service call calling another gauge's
// routine, over and over), every hang line that the watchdog's confirmation lets through names one
// whole call: never a name half written over another.
TEST_F(Watchdog, AConfirmedLineNeverNamesAHalfWrittenCall) {
    set_call_limit_ms(1);
    const std::string names[] = {std::string(60, 'a'), std::string(60, 'b')};
    std::atomic<bool> stop{false};
    std::thread calls([&] {
        const GaugeCallRecord outer("outer", "update_routine");
        for (unsigned i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            const GaugeCallRecord inner(names[i % 2], names[i % 2]);
            for (volatile int work = 0; work < 1000; work = work + 1) {}
        }
    });
    const std::string expected[] = {
        "panel_host: w.scenario:4: cycle: " + names[0] + " hung in " + names[0] + ": no return within 1 ms",
        "panel_host: w.scenario:4: cycle: " + names[1] + " hung in " + names[1] + ": no return within 1 ms",
        "panel_host: w.scenario:4: cycle: outer hung in update_routine: no return within 1 ms",
    };
    while (!gauge_call_running()) std::this_thread::yield();  // the other thread's calls have begun
    int confirmed = 0;
    std::string wrong;
    for (uint64_t now = 10'000 * MS; confirmed < 300 && wrong.empty(); now += 2 * MS) {
        if (!call_over_limit(now)) continue;
        char line[1024];
        compose_hang_report(line, sizeof line);
        if (!watched_call_still_running()) continue;
        ++confirmed;
        const std::string named = std::string(line).substr(0, std::string(line).find(" ms") + 3);
        if (named != expected[0] && named != expected[1] && named != expected[2]) wrong = line;
    }
    stop.store(true);
    calls.join();
    EXPECT_EQ(wrong, "") << "after " << confirmed << " confirmed lines";
}

TEST_F(Watchdog, ManyShortCallsAreNotOneLongOne) {
    for (uint64_t now = 1000 * MS; now < 5000 * MS; now += 100 * MS) {
        const GaugeCallRecord calling("busy", "update_routine");
        EXPECT_FALSE(call_over_limit(now)) << "a call that began at " << now << " us";
    }
    EXPECT_FALSE(call_over_limit(9000 * MS)) << "no call runs";
}

// A limit of 1 ms is judged in microseconds: a call seen twice within it is not over it.
TEST_F(Watchdog, TheShortestLimitIsJudgedFinerThanAMillisecond) {
    set_call_limit_ms(1);
    const GaugeCallRecord calling("brief", "update_routine");
    EXPECT_FALSE(call_over_limit(7 * MS + 900));
    EXPECT_FALSE(call_over_limit(8 * MS + 100)) << "0.2 ms later, though the millisecond changed";
    EXPECT_TRUE(call_over_limit(8 * MS + 900));
}

TEST_F(Watchdog, ALimitOfZeroWatchesNothing) {
    set_call_limit_ms(0);
    const GaugeCallRecord calling("slow", "update_routine");
    EXPECT_FALSE(call_over_limit(1000 * MS));
    EXPECT_FALSE(call_over_limit(1'000'000'000 * MS));
}

// The monotonic clock itself: it moves on in steps finer than the shortest call limit (1 ms).
TEST(MonotonicClock, StepsFinerThanTheShortestLimit) {
    uint64_t smallest = UINT64_MAX;
    for (int i = 0; i < 5; ++i) {
        const uint64_t start = monotonic_us();
        uint64_t now = start;
        while (now == start) now = monotonic_us();
        smallest = std::min(smallest, now - start);
    }
    EXPECT_LT(smallest, 1000u);
}

// The limit for a whole run: the outermost calls' time adds up (not that of calls within them), and
// the call in progress counts up to now.
TEST(RunLimit, TheCallsTimeAddsUpToTheLimit) {
    restart_run_time();  // the tests before this one ran gauges in this process
    set_run_limit_s(1);
    const uint64_t start = monotonic_us();
    EXPECT_FALSE(run_over_limit(start + 10'000'000)) << "no call has run";
    {
        const GaugeCallRecord outer("g", "update_routine");
        const GaugeCallRecord inner("h", "mouse_function 1,2 0x20000000");
        EXPECT_FALSE(run_over_limit(monotonic_us() + 900'000));
        EXPECT_TRUE(run_over_limit(monotonic_us() + 1'000'000)) << "the call in progress counts";
    }
    set_crash_where("r.scenario:3: cycle 1000");
    char line[1024];
    compose_run_limit_report(line, sizeof line);
    EXPECT_STREQ(line, "panel_host: r.scenario:3: cycle 1000: the gauges' calls have taken 1 s altogether, the limit for one run "
                       "(--run-limit-s sets it)\n");
    set_run_limit_s(0);
    EXPECT_FALSE(run_over_limit(UINT64_MAX / 2)) << "0: no limit";
    set_run_limit_s(DEFAULT_RUN_LIMIT_S);
}

TEST(CrashReport, NamesTheCallInProgressThenTheRecordBeingReadThenTheBench) {
    set_crash_where("r.scenario:2: load g");
    EXPECT_EQ(crash_line("access violation"),
              "panel_host: r.scenario:2: load g: the bench itself crashed, outside any gauge: access violation\n");
    {
        const GaugeRecordRead reading("g", "element list (gauge_header.elements_list)");
        EXPECT_EQ(crash_line("access violation"),
                  "panel_host: r.scenario:2: load g: reading g's element list (gauge_header.elements_list): access violation\n");
        {
            const GaugeCallRecord outer("g", "update_routine");
            {
                const GaugeCallRecord inner("h", "mouse_function 1,2 0x20000000");
                EXPECT_EQ(crash_line("x"), "panel_host: r.scenario:2: load g: h crashed in mouse_function 1,2 0x20000000: x\n");
            }
            EXPECT_EQ(crash_line("w"), "panel_host: r.scenario:2: load g: g crashed in update_routine: w\n")
                << "the outer call's record comes back when the inner one returns";
            EXPECT_TRUE(gauge_call_running());
        }
        EXPECT_EQ(crash_line("y"), "panel_host: r.scenario:2: load g: reading g's element list (gauge_header.elements_list): y\n")
            << "the record comes back when the calls end";
    }
    EXPECT_FALSE(gauge_call_running());
    EXPECT_EQ(crash_line("z"), "panel_host: r.scenario:2: load g: the bench itself crashed, outside any gauge: z\n");
}

// Before any place is named (a crash outside any scenario line) the line has one "panel_host: ".
TEST(CrashReport, NoPlaceNamedIsNoSecondPrefix) {
    set_crash_where("");
    EXPECT_EQ(crash_line("f"), "panel_host: the bench itself crashed, outside any gauge: f\n");
    char line[1024];
    compose_other_thread_report("crashed", "/m/thread.so", "f", line, sizeof line);
    EXPECT_STREQ(line, "panel_host: a thread other than the one that calls the gauges crashed in /m/thread.so: f\n");
    compose_other_thread_report("ended the process", nullptr, "e", line, sizeof line);
    EXPECT_STREQ(line, "panel_host: a thread other than the one that calls the gauges ended the process: e\n");
}

// A claim of the end that no report line follows is the watchdog's to end after the limit, with the
// fault the claim noted.
TEST(ReportClaim, AClaimWithNoLineIsStuckAfterTheLimit) {
    EXPECT_FALSE(report_stuck(UINT64_MAX / 2)) << "no claim";
    set_crash_where("t.scenario:3: load hang_in_load");
    note_report_claimed("access violation (SIGSEGV) at address 0x0", 1000 * MS);
    struct Look {
        uint64_t now_us;
        bool stuck;
    } looks[] = {{1000 * MS, false}, {(1000 + REPORT_CLAIM_LIMIT_MS) * MS - 1, false},
                 {(1000 + REPORT_CLAIM_LIMIT_MS) * MS, true}, {100'000 * MS, true}};
    for (const Look &look : looks) EXPECT_EQ(report_stuck(look.now_us), look.stuck) << "at " << look.now_us << " us";
    char line[1024];
    compose_unreported_fault(line, sizeof line);
    EXPECT_STREQ(line, "panel_host: t.scenario:3: load hang_in_load: a thread's fault could not be reported in full: "
                       "access violation (SIGSEGV) at address 0x0\n");
    compose_verdict_fault_report("access violation", line, sizeof line);
    EXPECT_STREQ(line, "panel_host: the bench itself crashed while writing the run's verdict or summary (what it wrote "
                       "may be cut short): access violation\n");
}

// The bench's table of its modules: an address names the module whose extent holds it, and none
// once that module is forgotten; a freed slot serves the next module.
TEST(ModuleExtents, AnAddressNamesTheModuleThatHoldsIt) {
    static char first[64], second[64], third[16];
    note_module_extent(first, sizeof first, "/m/first.so");
    note_module_extent(second, sizeof second, "/m/second.so");
    struct Look {
        const void *address;
        const char *file;
    } looks[] = {{first, "/m/first.so"}, {first + 63, "/m/first.so"}, {second, "/m/second.so"},
                 {second + 63, "/m/second.so"}, {third, nullptr}};
    for (const Look &look : looks) {
        const char *file = module_file_at(look.address);
        EXPECT_STREQ(file, look.file) << "at " << look.address;
    }
    const char *past = module_file_at(first + 64);  // another module's, or none
    EXPECT_TRUE(past == nullptr || std::string(past) != "/m/first.so") << "one past the end";
    forget_module_extent(first);
    EXPECT_EQ(module_file_at(first), nullptr);
    EXPECT_STREQ(module_file_at(second), "/m/second.so");
    note_module_extent(third, sizeof third, "/m/third.so");
    EXPECT_STREQ(module_file_at(third + 15), "/m/third.so");
    EXPECT_EQ(module_file_at(first), nullptr);
    forget_module_extent(second);
    forget_module_extent(third);
    EXPECT_EQ(module_file_at(second), nullptr);
}

TEST(CrashReport, ALineTooLongForItsBufferIsCutNotOverrun) {
    char line[32];
    line[31] = 'X';
    FixedLine(line, 31).text("panel_host: ").text(std::string(100, 'a').c_str());
    EXPECT_EQ(std::string(line), "panel_host: " + std::string(18, 'a'));
    EXPECT_EQ(line[31], 'X');
    char numbers[64];
    FixedLine(numbers, sizeof numbers).hex(0).text(" ").hex(0x10, 8).text(" ").hex(0xFFFFFFFFFFFFFFFFull).text(" ").number(0).text(" ").number(18446744073709551615ull);
    EXPECT_STREQ(numbers, "0x0 0x00000010 0xFFFFFFFFFFFFFFFF 0 18446744073709551615");
}

}  // namespace
