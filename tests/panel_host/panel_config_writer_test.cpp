// Writing moved gauges back into a panel.cfg: over generated configurations, every byte but the
// numbers written stays, and the reader then finds every gauge where it was placed; the cases a
// designer meets; and the file written with its older bytes kept beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>
#include <unistd.h>

#include "panel_host/panel_config/panel_config.h"
#include "panel_host/panel_config/panel_config_writer.h"
#include "panel_host/text/bench_error.h"

namespace {

// A generated configuration (a byte-order mark or none, sections, comments, spacing, line ends,
// odd lines, gauge lines of 2 to 4 numbers), kept as pieces so that the bytes expected after a placement are
// made here from the pieces, not by the writer.
struct GeneratedGauge {
    std::string window;  // "Window00"
    std::string key;     // "gauge03"
    // It takes in the comma before the first number and the blanks after it, so head + numbers[0]
    // needs nothing added between them.
    std::string head;    // the line up to its first number: "  GAUGE03 = lumatog!Name ,\t"
    std::vector<std::string> numbers;     // as written: "10", "+7", "007"
    // Holds one fewer than the numbers: a line of 2 numbers has one separator, a line of 4 has
    // three. render() relies on the first one being there.
    std::vector<std::string> separators;  // between them: " , ", ",\t"
    std::string tail;                     // after the last number: spaces, a comment
    std::string end;                      // "\r\n", "\n" or "" (the file's last line)
    bool opened = false;                  // its window is one the reader opens
    // Counted from 1; the byte-order mark takes no line of its own. Two gauge lines of one window
    // can share a key, and then only this number tells them apart.
    int line = 0;
};

struct Piece {
    std::string text;  // a whole line with its end, when gauge < 0
    // It indexes Generated::gauges and the number lists handed to render() alike; text stays empty
    // for such a piece.
    int gauge = -1;    // else the index of a gauge line
};

struct Generated {
    std::vector<Piece> pieces;
    std::vector<GeneratedGauge> gauges;

    // Joins the pieces in file order, taking each gauge line's numbers from the argument instead
    // of the gauge itself. That one path makes both the original text and the expected text, so
    // the two can differ only in numbers and the separators before added ones. The argument needs
    // one entry per gauge, in the same order, each with at least one number.
    std::string render(const std::vector<std::vector<std::string>> &numbers) const {
        std::string text;
        for (const Piece &p : pieces) {
            if (p.gauge < 0) {
                text += p.text;
                continue;
            }
            const GeneratedGauge &g = gauges[size_t(p.gauge)];
            const std::vector<std::string> &n = numbers[size_t(p.gauge)];
            text += g.head + n[0];
            // A number past those first written has no separator of its own and takes the one
            // between X and Y. With separators {",\t"} and numbers 201, 10, 70 the line reads
            // "201,\t10,\t70".
            for (size_t i = 1; i < n.size(); ++i) text += (i - 1 < g.separators.size() ? g.separators[i - 1] : g.separators[0]) + n[i];
            text += g.tail + g.end;
        }
        return text;
    }
    std::vector<std::vector<std::string>> numbers_as_written() const {
        std::vector<std::vector<std::string>> n;
        for (const GeneratedGauge &g : gauges) n.push_back(g.numbers);
        return n;
    }
};

class Generator {
public:
    // The seed fixes the engine's whole sequence, so a failure traced as "seed 37" can be run
    // again alone.
    explicit Generator(uint32_t seed) : random_(seed) {}

