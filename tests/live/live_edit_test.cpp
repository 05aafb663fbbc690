// The live panel's edit mode on the real gauges (native builds), on a panel configuration whose
// main window has a picture of two pixels a design unit: drags, the corner, the arrows and undo
// place the same running gauge; the file written holds only the new numbers, and read again places
// every gauge where the panel shows it; a file changed on disk is read again, not overwritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "panel_host/live/live_session.h"
#include "panel_host/panel_config/panel_config.h"
#include "panel_host/panel_config/panel_window.h"
#include "panel_host/scenario/scenario.h"
#include "tests/live/live_config_fixture.h"

namespace {

namespace fs = std::filesystem;

// A 24-bit BMP file of one grey, `width` x `height`.
std::string grey_bmp(int32_t width, int32_t height) {
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    std::string out = "BM";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out += char(v >> (8 * i)); };
    auto u16 = [&](uint16_t v) { out += char(v), out += char(v >> 8); };
    u32(54 + stride * uint32_t(height));
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(width));
    u32(uint32_t(height));
    u16(1);
    u16(24);
    u32(0);
    u32(stride * uint32_t(height));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    out += std::string(size_t(stride) * size_t(height), char(0x50));
    return out;
}

// Window00: 400 x 200 pixels for size_mm 200,100 (two pixels a unit), the master at W and H, the
// nav switch with W alone; Window01 without a picture (one pixel a unit), a line not run at its
// own size.
const char panel_cfg[] =
    "// Caf\xE9 test panel\r\n"
    "[Window Titles]\r\n"
    "Window00=Main\r\n"
    "WINDOW01 = Overhead ; the second\r\n"
    "\r\n"
    "[Window00]\r\n"
    "file=main.bmp\r\n"
    "size_mm = 200 , 100\r\n"
    "gauge00  =  ombrix!Toggle-type Master Switch ,  10,10 ,  30,   39    // W and H\r\n"
    "Gauge01=lumatog!ZEL Nav Lights Switch,60,10,30     ; W alone\r\n"
    "unknown_key=kept\r\n"
    "[window01]\r\n"
    "size_mm=120,90\r\n"
    "gauge00=ghost!Not Here, 5,\t6\r\n";

