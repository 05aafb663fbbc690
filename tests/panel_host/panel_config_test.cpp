// The panel configuration reader: the conventions designers write, the lines it refuses with file
// and line, and the geometry from design units to a window's pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

#include "panel_host/host/panel_limits.h"
#include "panel_host/panel_config/background_picture.h"
#include "panel_host/panel_config/config_findings.h"
#include "panel_host/panel_config/panel_config_check.h"
#include "panel_host/scenario/scenario.h"
#include "panel_host/panel_config/file_lookup.h"
#include "panel_host/panel_config/panel_config.h"
#include "panel_host/panel_config/panel_window.h"
#include "panel_host/text/bench_error.h"

namespace {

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
    // The folder is the path given for the text, less its last part. No file is opened here, so
    // the path need not exist.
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
    // The blank line and the comment line count towards the line number, so a finding points to
    // the line an editor shows.
    EXPECT_EQ(master.line, 15);
    EXPECT_EQ(master.module, "ombrix");
    EXPECT_EQ(master.gauge_name, "Toggle-type Master Switch");
    EXPECT_EQ(master.x, 10);
    EXPECT_EQ(master.y, 20);
    EXPECT_EQ(master.width, 60u);
    EXPECT_EQ(master.height, 78u);
    // Only W is given on this line. The key comes back in lower case although the text has
    // GAUGE01, and the plus sign of +7 is accepted.
    const ConfigGauge &w_only = main.gauges[1];
    EXPECT_EQ(w_only.key, "gauge01");
    EXPECT_EQ(w_only.x, -5);
    EXPECT_EQ(w_only.y, 7);
    EXPECT_EQ(w_only.width, 30u);
    // A size of 0 stands for one that was not given. It cannot be mistaken for a size in the text,
    // because a written 0 is refused as outside 1 to 100000.
    EXPECT_EQ(w_only.height, 0u);
    EXPECT_EQ(main.gauges[2].width, 0u);
    EXPECT_EQ(config.windows[1].title, "Overhead");
    EXPECT_EQ(config.windows[1].gauges.size(), 1u);
    // Unknown keys are kept with their line and section, as written.
    ASSERT_EQ(config.unknown.size(), 2u);
    // The title key is unknown because of its section: [fltsim] is not a window's section, so its
    // keys are kept without being acted on.
    EXPECT_EQ(config.unknown[0].section, "fltsim");
    EXPECT_EQ(config.unknown[0].key, "title");
    // A key can also be unknown inside a window's section. It is kept here, and the window's other
    // keys are still read.
    EXPECT_EQ(config.unknown[1].line, 14);
    EXPECT_EQ(config.unknown[1].key, "window_size_ratio");
    EXPECT_EQ(config.unknown[1].value, "1.000");
    // The lookup ignores case and returns a pointer to the element within config.windows, not to a
    // copy, so the pointer is good only while that vector is alive and unchanged. A name that has
    // no window gives nullptr.
    EXPECT_EQ(config.window("WINDOW01"), &config.windows[1]);
    EXPECT_EQ(config.window("Window02"), nullptr);
}

// The findings of a text as "LINE problem|note: text", one a finding.
std::vector<std::string> findings_of(const PanelConfig &config) {
    // The strings follow the order of config.findings, so a comparison with a whole list checks
    // the order and the number of findings as well as their words.
    std::vector<std::string> said;
    for (const ConfigFinding &f : config.findings)
        said.push_back(std::to_string(f.line) + (f.problem ? " problem: " : " note: ") + f.text);
    return said;
}

// One rule for window and gauge numbers: every number is read, and each run of missing numbers is
// one finding at the first line after it.
TEST(PanelConfig, EveryNumberIsReadAndAGapIsOneFinding) {
    const PanelConfig config = parse_panel_config_text(
        "p.cfg", "[Window Titles]\nWindow00=A\nWindow01=B\nWindow03=D\n[Window00]\nsize_mm=10,10\n"
                 "[Window01]\nsize_mm=10,10\ngauge00=a!A,0,0\ngauge100=a!B,0,0\n[Window03]\nsize_mm=1,1\n"
                 "[Window07]\nsize_mm=1,1\n[Window1]\nx=1\n[Vcockpit02]\npixel_size=4,4\n");
    // Window00, Window01, Window03 and Vcockpit02 remain. A virtual cockpit is opened without a
    // line in [Window Titles].
    ASSERT_EQ(config.windows.size(), 4u);
    EXPECT_EQ(config.windows[2].name(), "Window03");
    EXPECT_EQ(config.windows[3].name(), "Vcockpit02");
    EXPECT_EQ(config.windows[1].gauges.size(), 2u);
    // The list is compared whole, so a second finding for the same gap would fail the test: the 99
    // missing gauges between gauge00 and gauge100 make one string.
    EXPECT_EQ(findings_of(config),
              (std::vector<std::string>{
                  "4 problem: Window02 is missing (between Window01 and Window03): the bench opens the windows after the gap all the same",
                  "10 problem: [Window01] gauge01 to gauge99 are missing (between gauge00 and gauge100): the bench loads the lines after the gap all the same",
                  "13 problem: [Window07] has no title in [Window Titles]: the bench does not open it",
                  "15 problem: [Window1]: not a section number as panels write them (Window00 to Window999, Vcockpit01 to "
                  "Vcockpit999, two digits at least): the bench does not open it, and keeps its keys",
                  "17 problem: Vcockpit01 is missing (the numbers begin at Vcockpit01): the bench opens the virtual cockpits after the gap all the same"}));
    // "Window1" is not how a window's number is written: its section's keys are kept, unknown.
    ASSERT_EQ(config.unknown.size(), 1u);
    EXPECT_EQ(config.unknown[0].section, "Window1");
}

