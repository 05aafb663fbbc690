// The live panel's session on the real gauges (native builds): what it takes from a scenario, and
// each person's action as the scenario command it becomes, on the panel, the lamps and the trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "panel_host/live/live_session.h"
#include "panel_host/scenario/scenario.h"

namespace {

namespace fs = std::filesystem;

// The demo's panel without its script: the master at 10,10, the nav switch at 80,10, each 60 x 78
// with its clickable area 40 x 60 at its top-left corner; stand-ins for the 22 other flags. The
// later lines are a script that the live panel leaves out; there is no `start`.
const char panel_text[] =
    "panel 150 98\n"
    "load ombrix\n"
    "load lumatog @LUMATOG@\n"
    "place ombrix 10 10\n"
    "place lumatog 80 10\n"
    "publish all except nav_on\n"
    "cycle 3\n"
    "click ombrix\n";

const PIXPOINT master_switch{30, 40}, nav_switch{100, 40};

struct LiveFixture : ::testing::Test {
    fs::path out = fs::temp_directory_path() / ("live_session_test_" + std::to_string(::getpid()));
    std::string lumatog_file = "lumatog.so";
    std::vector<std::string> trace;
    std::ostringstream said, errors;
    std::unique_ptr<Panel> panel;
    std::unique_ptr<ScenarioRunner> runner;
    std::unique_ptr<LiveSession> session;
    size_t left_out = 0;

    void SetUp() override { fs::create_directories(out); }
    void TearDown() override {
        if (panel) panel->close();
        fs::remove_all(out);
    }

    void start() {
        std::string text = panel_text;
        text.replace(text.find("@LUMATOG@"), 9, lumatog_file);
        // One panel serves the services at a time: the old one goes before the new one comes.
        session.reset();
        runner.reset();
        panel.reset();
        panel = std::make_unique<Panel>();
        panel->trace = [this](const std::string &line) { trace.push_back(line); };
        RunOptions options;
        options.modules_dir = NATIVE_GAUGES;
        options.out_dir = out.string();
        runner = std::make_unique<ScenarioRunner>(*panel, options, said, errors);
        session = std::make_unique<LiveSession>(*panel, *runner, out.string());
        left_out = session->start(parse_scenario_text("live.scenario", text));
    }

    std::vector<std::string> live_lines() const {  // the trace's command lines after the set-up
        std::vector<std::string> lines;
        for (const std::string &line : trace)
            if (line.rfind("# ", 0) == 0 && std::stoi(line.substr(2)) > 8) lines.push_back(line);
        return lines;
    }

    std::string lamps_text() const {  // "batt1_on:unlit(bench) ..." for every flag
        std::string text;
        for (const FlagLamp &lamp : session->flag_lamps()) {
            const char *state = lamp.state == LampState::lit ? "lit" : lamp.state == LampState::unlit ? "unlit" : "unbound";
            text += std::string(text.empty() ? "" : " ") + lamp.name + ":" + state + "(" + lamp.publisher + ")";
        }
        return text;
    }

