// The crash guard's bookkeeping, without a fault: the watchdog's judgement on a steady clock that the
// test moves by hand, and which gauge and routine (or record) the report line names.
#include <gtest/gtest.h>

#include <string>

#include "panel_host/os/crash_guard.h"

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
    EXPECT_FALSE(call_over_limit(10'000)) << "no call runs";
    const GaugeCallRecord calling("slow", "update_routine");
    struct Look {
        uint64_t now_ms;
        bool over;
    } looks[] = {{1000, false}, {1499, false}, {1500, true}, {9000, true}};
    for (const Look &look : looks) EXPECT_EQ(call_over_limit(look.now_ms), look.over) << "at " << look.now_ms << " ms";
    EXPECT_EQ(hang_line(), "panel_host: w.scenario:4: cycle: slow hung in update_routine: no return within 500 ms (the "
                           "limit for one call; --call-limit-ms sets it)\n");
}

TEST_F(Watchdog, ManyShortCallsAreNotOneLongOne) {
    for (uint64_t now = 1000; now < 5000; now += 100) {
        const GaugeCallRecord calling("busy", "update_routine");
        EXPECT_FALSE(call_over_limit(now)) << "a call that began at " << now << " ms";
    }
    EXPECT_FALSE(call_over_limit(9000)) << "no call runs";
}

TEST_F(Watchdog, ALimitOfZeroWatchesNothing) {
    set_call_limit_ms(0);
    const GaugeCallRecord calling("slow", "update_routine");
    EXPECT_FALSE(call_over_limit(1000));
    EXPECT_FALSE(call_over_limit(1'000'000'000));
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
            const GaugeCallRecord inner("h", "mouse_function 1,2 0x20000000");
            EXPECT_EQ(crash_line("x"), "panel_host: r.scenario:2: load g: h crashed in mouse_function 1,2 0x20000000: x\n");
        }
        EXPECT_EQ(crash_line("y"), "panel_host: r.scenario:2: load g: reading g's element list (gauge_header.elements_list): y\n")
            << "the record comes back when the calls end";
    }
    EXPECT_FALSE(gauge_call_running());
    EXPECT_EQ(crash_line("z"), "panel_host: r.scenario:2: load g: the bench itself crashed, outside any gauge: z\n");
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
