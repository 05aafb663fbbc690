// The live panel on a designer's panel configuration, read again while the panel runs (a file
// changed on disk, or F5): each kind of change applied with every other gauge running on as it
// was; what is shown (the labelled parts, the pointer readout, what S writes); the power flags'
// stand-ins P adds; the mouse events beside the left click; what the window must paint again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "panel_host/host/mouse_list.h"
#include "panel_host/text/error_text.h"
#include "panel_host/live/live_session.h"
#include "panel_host/scenario/scenario.h"
#include "tests/live/live_config_fixture.h"

namespace {

namespace fs = std::filesystem;

// One window without a picture, one pixel a design unit: the master at 10,10 and the nav switch at
// 80,10, each at its own 60 x 78, its clickable area the top-left 40 x 60.
const char first_cfg[] =
    "[Window Titles]\r\nWindow00=Main Panel\r\nWindow01=Overhead\r\n\r\n"
    "[Window00]\r\nsize_mm=200,100\r\n"
    "gauge00=ombrix!Toggle-type Master Switch, 10, 10\r\n"
    "gauge01=lumatog!ZEL Nav Lights Switch, 80, 10\r\n\r\n"
    "[Window01]\r\nsize_mm=50,40\r\nvisible=0\r\n";

struct Reloaded : LiveConfigFixture {
    Reloaded() : LiveConfigFixture("live reload test") {}

    void SetUp() override {
        fs::create_directories(folder);
        write(first_cfg);
        open((folder / "no modules here").string());
        EXPECT_FALSE(session->look_at_files()) << "nothing changed since the start";
    }

    void write(const std::string &text) { std::ofstream(cfg, std::ios::binary) << text; }

    // `from` replaced by `to` in the configuration on disk.
    void edit(const std::string &from, const std::string &to) {
        std::ifstream in(cfg, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        write(text);
    }

    bool master_on() {  // the master stores 1 into every flag it has bound at each update
        session->cycle();
        return panel->registry.find("nav_on") != nullptr && panel->read_flag("nav_on") == 1;
    }
};

// Each edit of panel.cfg, read again: what the status line says and the panel then holds. The
// master is switched on first, and stays the same gauge, on, through every edit.
TEST_F(Reloaded, EachChangeOfTheFileIsAppliedWhileTheMasterRunsOnWithItsState) {
    ASSERT_EQ(session->click({30, 40}), "ombrix");
    ASSERT_TRUE(master_on());
    const PlacedGauge *master = panel->find("ombrix");
    struct Edit {
        const char *from, *to;
        const char *message;  // what the status line then says
        std::vector<std::string> gauges;  // the panel's gauges afterwards, with place and size
    } edits[] = {
        {"lumatog!ZEL Nav Lights Switch, 80, 10", "lumatog!ZEL Nav Lights Switch, 100, 20",
         "panel.cfg changed: gauge01 moved to 100,20", {"ombrix 10,10 60x78", "lumatog 100,20 60x78"}},
        {"Master Switch, 10, 10", "Master Switch, 10, 10, 30, 39",
         "panel.cfg changed: gauge00 placed at 10,10,30,39", {"ombrix 10,10 30x39", "lumatog 100,20 60x78"}},
        {"gauge01=lumatog!ZEL Nav Lights Switch, 100, 20\r\n", "",
         "panel.cfg changed: gauge01 (lumatog) removed", {"ombrix 10,10 30x39"}},
        {"size_mm=200,100\r\n", "size_mm=200,100\r\ngauge02=ghost!Nothing, 5, 50\r\ngauge03=lumatog!ZEL Nav Lights Switch, 120, 5\r\n",
         "panel.cfg changed: gauge02 (ghost) new, does not run: no module \"ghost.so\" in @FOLDER@ or " NATIVE_GAUGES
         "; gauge03 (lumatog) new, running",
         {"ombrix 10,10 30x39", "lumatog 120,5 60x78"}},
        // A line the reader cannot place is a finding of its own, and the rest of the file applies.
        {"gauge02=ghost!Nothing, 5, 50", "gauge02=ghost!Nothing, 5",
         "panel.cfg changed: gauge02 (ghost) new, does not run: takes MODULE!GAUGE NAME, X, Y[, W[, H]]: it has no Y",
         {"ombrix 10,10 30x39", "lumatog 120,5 60x78"}},
    };
    for (const Edit &e : edits) {
        edit(e.from, e.to);
        // A size that differs is what a stamp shows at once; a time may not have moved on yet.
        ASSERT_TRUE(session->look_at_files()) << e.message;
        std::string message = e.message;
        const size_t at = message.find("@FOLDER@");
        if (at != std::string::npos) message.replace(at, 8, folder.string());
        EXPECT_EQ(session->message().substr(0, message.size()), message);
        std::vector<std::string> gauges;
        for (const auto &g : panel->gauges()) {
            const PIXSIZE s = g->shown_size();
            gauges.push_back(g->name + " " + std::to_string(g->place.x) + "," + std::to_string(g->place.y) + " " +
                             std::to_string(s.width) + "x" + std::to_string(s.height));
            EXPECT_EQ(g->life, GaugeLife::initialized) << g->name << " after " << e.message;
        }
        EXPECT_EQ(gauges, e.gauges) << e.message;
        EXPECT_EQ(panel->find("ombrix"), master) << "the master was loaded again at " << e.message;
        // On, and (after a new nav switch published nav_on) bound to it again: its store reaches it.
        EXPECT_EQ(master_on(), panel->find("lumatog") != nullptr) << e.message;
        EXPECT_FALSE(session->look_at_files()) << "nothing changed since: " << e.message;
    }
    // The master ran on: killed never, initialized again when a new gauge came (as a panel load does).
    for (const std::string &line : trace) EXPECT_EQ(line.find("-> ombrix kill"), std::string::npos) << line;
    // The line that does not run is a finding of its window, drawn as such.
    const auto &lines = runner->windows()[0]->gauges;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].line.key, "gauge02");
    EXPECT_NE(lines[1].not_run, "");
}