    size_t lamps_in(LampState state) const {
        size_t n = 0;
        for (const FlagLamp &lamp : session->flag_lamps()) n += lamp.state == state;
        return n;
    }
};

TEST_F(LiveFixture, OnlyTheLeadingSetUpLinesRunThenEveryWaitingGaugeStarts) {
    start();
    EXPECT_EQ(left_out, 2u) << "the cycle and the click are the scenario's script";
    for (const auto &g : panel->gauges()) EXPECT_EQ(g->life, GaugeLife::initialized) << g->name;
    EXPECT_EQ(live_lines(), std::vector<std::string>{"# 9: start"}) << "numbered on from the file's last line";
    EXPECT_EQ(session->cycles(), 0u);
    EXPECT_EQ(lamps_in(LampState::unlit), 23u) << lamps_text();
    EXPECT_FALSE(session->lights_lit());
    EXPECT_TRUE(session->recent_key_events().empty());
}

TEST_F(LiveFixture, ClicksGoThroughTheMouseRectanglesAndKeyEventsCarryTheirCycle) {
    start();
    session->cycle();
    struct Case {
        const char *what;
        PIXPOINT point;
        const char *called;
        SINT32 cursor;
    } cases[] = {
        {"the master, outside its clickable area", {60, 80}, "", -1},
        {"the panel between the gauges", {75, 40}, "", -1},
        {"the master's clickable area", master_switch, "ombrix", 5},
        {"the nav switch's clickable area", nav_switch, "lumatog", 5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(session->cursor_at(c.point), c.cursor) << c.what;
        EXPECT_EQ(session->click(c.point), c.called) << c.what;
    }
    session->cycle();
    EXPECT_EQ(lamps_in(LampState::lit), 23u) << lamps_text();
    EXPECT_TRUE(session->lights_lit());
    // Cycle 0 held the lights off; the clicks came before the master's next update, so the nav
    // switch's on-event waits for cycle 1.
    const auto &events = session->recent_key_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::to_string(events[0].first_cycle) + " " + events[0].gauge + " " + events[0].event,
              "0 lumatog NAV_LIGHTS_OFF_EVENT");
    EXPECT_EQ(std::to_string(events[1].first_cycle) + " " + events[1].gauge + " " + events[1].event,
              "1 lumatog NAV_LIGHTS_ON_EVENT");
    EXPECT_EQ(live_lines().size(), 7u) << "start, cycle, four clicks, cycle";
    EXPECT_EQ(live_lines()[2], "# 11: click at 60 80");
}

// The pointer's shape over the panel follows the click's own mapping: where the cursor shows a
// clickable area, a click calls a mouse function, and nowhere else. A gauge may give a size of 0 x 0
// at mouse_list_install; its boxes are then relative to the gauge as shown.
TEST_F(LiveFixture, TheCursorShowsAClickableAreaExactlyWhereAClickLandsAlsoForAListGivenNoSize) {
    start();
    for (const auto &g : panel->gauges()) g->mouse.size = {0, 0};
    for (SINT32 y = 0; y < 98; y += 3)
        for (SINT32 x = 0; x < 150; x += 3) {
            const bool cursor_shows = session->cursor_at({x, y}) != -1;
            const bool click_lands = !session->click({x, y}).empty();
            EXPECT_EQ(cursor_shows, click_lands) << "at " << x << "," << y;
        }
}

TEST_F(LiveFixture, TheSameEventCycleAfterCycleIsOneRunInTheListWithItsFirstCycleAndCount) {
    start();
    for (int i = 0; i < 12; ++i) session->cycle();  // unpowered: the nav switch's off-event every cycle
    session->click(master_switch);
    session->click(nav_switch);
    session->cycle();
    const auto &events = session->recent_key_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::to_string(events[0].first_cycle) + " " + events[0].event + " x" + std::to_string(events[0].count),
              "0 NAV_LIGHTS_OFF_EVENT x12");
    EXPECT_EQ(std::to_string(events[1].first_cycle) + " " + events[1].event + " x" + std::to_string(events[1].count),
              "12 NAV_LIGHTS_ON_EVENT x1");
}

TEST_F(LiveFixture, TheLightsKeySetsHostVariable10AndThePublishersKeyDropsAndRestoresTheStandIns) {
    start();
    session->toggle_lights();
    EXPECT_TRUE(session->lights_lit());
    session->toggle_lights();
    EXPECT_FALSE(session->lights_lit());

    session->click(master_switch);
    session->toggle_publishers();
    session->cycle();
    EXPECT_EQ(lamps_in(LampState::unbound), 22u) << lamps_text();
    const FlagLamp nav_on = session->flag_lamps()[4];
    EXPECT_EQ(std::string(nav_on.name) + " " + nav_on.publisher, "nav_on lumatog");
    EXPECT_EQ(nav_on.state, LampState::lit) << "nav_on is lumatog's, not a stand-in";

    session->toggle_publishers();  // published again, and the master binds them afresh
    session->cycle();
    EXPECT_EQ(lamps_in(LampState::lit), 23u) << lamps_text();
    const std::vector<std::string> lines = live_lines();
    EXPECT_EQ(lines[1], "# 10: set var 10 1");
    EXPECT_EQ(lines[4], "# 13: withdraw batt1_on");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# 58: initialize ombrix"), lines.end())
        << "22 withdrawals, a cycle and 22 publications, then the gauges initialized again";
}