    // Call this once for each Generator: line_number_ is not set back to 0, so a second
    // configuration would carry line numbers that continue from the first.
    Generated configuration() {
        Generated g;
        // Chosen before the first line is made, because end() reads it for each one. About two
        // files in three use mainly "\r\n".
        crlf_ = pick(3) != 0;
        const int windows = 1 + pick(4);
        // Pushed straight into the pieces, not through line(), which would add a line end and
        // shift every gauge's line number by one.
        if (pick(4) == 0) g.pieces.push_back({"\xEF\xBB\xBF", -1});  // a byte-order mark, before line 1
        line(g, pick(2) ? "// " + code_page_text() : "");
        if (pick(2)) section(g, "fltsim"), key_line(g, "title", code_page_text());
        section(g, pick(2) ? "Window Titles" : "WINDOW TITLES");
        for (int w = 0; w < windows; ++w) key_line(g, cased("Window" + two_digits(w)), code_page_text());
        // With two windows the titles are Window00 and Window01, then Window03; the missing
        // Window02 is the gap. The loop below may write a section for Window03 whether or not it
        // got this title.
        if (pick(3) == 0) key_line(g, "Window" + two_digits(windows + 1), "past a gap");  // never opened
        for (int w = 0; w < windows + 1; ++w) {
            const bool opened = w < windows;
            if (!opened && pick(2)) continue;
            section(g, cased(opened ? "Window" + two_digits(w) : "Window" + two_digits(windows + 1)));
            if (pick(2)) key_line(g, cased("size_mm"), std::to_string(1 + pick(400)) + spaced(",") + std::to_string(1 + pick(400)));
            if (pick(2)) key_line(g, "window_size_ratio", "1.000");
            const int gauges = pick(5);
            for (int n = 0; n < gauges; ++n) {
                // One time in six the number steps back, so n = 2 writes a second "gauge01" after
                // the first and a placement has to find its line by number. At n = 0 the step
                // gives -1, which gauge_line() raises to 0.
                gauge_line(g, opened ? "Window" + two_digits(w) : "", pick(6) == 0 ? n - 1 : n, opened);
                if (pick(4) == 0) line(g, odd_line());
            }
            // A decoy: the same key commented out, in a section of its own name or none.
            if (pick(3) == 0) line(g, "// gauge00=ombrix!Toggle-type Master Switch, 1, 2");
        }
        // Written with key_line(), so this line is not among the gauges: it gets no placement and
        // is expected to stay byte for byte.
        if (pick(2)) section(g, "Views"), key_line(g, "gauge00", "ombrix!Toggle-type Master Switch, 5, 5");
        // Only a gauge line at the very end can lose its line end. Pieces and gauges grow
        // together, so when the last piece is a gauge line it is the last of g.gauges.
        if (pick(2) && !g.pieces.empty() && g.pieces.back().gauge >= 0) g.gauges.back().end = "";  // no last line end
        return g;
    }

    // New numbers for some of the opened gauge lines: the placements, and each line's numbers.
    std::vector<GaugePlacement> placements(const Generated &g, std::vector<std::vector<std::string>> &numbers) {
        // Numbers must come in as written; only the entries of placed lines are replaced, and the
        // rest keep their original spelling for the expected text.
        std::vector<GaugePlacement> placed;
        for (size_t i = 0; i < g.gauges.size(); ++i) {
            const GeneratedGauge &gauge = g.gauges[i];
            if (!gauge.opened || pick(3) == 0) continue;
            GaugePlacement p{gauge.window, gauge.key, gauge.line, coordinate(), coordinate(), 0, 0};
            size_t count = gauge.numbers.size();
            // The count grows by one at most and never shrinks: 2 becomes 3, or 3 becomes 4.
            // Shrinking would drop a number, which the writer is expected to refuse.
            if (count < 4 && pick(4) == 0) ++count;  // a resize gives a line its W (or H)
            if (count >= 3) p.width = uint32_t(1 + pick(100000));
            if (count >= 4) p.height = uint32_t(1 + pick(100000));
            numbers[i] = {std::to_string(p.x), std::to_string(p.y)};
            // A size of 0 stands for "not given", which is why the generated sizes start at 1. A
            // height comes only with a count of 4, so it never appears without a width.
            if (p.width != 0) numbers[i].push_back(std::to_string(p.width));
            if (p.height != 0) numbers[i].push_back(std::to_string(p.height));
            placed.push_back(p);
        }
        return placed;
    }

private:
    std::mt19937 random_;
    bool crlf_ = true;
    int line_number_ = 0;

    int pick(int n) { return int(random_() % uint32_t(n)); }
    // About one line in eight ends the other way, so files mix line ends and a writer that made
    // them uniform would fail the byte comparison.
    std::string end() { return pick(8) == 0 ? (crlf_ ? "\n" : "\r\n") : crlf_ ? "\r\n" : "\n"; }
    static std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

