// The scenario parser: what a line means, and the one-line error with file and line for a line it
// cannot take.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "panel_host/text/bench_error.h"
#include "panel_host/panel_config/panel_window.h"
#include "panel_host/scenario/scenario.h"

namespace {

// Turns one parse into a string the tests can search: the message of the BenchError it throws, or
// "(accepted)" when it throws nothing. No other exception type is caught here, so one that escapes
// the parser fails the running test instead of passing for a refusal. The name "s.scenario" is
// only a label for messages, because the text is handed over directly.
std::string error_of(const std::string &text) {
    try {
        parse_scenario_text("s.scenario", text);
    } catch (const BenchError &error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(Scenario, BadLinesAreRefusedWithTheFileTheLineAndWhatIsWrong) {
    const std::string loaded = "load lumatog\n";  // line 1 of every case but the first
    // Several rows sit just past a 32-bit limit. Scale x4294967297 is 2^32 + 1, which cut to 32
    // bits would be 1 and pass as x1, so the range has to be checked on the full number. The same
    // holds for the event count after the star. Bytes outside printable ASCII come back as \x and
    // two capital hex digits, and a very long word is cut short with its full length given, here
    // 100 sevens and an x, so 101.
    struct Case {
        std::string text;
        const char *says;
    } cases[] = {
        {"frobnicate 3\n", "s.scenario:1: unknown command \"frobnicate\""},
        {loaded + "\n# a comment\nfrobnicate\n", "s.scenario:4: unknown command \"frobnicate\""},
        {loaded + "update ombrix\n", "s.scenario:2: update: no gauge named ombrix is loaded at this line"},
        {loaded + "unload lumatog\ndraw lumatog\n", "s.scenario:3: draw: no gauge named lumatog is loaded"},
        {loaded + "load lumatog\n", "s.scenario:2: load: a gauge named lumatog is already loaded"},
        {loaded + "update lumatog many\n", "s.scenario:2: update: unexpected \"many\""},
        {loaded + "update lumatog 0\n", "s.scenario:2: update: count 0 is not 1 to 1000000"},
        {loaded + "place lumatog ten 10\n", "s.scenario:2: place: x must be a whole number, not \"ten\""},
        {loaded + "place lumatog 10\n", "s.scenario:2: place: missing y"},
        {loaded + "click lumatog 5\n", "s.scenario:2: click: missing y"},
        {loaded + "click at 5 5 event\n", "s.scenario:2: click: missing event bits"},
        {"set var 10 bright\n", "s.scenario:1: set: value must be a number (or nan, inf), not \"bright\""},
        {"set light 10 1\n", "s.scenario:1: set: set takes \"var ID VALUE\" or \"flag NAME VALUE\""},
        {"set flag nav_on 4294967296\n", "s.scenario:1: set: flag value 4294967296 is not"},
        {"snapshot panel.bmp\n", "s.scenario:1: snapshot: snapshot file \"panel.bmp\" must end in .png"},
        {"snapshot panel.png 4\n", "s.scenario:1: snapshot: scale must be written xN, not \"4\""},
        {"snapshot panel.png x40\n", "s.scenario:1: snapshot: scale x40 is not x1 to x16"},
        {"panel 200 100 blue\n", "s.scenario:1: panel: colour must be six hex digits RRGGBB (no #), not \"blue\""},
        {"expect\n", "s.scenario:1: expect: missing what to expect"},
        {"expect light 1\n", "s.scenario:1: expect: expect takes events, flag, flags, icon, var or clicked"},
        {"expect events\n", "s.scenario:1: expect: expect events needs \"none\" or the events"},
        {"expect events NAV_LIGHTS_DIM_EVENT\n", "\"NAV_LIGHTS_DIM_EVENT\" is neither a key event id"},
        {"expect events NAV_LIGHTS_ON_EVENT*0\n", "event count in \"NAV_LIGHTS_ON_EVENT*0\" is not 1"},
        {"expect flags 1\n", "s.scenario:1: expect: expect flags takes \"all VALUE [except NAME...]\""},
        {loaded + "expect icon lumatog\n", "s.scenario:2: expect: expect icon needs \"none\" or the bitmap ids"},
        {"publish all 1 except\n", "s.scenario:1: publish: missing flag name after except"},
        {"publish 9lives\n", "s.scenario:1: publish: flag name (or \"all\") \"9lives\" is not a name"},
        {"set var 11 1e999\n", "s.scenario:1: set: value \"1e999\" is beyond the range of a number"},
        {"set var 11 -1e999\n", "s.scenario:1: set: value \"-1e999\" is beyond the range of a number"},
        {"set var 11 1e-999\n", "s.scenario:1: set: value \"1e-999\" is below the smallest number, 4.9e-324"},
        {"expect var 11 1e400\n", "s.scenario:1: expect: value \"1e400\" is beyond the range"},
        {"set flag nav_on --3\n", "s.scenario:1: set: flag value must be a whole number, not \"--3\""},
        {"set flag nav_on 0x-5\n", "s.scenario:1: set: flag value must be a whole number, not \"0x-5\""},
        {"set flag nav_on +-5\n", "s.scenario:1: set: flag value must be a whole number, not \"+-5\""},
        {"set flag nav_on 99999999999999999999\n", "flag value \"99999999999999999999\" is too large for a whole"},
        {"snapshot panel.png x4294967297\n", "s.scenario:1: snapshot: scale x4294967297 is not x1 to x16"},
        {"expect events 0x10208*4294967297\n", "event count in \"0x10208*4294967297\" is not 1 to 1000000"},
        {"panel 160 100 #202020\n", "s.scenario:1: panel: the colour is written RRGGBB without a # (# starts a comment)"},
        {"frob\x01\x7f\xc3\xa9\n", "s.scenario:1: unknown command \"frob\\x01\\x7F\\xC3\\xA9\""},
        {"set var 1 " + std::string(100, '7') + "x\n",
         "not \"7777777777777777777777777777777777777777...\" (101 characters)"},
    };
    for (const Case &c : cases) {
        // The expected text may be found anywhere in the message, so a row can give only the part
        // that matters, and wording after it may change without breaking the row.
        const std::string error = error_of(c.text);
        EXPECT_NE(error.find(c.says), std::string::npos) << "for\n" << c.text << "said \"" << error << "\"";
    }
}

// Nine lines give nine commands, in file order. The first ends in \r\n and carries a comment, so
// it also shows that neither ends up in the command. What follows the verb is told apart by its
// form: "update 3" is a count for no named gauge, "update lumatog" a gauge with the default count
// of 1, and "click at" a verb of its own that has a point but no gauge.
TEST(Scenario, OptionalGaugesCountsAndPointsAreToldApart) {
    const Scenario s = parse_scenario_text("s.scenario",
                                           "load lumatog   # comment after a command\r\n"
                                           "update\n"
                                           "update 3\n"
                                           "update lumatog\n"
                                           "update lumatog 4\n"
                                           "generate lumatog 2 phase 7\n"
                                           "click lumatog\n"
                                           "click lumatog 5 6 event 0x1\n"
                                           "click at 100 50\n");
    // One row for each line of the scenario above, in the same order. An empty gauge means the
    // line named none, and a count of 1 is what a command holds when its line gives no count.
    struct Wanted {
        Verb verb;
        const char *gauge;
        UINT32 count;
        bool has_point;
    } wanted[] = {
        {Verb::load, "lumatog", 1, false},   {Verb::update, "", 1, false},        {Verb::update, "", 3, false},
        {Verb::update, "lumatog", 1, false}, {Verb::update, "lumatog", 4, false}, {Verb::generate, "lumatog", 2, false},
        {Verb::click, "lumatog", 1, false},  {Verb::click, "lumatog", 1, true},   {Verb::click_at, "", 1, true},
    };
    // The loop below uses the number of commands to index this table, so a different number has to
    // end the test here, before it reads past the last row.
    ASSERT_EQ(s.commands.size(), std::size(wanted));
    for (size_t i = 0; i < s.commands.size(); ++i) {
        const Command &c = s.commands[i];
        EXPECT_TRUE(c.verb == wanted[i].verb && c.gauge == wanted[i].gauge && c.count == wanted[i].count &&
                    c.has_point == wanted[i].has_point)
            << "line " << c.line << " \"" << c.text << "\": gauge \"" << c.gauge << "\" count " << c.count
            << (c.has_point ? " with a point" : "");
    }
    // The checks from here on use fixed positions: 0 is the load, 5 the generate with a phase, 6
    // the click without event bits and 7 the click with them. A line added to the scenario above
    // shifts them.
    EXPECT_EQ(s.commands[0].text, "load lumatog") << "the text without its comment and line end";
    EXPECT_EQ(s.commands[5].phase, 7u);
    EXPECT_EQ(s.commands[7].event, 0x1u);
    EXPECT_EQ(s.commands[6].event, 0x20000000u) << "a left click unless told";
}

// Plain equality cannot check two of these values. NaN is unequal to everything, itself included,
// and -0.0 compares equal to 0.0, so the first needs isnan and the second its sign bit as well as
// its value.
TEST(Scenario, HostVariableValuesKeepTheirSignAndNaN) {
    const Scenario s = parse_scenario_text("s.scenario", "set var 10 nan\nset var 10 -0.0\nset var 10 -1\n"
                                                         "set var 10 4.9406564584124654e-324\nexpect var 10 inf\n");
    ASSERT_EQ(s.commands.size(), 5u);
    EXPECT_TRUE(std::isnan(s.commands[0].real));
    EXPECT_TRUE(s.commands[1].real == 0.0 && std::signbit(s.commands[1].real)) << s.commands[1].real;
    EXPECT_EQ(s.commands[2].real, -1.0);
    // The line gives the smallest positive double, about 4.9e-324. It must be taken and stay above
    // zero, while 1e-999 in the table of refused lines lies below it and is an error.
    EXPECT_GT(s.commands[3].real, 0.0) << "the smallest denormal read as zero";
    EXPECT_TRUE(std::isinf(s.commands[4].real));
}

// These are the last values that must still be taken, next to the ones the table of bad lines
// refuses: 1.7976931348623157e308 reads but 1e999 does not. The C library may report a range error
// for a denormal result, so such a report alone is not enough reason to refuse a number.
TEST(Scenario, NumbersAtTheEdgesOfTheirRangeReadAsWritten) {
    const Scenario s = parse_scenario_text("s.scenario", "set var 10 -inf\nset var 10 +inf\nset var 10 2.2250738585072009e-308\n"
                                                         "set var 10 1.7976931348623157e308\nset flag f -0x5\n"
                                                         "set flag f -2147483648\nset var 10 0e999\n");
    ASSERT_EQ(s.commands.size(), 7u);
    EXPECT_TRUE(std::isinf(s.commands[0].real) && s.commands[0].real < 0) << s.commands[0].real;
    EXPECT_TRUE(std::isinf(s.commands[1].real) && s.commands[1].real > 0) << s.commands[1].real;
    EXPECT_EQ(s.commands[2].real, 2.2250738585072009e-308) << "the largest denormal";
    EXPECT_EQ(s.commands[3].real, 1.7976931348623157e308) << "the largest number";
    // In -0x5 the sign stands before the hex prefix and the value is -5. With the sign after the
    // prefix, as in 0x-5, the word is refused.
    EXPECT_EQ(s.commands[4].value, -5);
    // The lowest 32-bit value has no positive counterpart: 2147483648 does not fit a signed 32-bit
    // number. Reading the digits into one first and negating afterwards would lose this case.
    EXPECT_EQ(s.commands[5].value, INT32_MIN);
    EXPECT_EQ(s.commands[6].real, 0.0) << "zero written with a large exponent is zero, not out of range";
}

// The file name comes first, then an optional scale, then the options. Without xN the scale is 1,
// and both options are off unless written. The last line gives the two options together, which
// must set both flags.
TEST(Scenario, SnapshotsTakeAScaleClickAreasAndLamps) {
    const Scenario s = parse_scenario_text("s.scenario", "snapshot a.png\nsnapshot b.png x4\nsnapshot c.png --click-areas\n"
                                                         "snapshot d.png x2 --click-areas\nsnapshot e.png x3 --lamps\n"
                                                         "snapshot f.png --lamps --click-areas\n");
    ASSERT_EQ(s.commands.size(), 6u);
    // The order in each tuple is scale, click areas, lamps, the same as in the make_tuple it is
    // compared with. Two neighbouring bools would swap without any complaint from the compiler.
    // The row {3, false, true}, for example, belongs to "x3 --lamps".
    const std::tuple<UINT32, bool, bool> wanted[] = {{1, false, false}, {4, false, false}, {1, true, false},
                                                     {2, true, false},  {3, false, true},  {1, true, true}};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(std::make_tuple(s.commands[i].scale, s.commands[i].click_areas, s.commands[i].lamps) == wanted[i])
            << s.commands[i].text << ": scale " << s.commands[i].scale << (s.commands[i].click_areas ? " with" : " without")
            << " click areas," << (s.commands[i].lamps ? " with" : " without") << " lamps";
    // Three ways to break the form: a scale after an option, an option given twice, and a word
    // that is nearly an option. Each is reported as an unexpected word, so a typing error cannot
    // quietly give a different picture.
    for (const char *line : {"snapshot e.png --click-areas x4\n", "snapshot e.png --lamps --lamps\n", "snapshot e.png --lamp\n"})
        EXPECT_NE(error_of(line).find("s.scenario:1: snapshot: unexpected \""), std::string::npos) << line << ": " << error_of(line);
}

// The files a line names: no control byte in any (a NUL would end the name where the system reads
// it), and what a line writes stays inside --out: relative, with no ".." step, in either kind of
// separator and each way a Windows name stands on its own.
TEST(Scenario, FileNamesHoldNoControlByteAndOutputsStayInsideTheOutFolder) {
    struct Case {
        std::string line;
        std::string said;  // "" when the line is taken
    };
    // A NUL written inside a string literal would end it on conversion to std::string, and the
    // rest of the line would be lost. Joining this one-character string keeps the byte in the
    // middle of the line.
    const std::string nul(1, '\0');
    // The first row breaks two rules, a ".." step and a control byte, and must report the control
    // byte, so that check runs before the one for the folder. A step counts only when it is
    // exactly "..": "a..b.png", "..a.png" and "sub/.../a.png" are ordinary names. A ".." step is
    // refused even where the path would end up inside again, as in "sub/../a.png".
    const Case cases[] = {
        {"snapshot ../keep.txt" + nul + ".png", "snapshot: snapshot file \"../keep.txt\\x00.png\" holds a control byte"},
        {"snapshot a\x01.png", "snapshot: snapshot file \"a\\x01.png\" holds a control byte"},
        {"snapshot a\x1f.png", "snapshot: snapshot file \"a\\x1F.png\" holds a control byte"},
        {"snapshot a\x7f.png", "snapshot: snapshot file \"a\\x7F.png\" holds a control byte"},
        {"wav a" + nul + "b.wav", "wav: audio file \"a\\x00b.wav\" holds a control byte"},
        {"load g g" + nul + ".gau", "load: module file \"g\\x00.gau\" holds a control byte"},
        {"snapshot ../a.png", "snapshot: snapshot file \"../a.png\" leaves the --out folder by a \"..\" step"},
        {"snapshot sub/../../a.png", "snapshot file \"sub/../../a.png\" leaves the --out folder"},
        {"snapshot sub/../a.png", "snapshot file \"sub/../a.png\" leaves the --out folder"},
        {"snapshot ..\\a.png", "snapshot file \"..\\\\a.png\" leaves the --out folder"},
        {"snapshot sub\\..\\..\\a.png", "leaves the --out folder"},
        {"wav ../click.wav", "wav: audio file \"../click.wav\" leaves the --out folder"},
        {"snapshot /tmp/a.png", "snapshot: snapshot file \"/tmp/a.png\" is not inside the --out folder"},
        {"snapshot \\a.png", "snapshot file \"\\\\a.png\" is not inside the --out folder"},
        {"snapshot C:\\a.png", "snapshot file \"C:\\\\a.png\" is not inside the --out folder"},
        {"snapshot c:a.png", "snapshot file \"c:a.png\" is not inside the --out folder"},
        {"wav /tmp/click.wav", "wav: audio file \"/tmp/click.wav\" is not inside the --out folder"},
        {"snapshot a.png", ""},
        {"snapshot sub/a.png", ""},
        {"snapshot a..b.png", ""},
        {"snapshot ..a.png", ""},
        {"snapshot sub/.../a.png", ""},
        {"wav click.wav", ""},
        {"load g ../modules/g.gau", ""},  // a module is read, from wherever it is
        {"load g /opt/g.gau", ""},
    };
    for (const Case &c : cases) {
        const std::string said = error_of(c.line + "\n");
        // An accepted line is compared as a whole with "(accepted)". Searching for the empty
        // string would succeed in any message and let a refusal through.
        if (c.said.empty()) EXPECT_EQ(said, "(accepted)") << c.line;
        else EXPECT_NE(said.find(c.said), std::string::npos) << c.line << "\n  said: " << said;
    }
}

// A word in double quotes holds spaces and # as they are: the one way to name a file whose path
// has a space (a designer's C:\Users\Jurgen Muller\...). The word is what lies between the quotes,
// backslashes and all; a quote left open, "" and a quote inside a bare word are refused.
TEST(Scenario, AQuotedWordHoldsSpacesAndHashes) {
    struct Case {
        std::string line;
        std::vector<std::string> words;  // the words read, or none when refused
        std::string said;                // what the refusal says
    };
    // Columns count from 1, so in the first refused row the quote after "load m " stands at column
    // 8. In the row with text after the closing quote, that quote stands at 12. A # directly after
    // a closing quote starts a comment, and a quote inside a comment opens nothing.
    const Case cases[] = {
        {"load m \"C:\\Users\\Jurgen Muller\\gauges\\ombrix.gau\"",
         {"load", "m", "C:\\Users\\Jurgen Muller\\gauges\\ombrix.gau"}, ""},
        {"load m \"gauges #2/a b.gau\"  # a comment", {"load", "m", "gauges #2/a b.gau"}, ""},
        {"load m \"a\"# a comment", {"load", "m", "a"}, ""},
        {"\t\"load\"\tm", {"load", "m"}, ""},
        {"snapshot \"my panel.png\" x2", {"snapshot", "my panel.png", "x2"}, ""},
        {"load m a.gau # \"not closed", {"load", "m", "a.gau"}, ""},
        {"load m \"a b.gau", {}, "the word that opens with \" at column 8 is not closed by a \" on its line"},
        {"load m \"\"", {}, "\"\" at column 8 names nothing"},
        {"load m \"a b\".gau", {}, "the closing \" at column 12 must end its word"},
        {"load m a\"b c\".gau", {}, "a \" inside the word \"a\\\"\""},
    };
    for (const Case &c : cases) {
        if (c.said.empty()) {
            // The line is read twice: split_line alone shows the exact words, and the full parser
            // then shows that a command accepts them. Quotes are gone from the words by then, so a
            // quoted "load" is the same command as a bare one.
            EXPECT_EQ(split_line(c.line).words, c.words) << c.line;
            EXPECT_EQ(error_of(c.line + "\n"), "(accepted)") << c.line;
        } else {
            // split_line knows neither file nor line number, so it throws a plain
            // std::invalid_argument. The parser has to turn that into a BenchError with
            // "s.scenario:1: " in front, since error_of catches nothing else.
            EXPECT_THROW(split_line(c.line), std::invalid_argument) << c.line;
            const std::string said = error_of(c.line + "\n");
            EXPECT_NE(said.find("s.scenario:1: " + c.said), std::string::npos) << c.line << "\n  said: " << said;
        }
    }
    // The file reaches the load as written, and the messages show the word whole.
    const Scenario scenario = parse_scenario_text("s.scenario", "load m \"Jurgen Muller/ombrix.gau\"\nplace m 1 2\n");
    ASSERT_EQ(scenario.commands.size(), 2u);
    EXPECT_EQ(scenario.commands[0].name, "Jurgen Muller/ombrix.gau");
    EXPECT_EQ(scenario.commands[0].gauge, "m");
}

// The three entries stay separate and in the order written. NAV_LIGHTS_OFF_EVENT is 0x10209, and
// 66057 is the same id in decimal, so the first and third name one event, yet their counts of 3
// and 1 are not added up.
TEST(Scenario, ExpectedEventsAreReadByNameOrIdWithRepeats) {
    const Scenario s = parse_scenario_text("s.scenario", "expect events NAV_LIGHTS_OFF_EVENT*3 0x10208 66057\n"
                                                         "expect events none\n");
    ASSERT_EQ(s.commands.size(), 2u);
    const std::vector<ExpectedEvent> &events = s.commands[0].events;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].id == 0x10209 && events[0].count == 3) << events[0].id << "*" << events[0].count;
    EXPECT_TRUE(events[1].id == 0x10208 && events[1].count == 1) << events[1].id << "*" << events[1].count;
    EXPECT_TRUE(events[2].id == 0x10209 && events[2].count == 1) << events[2].id << "*" << events[2].count;
    // "none" gives an empty list, which is a valid expectation. Leaving the events out altogether
    // is an error, as the table of refused lines shows.
    EXPECT_TRUE(s.commands[1].events.empty());
}

}  // namespace

