// The panel configuration reader: the conventions designers write, the lines it refuses with file
// and line, and the geometry from design units to a window's pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <unistd.h>

#include "panel_host/panel_config/background_picture.h"
#include "panel_host/panel_config/file_lookup.h"
#include "panel_host/panel_config/panel_config.h"
#include "panel_host/panel_config/panel_window.h"
#include "panel_host/text/bench_error.h"

namespace {

std::string error_of(const std::string &text) {
    try {
        parse_panel_config_text("p.cfg", text);
    } catch (const BenchError &error) {
        return error.what();
    }
    return "(accepted)";
}

const char two_windows[] =
    "// a designer's panel\r\n"
    "[WINDOW TITLES]\r\n"
    "  window00 =  Main Panel   ; the first\r\n"
    "Window01=Overhead\r\n"
    "\r\n"
    "[fltsim]\r\n"
    "title = Test\r\n"
    "[Window00]\r\n"
    "FILE = Panel.bmp\r\n"
    "Size_MM = 200 , 100\r\n"
    "position=7\r\n"
    "VISIBLE = 1\r\n"
    "ident=MAIN_PANEL\r\n"
    "window_size_ratio=1.000\r\n"
    "gauge00 = ombrix!Toggle-type Master Switch ,  10 , 20 , 60 , 78 // the master\r\n"
    "GAUGE01=lumatog!ZEL Nav Lights Switch, -5, +7, 30\r\n"
    "gauge02=lumatog!ZEL Nav Lights Switch,100,0\r\n"
    "[window01]\n"
    "size_mm=160,100\n"
    "gauge00=lumatog!ZEL Nav Lights Switch, 0, 0\n";

TEST(PanelConfig, ReadsTheConventionsDesignersWrite) {
    const PanelConfig config = parse_panel_config_text("aircraft/panel/panel.cfg", two_windows);
    EXPECT_EQ(config.folder, "aircraft/panel");
    ASSERT_EQ(config.windows.size(), 2u);
    const ConfigWindow &main = config.windows[0];
    EXPECT_EQ(main.name(), "Window00");
    EXPECT_EQ(main.title, "Main Panel");
    EXPECT_EQ(main.file, "Panel.bmp");
    EXPECT_EQ(main.design_width, 200u);
    EXPECT_EQ(main.design_height, 100u);
    EXPECT_EQ(main.position, "7");
    EXPECT_EQ(main.visible, "1");
    EXPECT_EQ(main.ident, "MAIN_PANEL");
    ASSERT_EQ(main.gauges.size(), 3u);
    const ConfigGauge &master = main.gauges[0];
    EXPECT_EQ(master.line, 15);
    EXPECT_EQ(master.module, "ombrix");
    EXPECT_EQ(master.gauge_name, "Toggle-type Master Switch");
    EXPECT_EQ(master.x, 10);
    EXPECT_EQ(master.y, 20);
    EXPECT_EQ(master.width, 60u);
    EXPECT_EQ(master.height, 78u);
    const ConfigGauge &w_only = main.gauges[1];
    EXPECT_EQ(w_only.key, "gauge01");
    EXPECT_EQ(w_only.x, -5);
    EXPECT_EQ(w_only.y, 7);
    EXPECT_EQ(w_only.width, 30u);
    EXPECT_EQ(w_only.height, 0u);
    EXPECT_EQ(main.gauges[2].width, 0u);
    EXPECT_EQ(config.windows[1].title, "Overhead");
    EXPECT_EQ(config.windows[1].gauges.size(), 1u);
    // Unknown keys are kept with their line and section, as written.
    ASSERT_EQ(config.unknown.size(), 2u);
    EXPECT_EQ(config.unknown[0].section, "fltsim");
    EXPECT_EQ(config.unknown[0].key, "title");
    EXPECT_EQ(config.unknown[1].line, 14);
    EXPECT_EQ(config.unknown[1].key, "window_size_ratio");
    EXPECT_EQ(config.unknown[1].value, "1.000");
    EXPECT_EQ(config.window("WINDOW01"), &config.windows[1]);
    EXPECT_EQ(config.window("Window02"), nullptr);
}

TEST(PanelConfig, OpensWindowsFromZeroUpToTheFirstMissingNumber) {
    const PanelConfig config = parse_panel_config_text(
        "p.cfg", "[Window Titles]\nWindow00=A\nWindow01=B\nWindow03=D\n[Window00]\nsize_mm=10,10\n"
                 "[Window01]\nsize_mm=10,10\n[Window03]\nsize_mm=1,1\n[Window07]\nsize_mm=1,1\n[Window1]\nx=1\n");
    ASSERT_EQ(config.windows.size(), 2u);
    EXPECT_EQ(config.windows[1].title, "B");
    ASSERT_EQ(config.unopened.size(), 2u);
    EXPECT_EQ(config.unopened[0].key, "Window03");
    EXPECT_EQ(config.unopened[0].line, 4);
    EXPECT_EQ(config.unopened[1].key, "Window07");
    EXPECT_EQ(config.unopened[1].line, 11);
    // "Window1" is not how a window's number is written: its section's keys are kept, unknown.
    ASSERT_EQ(config.unknown.size(), 1u);
    EXPECT_EQ(config.unknown[0].section, "Window1");
}

TEST(PanelConfig, BadLinesAreRefusedWithTheFileTheLineAndWhatIsWrong) {
    const std::string head = "[Window Titles]\nWindow00=Main\n[Window00]\n";  // lines 1 to 3
    struct Case {
        std::string text;
        const char *says;
    } cases[] = {
        {"[Window Titles\nWindow00=Main\n", "p.cfg:1: a section is written [NAME], not \"[Window Titles\""},
        {head + "a line of prose\n", "p.cfg:4: [Window00] is neither [SECTION] nor KEY=VALUE: \"a line of prose\""},
        {head + " = 3\n", "p.cfg:4: [Window00] : has no key before its '='"},
        {head + "gauge00=lumatog, 1, 2\n", "p.cfg:4: [Window00] gauge00: takes MODULE!GAUGE NAME, X, Y[, W[, H]], not \"lumatog, 1, 2\""},
        {head + "gauge00=lumatog!, 1, 2\n", "p.cfg:4: [Window00] gauge00: names no gauge after the '!'"},
        {head + "gauge00=!Name, 1, 2\n", "p.cfg:4: [Window00] gauge00: the module is empty"},
        {head + "gauge00=lumatog!N, 1\n", "p.cfg:4: [Window00] gauge00: takes MODULE!GAUGE NAME, X, Y[, W[, H]]: 2 fields"},
        {head + "gauge00=lumatog!N, 1, 2, 3, 4, 5\n", "6 fields"},
        {head + "gauge00=lumatog!N, left, 2\n", "p.cfg:4: [Window00] gauge00: X must be a whole number, not \"left\""},
        {head + "gauge00=lumatog!N, 1, 2.5\n", "Y must be a whole number, not \"2.5\""},
        {head + "gauge00=lumatog!N, 1, 2, 0\n", "W \"0\" is not 1 to 100000"},
        {head + "gauge00=lumatog!N, 1, 2, 3, \n", "H must be a whole number, not \"\""},
        {head + "gauge00=lumatog!N, 100001, 2\n", "X \"100001\" is not -100000 to 100000"},
        {head + "gauge00=lumatog!N, 99999999999999999999, 2\n", "X \"99999999999999999999\" is not -100000 to 100000"},
        {head + "gauge00=..\\gauges\\lumatog!N, 1, 2\n", "the module \"..\\\\gauges\\\\lumatog\" must be a file name in the configuration's folder, not a path"},
        {head + "gauge00=/tmp/lumatog!N, 1, 2\n", "not a path"},
        {head + "file=../other/panel.bmp\n", "p.cfg:4: [Window00] file: the background picture \"../other/panel.bmp\" must be a file name"},
        {head + "file=..\n", "must be a file name"},
        {head + "size_mm=640\n", "p.cfg:4: [Window00] size_mm: takes W,H, not \"640\""},
        {head + "size_mm=640,-1\n", "H \"-1\" is not 1 to 100000"},
        {head + "size_mm=640,480\nsize_mm=1,1\n", "p.cfg:5: [Window00] size_mm: is given again (first at line 4)"},
        {head + "file=a.bmp\nFILE=b.bmp\n", "p.cfg:5: [Window00] FILE: is given again (first at line 4)"},
        {"[Window Titles]\nWindow00=Main\nwindow00=Other\n", "p.cfg:3: [Window Titles] window00: is titled again (first at line 2)"},
        {head + "gauge00=lumatog!N\x01, 1, 2\n", "p.cfg:4: [Window00] gauge00: holds a control byte, as in \"gauge00=lumatog!N\\x01, 1, 2\""},
        {"[Window00]\nsize_mm=1,1\n", "p.cfg: no window: [Window Titles] names no Window00"},
        {"", "p.cfg: no window"},
        {"[Window Titles]\nWindow01=Second\n[Window01]\nsize_mm=1,1\n", "p.cfg: no window"},
        {std::string(PANEL_CONFIG_MAX_BYTES + 1, ' '), "p.cfg: 1048577 bytes; a panel configuration is at most 1048576"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        const std::string said = error_of(c.text);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

TEST(PanelConfig, CommentsAndLineEndsNeverChangeWhatIsRead) {
    const std::string plain = "[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=100,50\ngauge00=a!B C,1,2,3,4\n";
    const PanelConfig expected = parse_panel_config_text("p.cfg", plain);
    for (const std::string &variant : {
             std::string("[window titles]\r\nWINDOW00 = Main\r\n[WINDOW00]\r\nSIZE_MM = 100 ,50\r\nGauge00 = a!B C , 1 , 2 , 3 , 4\r\n"),
             std::string("; head\n[Window Titles] // titles\nWindow00=Main;x\n\n\t\n[Window00]\nsize_mm=100,50//d\ngauge00=a!B C,1,2,3,4 ;c\n"),
             std::string("[ Window Titles ]\nWindow00=Main\n[Window00]\n\tsize_mm\t=\t100,50\ngauge00=a ! B C,1,2,3,4"),
         }) {
        SCOPED_TRACE(variant);
        const PanelConfig read = parse_panel_config_text("p.cfg", variant);
        ASSERT_EQ(read.windows.size(), 1u);
        const ConfigWindow &w = read.windows[0];
        EXPECT_EQ(w.title, "Main");
        EXPECT_EQ(w.design_width, 100u);
        EXPECT_EQ(w.design_height, 50u);
        ASSERT_EQ(w.gauges.size(), 1u);
        EXPECT_EQ(w.gauges[0].module, "a");
        EXPECT_EQ(w.gauges[0].gauge_name, "B C");
        EXPECT_EQ(w.gauges[0].height, 4u);
        EXPECT_TRUE(read.unknown.empty());
    }
}

// Any bytes at all: a configuration, or one error line that names the file; never a crash or
// another kind of failure. Lines of a real configuration cut, joined and spliced with noise.
TEST(PanelConfig, EveryInputIsReadOrRefusedWithItsFileName) {
    const std::string pieces[] = {"[Window Titles]", "Window00=Main", "[Window00]", "size_mm=200,100", "file=p.bmp",
                                  "gauge00=lumatog!ZEL Nav Lights Switch, 10, 10, 60, 78", "gauge01=o!T, -3, 4, 5",
                                  "// c", "; c", "[", "]", "=", ",", "!", "\r", "\t", "\x01", "\xff", "99999999999",
                                  "-", "Window01=B", "[window01]", "gauge", "size_mm=", "  "};
    std::mt19937 random(20261218);
    int accepted = 0;
    for (int run = 0; run < 3000; ++run) {
        std::string text;
        const int parts = int(random() % 30);
        for (int i = 0; i < parts; ++i) {
            text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            if (random() % 3 != 0) text += "\n";
        }
        try {
            const PanelConfig config = parse_panel_config_text("fuzz.cfg", text);
            ++accepted;
            ASSERT_FALSE(config.windows.empty());
            for (const ConfigWindow &w : config.windows)
                for (const ConfigGauge &g : w.gauges) {
                    ASSERT_FALSE(g.module.empty());
                    ASSERT_FALSE(g.gauge_name.empty());
                    ASSERT_LE(g.width, PANEL_CONFIG_MAX_DESIGN_SIDE);
                }
        } catch (const BenchError &error) {
            const std::string said = error.what();
            ASSERT_EQ(said.rfind("fuzz.cfg:", 0), 0u) << said;
            ASSERT_EQ(said.find('\n'), std::string::npos) << said;
        }
    }
    EXPECT_GT(accepted, 0);  // the generator reaches the reader's good paths too
}

OpenedWindow window_of(PIXSIZE pixels, PIXSIZE design, PIXPOINT origin) {
    OpenedWindow w;
    w.pixels = pixels;
    w.design = design;
    w.origin = origin;
    return w;
}

TEST(PanelWindow, DesignUnitsAreScaledToTheWindowsPixelsOnThePanel) {
    struct Case {
        PIXSIZE pixels, design;
        PIXPOINT origin;
        int64_t x, y, w, h;
        PIXBOX box;
    } cases[] = {
        {{400, 200}, {200, 100}, {0, 0}, 10, 20, 60, 78, {20, 40, 120, 156}},   // twice
        {{400, 200}, {400, 200}, {210, 0}, 10, 20, 60, 78, {220, 20, 60, 78}},  // the picture's own, beside a window
        {{100, 100}, {300, 300}, {0, 0}, 30, 30, 60, 90, {10, 10, 20, 30}},     // a third
        {{100, 100}, {300, 300}, {0, 0}, 1, 1, 1, 1, {0, 0, 1, 1}},             // never below one pixel
        {{300, 300}, {200, 200}, {0, 0}, -10, -1, 3, 3, {-15, -1, 5, 4}},       // halves rounded up, either sign
    };
    for (const Case &c : cases) {
        const PIXBOX box = design_to_panel(window_of(c.pixels, c.design, c.origin), c.x, c.y, c.w, c.h);
        EXPECT_EQ(box.x, c.box.x);
        EXPECT_EQ(box.y, c.box.y);
        EXPECT_EQ(box.width, c.box.width);
        EXPECT_EQ(box.height, c.box.height);
    }
}

TEST(PanelWindow, GaugesAreNamedAfterTheirModuleUnlessTaken) {
    const PanelConfig config = parse_panel_config_text(
        "p.cfg", "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=10,10\ngauge01=lumatog!N,0,0\n"
                 "gauge00=ombrix!M,0,0\ngauge02=LumaTog!N,0,0\ngauge03=9lives!X,0,0\n");
    std::set<std::string> taken{"ombrix"};
    const std::vector<std::string> names = window_gauge_names(config.windows[0], taken);
    // In gauge number order: gauge00 first.
    EXPECT_EQ(names, (std::vector<std::string>{"Window00.gauge00", "lumatog", "LumaTog", "Window00.gauge03"}));
    EXPECT_EQ(taken.count("Window00.gauge03"), 1u);
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() / ("panel config test " + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string write(const std::string &name, const std::string &bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

TEST(FileLookup, FindsAFileWhateverTheCaseOfItsName) {
    TempFolder folder;
    folder.write("LumaTog.GAU", "x");
    folder.write("ombrix.gau", "y");
    std::filesystem::create_directory(folder.path / "Panel.bmp");  // a folder is never the file
    const std::string dir = folder.path.string();
    EXPECT_EQ(find_in_folder(dir, "lumatog.gau"), dir + "/LumaTog.GAU");
    EXPECT_EQ(find_in_folder(dir, "ombrix.gau"), dir + "/ombrix.gau");
    EXPECT_EQ(find_in_folder(dir, "OMBRIX.GAU"), dir + "/ombrix.gau");
    EXPECT_EQ(find_in_folder(dir, "panel.bmp"), "");
    EXPECT_EQ(find_in_folder(dir, "ghost.gau"), "");
    EXPECT_EQ(find_in_folder(dir + "/no such folder", "ombrix.gau"), "");
    EXPECT_EQ(find_in_folders({dir + "/none", dir}, "LUMATOG.gau"), dir + "/LumaTog.GAU");
}

// A BMP file: 14-byte file header, 40-byte information header, rows bottom-up padded to 4 bytes.
std::string bmp_file(int32_t width, int32_t height, uint16_t bits, const std::string &rows, uint32_t colours = 0) {
    std::string out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out += char(v >> (8 * i)); };
    auto u16 = [&](uint16_t v) { out += char(v), out += char(v >> 8); };
    const uint32_t offset = 54 + colours * 4;
    out += "BM";
    u32(uint32_t(offset + rows.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(uint32_t(width));
    u32(uint32_t(height));
    u16(1);
    u16(bits);
    u32(0);
    u32(uint32_t(rows.size()));
    u32(2835);
    u32(2835);
    u32(colours);
    u32(0);
    return out;
}

TEST(BackgroundPicture, ReadsABmpFileEveryPixelDrawn) {
    TempFolder folder;
    // 2 x 2, 24 bits: bottom row blue, black; top row red, white (BGR order in the file).
    std::string rows24 = std::string("\xFF\x00\x00" "\x00\x00\x00", 6) + std::string(2, '\0') +
                         std::string("\x00\x00\xFF" "\xFF\xFF\xFF", 6) + std::string(2, '\0');
    const Surface s24 = read_background_picture(folder.write("a.bmp", bmp_file(2, 2, 24, "") + rows24));
    ASSERT_EQ(s24.width, 2u);
    ASSERT_EQ(s24.height, 2u);
    EXPECT_EQ(s24.pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF000000}));
    // 8 bits with a palette of two: index 1 green.
    std::string palette("\x00\x00\x00\x00" "\x00\xFF\x00\x00", 8);
    std::string rows8 = std::string("\x01\x00\x00\x00", 4);
    std::string file8 = bmp_file(1, 1, 8, rows8, 2);
    const Surface s8 = read_background_picture(folder.write("b.bmp", file8 + palette + rows8));
    EXPECT_EQ(s8.pixels, (std::vector<uint32_t>{0xFF00FF00}));
}

TEST(BackgroundPicture, RefusesWhatIsNoBmpOrTooLarge) {
    TempFolder folder;
    struct Case {
        std::string bytes;
        const char *says;
    } cases[] = {
        {"", "not a BMP picture"},
        {"GIF89a", "not a BMP picture"},
        {"BM", "a BMP picture the bench cannot read"},
        {bmp_file(5000, 10, 24, ""), "5000x10 pixels; a background picture is at most 4096x4096"},
        {bmp_file(4, 4, 24, "") + "abc", "a BMP picture cut short: its 4x4 pixels need 102 bytes, the file has 57"},
        {bmp_file(4, 4, 24, "").substr(0, 30), "a BMP picture the bench cannot read"},
    };
    for (const Case &c : cases) {
        const std::string path = folder.write("bad.bmp", c.bytes);
        try {
            read_background_picture(path);
            ADD_FAILURE() << "accepted " << c.says;
        } catch (const BenchError &error) {
            EXPECT_NE(std::string(error.what()).find(path + ": " + c.says), std::string::npos) << error.what();
        }
    }
    try {
        read_background_picture(folder.path.string() + "/none.bmp");
        ADD_FAILURE();
    } catch (const BenchError &error) {
        EXPECT_NE(std::string(error.what()).find("none.bmp: cannot read the background picture"), std::string::npos);
    }
}

}  // namespace

namespace {

// Gauge lines opened on a real panel with the fixture modules: the ones that cannot run are kept
// with their reason, and the rest of the window runs.
TEST(PanelWindow, GaugeLinesThatCannotRunAreKeptWithTheirReasonAndTheRestRuns) {
    const std::string fixtures = std::filesystem::path(FIXTURE_GAUGE).parent_path().string();
    const PanelConfig config = parse_panel_config_text(
        "/nowhere/p.cfg",
        "[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=400,200\n"
        "gauge00=fixture_gauge!Bench Fixture, 0, 0\n"
        "gauge01=FIXTURE_GAUGE!Bench Fixture, 100, 0\n"      // the same module file again
        "gauge02=fixture_bad_id!Bench Fixture, 0, 100\n"     // built on other host records
        "gauge03=fixture_without_import_table!Bench Fixture, 100, 100\n"
        "gauge04=ghost!Ghost, 200, 0, 20, 10\n"
        "gauge05=fixture_gauge!Bench fixture, 200, 100\n");  // another gauge's name
    Panel panel;
    std::set<std::string> taken;
    const auto opened = open_panel_window(panel, config, config.windows[0], window_gauge_names(config.windows[0], taken),
                                          fixtures, {0, 0});
    ASSERT_EQ(opened->gauges.size(), 6u);
    const std::string ext = ".so";
    const std::string reasons[] = {
        "",
        "fixture_gauge.so already runs as fixture_gauge, and the bench runs one gauge of a module file",
        ": Linkage has module id 0x14, not a gauge module's 0x13",
        ": no ImportTable export",
        "no module \"ghost.so\" in /nowhere or " + fixtures,
        "fixture_gauge.so holds \"Bench Fixture\", not \"Bench fixture\"",
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(opened->gauges[i].line.key);
        if (reasons[i].empty()) EXPECT_EQ(opened->gauges[i].not_run, "");
        else EXPECT_NE(opened->gauges[i].not_run.find(reasons[i]), std::string::npos) << opened->gauges[i].not_run;
    }
    ASSERT_EQ(panel.gauges().size(), 1u);
    EXPECT_EQ(panel.gauges()[0]->life, GaugeLife::initialized);
    // The outline of a line that gives its size is at its place and size; one that gives none is
    // NOT_RUN_SIDE design units square.
    EXPECT_EQ(opened->gauges[4].box.x, 200);
    EXPECT_EQ(opened->gauges[4].box.width, 20);
    EXPECT_EQ(opened->gauges[4].box.height, 10);
    EXPECT_EQ(opened->gauges[5].box.width, int(NOT_RUN_SIDE));
    PanelPicture picture = compose_panel({400, 200}, 0x000000, {});
    draw_not_run(picture, *opened);
    const auto at = [&](int x, int y) {
        const uint8_t *p = &picture.rgb[(size_t(y) * 400 + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(at(200, 0), uint32_t(NOT_RUN_COLOUR));   // the outline's corners
    EXPECT_EQ(at(219, 9), uint32_t(NOT_RUN_COLOUR));
    EXPECT_EQ(at(220, 10), 0u);                        // outside it
    EXPECT_EQ(at(0, 0), 0u);                           // the gauge that runs has no outline
    panel.close();
}

}  // namespace