    std::string blanks() {
        static const char *const choices[] = {"", "", " ", "  ", "\t", " \t "};
        return choices[pick(6)];
    }
    std::string spaced(const std::string &text) { return blanks() + text + blanks(); }
    // Flips about one letter in three, so "gauge03" may become "gAuGe03"; digits and underscores
    // stay. The text is taken by value, so the caller's lower-case key remains for comparing with
    // what the reader returns.
    std::string cased(std::string text) {
        for (char &c : text)
            if (pick(3) == 0) c = char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
        return text;
    }
    // Words with the designer's code page in them (Windows-1252: e, a, degrees, u).
    std::string code_page_text() {
        // The high bytes are single-byte characters that do not form valid UTF-8, so a conversion
        // on the way through would show up as changed bytes. "x=y" puts a second equals sign into
        // a value. In a new word, mind that a \x escape swallows every hex digit after it.
        static const char *const words[] = {"Main", "Caf\xE9", "Z\xFCrich", "90\xB0", "panel", "\x80uro", "x=y"};
        return std::string(words[pick(7)]) + " " + words[pick(7)];
    }
    std::string comment() {
        switch (pick(4)) {
        case 0: return blanks() + "// " + code_page_text();
        // The numbers in the comment tempt a parser that counts to the end of the line: after "10,
        // 20" they would make five instead of two.
        case 1: return blanks() + "; " + code_page_text() + " 1, 2, 3";
        default: return blanks();
        }
    }
    std::string odd_line() {
        switch (pick(4)) {
        case 0: return "";
        case 1: return blanks() + "// gauge00=a!b, 1, 2" + blanks();
        case 2: return "unknown_Key" + spaced("=") + code_page_text() + ", 1, 2";
        default: return "   \t";
        }
    }
    // Gives forms such as "+7" and "007" besides "7". A placed line has all its numbers replaced
    // by plain ones, so these spellings survive only on lines left alone.
    std::string number_text(int64_t value) {
        if (value >= 0 && pick(6) == 0) return "+" + std::to_string(value);
        if (value >= 0 && pick(6) == 0) return "00" + std::to_string(value);
        return std::to_string(value);
    }
    // pick() gives 0 to 200000, so both limits, -100000 and 100000, can come up.
    int32_t coordinate() { return int32_t(pick(200001)) - 100000; }