namespace {

// A panel configuration run as its own scenario (the command line's PANEL.cfg) is the scenario of
// its panel_config lines: the same commands, windows, names and places, and its findings said with
// the first window only.
TEST(Scenario, APanelConfigurationRunsAsTheScenarioOfItsPanelConfigLines) {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // files. The space in the name sends a path with a space through both readers.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("scenario test " + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string cfg = (folder / "panel.cfg").string();
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the parser opens the file. The same goes for the scenario written next.
    std::ofstream(cfg) << "[Window Titles]\nWindow00=Main\nWindow01=Side\n[Window00]\nsize_mm=100,50\n"
                          "gauge00=ombrix!Toggle-type Master Switch, 5, 5\n[Window01]\nsize_mm=80,40\n"
                          "gauge00=ombrix!Toggle-type Master Switch, 5, 5\n";
    // Both lines name the file without a folder, although the test does not change its working
    // directory. They can only match the full path used below if the name is looked up beside the
    // scenario file. The first line gives no window and has to mean Window00.
    std::ofstream((folder / "s.scenario").string()) << "panel_config panel.cfg\npanel_config panel.cfg Window01\n";
    const Scenario lines = parse_scenario_file((folder / "s.scenario").string());
    // An empty window name asks for every window of the configuration, which gives one command
    // each, in the order of the file.
    const Scenario built = panel_config_scenario(cfg, "");
    ASSERT_EQ(built.commands.size(), 2u);
    ASSERT_EQ(lines.commands.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Command &c = built.commands[i];
        const PanelWindowPlan &a = *c.panel_window, &b = *lines.commands[i].panel_window;
        SCOPED_TRACE(a.window);
        EXPECT_EQ(c.verb, Verb::panel_config);
        EXPECT_EQ(c.name, cfg);
        // The built command is checked against the full path, not against the text of the scenario
        // line, because that line says only "panel.cfg". It also always names its window, even
        // where the line left it out.
        EXPECT_EQ(c.text, "panel_config " + cfg + " " + b.window);
        EXPECT_EQ(a.file, b.file);
        EXPECT_EQ(a.window, b.window);
        EXPECT_EQ(a.names, b.names);
        // Only the first command for a file carries this mark, because findings about the whole
        // file are said once. With two windows it is true at index 0 and false at index 1.
        EXPECT_EQ(a.first_of_file, i == 0);
        EXPECT_EQ(b.first_of_file, i == 0);
        EXPECT_EQ(a.drawable, b.drawable);
        EXPECT_EQ(a.origin.x, b.origin.x);
        EXPECT_EQ(a.origin.y, b.origin.y);
    }
    const Scenario one = panel_config_scenario(cfg, "Window01");
    ASSERT_EQ(one.commands.size(), 1u);
    // Window01 is second in the file but the only one asked for, so it must carry the mark here,
    // or the findings of the file would not be said at all.
    EXPECT_TRUE(one.commands[0].panel_window->first_of_file);
    EXPECT_EQ(one.commands[0].panel_window->names, std::vector<std::string>{"ombrix"});
    std::filesystem::remove_all(folder);
}

}  // namespace