// Every odd line of a real file is one finding at its line that says what the bench does, and the
// line after it is read all the same.
TEST(PanelConfig, EveryOddLineIsOneFindingAndTheNextLineIsRead) {
    const std::string head = "[Window Titles]\nWindow00=Main\n[Window00]\n";  // lines 1 to 3
    const std::string next = "gauge50=next!Next, 1, 2\n";
    // The text in says is looked for anywhere in the finding, so a case can hold just the part
    // that matters. The rounding cases go away from zero on a half: 10.5 gives 11, -2.5 gives -3
    // and -.5 gives -1. The side limit is tried on both sides, with 100000 accepted and 100001
    // refused. The value of problem has no effect in a case that expects no finding.
    struct Case {
        std::string line;  // line 4, in [Window00]
        const char *says;  // "" for no finding
        bool problem;
    } cases[] = {
        {"a line of prose", "[Window00] a line of prose: neither [SECTION] nor KEY=VALUE: the bench skips the line", true},
        {" = 3", "[Window00] = 3: neither [SECTION] nor KEY=VALUE", true},
        {"[Window00", "a section is written [NAME]: the bench skips the line", true},
        {"gauge00=std_clock, 880, 40", "[Window00] gauge00=std_clock, 880, 40: no '!': the bench takes \"std_clock\" as the module and runs the one gauge it holds, whatever its name", false},
        {"gauge00=", "the gauge line is empty: the bench loads nothing for it", true},
        {"gauge00=lumatog!, 1, 2", "names no gauge after the '!': the bench does not load it", true},
        {"gauge00=!Name, 1, 2", "the module is empty: the bench does not load it", true},
        {"gauge00=lumatog!N, 1", "takes MODULE!GAUGE NAME, X, Y[, W[, H]]: it has no Y, so no place", true},
        {"gauge00=lumatog!N, 1, 2, 3, 4, 5", "the fields after W and H (1) are kept, not acted on", false},
        {"gauge00=lumatog!N, left, 2", "X \"left\" is not a number: the line has no place, and the bench does not load it", true},
        {"gauge00=lumatog!N, 10.5, 2", "X \"10.5\" is not a whole number: the bench rounds it to 11", true},
        {"gauge00=lumatog!N, 1, -2.5", "Y \"-2.5\" is not a whole number: the bench rounds it to -3", true},
        {"gauge00=lumatog!N, 1, 2, 0", "W \"0\" is not 1 to 100000: the bench draws the gauge at its own size", true},
        {"gauge00=lumatog!N, 1, 2, -30, 4", "W \"-30\" is not 1 to 100000: the bench draws the gauge at its own size", true},
        {"gauge00=lumatog!N, 1, 2, 3, ", "H \"\" is not 1 to 100000: the bench keeps the gauge's own proportions to its W", true},
        {"gauge00=lumatog!N, 1, 2, 100000, 100000", "", true},  // exactly the largest side
        {"gauge00=lumatog!N, 1, 2, 100001", "W \"100001\" is not 1 to 100000", true},
        {"gauge00=lumatog!N, 100001, 2", "X \"100001\" is not -100000 to 100000", true},
        {"gauge00=lumatog!N, 99999999999999999999, 2", "X \"99999999999999999999\" is not -100000 to 100000", true},
        {"gauge00=lumatog!N, +-5, 2", "X \"+-5\" is not a number: the line has no place", true},
        {"gauge00=lumatog!N, 5-, 2", "X \"5-\" is not a number", true},
        {"gauge00=lumatog!N, 0x10, 2", "X \"0x10\" is not a number", true},
        {"gauge00=lumatog!N, -.5, 2", "X \"-.5\" is not a whole number: the bench rounds it to -1", true},
        {"gauge00=lumatog!N, 1, 2, 0000000000060", "", true},  // leading zeros, as a scenario reads them
        {"gauge00=..\\gauges\\lumatog!N, 1, 2", "the module \"..\\\\gauges\\\\lumatog\" must be a file name in the configuration's folder, not a path", true},
        {"gauge00=/tmp/lumatog!N, 1, 2", "not a path", true},
        {"gauge00=C:x!N, 1, 2", "the module \"C:x\" must be a file name in the configuration's folder, not a path", true},
        {"gauge0001=lumatog!N, 1, 2", "[Window00] gauge0001=lumatog!N, 1, 2: not a gauge number as panels write them (gauge00 to gauge999, two digits at least): the bench skips the line", true},
        {"gauge1=lumatog!N, 1, 2", "not a gauge number as panels write them", true},
        {"gauge1000=lumatog!N, 1, 2", "not a gauge number as panels write them", true},
        {"file=../other/panel.bmp", "the picture \"../other/panel.bmp\" must be a file name in the configuration's folder, not a path: the bench shows no picture from this line", true},
        {"file=", "the picture is empty: the bench shows no picture from this line", true},
        {"size_mm=640", "size_mm takes W,H: the bench ignores it (the design space is the picture's own)", true},
        {"size_mm=0,0", "size_mm \"0\" is not 1 to 100000: the bench ignores it", true},
        {"size_mm=640,480.5", "size_mm \"480.5\" is not a whole number: the bench rounds it to 481", true},
        {"gauge00=lumatog!N\x01, 1, 2", "[Window00] gauge00=lumatog!N\\x01, 1, 2: the line holds a control byte: the bench skips it", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Each case gets a text of its own, so a finding from one line cannot hide or cause one in
        // another.
        const PanelConfig config = parse_panel_config_text("p.cfg", head + c.line + "\n" + next);
        const std::vector<std::string> said = findings_of(config);
        // A fatal check is needed before windows[0] is used, since an empty vector has no first
        // element; the check on gauges below guards back() in the same way.
        ASSERT_FALSE(config.windows.empty());
        const ConfigWindow &w = config.windows[0];
        ASSERT_FALSE(w.gauges.empty());
        // gauge50 stands last in the text and has the highest number kept. A case such as
        // gauge1000 is skipped, so it cannot take this place.
        EXPECT_EQ(w.gauges.back().key, "gauge50");  // the next line is read
        EXPECT_EQ(w.gauges.back().module, "next");
        size_t at_line_4 = 0;
        for (const ConfigFinding &f : config.findings)
            if (f.line == 4) {
                ++at_line_4;
                EXPECT_EQ(f.problem, c.problem);
                EXPECT_NE(f.text.find(c.says), std::string::npos) << f.text;
            }
        // One finding for the line (a gap before gauge50 is the only other one).
        EXPECT_EQ(at_line_4, std::string(c.says).empty() ? 0u : 1u) << ::testing::PrintToString(said);
    }
}

// Keys given twice: the first counts, and the finding says so.
TEST(PanelConfig, AKeyGivenTwiceIsOneFindingAndTheFirstCounts) {
    // Keys are matched without regard to case, so window00 repeats Window00 and FILE repeats file.
    // Each finding carries the line of the repeat and names the line of the first.
    const PanelConfig config = parse_panel_config_text(
        "p.cfg", "[Window Titles]\nWindow00=Main\nwindow00=Other\n[Window00]\nfile=a.bmp\nFILE=b.bmp\n"
                 "size_mm=640,480\nsize_mm=1,1\ngauge00=a!A,0,0\ngauge00=b!B,0,0\n");
    ASSERT_EQ(config.windows.size(), 1u);
    EXPECT_EQ(config.windows[0].title, "Main");
    EXPECT_EQ(config.windows[0].file, "a.bmp");
    EXPECT_EQ(config.windows[0].design_width, 640u);
    EXPECT_EQ(config.windows[0].gauges.size(), 2u);
    EXPECT_EQ(findings_of(config),
              (std::vector<std::string>{
                  "3 problem: [Window Titles] window00=Other: the window is titled again (first at line 2): the bench uses the first title",
                  "6 problem: [Window00] FILE=b.bmp: file is given again (first at line 5): the bench uses the first",
                  "8 problem: [Window00] size_mm=1,1: size_mm is given again (first at line 7): the bench uses the first",
                  "10 problem: [Window00] gauge00 is given again (first at line 9): the bench loads both lines"}));
}

// A file that cannot be read at all is the one error; an empty one is a finding.
TEST(PanelConfig, OnlyAFileThatCannotBeReadIsAnError) {
    try {
        // One byte over the limit is enough to be refused: 1048576 + 1 gives the 1048577 in the
        // message. The blanks hold nothing to object to, so the size alone causes the error.
        parse_panel_config_text("p.cfg", std::string(PANEL_CONFIG_MAX_BYTES + 1, ' '));
        // Reached only if the call above did not throw, which must count as a failure because the
        // catch block would then check nothing.
        ADD_FAILURE();
    } catch (const BenchError &error) {
        EXPECT_STREQ(error.what(), "p.cfg: 1048577 bytes; a panel configuration is at most 1048576");
    }
    EXPECT_EQ(findings_of(parse_panel_config_text("p.cfg", "")),
              (std::vector<std::string>{"0 problem: no window: [Window Titles] titles no window that has a section, and there is no [VcockpitNN]"}));
}

// The text of the era: a byte-order mark says UTF-8; a file that is not UTF-8 is Windows-1252.
TEST(PanelConfig, TitlesAreReadAsUtf8OrWindows1252) {
    // The byte DC followed by the letter b is not valid UTF-8, so the text is read as
    // Windows-1252. The literal is split after \xDC because a hexadecimal escape takes in every
    // hex digit that follows, and the b and e of the word would become part of it. After \xE4
    // comes an l, which is no hex digit, so no split is needed there.
    const std::string body = "[Window Titles]\nWindow00=\xDC" "berkopf Sch\xE4lter\n[Window00]\nsize_mm=1,1\n";
    const PanelConfig ansi = parse_panel_config_text("p.cfg", body);
    // Titles come out as UTF-8 whatever the file used: the single byte DC becomes C3 9C and E4
    // becomes C3 A4.
    EXPECT_EQ(ansi.windows[0].title, "\xC3\x9C" "berkopf Sch\xC3\xA4lter");
    // Falling back to Windows-1252 is not reported, while the byte-order mark below gives a note.
    EXPECT_TRUE(ansi.findings.empty());
    const PanelConfig utf8 = parse_panel_config_text("p.cfg", "\xEF\xBB\xBF[Window Titles]\nWindow00=Gr\xC3\xBC\xC3\x9F" "e\n[Window00]\nsize_mm=1,1\n");
    EXPECT_EQ(utf8.windows[0].title, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(findings_of(utf8), (std::vector<std::string>{
                                     "1 note: the file starts with a UTF-8 byte-order mark: the bench skips it (a text that is not UTF-8 is read as Windows-1252 all the same)"}));
}

// What a writer needs to change the numbers of a line alone: each number's bytes in the file.
TEST(PanelConfig, AGaugeLineKeepsWhereEachOfItsNumbersStands) {
    // The gauge line mixes blanks, a tab, a fraction and a comment around its numbers, so a span
    // that took in a comma or a blank would show in the comparison below.
    const std::string text = "[Window Titles]\r\nWindow00=Main\r\n[Window00]\r\nsize_mm=10,10\r\n"
                             "gauge00 = a!B C ,  -12,7.5 ,\t30, 40 // c\r\ngauge01=a!B, 1, 2\r\n";
    const PanelConfig config = parse_panel_config_text("p.cfg", text);
    const ConfigGauge &g = config.windows[0].gauges[0];
    // The source is the line as written, with its inner blanks and its comment but without the CR
    // LF.
    EXPECT_EQ(g.source, "gauge00 = a!B C ,  -12,7.5 ,\t30, 40 // c");
    const char *numbers[] = {"-12", "7.5", "30", "40"};
    // Each span is a half-open range of byte offsets into the whole text, not into the line: begin
    // is the first byte of the number and end is one past its last. The order is X, Y, W, H. The
    // second span still gives 7.5 as written, although a fraction is rounded when it is read as a
    // position.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(text.substr(g.numbers[i].begin, g.numbers[i].end - g.numbers[i].begin), numbers[i]);
    const ConfigGauge &h = config.windows[0].gauges[1];
    // The last number of a line ends right before the CR, which must not be part of its span.
    EXPECT_EQ(text.substr(h.numbers[1].begin, h.numbers[1].end - h.numbers[1].begin), "2");
    // A number that is not there has an empty span, so a writer must compare begin with end before
    // it replaces anything.
    EXPECT_EQ(h.numbers[2].begin, h.numbers[2].end);  // no W
}

// Each variant says the same thing in another form: other case and CR LF, comments that follow a
// value with no blank between, and blanks inside the brackets and around the '!'. The last variant
// also ends without a line end, so the final line must be read when the text simply stops.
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
        // A key spelt in another case or set off by tabs must be recognised, not put aside as
        // unknown, which would lose its value without changing the number of windows.
        EXPECT_TRUE(read.unknown.empty());
    }
}