TEST_F(LiveFixture, AReloadKeepsTheGaugesPlaceAndItsFlagIsBoundAgain) {
    // The nav switch loads from a copy, so that its file can go away.
    const fs::path copy = out / "lumatog_copy.so";
    fs::copy_file(fs::path(NATIVE_GAUGES) / "lumatog.so", copy);
    lumatog_file = copy.string();
    start();
    session->click(master_switch);
    session->reload_at({81, 11});
    EXPECT_EQ(session->message(), "reloaded lumatog from its file");
    PlacedGauge *nav = panel->find("lumatog");
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->place.x, 80);
    EXPECT_EQ(nav->place.y, 10);
    EXPECT_EQ(nav->life, GaugeLife::initialized);
    session->cycle();
    EXPECT_EQ(lamps_in(LampState::lit), 23u) << "the master bound nav_on again: " << lamps_text();

    session->reload_at({75, 90});
    EXPECT_EQ(session->message(), "point at a gauge to reload it");

    // A rebuild that went wrong: a module whose bitmap cannot be read at install, then no file at all.
    struct Broken {
        const char *what;
        const char *says;
    } broken[] = {
        {"a bad bitmap", ": bitmap 0x2000: "},
        {"no file", ": cannot load "},
    };
    for (const Broken &b : broken) {
        panel->close();
        fs::remove(copy);
        fs::copy_file(fs::path(NATIVE_GAUGES) / "lumatog.so", copy);
        start();
        fs::remove(copy);
        if (std::string(b.what) == "a bad bitmap") fs::copy_file(FIXTURE_BAD_BITMAP_GAUGE, copy);
        session->reload_at(nav_switch);
        const std::string said_now = session->message();
        EXPECT_EQ(said_now.rfind("reload failed, lumatog is off the panel: ", 0), 0u) << b.what << ": " << said_now;
        EXPECT_NE(said_now.find(b.says), std::string::npos) << b.what << ": " << said_now;
        EXPECT_EQ(panel->find("lumatog"), nullptr) << b.what;
        session->cycle();  // the rest of the panel runs on
        EXPECT_EQ(session->cycles(), 1u) << b.what;
    }
}

// Without the line numbers: what the gauges were called with and what they did.
std::vector<std::string> without_line_numbers(const std::vector<std::string> &trace) {
    std::vector<std::string> lines;
    for (const std::string &line : trace)
        lines.push_back(line.rfind("# ", 0) == 0 ? line.substr(line.find(':')) : line);
    return lines;
}

TEST_F(LiveFixture, ALiveRunReplayedAsAScenarioLeavesTheSameTrace) {
    start();
    session->cycle();
    session->click(master_switch);
    session->cycle();
    session->click(nav_switch);
    session->cycle();
    session->toggle_lights();
    session->toggle_publishers();
    session->cycle();
    panel->close();

    // The scenario: the set-up lines, then every live line as the trace gives it.
    std::string replay;
    for (const std::string &line : std::vector<std::string>{"panel 150 98", "load ombrix", "load lumatog " + lumatog_file,
                                                           "place ombrix 10 10", "place lumatog 80 10",
                                                           "publish all except nav_on"})
        replay += line + "\n";
    for (const std::string &line : live_lines()) replay += line.substr(line.find(':') + 2) + "\n";
    const std::vector<std::string> live_trace = trace;

    trace.clear();
    Panel replayed;
    replayed.trace = [this](const std::string &line) { trace.push_back(line); };
    RunOptions options;
    options.modules_dir = NATIVE_GAUGES;
    ScenarioRunner runner(replayed, options, said, errors);
    EXPECT_EQ(runner.run(parse_scenario_text("replay.scenario", replay)), 0) << errors.str();
    replayed.close();
    const std::vector<std::string> a = without_line_numbers(live_trace), b = without_line_numbers(trace);
    EXPECT_EQ(a.size(), b.size()) << "the scenario:\n" << replay;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            ADD_FAILURE() << "trace line " << i + 1 << ": live \"" << a[i] << "\", replayed \"" << b[i] << "\"";
            break;
        }
}