// F5 reads the file again whether or not it changed; a module file changed on disk is loaded
// again as R does, at its place, its neighbours running on.
TEST_F(Reloaded, F5ReadsAgainAndAChangedModuleIsLoadedAgainAsRDoes) {
    session->reload();
    EXPECT_EQ(session->message(), "F5: read again, nothing to change");

    // The nav switch from a copy in the configuration's folder (found there first).
    fs::copy_file(fs::path(NATIVE_GAUGES) / "lumatog.so", folder / "lumatog.so");
    edit("80, 10", "80, 12");
    ASSERT_TRUE(session->look_at_files());
    ASSERT_NE(panel->find("lumatog"), nullptr);
    EXPECT_EQ(fs::path(panel->find("lumatog")->module.file), folder / "lumatog.so") << session->message();
    const PlacedGauge *master = panel->find("ombrix");
    fs::last_write_time(folder / "lumatog.so", fs::last_write_time(folder / "lumatog.so") + std::chrono::seconds(5));
    ASSERT_TRUE(session->look_at_files());
    EXPECT_EQ(session->message(), "lumatog.so changed: lumatog reloaded from lumatog.so");
    EXPECT_EQ(panel->find("lumatog")->place.y, 12);
    EXPECT_EQ(panel->find("lumatog")->life, GaugeLife::initialized);
    EXPECT_EQ(panel->find("ombrix"), master);
}