std::string bytes_of(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// `before` with the line holding `old_line` changed to `new_line`: the only bytes a save may change.
std::string with_line(std::string before, const std::string &old_line, const std::string &new_line) {
    before.replace(before.find(old_line), old_line.size(), new_line);
    return before;
}

bool same_box(const PIXBOX &a, const PIXBOX &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

struct EditFixture : LiveConfigFixture {
    EditFixture() : LiveConfigFixture("live edit test") {}

    void SetUp() override {
        fs::create_directories(folder);
        std::ofstream(cfg, std::ios::binary) << panel_cfg;
        std::ofstream(folder / "main.bmp", std::ios::binary) << grey_bmp(400, 200);
        open();
        ASSERT_EQ(runner->windows().size(), 2u) << errors.str();
    }
    LiveEdit &edit() { return session->edit(); }
    const PlacedGauge &gauge(const char *name) { return *panel->find(name); }
    PIXBOX box(const char *name) {
        const PlacedGauge &g = gauge(name);
        return {g.place.x, g.place.y, SINT32(g.shown_size().width), SINT32(g.shown_size().height)};
    }
    std::vector<PIXBOX> shown_boxes() const {
        std::vector<PIXBOX> boxes;
        for (const auto &w : runner->windows())
            for (const WindowGauge &wg : w->gauges) boxes.push_back(wg.box);
        return boxes;
    }
    void open() { LiveConfigFixture::open(folder.string()); }
    // The file on disk opened on a panel of its own places every gauge line where this one shows it.
    void expect_file_places_as_shown() {
        const std::vector<PIXBOX> shown = shown_boxes();
        open();
        const std::vector<PIXBOX> read = shown_boxes();
        ASSERT_EQ(read.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(same_box(read[i], shown[i]))
                << "line " << i << " read again at " << read[i].x << "," << read[i].y << " " << read[i].width << "x"
                << read[i].height << ", shown at " << shown[i].x << "," << shown[i].y << " " << shown[i].width << "x"
                << shown[i].height;
    }
    void drag(PIXPOINT from, PIXPOINT to) {
        edit().press(from, 4);
        edit().drag({SINT32((from.x + to.x) / 2), SINT32((from.y + to.y) / 2)});
        session->tell(edit().release(to));
    }
};

TEST_F(EditFixture, ADragMovesTheSameRunningGaugeAndASaveWritesOnlyItsNumbers) {
    // The master switched on before edit mode: its state must outlive the move.
    EXPECT_EQ(session->click({30, 40}), "ombrix");
    session->cycle();
    const PlacedGauge *master = panel->find("ombrix");
    EXPECT_TRUE(same_box(box("ombrix"), {20, 20, 60, 78}));

    session->tell(edit().toggle());
    EXPECT_TRUE(edit().on());
    const size_t calls = trace.size();
    drag({30, 40}, {71, 20});  // 41 pixels right, 20 up: 20.5 and 10 units, whole units 21 and 10
    EXPECT_EQ(session->message(),
              "Window00 line 9: gauge00  =  ombrix!Toggle-type Master Switch ,  31,0 ,  30,   39    // W and H"
              "   (not written: Ctrl+S writes it)");
    for (size_t i = calls; i < trace.size(); ++i) EXPECT_EQ(trace[i].find("mouse_function"), std::string::npos) << trace[i];
    EXPECT_EQ(panel->find("ombrix"), master) << "the same gauge, not one loaded again";
    EXPECT_EQ(master->life, GaugeLife::initialized);
    EXPECT_TRUE(same_box(box("ombrix"), {62, 0, 60, 78}));
    session->cycle();
    bool powering = false;
    for (const FlagLamp &lamp : session->flag_lamps())
        powering = powering || (std::string(lamp.name) == "nav_on" && lamp.state == LampState::lit);
    EXPECT_TRUE(powering) << "the master still on, still powering the nav switch";

    session->tell(edit().save());
    EXPECT_EQ(session->message(), "wrote 1 gauge line into " + cfg.string() + " (the older file is " + cfg.string() + ".bak)");
    EXPECT_EQ(bytes_of(cfg), with_line(panel_cfg, "10,10 ,  30,   39", "31,0 ,  30,   39"));
    EXPECT_EQ(bytes_of(cfg.string() + ".bak"), panel_cfg);
    EXPECT_EQ(edit().save(), "nothing to write: no gauge line moved since the panel.cfg was read");
    expect_file_places_as_shown();
}

TEST_F(EditFixture, TheCornerResizesAsTheLineWritesItsSize) {
    session->tell(edit().toggle());
    struct Case {
        const char *what;
        PIXPOINT corner, to;
        const char *old_line, *new_line;
    } cases[] = {
        {"W and H both follow", {79, 97}, {99, 117}, "10,10 ,  30,   39", "10,10 ,  40,   49"},
        // The nav switch, 30 units wide with W alone: 60 x 78 pixels at 120,20.
        {"W alone stays W alone", {179, 97}, {199, 140}, "60,10,30 ", "60,10,40 "},
        // The line not run: its outline of 60 x 60 units at 415,6 (Window01 at 410, one pixel a unit).
        {"no size gains W", {474, 65}, {484, 90}, "ghost!Not Here, 5,\t6", "ghost!Not Here, 5,\t6,\t70"},
    };
    std::string expected = panel_cfg;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drag(c.corner, c.to);
        session->tell(edit().save());
        expected = with_line(expected, c.old_line, c.new_line);
        EXPECT_EQ(bytes_of(cfg), expected) << session->message();
    }
    EXPECT_EQ(box("lumatog").width, 80);
    EXPECT_EQ(box("lumatog").height, 104) << "the nav switch keeps its proportions (60 x 78)";
    expect_file_places_as_shown();
}

TEST_F(EditFixture, ArrowsMoveByWholeUnitsAndUndoTakesBackEachStep) {
    session->tell(edit().toggle());
    EXPECT_EQ(edit().nudge(1, 0), "click a gauge to select it; the arrows then move it");
    edit().press({130, 40}, 4);  // the nav switch, selected without a move
    session->tell(edit().release({130, 40}));
    EXPECT_EQ(edit().unsaved(), 0u);
    edit().nudge(1, 0);
    edit().nudge(0, 10);
    EXPECT_EQ(edit().nudge(-10, 0),
              "Window00 line 10: Gauge01=lumatog!ZEL Nav Lights Switch,51,20,30     ; W alone   (not written: Ctrl+S writes it)");
    EXPECT_TRUE(same_box(box("lumatog"), {102, 40, 60, 78}));
    // At the window's edge a gauge stops: the top-left corner stays in the window.
    for (int i = 0; i < 12; ++i) edit().nudge(0, -10);
    EXPECT_EQ(runner->windows()[0]->gauges[1].line.y, 0);
    // Two steps up moved it (20 to 10 to 0), the rest did not: undo takes back what moved.
    edit().undo();
    edit().undo();
    EXPECT_EQ(edit().undo(), "undone: Window00 line 10: Gauge01=lumatog!ZEL Nav Lights Switch,61,20,30     ; W alone"
                             "   (not written: Ctrl+S writes it)");
    edit().undo();
    edit().undo();
    EXPECT_TRUE(same_box(box("lumatog"), {120, 20, 60, 78}));
    EXPECT_EQ(edit().unsaved(), 0u) << "back where the file has it";
    EXPECT_EQ(edit().undo(), "nothing to undo");
    EXPECT_EQ(edit().save(), "nothing to write: no gauge line moved since the panel.cfg was read");
    EXPECT_EQ(bytes_of(cfg), panel_cfg);
    EXPECT_FALSE(fs::exists(cfg.string() + ".bak"));
}

TEST_F(EditFixture, AFileChangedOnDiskIsReadAgainNotOverwritten) {
    session->tell(edit().toggle());
    const std::string theirs = with_line(panel_cfg, "60,10,30 ", "70,12,30 ");
    std::ofstream(cfg, std::ios::binary) << theirs;
    drag({30, 40}, {50, 40});
    session->tell(edit().save());
    EXPECT_EQ(session->message(), cfg.string() + " changed on disk since it was read: not written, 1 move dropped; "
                                                 "read again: 2 gauge lines placed as the file has them");
    EXPECT_EQ(bytes_of(cfg), theirs);
    EXPECT_FALSE(fs::exists(cfg.string() + ".bak"));
    EXPECT_TRUE(same_box(box("ombrix"), {20, 20, 60, 78})) << "the master back where the file has it";
    EXPECT_TRUE(same_box(box("lumatog"), {140, 24, 60, 78})) << "the nav switch where the file now has it";
    // A move made after that is written over the file as read again.
    drag({30, 40}, {50, 40});
    session->tell(edit().save());
    EXPECT_EQ(bytes_of(cfg), with_line(theirs, "10,10 ,  30", "20,10 ,  30"));
    EXPECT_EQ(bytes_of(cfg.string() + ".bak"), theirs);
}

TEST_F(EditFixture, AFileGoneFromDiskIsNotWrittenAgain) {
    session->tell(edit().toggle());
    fs::remove(cfg);
    drag({30, 40}, {50, 40});
    for (int twice = 0; twice < 2; ++twice) {
        session->tell(edit().save());
        EXPECT_EQ(session->message().rfind(cfg.string() + " changed on disk since it was read: not written; cannot read "
                                                          "it again: ", 0), 0u)
            << session->message();
        EXPECT_EQ(edit().unsaved(), 1u) << "the move is kept";
        EXPECT_FALSE(fs::exists(cfg));
        EXPECT_FALSE(fs::exists(cfg.string() + ".bak"));
        drag({50, 40}, {60, 40});
    }
}

TEST_F(EditFixture, ASaveIsNoChangeToReloadAndAnOutsideChangeReloadedIsWhatTheNextSaveWritesInto) {
    session->tell(edit().toggle());
    drag({30, 40}, {50, 40});
    EXPECT_EQ(session->readout(0, {50, 40}).substr(session->readout(0, {50, 40}).find("gauge00")),
              "gauge00 at line 9: ombrix!Toggle-type Master Switch ,  20,10 ,  30,   39")
        << "the pointer readout shows the line as it will be written";
    session->tell(edit().save());
    EXPECT_FALSE(session->look_at_files()) << "the panel's own save is nothing to read again";
    EXPECT_EQ(edit().undo().rfind("undone: ", 0), 0u) << "the undo steps outlive the save";
    edit().nudge(10, 0);  // 20,10 again, unsaved

    // An editor saves panel.cfg: the panel reads it again, and edit mode takes its bytes.
    const std::string theirs = with_line(bytes_of(cfg), "60,10,30 ", "65,10,30      ");
    std::ofstream(cfg, std::ios::binary) << theirs;
    EXPECT_TRUE(session->look_at_files());
    EXPECT_TRUE(same_box(box("lumatog"), {130, 20, 60, 78})) << session->message();
    EXPECT_TRUE(same_box(box("ombrix"), {40, 20, 60, 78})) << "the master where the file has it";
    EXPECT_EQ(edit().unsaved(), 0u);
    EXPECT_EQ(edit().undo(), "nothing to undo");
    drag({50, 40}, {30, 40});
    session->tell(edit().save());
    EXPECT_EQ(bytes_of(cfg), with_line(theirs, "20,10 ,  30", "10,10 ,  30")) << session->message();
    EXPECT_EQ(bytes_of(cfg.string() + ".bak"), theirs);
    expect_file_places_as_shown();
}

TEST_F(EditFixture, EditModeOnAFileChangedSinceThePanelOpenedItTakesTheFile) {
    std::ofstream(cfg, std::ios::binary) << with_line(panel_cfg, "10,10 ,  30", "15,10 ,  30");
    session->tell(edit().toggle());
    EXPECT_NE(session->message().find(cfg.string() + " changed since the panel opened it, read again: 1 gauge line placed"),
              std::string::npos)
        << session->message();
    EXPECT_TRUE(same_box(box("ombrix"), {30, 20, 60, 78}));
    session->tell(edit().toggle());
    EXPECT_EQ(session->message(), "edit mode off");
    EXPECT_FALSE(edit().on());
}

}  // namespace

namespace {

// A panel built by a scenario's place lines has no panel.cfg to write into: edit mode stays off.
TEST(LiveEditOnAScenario, StaysOffAndSaysWhy) {
    Panel panel;
    std::ostringstream said, errors;
    RunOptions options;
    options.modules_dir = NATIVE_GAUGES;
    options.out_dir = fs::temp_directory_path().string();
    {
        ScenarioRunner runner(panel, options, said, errors);
        LiveSession session(panel, runner, options.out_dir);
        session.start(parse_scenario_text("live.scenario", "panel 150 98\nload ombrix\nplace ombrix 10 10\n"));
        EXPECT_EQ(session.edit().toggle(), "edit mode places the gauge lines of a panel.cfg: this panel was opened from none");
        EXPECT_FALSE(session.edit().on());
        EXPECT_EQ(session.edit().save(), "nothing to write: no gauge line moved since the panel.cfg was read");
        EXPECT_EQ(session.edit().nudge(1, 0), "click a gauge to select it; the arrows then move it");
    }
    panel.close();
}

}  // namespace