TEST_F(LiveFixture, TheSnapshotKeyWritesThePanelAsAScenarioSnapshotDoes) {
    start();
    session->cycle();
    session->snapshot(3);
    for (const char *file : {"live_1_cycle_1.png", "live_1_cycle_1_x3.png"})
        EXPECT_TRUE(fs::exists(out / file)) << file << "; the session says: " << session->message();
    const PanelPicture picture = session->picture();
    EXPECT_EQ(picture.width, 150u);
    EXPECT_EQ(picture.height, 98u);

    fs::remove_all(out);  // the output folder gone: the snapshot fails, the panel runs on
    session->snapshot(1);
    const std::string said_after = session->message();
    EXPECT_EQ(said_after.rfind("snapshot failed: ", 0), 0u) << said_after;
    EXPECT_NE(said_after.find(": cannot write " + (out / "live_2_cycle_1.png").string()), std::string::npos) << said_after;
    session->cycle();
    EXPECT_EQ(session->cycles(), 2u);
}

size_t pixels_of(const PanelPicture &picture, uint32_t colour) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        n += (uint32_t(picture.rgb[i]) << 16 | uint32_t(picture.rgb[i + 1]) << 8 | picture.rgb[i + 2]) == colour;
    return n;
}

TEST_F(LiveFixture, RepeatedKeyEventsAreOneEntryWithTheirCountAndCycles) {
    start();
    for (int i = 0; i < 847; ++i) session->cycle();
    session->click(master_switch);
    session->click(nav_switch);
    session->cycle();
    session->cycle();
    const auto &events = session->recent_key_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(live_key_event_text(events[0]), "NAV_LIGHTS_OFF_EVENT x847");
    EXPECT_EQ(events[0].first_cycle, 0u);
    EXPECT_EQ(events[0].last_cycle, 846u);
    EXPECT_EQ(live_key_event_text(events[1]), "NAV_LIGHTS_ON_EVENT x1") << "at the master's next update, once";
    EXPECT_EQ(events[1].first_cycle, 847u);
    EXPECT_EQ(events[1].gauge, "lumatog");
}

TEST_F(LiveFixture, TheClickAreasKeyOutlinesWhatAClickReachesOnThePictureAndItsSnapshots) {
    start();
    session->cycle();
    EXPECT_EQ(pixels_of(session->picture(), CLICK_AREA_COLOUR), 0u);
    session->toggle_click_areas();
    // Two 40 x 60 outlines: 2 * (40 + 60) * 2 - 4 pixels each.
    EXPECT_EQ(pixels_of(session->picture(), CLICK_AREA_COLOUR), 2u * 196u);
    session->snapshot(1);
    ASSERT_EQ(session->message(), "wrote " + (out / "live_1_cycle_1.png").string());
    session->toggle_click_areas();
    EXPECT_EQ(pixels_of(session->picture(), CLICK_AREA_COLOUR), 0u);
    bool traced = false;
    for (const std::string &line : trace) traced = traced || line.find(": snapshot live_1_cycle_1.png --click-areas") != std::string::npos;
    EXPECT_TRUE(traced) << "the snapshot shows the outlines as the window did";
}

TEST_F(LiveFixture, SnapshotsAreNumberedOnFromThoseOfEarlierRunsWhichAreKept) {
    struct Case {
        std::vector<std::string> there;
        const char *next;
    } cases[] = {
        {{}, "live_1_cycle_0.png"},
        {{"live_7_cycle_3.png", "live_7_cycle_3_x4.png", "live_12_cycle_0.png", "trace.txt"}, "live_13_cycle_0.png"},
        {{"live_x_1.png", "live_5.png", "live__3.png", "alive_40_cycle_1.png"}, "live_1_cycle_0.png"},
    };
    for (const Case &c : cases) {
        if (panel) panel->close();
        fs::remove_all(out);
        fs::create_directories(out);
        for (const std::string &name : c.there) std::ofstream(out / name) << "kept";
        start();
        session->snapshot(1);
        EXPECT_EQ(session->message(), "wrote " + (out / c.next).string());
        for (const std::string &name : c.there) EXPECT_EQ(fs::file_size(out / name), 4u) << name << " kept";
    }
}