    // Each call must stand for exactly one line, as line_number_ goes up by one whatever the text
    // holds; a line break inside the text would put later gauge lines off.
    void line(Generated &g, const std::string &text) {
        g.pieces.push_back({text + end(), -1});
        ++line_number_;
    }
    void section(Generated &g, const std::string &name) { line(g, blanks() + "[" + spaced(name) + "]" + comment()); }
    void key_line(Generated &g, const std::string &key, const std::string &value) {
        line(g, blanks() + key + spaced("=") + value + comment());
    }
    // Adds the gauge and a piece pointing to it, which render() later turns into the line. The
    // window name is empty for a section the reader does not open, and placements() passes over
    // such gauges.
    void gauge_line(Generated &g, const std::string &window, int number, bool opened) {
        static const char *const names[] = {"ombrix!Toggle-type Master Switch", "lumatog!ZEL Nav Lights Switch",
                                            "ghost!Caf\xE9 gauge", "Other!x"};
        GeneratedGauge gauge;
        gauge.window = window;
        gauge.key = "gauge" + two_digits(std::max(number, 0));
        // The key gets mixed case only in the line's text; gauge.key keeps the plain form.
        gauge.head = blanks() + cased(gauge.key) + spaced("=") + names[pick(4)] + spaced(",");
        const size_t count = size_t(2 + pick(3));
        for (size_t i = 0; i < count; ++i) {
            // The first two numbers are a position from -1000 to 1000; a third and fourth are
            // sizes from 1 to 500, since 0 would read as no size.
            gauge.numbers.push_back(number_text(i < 2 ? int64_t(pick(2001)) - 1000 : int64_t(1 + pick(500))));
            if (i + 1 < count) gauge.separators.push_back(spaced(","));
        }
        if (gauge.separators.empty()) gauge.separators.push_back(spaced(","));
        gauge.tail = comment();
        gauge.end = end();
        gauge.opened = opened;
        // Raised before use, as this line does not go through line(); the first line of the file
        // is 1.
        gauge.line = ++line_number_;
        g.gauges.push_back(gauge);
        g.pieces.push_back({"", int(g.gauges.size() - 1)});
    }
};

// Searches by line because keys repeat across windows and even within one. The result points into
// config and is good only while config lives; null means no gauge was read from that line.
const ConfigGauge *gauge_at_line(const PanelConfig &config, int line) {
    for (const ConfigWindow &w : config.windows)
        for (const ConfigGauge &g : w.gauges)
            if (g.line == line) return &g;
    return nullptr;
}

// Shows up to 60 raw bytes of each text, starting 20 before the first difference: a difference at
// byte 50 shows bytes 30 to 89. If one text is the start of the other, the difference is at the
// shorter one's length, which substr still accepts.
std::string hex_around(const std::string &a, const std::string &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "first difference at byte " + std::to_string(i) + ": \"" + a.substr(i > 20 ? i - 20 : 0, 60) + "\" vs \"" +
           b.substr(i > 20 ? i - 20 : 0, 60) + "\"";
}

TEST(PanelConfigWriter, KeepsEveryByteButTheNumbersWrittenAndTheReaderFindsEachGaugeWherePlaced) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator generate(seed);
        const Generated g = generate.configuration();
        const std::string original = g.render(g.numbers_as_written());
        const PanelConfig before = parse_panel_config_text("p.cfg", original);
        std::vector<std::vector<std::string>> numbers = g.numbers_as_written();
        // Must follow configuration() on the same generator, and changes numbers in place, so the
        // later render() gives the text the writer should produce.
        const std::vector<GaugePlacement> placed = generate.placements(g, numbers);

        const std::string written = place_gauges_in_config("p.cfg", original, placed);
        const std::string expected = g.render(numbers);
        // Compared as a bool so that a failure prints the short excerpt and not both files whole.
        // ASSERT also ends the test here, so later seeds do not run after a mismatch.
        ASSERT_EQ(written == expected, true) << hex_around(written, expected);

        const PanelConfig after = parse_panel_config_text("p.cfg", written);
        // This and the gauge count below are ASSERTs because the loop indexes both sets of windows
        // with the same w.
        ASSERT_EQ(after.windows.size(), before.windows.size());
        for (size_t w = 0; w < before.windows.size(); ++w) {
            EXPECT_EQ(after.windows[w].title, before.windows[w].title);
            EXPECT_EQ(after.windows[w].design_width, before.windows[w].design_width);
            ASSERT_EQ(after.windows[w].gauges.size(), before.windows[w].gauges.size());
        }
        EXPECT_EQ(after.unknown.size(), before.unknown.size());
        for (const GaugePlacement &p : placed) {
            // The line number still holds after writing, since a placement changes text within a
            // line and adds or removes none.
            const ConfigGauge *now = gauge_at_line(after, p.line);
            ASSERT_NE(now, nullptr) << "line " << p.line;
            // The line may spell the key in mixed case, so this also checks that the reader
            // returns it in lower case.
            EXPECT_EQ(now->key, p.key);
            EXPECT_EQ(now->x, p.x);
            EXPECT_EQ(now->y, p.y);
            EXPECT_EQ(now->width, p.width);
            EXPECT_EQ(now->height, p.height);
        }
        // The lines not placed read as before.
        for (const ConfigWindow &w : before.windows)
            for (const ConfigGauge &was : w.gauges) {
                bool moved = false;
                for (const GaugePlacement &p : placed) moved = moved || p.line == was.line;
                if (moved) continue;
                const ConfigGauge *now = gauge_at_line(after, was.line);
                ASSERT_NE(now, nullptr);
                EXPECT_EQ(std::make_tuple(now->x, now->y, now->width, now->height),
                          std::make_tuple(was.x, was.y, was.width, was.height));
            }
    }
}