// The labelled parts, the pointer readout in design units and pixels with the gauge line under it,
// and S after W: only the window shown, every file named.
TEST_F(Reloaded, WhatIsShownIsLabelledReadOutAndWrittenAsShown) {
    // A picture of 200 x 100 pixels under a design space of 100 x 50: two pixels a design unit.
    {
        std::ofstream bmp(folder / "main.bmp", std::ios::binary);
        const auto u32 = [&bmp](uint32_t v) { for (int i = 0; i < 4; ++i) bmp.put(char(v >> (8 * i))); };
        const auto u16 = [&bmp](uint32_t v) { bmp.put(char(v)), bmp.put(char(v >> 8)); };
        bmp.put('B'), bmp.put('M');
        u32(54 + 200 * 100 * 3), u32(0), u32(54);
        u32(40), u32(200), u32(100), u16(1), u16(24), u32(0), u32(200 * 100 * 3), u32(2835), u32(2835), u32(0), u32(0);
        for (int i = 0; i < 200 * 100 * 3; ++i) bmp.put(char(0x60));
    }
    edit("size_mm=200,100", "file=main.bmp\r\nsize_mm=100,50");
    edit("10, 10\r\n", "5, 5\r\n");
    edit("80, 10\r\n", "40, 5\r\n");
    session->reload();
    const std::vector<LivePart> parts = session->parts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].label, "00 Main Panel");
    EXPECT_EQ(parts[1].label, "01 Overhead  (visible=0)");
    EXPECT_TRUE(parts[1].hidden && !parts[0].hidden);
    EXPECT_EQ(session->readout(0, {30, 41}),
              "Window00: 15,20 design, 30,41 px   gauge00 at line 8: ombrix!Toggle-type Master Switch, 5, 5");
    EXPECT_EQ(session->readout(0, {5, 7}), "Window00: 2,3 design, 5,7 px");
    EXPECT_EQ(session->readout(1, {212, 3}), "Window01: 2,3 design, 2,3 px");
    EXPECT_TRUE(parts[1].framed && !parts[0].framed) << "a window without a picture is framed";

    session->next_window();
    session->snapshot(2);
    EXPECT_EQ(session->message(), "wrote " + (folder / "live_1_cycle_0.png").string() + " and " +
                                      (folder / "live_1_cycle_0_x2.png").string() + " (Window00 alone, as shown)");
    std::ifstream png(folder / "live_1_cycle_0.png", std::ios::binary);
    char header[24];
    png.read(header, 24);
    const auto be32 = [&](int at) {
        return uint32_t(uint8_t(header[at])) << 24 | uint32_t(uint8_t(header[at + 1])) << 16 |
               uint32_t(uint8_t(header[at + 2])) << 8 | uint8_t(header[at + 3]);
    };
    EXPECT_EQ(be32(16), 200u) << "the snapshot is Window00's 200 x 100, not the panel's";
    EXPECT_EQ(be32(20), 100u);
}

// P on a configuration, whose panel the bench publishes no flag of: a stand-in for each of the 22
// flags no gauge publishes, bound by the master at once; P again withdraws them.
TEST_F(Reloaded, PublishersKeyAddsStandInsTheMasterBindsAndTakesThemAway) {
    ASSERT_EQ(session->click({30, 40}), "ombrix");
    session->cycle();
    const auto lit = [this] {
        size_t n = 0;
        for (const FlagLamp &lamp : session->flag_lamps()) n += lamp.state == LampState::lit;
        return n;
    };
    EXPECT_EQ(lit(), 1u);  // nav_on alone
    session->toggle_publishers();
    EXPECT_EQ(session->message().substr(0, 76), "published 22 stand-in flags for the flags no gauge publishes, and initialize");
    session->cycle();
    EXPECT_EQ(lit(), 23u);
    session->toggle_publishers();
    session->cycle();
    EXPECT_EQ(lit(), 1u);
    EXPECT_EQ(session->message().substr(0, 45), "withdrew the 22 stand-in publishers P had add");
}