// Any bytes at all: a configuration with its findings, never an error, a crash or a finding
// outside the file. Lines of a real configuration cut, joined and spliced with noise.
TEST(PanelConfig, EveryInputIsReadWithItsFindings) {
    // Whole lines stand beside fragments such as a lone bracket, a comma or a key without a value.
    // Joined at random they give both lines the reader accepts and lines cut in the middle, and
    // 99999999999 is there to go past the number limits.
    const std::string pieces[] = {"[Window Titles]", "Window00=Main", "[Window00]", "size_mm=200,100", "file=p.bmp",
                                  "gauge00=lumatog!ZEL Nav Lights Switch, 10, 10, 60, 78", "gauge01=o!T, -3, 4, 5",
                                  "// c", "; c", "[", "]", "=", ",", "!", "\r", "\t", "\x01", "\xff", "99999999999",
                                  "-", "Window01=B", "[window01]", "gauge", "size_mm=", "  ", "[Vcockpit01]", "pixel_size=",
                                  "1.5", "gauge0001=a!b,1,2", "\xEF\xBB\xBF"};
    // The seed is fixed and mt19937 gives the same sequence for it everywhere, so a run that fails
    // can be repeated exactly.
    std::mt19937 random(20261218);
    int with_windows = 0;
    for (int run = 0; run < 3000; ++run) {
        std::string text;
        // Between 0 and 29 pieces are joined, so the empty text is among the possible inputs.
        const int parts = int(random() % 30);
        // This is the highest line number a finding may have: one more than the number of LF
        // bytes. A lone CR among the pieces does not raise it.
        int lines = 1;
        for (int i = 0; i < parts; ++i) {
            text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            // About one piece in three gets no line end and runs into the next one, which is how
            // joined lines arise.
            if (random() % 3 != 0) text += "\n", ++lines;
        }
        const PanelConfig config = parse_panel_config_text("fuzz.cfg", text);
        // Counts the runs that gave at least one window. It is checked after the loop, because the
        // checks on gauges below would pass without testing anything if no window were ever read.
        with_windows += !config.windows.empty();
        for (const ConfigFinding &f : config.findings) {
            ASSERT_GE(f.line, 0);
            ASSERT_LE(f.line, lines);
            ASSERT_FALSE(f.text.empty());
        }
        for (const ConfigWindow &w : config.windows)
            for (const ConfigGauge &g : w.gauges) {
                // A line with a reason in not_read is kept in the list but may lack its module, as
                // in "!Name, 1, 2". Only the lines without such a reason must be complete.
                if (g.not_read.empty()) {
                    ASSERT_FALSE(g.module.empty());
                    // The gauge name may be empty only where named is false, as for a line without
                    // a '!', which gives the module alone.
                    ASSERT_TRUE(!g.named || !g.gauge_name.empty());
                }
                // A width that is out of range must be dropped and not stored, so the limit holds
                // for each gauge kept, including those with a reason in not_read.
                ASSERT_LE(g.width, PANEL_CONFIG_MAX_DESIGN_SIDE);
                ASSERT_LE(g.height, PANEL_CONFIG_MAX_DESIGN_SIDE);
                // A span that ended past the text would make a writer that uses these offsets
                // change bytes that are not there.
                for (const ConfigSpan &span : g.numbers) ASSERT_LE(span.end, text.size());
            }
    }
    EXPECT_GT(with_windows, 0);  // the generator reaches the reader's good paths too
}

