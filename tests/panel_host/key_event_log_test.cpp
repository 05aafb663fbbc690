// The key event log: runs of the same event from the same gauge, read back whole or from any event
// on; and the real gauges over many cycles, whose log grows with the changes only.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>

#include "panel_host/host/key_event_log.h"
#include "panel_host/scenario/scenario_runner.h"

namespace {

struct Sent {
    UINT32 id, value;
    std::string gauge;
    bool operator==(const Sent &o) const { return id == o.id && value == o.value && gauge == o.gauge; }
};

void PrintTo(const Sent &e, std::ostream *out) { *out << e.id << ":" << e.value << "/" << e.gauge; }

std::vector<Sent> expanded(const std::vector<KeyEventRun> &runs) {
    std::vector<Sent> events;
    for (const KeyEventRun &run : runs)
        for (uint64_t i = 0; i < run.count; ++i) events.push_back({run.id, run.value, run.gauge});
    return events;
}

TEST(KeyEventLog, RunsKeepEveryEventInOrderAndAnyTailReadsBackAsSent) {
    // Runs broken by another event, another value and another gauge (the same event with the same
    // value from a second gauge, 2:7 from "a" then from "b"), and runs of one.
    const std::vector<Sent> sent = {
        {1, 0, "a"}, {1, 0, "a"}, {1, 0, "a"}, {2, 0, "a"}, {2, 0, "a"}, {2, 7, "a"}, {2, 7, "b"},
        {2, 0, "b"}, {2, 0, "b"}, {1, 0, "a"}, {3, 0, "a"}, {3, 0, "a"}, {3, 0, "a"}, {3, 0, "a"},
    };
    KeyEventLog log;
    for (size_t n = 0; n < sent.size(); ++n) {
        log.add(sent[n].id, sent[n].value, sent[n].gauge);
        const std::vector<Sent> so_far(sent.begin(), sent.begin() + long(n) + 1);
        ASSERT_EQ(log.total(), n + 1);
        EXPECT_EQ(expanded(log.runs()), so_far) << "after " << n + 1 << " events";
        for (size_t first = 0; first <= so_far.size() + 1; ++first) {
            const std::vector<Sent> tail(so_far.begin() + long(std::min(first, so_far.size())), so_far.end());
            EXPECT_EQ(expanded(log.since(first)), tail) << "from event " << first << " of " << n + 1;
        }
    }
    EXPECT_EQ(log.runs().size(), 7u) << "one entry a run";
}

TEST(KeyEventLog, ThousandsOfCyclesOfTheRealGaugesKeepOneEntryAChange) {
    const char *text =
        "load ombrix\nload lumatog\nstart\ncycle 3000\nclick ombrix\nclick lumatog\ncycle 3000\nclick lumatog\n"
        "cycle 3000\nexpect events NAV_LIGHTS_OFF_EVENT*3000 NAV_LIGHTS_ON_EVENT NAV_LIGHTS_OFF_EVENT*2000 "
        "NAV_LIGHTS_OFF_EVENT*1000\n";
    Panel panel;
    std::ostringstream out, errors;
    RunOptions options;
    options.modules_dir = NATIVE_GAUGES;
    ScenarioRunner runner(panel, options, out, errors);
    EXPECT_EQ(runner.run(parse_scenario_text("many.scenario", text)), 0) << errors.str();
    EXPECT_EQ(runner.expectations_met(), 1);
    EXPECT_EQ(panel.key_events.total(), 6001u);
    EXPECT_EQ(panel.key_events.runs().size(), 3u) << "off while unpowered, on at the click, off again";
    EXPECT_NE(runner.summary().find("lumatog: NAV_LIGHTS_OFF_EVENT*3000 NAV_LIGHTS_ON_EVENT NAV_LIGHTS_OFF_EVENT*3000\n"),
              std::string::npos)
        << runner.summary();
    panel.close();
}

}  // namespace