TEST_F(LiveFixture, EachClickAndTheClosingAccountSayWhetherTheSoundWasPlayed) {
    struct Case {
        const char *device;
        const char *line;
        const char *click;
        const char *account;
    } cases[] = {
        {"", "no sound device: the clicks are silent", "clicked ombrix; its sound not played: no sound device",
         "live panel closed after 1 cycle: 2 clicks (1 on a gauge, its sound not played: no sound device), "
         "1 key event, 1 snapshot (@OUT@/live_1_cycle_1.png)"},
        {"Speakers", "sound device: Speakers", "clicked ombrix; its sound played on Speakers",
         "live panel closed after 1 cycle: 2 clicks (1 on a gauge, its sound played on Speakers), 1 key event, "
         "1 snapshot (@OUT@/live_1_cycle_1.png)"},
    };
    for (const Case &c : cases) {
        if (panel) panel->close();
        fs::remove_all(out);
        fs::create_directories(out);
        start();
        EXPECT_EQ(session->account(), "live panel closed after 0 cycles: 0 clicks (0 on a gauge), 0 key events, no snapshot");
        session->set_sound_device(c.device);
        EXPECT_EQ(session->sound_device_line(), c.line);
        session->click({75, 40});
        EXPECT_EQ(session->message(), "click at 75,40: no clickable area there, no sound");
        session->click(master_switch);
        EXPECT_EQ(session->message(), c.click);
        session->cycle();
        session->snapshot(1);
        std::string account = c.account;
        account.replace(account.find("@OUT@"), 5, out.string());
        EXPECT_EQ(session->account(), account);
    }
}

// A panel configuration of two windows without pictures, each drawn at its size_mm: the master in
// the first, the nav switch in the second, which lies to its right on the panel. The second's title
// is in the Windows-1252 code page, and shown as text.
const char two_windows_cfg[] =
    "[Window Titles]\r\nWindow00=Main Panel\r\nWindow01=\xDC" "berkopf\r\n\r\n"
    "[Window00]\r\nsize_mm=100,90\r\ngauge00=ombrix!Toggle-type Master Switch, 20, 5\r\n\r\n"
    "[Window01]\r\nsize_mm=80,90\r\ngauge00=lumatog!ZEL Nav Lights Switch, 10, 6\r\n";

TEST_F(LiveFixture, TheWindowKeyShowsEachWindowOfAPanelConfigurationAloneAndClicksLandInIt) {
    const fs::path cfg = out / "panel.cfg";
    std::ofstream(cfg, std::ios::binary) << two_windows_cfg;
    panel = std::make_unique<Panel>();
    panel->trace = [this](const std::string &line) { trace.push_back(line); };
    RunOptions options;
    options.modules_dir = out.string();  // no module there: a window's gauges come from their lines
    options.gauges_dir = NATIVE_GAUGES;
    options.out_dir = out.string();
    runner = std::make_unique<ScenarioRunner>(*panel, options, said, errors);
    session = std::make_unique<LiveSession>(*panel, *runner, out.string());
    session->start(parse_scenario_text("live.scenario", "panel_config " + cfg.string() + " Window00\npanel_config " +
                                                            cfg.string() + " Window01\npublish all except nav_on\n"));
    ASSERT_EQ(runner->windows().size(), 2u) << errors.str();
    session->cycle();
    struct Step {
        const char *message;
        std::vector<PIXBOX> parts;  // the parts of the panel shown
        PIXPOINT switch_at;         // the panel point of the window's switch's clickable area
        const char *clicked;
    } steps[] = {
        {"showing Window00 \"Main Panel\" alone, 1 of 2 (W: the next)", {{0, 0, 100, 90}}, {40, 35}, "ombrix"},
        {"showing Window01 \"\xC3\x9C" "berkopf\" alone, 2 of 2 (W: the next)", {{110, 0, 80, 90}}, {140, 36}, "lumatog"},
        {"showing every window (2)", {{0, 0, 100, 90}, {110, 0, 80, 90}}, {140, 36}, "lumatog"},
    };
    for (const Step &step : steps) {
        session->next_window();
        EXPECT_EQ(session->message(), step.message);
        const std::vector<LivePart> parts = session->parts();
        ASSERT_EQ(parts.size(), step.parts.size()) << step.message;
        for (size_t i = 0; i < parts.size(); ++i) {
            const PIXBOX &r = parts[i].source;
            EXPECT_EQ(std::vector<SINT32>({r.x, r.y, r.width, r.height}),
                      std::vector<SINT32>({step.parts[i].x, step.parts[i].y, step.parts[i].width, step.parts[i].height}))
                << step.message;
        }
        EXPECT_EQ(session->click(step.switch_at), step.clicked) << step.message;
    }
    // Each part is labelled with its window's number and title; the window without a picture framed.
    const std::vector<LivePart> parts = session->parts();
    EXPECT_EQ(parts[0].label, "00 Main Panel");
    EXPECT_EQ(parts[1].label, "01 \xC3\x9C" "berkopf");  // the code page's title as text
    EXPECT_TRUE(parts[1].framed);

    // What --window panel.cfg opens: every window, in order, each gauge named once across them.
    const Scenario all = live_panel_config_scenario(cfg.string());
    ASSERT_EQ(all.commands.size(), 2u);
    EXPECT_EQ(all.commands[0].text, "panel_config " + cfg.string() + " Window00");
    EXPECT_EQ(all.commands[1].text, "panel_config " + cfg.string() + " Window01");
    EXPECT_EQ(all.commands[1].panel_window->names, std::vector<std::string>{"lumatog"});

    // R on a window's gauge loads the file its gauge line found again, at its place.
    session->reload_at({140, 36});
    EXPECT_EQ(session->message(), "reloaded lumatog from its file");
    const PlacedGauge *nav = panel->find("lumatog");
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(fs::path(nav->module.file), fs::absolute(fs::path(NATIVE_GAUGES) / "lumatog.so"));
    EXPECT_EQ(nav->place.x, 120);
    EXPECT_EQ(nav->place.y, 6);
}

}  // namespace