// Sets just the three values the geometry cases vary, so that design_to_panel can be tried without
// opening a panel or loading a module.
OpenedWindow window_of(PIXSIZE pixels, PIXSIZE design, PIXPOINT origin) {
    OpenedWindow w;
    w.pixels = pixels;
    w.design = design;
    w.origin = origin;
    return w;
}

TEST(PanelWindow, DesignUnitsAreScaledToTheWindowsPixelsOnThePanel) {
    // A place is the design value times pixels over design, plus the origin. In the last case the
    // scale is 1.5 and halves go up, so y = -1 gives -1.5 and then -1, unlike the reader's
    // rounding of fractions. The height there follows from the two edges: the lower edge -1 + 3 =
    // 2 gives 3, and 3 - (-1) = 4, where rounding 3 x 1.5 = 4.5 by itself would give 5.
    // Neighbouring gauges therefore meet without a gap.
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

// A gauge takes its module's name if that is free, and otherwise the window's name and its key.
// Here ombrix is taken beforehand, so gauge00 falls back. Case counts, so lumatog and LumaTog are
// two names. 9lives falls back as well, although nothing has taken it.
TEST(PanelWindow, GaugesAreNamedAfterTheirModuleUnlessTaken) {
    const PanelConfig config = parse_panel_config_text(
        "p.cfg", "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=10,10\ngauge01=lumatog!N,0,0\n"
                 "gauge00=ombrix!M,0,0\ngauge02=LumaTog!N,0,0\ngauge03=9lives!X,0,0\n");
    std::set<std::string> taken{"ombrix"};
    const std::vector<std::string> names = window_gauge_names(config.windows[0], taken);
    // In gauge number order: gauge00 first.
    EXPECT_EQ(names, (std::vector<std::string>{"Window00.gauge00", "lumatog", "LumaTog", "Window00.gauge03"}));
    // The names given out are added to the caller's set, so passing the same set on for another
    // window keeps the names apart.
    EXPECT_EQ(taken.count("Window00.gauge03"), 1u);
}

// A folder that lasts as long as the object and is removed with all it holds, also when a fatal
// check leaves the test early. Its name depends on the process id alone, so two objects alive at
// once in one process would share the folder, and the first to go would delete it for both.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() / ("panel config test " + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    // The stream is a temporary that is closed at the end of its statement, so the bytes are in
    // the file before the path is returned. Binary mode keeps them unchanged, and a file of the
    // same name is replaced.
    std::string write(const std::string &name, const std::string &bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

// The path returned has the name as it is spelt in the folder, not as it was asked for, since on a
// file system that heeds case only that spelling can be opened.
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
    // A folder that does not exist gives the same empty answer as a missing file and is no error.
    EXPECT_EQ(find_in_folder(dir + "/no such folder", "ombrix.gau"), "");
    // The first folder does not exist, and the search must go on to the next one.
    EXPECT_EQ(find_in_folders({dir + "/none", dir}, "LUMATOG.gau"), dir + "/LumaTog.GAU");
}

// A BMP file: 14-byte file header, 40-byte information header, rows bottom-up padded to 4 bytes.
std::string bmp_file(int32_t width, int32_t height, uint16_t bits, const std::string &rows, uint32_t colours = 0) {
    // Only the headers are returned. The rows are passed for their size, and the caller appends
    // the palette and the rows itself, which lets a test build a file that is shorter than its
    // header says.
    std::string out;
    // BMP numbers are little-endian, so the lowest byte goes out first whatever the byte order of
    // the machine.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out += char(v >> (8 * i)); };
    auto u16 = [&](uint16_t v) { out += char(v), out += char(v >> 8); };
    // The pixels start after 14 + 40 = 54 bytes of headers and 4 bytes for each palette entry; two
    // colours give 62.
    const uint32_t offset = 54 + colours * 4;
    out += "BM";
    u32(uint32_t(offset + rows.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(uint32_t(width));
    // A positive height means that the bottom row comes first in the file.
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
    // Each row has 2 x 3 = 6 bytes of pixels and 2 of padding to reach a multiple of 4. The
    // strings are built with an explicit length because they contain zero bytes, at which a plain
    // literal would end.
    const Surface s24 = read_background_picture(folder.write("a.bmp", bmp_file(2, 2, 24, "") + rows24));
    ASSERT_EQ(s24.width, 2u);
    ASSERT_EQ(s24.height, 2u);
    // The surface holds the top row first and each pixel as 0xAARRGGBB, so the rows are turned
    // over, the bytes 00 00 FF become red, and the alpha is set to FF although the file has none.
    EXPECT_EQ(s24.pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF000000}));
    // 8 bits with a palette of two: index 1 green.
    std::string palette("\x00\x00\x00\x00" "\x00\xFF\x00\x00", 8);
    // A row of one index byte is padded to 4 bytes as well.
    std::string rows8 = std::string("\x01\x00\x00\x00", 4);
    std::string file8 = bmp_file(1, 1, 8, rows8, 2);
    // The palette must stand between the headers and the rows, since the offset in the header
    // already counts its 8 bytes.
    const Surface s8 = read_background_picture(folder.write("b.bmp", file8 + palette + rows8));
    EXPECT_EQ(s8.pixels, (std::vector<uint32_t>{0xFF00FF00}));
}

TEST(BackgroundPicture, RefusesWhatIsNoBmpOrTooLarge) {
    TempFolder folder;
    // The 5000x10 picture has no rows at all, yet the size is what is reported, so that check must
    // come before the one on length. The picture cut short needs 54 + 4 x 12 = 102 bytes and has
    // 54 + 3 = 57.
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
        // The same name is written again for each case, which works because write replaces the
        // file's contents.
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

// The configuration's first window opened on `panel`, its modules found among the test gauges.
std::unique_ptr<OpenedWindow> open_with_fixtures(Panel &panel, const PanelConfig &config) {
    // The set starts empty, so the first gauge of a module gets the module's own name. The
    // findings stay local, and a test sees only the reasons kept with each gauge.
    std::set<std::string> taken;
    FileFinder files;
    std::vector<ConfigFinding> findings;
    const std::string fixtures = std::filesystem::path(FIXTURE_GAUGE).parent_path().string();
    return open_panel_window(panel, config, config.windows[0], window_gauge_names(config.windows[0], taken), fixtures,
                             {0, 0}, files, findings);
}

// Gauge lines opened on a real panel with the fixture modules: the ones that cannot run are kept
// with their reason, and the rest of the window runs.
TEST(PanelWindow, GaugeLinesThatCannotRunAreKeptWithTheirReasonAndTheRestRuns) {
    const std::string fixtures = std::filesystem::path(FIXTURE_GAUGE).parent_path().string();
    // The configuration's folder does not exist, so modules can be found only in the fixtures
    // folder, and the reason for ghost names both places. FIXTURE_GAUGE in capitals leads to the
    // same file as gauge00, because the search ignores case.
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
    const auto opened = open_with_fixtures(panel, config);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->gauges.size(), 6u);
    const std::string ext = ".so";
    // The reasons stand in the order of the gauge lines, and an empty one means that the gauge
    // runs. The last shows that a gauge's name, unlike a module's file name, is compared with its
    // case.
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
    // The panel holds just the gauge that runs, while opened->gauges keeps all six lines.
    ASSERT_EQ(panel.gauges().size(), 1u);
    EXPECT_EQ(panel.gauges()[0]->life, GaugeLife::initialized);
    // The outline of a line that gives its size is at its place and size; one that gives none is
    // NOT_RUN_SIDE design units square.
    EXPECT_EQ(opened->gauges[4].box.x, 200);
    EXPECT_EQ(opened->gauges[4].box.width, 20);
    EXPECT_EQ(opened->gauges[4].box.height, 10);
    EXPECT_EQ(opened->gauges[5].box.width, int(NOT_RUN_SIDE));
    // The picture is composed with no gauges on black, so any other colour in it comes from
    // draw_not_run.
    PanelPicture picture = compose_panel({400, 200}, 0x000000, {});
    draw_not_run(picture, *opened);
    // Reads a pixel from rows of 400 pixels with 3 bytes each and packs it as 0xRRGGBB. The 400
    // must match the width given to compose_panel.
    const auto at = [&](int x, int y) {
        const uint8_t *p = &picture.rgb[(size_t(y) * 400 + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(at(200, 0), uint32_t(NOT_RUN_COLOUR));   // the outline's corners
    // The last pixel inside the box of gauge04: 200 + 20 - 1 = 219 across and 0 + 10 - 1 = 9 down.
    EXPECT_EQ(at(219, 9), uint32_t(NOT_RUN_COLOUR));
    EXPECT_EQ(at(220, 10), 0u);                        // outside it
    EXPECT_EQ(at(0, 0), 0u);                           // the gauge that runs has no outline
    panel.close();
}

}  // namespace

namespace {

// A gauge of exactly the largest side runs; one pixel more does not, and says why.
TEST(PanelWindow, AGaugeOfTheLargestSideRunsAndOneLargerDoesNot) {
    for (const uint32_t side : {uint32_t(PANEL_MAX_SIDE), uint32_t(PANEL_MAX_SIDE) + 1}) {
        SCOPED_TRACE(side);
        // Both sizes are well below the reader's own limit of 100000 design units, so the larger
        // one passes the reader and is refused only when the window is opened. The window is as
        // large in design units as a gauge may be in pixels.
        const PanelConfig config = parse_panel_config_text(
            "/nowhere/p.cfg", "[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=4096,4096\n"
                              "gauge00=fixture_gauge!Bench Fixture, 0, 0, " + std::to_string(side) + ", " + std::to_string(side) + "\n");
        Panel panel;
        const auto opened = open_with_fixtures(panel, config);
        ASSERT_TRUE(opened);
        ASSERT_EQ(opened->gauges.size(), 1u);
        if (side == PANEL_MAX_SIDE) EXPECT_EQ(opened->gauges[0].not_run, "");
        else EXPECT_EQ(opened->gauges[0].not_run, "it would be drawn 4097x4097 pixels; a gauge is at most 4096x4096");
        panel.close();
    }
}

// The panel holds windows in rows: beside the last while the row has room, then below them all.
TEST(PanelWindow, WindowsArePlacedInRowsAndOneThatFitsNowhereIsSaid) {
    std::vector<PIXBOX> placed;
    // Only a window that found a place is added to placed, so a refused one leaves the layout as
    // it was for the next call.
    const auto place = [&](PIXSIZE size) {
        PIXPOINT at{};
        if (!place_window(placed, size, at)) return std::string("nowhere");
        placed.push_back({at.x, at.y, SINT32(size.width), SINT32(size.height)});
        return std::to_string(at.x) + "," + std::to_string(at.y);
    };
    EXPECT_EQ(place({400, 200}), "0,0");
    // A gap of 10 pixels follows the first window: 400 + 10 = 410, and 410 + 3686 = 4096 is
    // exactly the panel's width.
    EXPECT_EQ(place({3686, 100}), "410,0");   // exactly to the panel's edge
    // The new row starts under the window of height 200, not under the one of 100 beside it: 200 +
    // 10 = 210.
    EXPECT_EQ(place({10, 10}), "0,210");      // below the tallest of the row
    // A window of the full width needs a row of its own, at 210 + 10 + 10 = 230. There 230 + 3867
    // = 4097 is one pixel too many, while the 3866 of the next call just fits.
    EXPECT_EQ(place({4096, 3867}), "nowhere");
    EXPECT_EQ(place({4096, 3866}), "0,230");
    EXPECT_EQ(place({4097, 1}), "nowhere");
}

}  // namespace

namespace {

// Bounded work on a configuration: each folder listed once however many names are looked up in it,
// each configuration read once however many lines open it, findings of one kind cut with a count.
TEST(PanelConfigWork, AFolderIsListedOnceAConfigurationReadOnceAndFindingsCut) {
    TempFolder folder;
    const std::string dir = folder.path.string();
    folder.write("ombrix.gau", "x");
    FileFinder files;
    // This call ignores case and so makes the finder list the folder, which must happen before
    // later.gau is written for the checks below to mean anything.
    EXPECT_EQ(files.find(dir, "OMBRIX.GAU"), dir + "/ombrix.gau");
    folder.write("later.gau", "y");  // made after the listing: a finder that lists again would see it
    EXPECT_EQ(files.find(dir, "later.gau"), dir + "/later.gau");  // the exact name is still tried
    EXPECT_EQ(files.find(dir, "LATER.GAU"), "");                  // but no second listing
    // A new finder has no listing yet, so it sees the file that the older one missed.
    EXPECT_EQ(FileFinder().find(dir, "LATER.GAU"), dir + "/later.gau");

    std::string text = "[Window Titles]\n";
    // The leading zero is needed below 10, because a number of one digit is not accepted as a
    // window's number.
    for (int i = 0; i < 1000; ++i) text += "Window" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=W\n";
    // Each section causes exactly two problems: gauge00 to gauge998 are missing, and module a
    // cannot be found. A thousand windows thus give 1000 problems of each kind.
    for (int i = 0; i < 1000; ++i)
        text += "[Window" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "]\nsize_mm=1,1\ngauge999=a!b,0,0\n";
    const std::string cfg = folder.write("many.cfg", text);
    std::string scenario;
    for (int i = 0; i < 10; ++i) scenario += "panel_config many.cfg Window0" + std::to_string(i) + "\n";
    folder.write("ten.scenario", scenario);
    const Scenario ten = parse_scenario_file(dir + "/ten.scenario");
    ASSERT_EQ(ten.commands.size(), 10u);
    // The ten commands open different windows, and still their config must compare equal to that
    // of the first.
    for (const Command &c : ten.commands) EXPECT_EQ(c.panel_window->config, ten.commands[0].panel_window->config);

    std::ostringstream out;
    EXPECT_EQ(check_panel_config_file(cfg, dir, out), 1);
    const std::string said = out.str();
    size_t gaps = 0, lines = 0;
    // The search phrase occurs in the gap findings but not in the line that sums up the rest, so
    // the count is the number of findings printed in full.
    for (size_t at = 0; (at = said.find("are missing", at)) != std::string::npos; ++at) ++gaps;
    for (char c : said) lines += c == '\n';
    EXPECT_EQ(gaps, size_t(FindingPrinter::LINES_PER_KIND));
    // The number left out is counted for each kind apart: 1000 - 950 leaves 50 printed for the
    // gaps, and the same for the gauges not run and for the windows.
    EXPECT_NE(said.find(": problem: ... and 950 more like it (gap)\n"), std::string::npos);
    EXPECT_NE(said.find(": problem: ... and 950 more like it (not run)\n"), std::string::npos);
    EXPECT_NE(said.find(": window: ... and 950 more windows\n"), std::string::npos);
    // The failure message shows only the start of the output, which could be very long if the cut
    // did not work.
    EXPECT_LT(lines, 200u) << said.substr(0, 2000);
    // The total counts the problems that were not printed too: 1000 gaps and 1000 gauges not run.
    EXPECT_NE(said.find(cfg + ": 2000 problems\n"), std::string::npos);
}

}  // namespace