const char crlf_panel[] =
    "\xEF\xBB\xBF// Caf\xE9 panel\r\n"
    "[Window Titles]\r\n"
    "Window00=Main\r\n"
    "Window01=Over\r\n"
    "[WINDOW00]\r\n"
    "size_mm=200,100\r\n"
    "gauge00  =  Ombrix!Toggle-type Master Switch ,  10,10 ,  30,   39    // W and H\r\n"
    "Gauge01=lumatog!ZEL Nav Lights Switch,20,10,120     ; W alone\r\n"
    "gauge02=lumatog!ZEL Nav Lights Switch, 200,\t10\r\n"
    "[window01]\r\n"
    "gauge00=x!y, 1, 2\r\n";

TEST(PanelConfigWriter, WritesOnlyTheNumbersOfTheLinesPlaced) {
    struct Case {
        const char *what;
        GaugePlacement placement;
        std::string line_before, line_after;
    };
    const Case cases[] = {
        {"W and H, spacing kept", {"Window00", "gauge00", 0, 12, -3, 31, 40},
         "gauge00  =  Ombrix!Toggle-type Master Switch ,  10,10 ,  30,   39    // W and H",
         "gauge00  =  Ombrix!Toggle-type Master Switch ,  12,-3 ,  31,   40    // W and H"},
        {"W alone stays W alone, the key's case kept", {"window00", "GAUGE01", 0, 20, 11, 90, 0},
         "Gauge01=lumatog!ZEL Nav Lights Switch,20,10,120     ; W alone",
         "Gauge01=lumatog!ZEL Nav Lights Switch,20,11,90     ; W alone"},
        {"no size gains W after the separator between X and Y", {"Window00", "gauge02", 0, 201, 10, 70, 0},
         "gauge02=lumatog!ZEL Nav Lights Switch, 200,\t10",
         "gauge02=lumatog!ZEL Nav Lights Switch, 201,\t10,\t70"},
        {"the same key in another window", {"Window01", "gauge00", 0, 5, 6, 0, 0}, "gauge00=x!y, 1, 2",
         "gauge00=x!y, 5, 6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string written = place_gauges_in_config("p.cfg", crlf_panel, {c.placement});
        std::string expected = crlf_panel;
        // Replaces the first match, so line_before must occur once in crlf_panel; if it is
        // missing, find() gives npos and replace() throws std::out_of_range.
        expected.replace(expected.find(c.line_before), c.line_before.size(), c.line_after);
        EXPECT_EQ(written, expected);
        // The single-line form must agree with the whole-file form, and returns the line without
        // its "\r\n".
        EXPECT_EQ(placed_gauge_line("p.cfg", crlf_panel, c.placement), c.line_after);
    }
}

TEST(PanelConfigWriter, RefusesAPlacementItCannotWrite) {
    struct Case {
        GaugePlacement placement;
        const char *error;
    };
    const Case cases[] = {
        {{"Window00", "gauge07", 0, 1, 1, 0, 0}, "p.cfg: no gauge line \"gauge07\" in [Window00]"},
        {{"Window02", "gauge00", 0, 1, 1, 0, 0}, "p.cfg: no gauge line \"gauge00\" in [Window02]"},
        {{"Window00", "gauge00", 8, 1, 1, 30, 39}, "p.cfg: no gauge line \"gauge00\" in [Window00] at line 8"},
        {{"Window00", "gauge00", 0, 100001, 1, 30, 39}, "p.cfg:7: [Window00] gauge00: X 100001 is not -100000 to 100000"},
        {{"Window00", "gauge00", 0, 1, 1, 30, 0}, "p.cfg:7: [Window00] gauge00: writes 4 numbers; a placement of 3 would drop one"},
        {{"Window00", "gauge01", 0, 1, 1, 0, 0}, "p.cfg:8: [Window00] gauge01: writes 3 numbers; a placement of 2 would drop one"},
        {{"Window00", "gauge02", 0, 1, 1, 0, 5}, "p.cfg:9: [Window00] gauge02: H is given without W"},
        {{"Window00", "gauge02", 0, 1, 1, 100001, 0}, "p.cfg:9: [Window00] gauge02: W 100001 is not 1 to 100000"},
    };
    for (const Case &c : cases) {
        // Stays in place if nothing is thrown, so a placement wrongly accepted fails with
        // "(written)" against the expected message.
        std::string error = "(written)";
        try {
            place_gauges_in_config("p.cfg", crlf_panel, {c.placement});
        } catch (const BenchError &e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
    }
}

struct Folder {
    std::filesystem::path path;
    Folder() {
        // A writable array, because mkdtemp puts the chosen name over the X's in place; a string
        // literal could not be passed.
        char name[] = "/tmp/config_writer_XXXXXX";
        path = mkdtemp(name);
    }
    // Runs when a failed ASSERT returns early too, so the folder goes with whatever the test left
    // in it.
    ~Folder() { std::filesystem::remove_all(path); }
};

// A missing file gives "" just as an empty one does, so tests that care whether a file is there
// ask exists() as well.
std::string bytes_of(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(const std::filesystem::path &file, const std::string &bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next call reads it. A file already there is emptied first.
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(PanelConfigWriter, WritesTheFileWithItsOlderBytesBesideIt) {
    Folder folder;
    const std::filesystem::path file = folder.path / "panel.cfg";
    put(file, crlf_panel);
    // An earlier backup is already there, so the write has to replace it with the bytes the file
    // held just before.
    put(folder.path / "panel.cfg.bak", "an older backup");
    const std::string updated = place_gauges_in_config(file.string(), crlf_panel, {{"Window00", "gauge00", 0, 1, 2, 3, 4}});
    EXPECT_EQ(write_panel_config_file(file.string(), crlf_panel, updated), ConfigWrite::written);
    EXPECT_EQ(bytes_of(file), updated);
    EXPECT_EQ(bytes_of(folder.path / "panel.cfg.bak"), crlf_panel);
    // Nothing else may stay in the folder, such as a temporary file used on the way.
    for (const auto &entry : std::filesystem::directory_iterator(folder.path))
        EXPECT_TRUE(entry.path().filename() == "panel.cfg" || entry.path().filename() == "panel.cfg.bak") << entry.path();
}

TEST(PanelConfigWriter, LeavesAFileChangedOnDiskAsItIs) {
    Folder folder;
    const std::filesystem::path file = folder.path / "panel.cfg";
    const std::string theirs = std::string(crlf_panel) + "gauge01=x!y, 3, 4\r\n";
    put(file, theirs);
    // The second argument is the text the edit started from. The disk holds one gauge line more,
    // so the write must be refused before even a backup is made.
    EXPECT_EQ(write_panel_config_file(file.string(), crlf_panel, "ours"), ConfigWrite::changed_on_disk);
    EXPECT_EQ(bytes_of(file), theirs);
    EXPECT_FALSE(std::filesystem::exists(folder.path / "panel.cfg.bak"));
    // A file that has gone counts as changed too, and must not be created anew.
    std::filesystem::remove(file);
    EXPECT_EQ(write_panel_config_file(file.string(), crlf_panel, "ours"), ConfigWrite::changed_on_disk);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(PanelConfigWriter, ABackupThatCannotBeWrittenLeavesTheFileAsItWas) {
    Folder folder;
    const std::filesystem::path file = folder.path / "panel.cfg";
    put(file, crlf_panel);
    // A folder under the backup's name makes the backup fail even for a user with full rights,
    // which a read-only file would not.
    std::filesystem::create_directory(folder.path / "panel.cfg.bak");
    std::string error = "(written)";
    try {
        write_panel_config_file(file.string(), crlf_panel, "ours");
    } catch (const BenchError &e) {
        error = e.what();
    }
    EXPECT_EQ(error, "cannot write " + (folder.path / "panel.cfg.bak").string() + ": a folder has that name");
    // Holds only if the backup is dealt with before panel.cfg is replaced; in the other order the
    // new text would already be in place when the error came.
    EXPECT_EQ(bytes_of(file), crlf_panel);
    EXPECT_FALSE(std::filesystem::exists(folder.path / "panel.cfg.part"));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "panel.cfg.bak.part"));
}

}  // namespace