// What the window paints again: everything at first, then nothing while nothing changes, a
// gauge's box when it draws otherwise, the lamps when a flag changes, the status line on a message.
TEST_F(Reloaded, OnlyWhatChangedIsToBePaintedAgain) {
    session->cycle();
    LiveChanges first = session->take_changes();
    EXPECT_TRUE(first.parts && first.side && first.status);
    for (int i = 0; i < 5; ++i) {
        session->cycle();
        const LiveChanges idle = session->take_changes();
        EXPECT_FALSE(idle.parts || idle.side || idle.status) << "cycle " << i;
        EXPECT_TRUE(idle.panel_boxes.empty()) << "cycle " << i;
        // The nav switch, off, holds the lights off at every update: the list's count grows, no entry is new.
        EXPECT_TRUE(idle.event_counts && !idle.events) << "cycle " << i;
    }
    session->click({30, 40});  // the master's lever moves; its flags change at its next update
    session->cycle();
    const LiveChanges clicked = session->take_changes();
    ASSERT_EQ(clicked.panel_boxes.size(), 1u);
    EXPECT_EQ(std::vector<SINT32>({clicked.panel_boxes[0].x, clicked.panel_boxes[0].y, clicked.panel_boxes[0].width,
                                   clicked.panel_boxes[0].height}),
              std::vector<SINT32>({10, 10, 60, 78}));
    EXPECT_TRUE(clicked.side && clicked.status && !clicked.parts);
}

// The right button, the middle button and the wheel reach a gauge whose mouse rectangle takes
// them, and pass by one that takes the left click only.
TEST(LiveMouseEvents, EachEventReachesTheGaugesWhoseMaskHoldsIt) {
    Panel panel;
    std::vector<std::string> trace;
    panel.trace = [&trace](const std::string &line) { trace.push_back(line); };
    std::ostringstream said, errors;
    // The two modules in a folder of the test's own, named by `load NAME` alone: the scenario holds
    // no path of the checkout, which may have spaces in it.
    const fs::path modules = fs::temp_directory_path() / ("live mouse test " + std::to_string(::getpid()));
    fs::create_directories(modules);
    fs::copy_file(fs::path(NATIVE_GAUGES) / "ombrix.so", modules / "ombrix.so", fs::copy_options::overwrite_existing);
    fs::copy_file(FIXTURE_EVERY_BUTTON, modules / "every.so", fs::copy_options::overwrite_existing);
    RunOptions options;
    options.modules_dir = modules.string();
    ScenarioRunner runner(panel, options, said, errors);
    {
        LiveSession session(panel, runner, fs::temp_directory_path().string());
        session.start(parse_scenario_text("mouse.scenario",
                                          "load ombrix\nload every\nplace ombrix 0 0\nplace every 100 0\n"));
        const struct {
            UINT32 event;
            PIXPOINT at;
            const char *taken_by;
            const char *message;
        } cases[] = {
            {MOUSE_EVENT_RIGHT_CLICK, {103, 3}, "every", "right click went to every's mouse function"},
            {MOUSE_EVENT_WHEEL_UP, {103, 3}, "every", "wheel up went to every's mouse function"},
            {MOUSE_EVENT_WHEEL_DOWN, {103, 3}, "every", "wheel down went to every's mouse function"},
            {MOUSE_EVENT_MIDDLE_CLICK, {103, 3}, "every", "middle click went to every's mouse function"},
            {MOUSE_EVENT_RIGHT_CLICK, {20, 30}, "",
             "right click at 20,30: no gauge there takes it (each gauge's mouse rectangles say which events it takes)"},
            {MOUSE_EVENT_WHEEL_UP, {20, 30}, "",
             "wheel up at 20,30: no gauge there takes it (each gauge's mouse rectangles say which events it takes)"},
        };
        for (const auto &c : cases) {
            const size_t before = trace.size();
            EXPECT_EQ(session.click(c.at, c.event), c.taken_by) << c.message;
            EXPECT_EQ(session.message(), c.message);
            bool called = false;
            for (size_t i = before; i < trace.size(); ++i)
                called = called || (trace[i].find("mouse_function") != std::string::npos &&
                                    trace[i].find(hex_text(c.event)) != std::string::npos);
            EXPECT_EQ(called, *c.taken_by != 0) << c.message;
        }
    }
    panel.close();
    fs::remove_all(modules);
}

}  // namespace