namespace {

// The live panel on a designer's panel configuration (what `--window PANEL.cfg` runs): the window
// opened and started, clicked at its scaled places, and a gauge line reloaded from the module file
// it found, whatever the case its line gives the module's name in.
TEST(LiveConfiguredPanel, OpensTheWindowAndReloadsAGaugeLineFromItsModuleFile) {
    const fs::path folder = fs::temp_directory_path() / ("live panel config " + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string cfg = (folder / "panel.cfg").string();
    std::ofstream(cfg) << "[Window Titles]\r\nWindow00=Main\r\n[Window00]\r\nsize_mm=100,50\r\n"
                          "gauge00=Ombrix!Toggle-type Master Switch, 5, 5, 30, 39\r\n"
                          "gauge01=LumaTog!ZEL Nav Lights Switch, 40, 5\r\n";
    Panel panel;
    std::ostringstream said, errors;
    RunOptions options;
    options.modules_dir = (folder / "nothing here").string();
    options.gauges_dir = NATIVE_GAUGES;
    options.out_dir = folder.string();
    {
        ScenarioRunner runner(panel, options, said, errors);
        LiveSession session(panel, runner, options.out_dir);
        EXPECT_EQ(session.start(panel_config_scenario(cfg, "")), 0u);
        ASSERT_EQ(panel.gauges().size(), 2u);
        for (const auto &g : panel.gauges()) EXPECT_EQ(g->life, GaugeLife::initialized) << g->name;
        // size_mm 100,50 with no picture: one pixel a design unit. The master's clickable 40 x 60 of
        // its 60 x 78, drawn at 30 x 39, is 20 x 30 at 5,5.
        EXPECT_EQ(session.click({15, 20}), "Ombrix");
        EXPECT_EQ(session.click({30, 20}), "");
        EXPECT_EQ(session.click({50, 20}), "LumaTog");
        session.reload_at({15, 20});
        EXPECT_EQ(session.message(), "reloaded Ombrix from its file");
        const PlacedGauge *master = panel.find("Ombrix");
        ASSERT_NE(master, nullptr);
        EXPECT_EQ(master->life, GaugeLife::initialized);
        EXPECT_EQ(master->shown_size().width, 30u);
        EXPECT_EQ(master->shown_size().height, 39u);
        EXPECT_EQ(session.click({15, 20}), "Ombrix") << "at the same place and size as before";
    }
    panel.close();
    fs::remove_all(folder);
}

}  // namespace
