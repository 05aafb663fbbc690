// The panel configuration reader: lines into sections and keys, then the windows and their gauge
// lines. A line it cannot take is a finding, and the next line is read.
#include "panel_host/panel_config/panel_config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "panel_host/input/input_file.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"
#include "panel_host/text/word_forms.h"

namespace {

// Only space and tab count. read_line refuses a line that holds another control byte, and the '\r'
// before a newline is gone by then.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// [first, last) of `text` without the blanks around it.
std::pair<size_t, size_t> trimmed_range(const std::string &text, size_t first, size_t last) {
    while (first < last && is_blank(text[first])) ++first;
    while (last > first && is_blank(text[last - 1])) --last;
    // A range of nothing but blanks ends with first equal to last, so the callers get an empty
    // text, not an error.
    return {first, last};
}

std::string trimmed(const std::string &text) {
    const auto [first, last] = trimmed_range(text, 0, text.size());
    return text.substr(first, last - first);
}

// Where the line's comment starts: `//` or `;` to the end of the line.
size_t comment_start(const std::string &line) {
    const size_t slash = line.find("//");
    const size_t semicolon = line.find(';');
    // An absent mark is npos, the largest size_t, so the smallest of the three is the earlier mark
    // or, with neither, the end of the line. The marks count inside a value too: "window00=A;B"
    // titles the window "A".
    return std::min(std::min(slash, semicolon), line.size());
}

// What a key or section "PREFIXNN" is: a number written as the file writes them (two digits at
// least: "window00", "gauge12", "gauge123"), a prefix and digits written otherwise ("gauge1",
// "gauge0001"), or something else.
enum : int { NOT_NUMBERED = -1, ODDLY_NUMBERED = -2 };
// `prefix` must be lower-case, since it is compared with a lower-cased key. Both failure results
// are negative, so callers test for >= 0 and then, where they report it, for ODDLY_NUMBERED.
int key_number(const std::string &lowered, const char *prefix) {
    const std::string p = prefix;
    if (lowered.size() <= p.size() || lowered.compare(0, p.size(), p) != 0) return NOT_NUMBERED;
    for (size_t i = p.size(); i < lowered.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(lowered[i]))) return NOT_NUMBERED;
    // Three digits reach 999 at most, so the sum below cannot overflow however many digits the
    // file holds.
    if (lowered.size() > p.size() + 3) return ODDLY_NUMBERED;
    int number = 0;
    for (size_t i = p.size(); i < lowered.size(); ++i) number = number * 10 + (lowered[i] - '0');
    // The number is written back and compared, which finds a wrong count of digits: "gauge1" gives
    // 1, written "gauge01", and "gauge012" gives 12, written "gauge12". Neither matches its key,
    // so both are ODDLY_NUMBERED.
    return numbered_key(prefix, number) == lowered ? number : ODDLY_NUMBERED;
}

// A field of a value and where it stands in the file.
struct Field {
    std::string text;
    // Byte offsets from the start of the file, around the text without its blanks; `end` is one
    // past the last byte. An empty field has both equal.
    size_t begin = 0, end = 0;
};

// `offset` is where `value` starts in the file. The result has at least one field, even for an
// empty value, so fields[0] may be read without a check. Commas side by side give empty fields:
// "a,,b" is three.
std::vector<Field> split_fields(const std::string &value, size_t offset) {
    std::vector<Field> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const auto [first, last] = trimmed_range(value, start, comma);
        fields.push_back({value.substr(first, last - first), offset + first, offset + last});
        if (comma == value.size()) return fields;
        start = comma + 1;
    }
}

// A number as designers write them: a whole number (one sign at most, decimal digits), and a
// fraction after a '.' that is rounded half away from zero ("2.5" is 3, "-.5" is -1). Sets
// `fraction` when it had one.
struct Number {
    // Stays false on each early return of read_number, so `value` means something only when this
    // is true.
    bool read = false;     // false: not a number at all
    bool fraction = false;
    int64_t value = 0;     // a number too large for a whole number: the farthest one of its sign
};

// The text is split at the first '.': the part before goes through read_whole_number, and of the
// decimals only the first digit matters. "-2.5" reads -2, then moves one away from zero to -3;
// "2.49" stays 2. "7." is 7 and still counts as a fraction.
Number read_number(const std::string &text) {
    Number n;
    const size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    bool round_away = false;
    if (dot != std::string::npos) {
        const std::string decimals = text.substr(dot + 1);
        for (char c : decimals)
            if (!std::isdigit(static_cast<unsigned char>(c))) return n;
        // A sign or nothing before the '.' needs a digit after it: ".", "+." and "-." are no
        // numbers. With digits, a "0" is added so that read_whole_number has something to read.
        const bool sign_alone = whole.empty() || whole == "+" || whole == "-";
        if (sign_alone && decimals.empty()) return n;
        if (sign_alone) whole += "0";
        n.fraction = true;
        round_away = !decimals.empty() && decimals[0] >= '5';
    }
    const WholeNumber number = read_whole_number(whole, false);
    if (number.status == WholeNumber::not_a_number) return n;
    n.read = true;
    // The sign is taken from the text, not from the value: "-.5" has become "-0", whose value 0
    // has lost the sign that must send the rounding to -1.
    const bool negative = whole[0] == '-';
    const int64_t farthest = negative ? INT64_MIN : INT64_MAX;
    n.value = number.status == WholeNumber::too_large ? farthest : number.value;
    // A value already at the end of the range is left there, since one more step would overflow
    // int64_t.
    if (round_away && n.value != farthest) n.value += negative ? -1 : 1;
    return n;
}

// A file named by the configuration is looked up in its own folder: a name, never a path, so that
// no line of it reaches a file elsewhere. "" when `name` is such a name, else why it is not.
std::string plain_file_name_problem(const std::string &name, const char *what) {
    if (name.empty()) return std::string(what) + " is empty";
    // The colon is refused with both slashes, so "sub/a.bmp", "..\a.bmp" and "C:a.bmp" are all
    // turned down; "." and ".." hold none of the three and are compared by themselves.
    if (name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos)
        return std::string(what) + " " + quoted(name) + " must be a file name in the configuration's folder, not a path";
    return "";
}

// `none` lasts until the first section line is taken. `other` is a named section that the reader
// does not act on, whose keys are kept as unknown.
enum class SectionKind { none, titles, window, vcockpit, other };

// The reader's state while it goes through the lines.
struct Reader {
    PanelConfig config;
    // Maps by number, so that titles and sections may come in either order and meet in one entry,
    // and so that finish() goes through them in ascending order.
    std::map<int, ConfigWindow> windows;    // every [WindowNN] and every title, by number
    std::map<int, ConfigWindow> vcockpits;  // every [VcockpitNN]
    SectionKind kind = SectionKind::none;
    std::string section;                    // as written
    // Points into `windows` or `vcockpits`. A std::map does not move its entries when others are
    // added, so the pointer holds while titles or sections make new ones. Null outside such a
    // section.
    ConfigWindow *current = nullptr;        // the [WindowNN] or [VcockpitNN] being read
    int line = 0;
    std::string line_text;                  // the line as written, without its comment
    size_t line_offset = 0;                 // where it starts in the file
    std::string raw_line;

    // Takes the line number from the caller. finish() needs this form, because its findings are
    // about earlier lines, while problem() and note() quote the line being read.
    void finding(int at, bool problem, const std::string &kind, const std::string &text) {
        config.findings.push_back({at, problem, kind, text});
    }
    void problem(const std::string &kind, const std::string &what) { finding(line, true, kind, said(what)); }
    void note(const std::string &kind, const std::string &what) { finding(line, false, kind, said(what)); }
    // "[Window00] gauge03=std_clock, 880, 40: what"
    std::string said(const std::string &what) const {
        // A section line is quoted without a section before it, since `section` may still be the
        // one that came earlier.
        const bool header = !line_text.empty() && line_text[0] == '[';
        const std::string where = kind == SectionKind::none || header ? "" : "[" + section + "] ";
        std::string shown = config.text(line_text);
        if (shown.size() > 80) shown = shown.substr(0, 77) + "...";
        return config.text(where) + shown + ": " + what;
    }

    void keep(const std::string &key, const std::string &value) { config.unknown.push_back({line, section, key, value}); }

    // The name is matched without case, and the prefixes "window" and "vcockpit" exclude each
    // other, so at most one of the two numbers is 0 or more.
    void start_section(const std::string &name) {
        section = name;
        // Cleared first, so that keys after a titles section or an unknown one do not land in the
        // window read before.
        current = nullptr;
        const std::string lowered = lower(name);
        const int window = key_number(lowered, "window");
        const int vcockpit = key_number(lowered, "vcockpit");
        if (lowered == "window titles") {
            kind = SectionKind::titles;
        } else if (window >= 0 || vcockpit >= 0) {
            kind = window >= 0 ? SectionKind::window : SectionKind::vcockpit;
            // Makes the entry when it is new, or finds the one that a title or an earlier section
            // made. A section given twice thus adds its keys to the same window, and section_line
            // stays at the first.
            ConfigWindow &w = window >= 0 ? windows[window] : vcockpits[vcockpit];
            w.number = window >= 0 ? window : vcockpit;
            w.kind = window >= 0 ? WindowKind::window : WindowKind::vcockpit;
            if (w.section_line != 0)
                note("twice", "the section is given again (first at line " + std::to_string(w.section_line) +
                                  "): the bench reads both as one");
            else w.section_line = line;
            current = &w;
        } else {
            kind = SectionKind::other;
            if (window == ODDLY_NUMBERED || vcockpit == ODDLY_NUMBERED)
                problem("number form", "not a section number as panels write them (Window00 to Window999, "
                                       "Vcockpit01 to Vcockpit999, two digits at least): the bench does not open it, and keeps its keys");
        }
    }

    // Makes the window's entry even when its section has not been read; finish() later reports a
    // title that never got one.
    void title(int number, const std::string &value) {
        ConfigWindow &w = windows[number];
        w.number = number;
        if (w.title_line != 0) {
            problem("twice", "the window is titled again (first at line " + std::to_string(w.title_line) +
                                 "): the bench uses the first title");
            return;
        }
        // The title is kept converted by config.text(), whereas values such as file names,
        // position and ident are kept as the bytes of the file.
        w.title = config.text(value);
        w.title_line = line;
    }

    // file=, file_1024=, size_mm= and the like: the first counts.
    bool first_time(int &seen_at, const std::string &key) {
        // Lines are counted from 1, so 0 can stand for "not seen yet". The line is noted before
        // the caller judges the value.
        if (seen_at == 0) {
            seen_at = line;
            return true;
        }
        problem("twice", key + " is given again (first at line " + std::to_string(seen_at) + "): the bench uses the first");
        return false;
    }

    // A refused name still uses up the key: file_line stays set with `file` empty, so a later
    // file= line is reported as given again and not used.
    void picture(std::string &file, int &file_line, const std::string &key, const std::string &value) {
        if (!first_time(file_line, key)) return;
        const std::string wrong = plain_file_name_problem(value, "the picture");
        if (!wrong.empty()) {
            problem(value.empty() ? "empty" : "path", wrong + ": the bench shows no picture from this line");
            file_line = line;  // the window names a picture it cannot show
            file = "";
            return;
        }
        file = value;
    }

    // W,H of size_mm= or pixel_size=, each 1 to the largest side.
    void size(ConfigWindow &w, const std::string &key, const std::string &value, size_t value_offset) {
        if (!first_time(w.size_line, key)) return;
        const std::vector<Field> fields = split_fields(value, value_offset);
        const char *ignored = w.is_vcockpit() ? ": the bench cannot tell the virtual cockpit's size"
                                              : ": the bench ignores it (the design space is the picture's own)";
        if (fields.size() != 2) {
            problem("size", key + " takes W,H" + ignored);
            // Back to 0, unlike a refused picture: a size that cannot be used does not count as
            // given, and a later line with a good one is taken without a "twice" finding.
            w.size_line = 0;
            return;
        }
        uint32_t sides[2] = {};
        for (int i = 0; i < 2; ++i) {
            const Number n = read_number(fields[i].text);
            if (!n.read || n.value < 1 || n.value > PANEL_CONFIG_MAX_DESIGN_SIDE) {
                // A zero gets a kind of its own, so that FindingPrinter counts it apart from other
                // bad sizes. A value such as 0.4 rounds to 0 and is reported the same way.
                problem(n.read && n.value == 0 ? "size 0" : "size",
                        key + " " + quoted(fields[i].text) + " is not 1 to " + std::to_string(PANEL_CONFIG_MAX_DESIGN_SIDE) + ignored);
                w.size_line = 0;
                return;
            }
            if (n.fraction)
                problem("fraction", key + " " + quoted(fields[i].text) + " is not a whole number: the bench rounds it to " +
                                        std::to_string(n.value));
            sides[i] = uint32_t(n.value);
        }
        // Set only after both sides passed, so a bad H never leaves a new W beside an old height.
        w.design_width = sides[0];
        w.design_height = sides[1];
    }

    void colour(ConfigWindow &w, const std::string &value) {
        const std::vector<Field> fields = split_fields(value, 0);
        uint32_t rgb = 0;
        bool good = fields.size() == 3;
        for (size_t i = 0; good && i < 3; ++i) {
            const Number n = read_number(fields[i].text);
            good = n.read && !n.fraction && n.value >= 0 && n.value <= 255;
            // Each part moves the earlier ones up by 8 bits, giving red, green, blue from the top:
            // 255,128,0 becomes 0xFF, 0xFF80, then 0xFF8000. After a bad part the result is
            // dropped below.
            rgb = rgb << 8 | uint32_t(n.value);
        }
        if (!good) {
            problem("colour", "background_color takes R,G,B, each 0 to 255: the bench paints the virtual cockpit black");
            return;
        }
        w.background_color = rgb;
    }

    // X or Y: a coordinate the line is placed by.
    bool coordinate(ConfigGauge &g, const Field &field, const char *what, int32_t &value) {
        // Used for X and Y, which a gauge line cannot do without: false tells gauge_line to stop
        // there. A number too large for int64_t arrives as the farthest value and is judged by the
        // same range test.
        const Number n = read_number(field.text);
        const int64_t reach = PANEL_CONFIG_MAX_COORDINATE;
        if (!n.read || n.value < -reach || n.value > reach) {
            g.not_read = std::string(what) + " " + quoted(field.text) +
                         (n.read ? " is not " + std::to_string(-reach) + " to " + std::to_string(reach) : " is not a number");
            problem("place", g.not_read + ": the line has no place, and the bench does not load it");
            g.placed = false;
            return false;
        }
        if (n.fraction)
            problem("fraction", std::string(what) + " " + quoted(field.text) + " is not a whole number: the bench rounds it to " +
                                    std::to_string(n.value));
        // Narrowed only after the range test above; `value` is untouched when the field is
        // refused.
        value = int32_t(n.value);
        return true;
    }

    // W or H: 0 when it cannot be used, with what the bench does instead.
    uint32_t side(const Field &field, const char *what, const char *instead) {
        // Zero is free to mean "not usable" because the accepted range starts at 1. Unlike a bad
        // coordinate, a bad side leaves the line placed, and `instead` words what is done without
        // it.
        const Number n = read_number(field.text);
        if (!n.read || n.value < 1 || n.value > PANEL_CONFIG_MAX_DESIGN_SIDE) {
            problem(n.read && n.value == 0 ? "size 0" : "size",
                    std::string(what) + " " + quoted(field.text) + " is not 1 to " +
                        std::to_string(PANEL_CONFIG_MAX_DESIGN_SIDE) + ": the bench " + instead);
            return 0;
        }
        if (n.fraction)
            problem("fraction", std::string(what) + " " + quoted(field.text) + " is not a whole number: the bench rounds it to " +
                                    std::to_string(n.value));
        return uint32_t(n.value);
    }

    void gauge_line(ConfigWindow &w, const std::string &key, int number, const std::string &value, size_t value_offset) {
        ConfigGauge g;
        g.line = line;
        g.key = key;
        g.number = number;
        g.text = value;
        g.source = raw_line;
        // Added before anything is judged, so that a line that cannot be loaded is still listed
        // with its reason and counts in the check for gaps and repeated numbers.
        w.gauges.push_back(g);
        // The reference holds only as long as nothing more is added to w.gauges, which is so until
        // this method returns.
        ConfigGauge &got = w.gauges.back();
        if (value.empty()) {
            got.placed = false;
            got.named = false;
            got.not_read = "the line is empty";
            problem("empty", "the gauge line is empty: the bench loads nothing for it");
            return;
        }
        const std::vector<Field> fields = split_fields(value, value_offset);
        const size_t bang = fields[0].text.find('!');
        got.named = bang != std::string::npos;
        // Without a '!' `bang` is npos and substr takes the whole field, so "std_clock, 0, 0" has
        // the module "std_clock". With one, the first '!' divides, and a later one belongs to the
        // gauge name.
        got.module = trimmed(fields[0].text.substr(0, bang));
        if (got.named) got.gauge_name = trimmed(fields[0].text.substr(bang + 1));
        else
            note("no gauge name", "no '!': the bench takes " + quoted(config.text(got.module)) +
                                      " as the module and runs the one gauge it holds, whatever its name");
        const std::string module_problem = plain_file_name_problem(got.module, "the module");
        if (!module_problem.empty()) got.not_read = module_problem;
        else if (got.named && got.gauge_name.empty()) got.not_read = "names no gauge after the '!'";
        if (!got.not_read.empty()) problem("gauge line", got.not_read + ": the bench does not load it");
        if (fields.size() < 3) {
            got.placed = false;
            const std::string why = "takes MODULE!GAUGE NAME, X, Y[, W[, H]]: it has no " + std::string(fields.size() < 2 ? "X or Y" : "Y");
            problem("place", why + ", so no place, and the bench does not load it");
            // Keeps the reason found above, if there is one; both problems have been reported by
            // now.
            if (got.not_read.empty()) got.not_read = why;
            return;
        }
        if (fields.size() > 5)
            note("fields", "the fields after W and H (" + std::to_string(fields.size() - 5) +
                               ") are kept, not acted on");
        // X, Y, W and H go to numbers[0] to numbers[3] as byte ranges of the file. They are noted
        // before the values are read, so a field that turns out bad has its range too.
        for (size_t i = 1; i < fields.size() && i < 5; ++i) got.numbers[i - 1] = {fields[i].begin, fields[i].end};
        // A bad X ends the line before Y is looked at, so such a line gives one "place" finding,
        // not two.
        if (!coordinate(got, fields[1], "X", got.x) || !coordinate(got, fields[2], "Y", got.y)) return;
        if (fields.size() > 3) got.width = side(fields[3], "W", "draws the gauge at its own size");
        // H is read only beside a usable W. When W was refused, H is passed over without a finding
        // of its own.
        if (fields.size() > 4 && got.width != 0)
            got.height = side(fields[4], "H", "keeps the gauge's own proportions to its W");
    }

    void window_key(ConfigWindow &w, const std::string &key, const std::string &lowered, const std::string &value,
                    size_t value_offset) {
        const int gauge = key_number(lowered, "gauge");
        if (gauge >= 0) {
            // Hands over the lower-cased key, so ConfigGauge::key is "gauge03" even where the file
            // has "Gauge03"; keep() gets the key as written.
            gauge_line(w, lowered, gauge, value, value_offset);
        } else if (gauge == ODDLY_NUMBERED) {
            problem("number form", "not a gauge number as panels write them (gauge00 to gauge999, two digits at least): "
                                   "the bench skips the line");
        } else if (w.is_vcockpit()) {
            // The two kinds of section know different keys: file= in a [VcockpitNN], or texture=
            // in a [WindowNN], is kept as unknown.
            if (lowered == "pixel_size") size(w, "pixel_size", value, value_offset);
            else if (lowered == "texture") {
                if (first_time(w.texture_line, "texture")) w.texture = value;
            } else if (lowered == "background_color") colour(w, value);
            else keep(key, value);
        } else if (lowered == "file") {
            picture(w.file, w.file_line, "file", value);
        } else if (lowered == "file_1024") {
            picture(w.file_1024, w.file_1024_line, "file_1024", value);
        } else if (lowered == "size_mm") {
            size(w, "size_mm", value, value_offset);
        } else if (lowered == "position") {
            if (first_time(w.position_line, "position")) w.position = value;
        } else if (lowered == "visible") {
            if (first_time(w.visible_line, "visible")) w.visible = value;
        } else if (lowered == "ident") {
            if (first_time(w.ident_line, "ident")) w.ident = value;
        } else keep(key, value);
    }

    // The section decides what a key means: "window00" is a title under [Window Titles] but an
    // unknown key in a window's own section. Keys before the first section are kept as unknown
    // with an empty section name.
    void key_line(const std::string &key, const std::string &value, size_t value_offset) {
        const std::string lowered = lower(key);
        if (kind == SectionKind::titles) {
            const int number = key_number(lowered, "window");
            if (number >= 0) title(number, value);
            else if (number == ODDLY_NUMBERED)
                problem("number form", "not a window number as panels write them (Window00 to Window999, two digits at "
                                       "least): the bench skips the line");
            else keep(key, value);
        } else if (current != nullptr) {
            window_key(*current, key, lowered, value, value_offset);
        } else {
            keep(key, value);
        }
    }

    // `offset` is where `raw` starts in the file. Every offset noted for a gauge's numbers is
    // built on it, so it must count a skipped byte-order mark too.
    void read_line(const std::string &raw, size_t offset) {
        raw_line = raw;
        line_offset = offset;
        const auto [first, last] = trimmed_range(raw, 0, comment_start(raw));
        line_text = raw.substr(first, last - first);
        // Looks at the whole line, its comment included. The tab is allowed, and so are bytes from
        // 0x80 up, which titles in UTF-8 or Windows-1252 need.
        for (char c : raw)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
                // Made printable first, because problem() quotes line_text in its message.
                line_text = shown_text(line_text);
                problem("control byte", "the line holds a control byte: the bench skips it");
                return;
            }
        if (line_text.empty()) return;
        if (line_text[0] == '[') {
            // Three characters are the least that hold a name, so "[]" is refused. The section
            // before stays in force after a refused line.
            if (line_text.back() != ']' || line_text.size() < 3) {
                problem("line", "a section is written [NAME]: the bench skips the line");
                return;
            }
            start_section(trimmed(line_text.substr(1, line_text.size() - 2)));
            return;
        }
        // The first '=' divides, so a value may hold more of them.
        const size_t equals = line_text.find('=');
        if (equals == std::string::npos || trimmed(line_text.substr(0, equals)).empty()) {
            problem("line", "neither [SECTION] nor KEY=VALUE: the bench skips the line");
            return;
        }
        // Trimmed as a range of `raw`, not as text, to keep the place in the file. With "  gauge00
        // = a!b, 1, 2" at offset 100, `first` is 2 and `equals` 8, so the search starts at 11 and
        // the value at 12: it begins at byte 112, and its X is bytes 117 to 118.
        const auto [value_first, value_last] = trimmed_range(raw, first + equals + 1, last);
        key_line(trimmed(line_text.substr(0, equals)), raw.substr(value_first, value_last - value_first),
                 offset + value_first);
    }

    // One finding for each run of missing numbers: "gauge01 to gauge99 are missing".
    void gaps(const std::vector<std::pair<int, int>> &present, int lowest, const char *prefix, const std::string &where,
              const char *what) {
        // `present` must be in ascending order. With 0 and 3 present and `lowest` 0, `expected` is
        // 1 on reaching 3, which reports 01 to 02 as missing, at the line of number 3.
        int expected = lowest;
        for (const auto &[number, at] : present) {
            if (number > expected) {
                const std::string from = numbered_key(prefix, expected), to = numbered_key(prefix, number - 1);
                const std::string missing = number - 1 == expected ? from + " is missing" : from + " to " + to + " are missing";
                const std::string between = expected == lowest ? " (the numbers begin at " + numbered_key(prefix, lowest) + ")"
                                                               : " (between " + numbered_key(prefix, expected - 1) + " and " +
                                                                     numbered_key(prefix, number) + ")";
                finding(at, true, "gap", where + missing + between + ": the bench " + what + " after the gap all the same");
            }
            // The max matters for a number below `lowest`: Vcockpit00 would otherwise be treated
            // like any other start, and it must not lower the expected number under 1.
            expected = std::max(expected, number + 1);
        }
    }

    void gauge_numbers(const ConfigWindow &w) {
        std::map<int, int> first_line;
        std::vector<std::pair<int, int>> present;
        for (const ConfigGauge &g : w.gauges) {
            auto [it, fresh] = first_line.emplace(g.number, g.line);
            if (fresh) continue;
            finding(g.line, true, "twice", "[" + w.name() + "] " + g.key + " is given again (first at line " +
                                               std::to_string(it->second) + "): the bench loads both lines");
        }
        // The map gives each number once and in ascending order, as gaps() needs, whatever the
        // order of the lines in the file.
        for (const auto &[number, at] : first_line) present.push_back({number, at});
        gaps(present, 0, "gauge", "[" + w.name() + "] ", "loads the lines");
    }

    void finish() {
        std::vector<std::pair<int, int>> titled;
        for (auto &[number, w] : windows) {
            // An entry was made by a title or by a section, so one without a title has a section
            // line to report.
            if (w.title_line == 0) {
                finding(w.section_line, true, "untitled",
                        "[" + w.name() + "] has no title in [Window Titles]: the bench does not open it");
                continue;
            }
            // Before the check for a section, so that a titled window without one gets its own
            // finding and does not also show up as a gap.
            titled.push_back({number, w.title_line});
            if (w.section_line == 0) {
                finding(w.title_line, true, "no section",
                        w.name() + " is titled, but there is no [" + w.name() + "] section: the bench has nothing to open");
                continue;
            }
            config.windows.push_back(w);
        }
        gaps(titled, 0, "Window", "", "opens the windows");
        std::vector<std::pair<int, int>> cockpits;
        for (auto &[number, w] : vcockpits) {
            cockpits.push_back({number, w.section_line});
            config.windows.push_back(w);
        }
        gaps(cockpits, 1, "Vcockpit", "", "opens the virtual cockpits");
        // Goes through the windows that were kept; the gauge numbers of an untitled window are not
        // checked.
        for (const ConfigWindow &w : config.windows) gauge_numbers(w);
        // The findings above were added after those of the reading, so they are put among them by
        // line. A stable sort keeps findings on the same line in the order they were made.
        std::stable_sort(config.findings.begin(), config.findings.end(),
                         [](const ConfigFinding &a, const ConfigFinding &b) { return a.line < b.line; });
    }
};

std::string folder_of(const std::string &file) {
    // Either slash ends the folder: "a/b.cfg" gives "a", "b.cfg" gives ".", and "/b.cfg" keeps its
    // slash, since an empty text would not name the root.
    const size_t slash = file.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
}

}  // namespace

std::string numbered_key(const char *prefix, int number) {
    char text[32];
    // Two digits at least, more where needed: 7 gives "07" and 123 gives "123". key_number
    // compares against this form, so a change here changes which keys are accepted.
    std::snprintf(text, sizeof text, "%s%02d", prefix, number);
    return text;
}

std::string ConfigWindow::name() const { return numbered_key(is_vcockpit() ? "Vcockpit" : "Window", number); }

// Takes the name in any case but only in the two-digit form: "WINDOW00" is found, "window0" is
// not. key_number's negative results match nothing, since the stored numbers are 0 or more. The
// pointer is into `windows` and lasts no longer than they do unchanged.
const ConfigWindow *PanelConfig::window(const std::string &name) const {
    const std::string lowered = lower(name);
    const int window = key_number(lowered, "window"), vcockpit = key_number(lowered, "vcockpit");
    for (const ConfigWindow &w : windows)
        if ((!w.is_vcockpit() && w.number == window) || (w.is_vcockpit() && w.number == vcockpit)) return &w;
    return nullptr;
}

// Each text on its own: a file with a byte-order mark may still hold a title typed in the code page.
std::string PanelConfig::text(const std::string &bytes) const { return windows_1252_or_utf8(bytes); }

PanelConfig parse_panel_config_text(const std::string &file, const std::string &text) {
    if (text.size() > PANEL_CONFIG_MAX_BYTES)
        throw BenchError(file + ": " + std::to_string(text.size()) + " bytes; a panel configuration is at most " +
                         std::to_string(PANEL_CONFIG_MAX_BYTES));
    Reader reader;
    reader.config.file = file;
    reader.config.folder = folder_of(file);
    size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start = 3;
        reader.config.utf8 = true;
        reader.finding(1, false, "byte-order mark",
                       "the file starts with a UTF-8 byte-order mark: the bench skips it (a text that is not UTF-8 is read as Windows-1252 all the same)");
    } else {
        reader.config.utf8 = is_utf8(text);
    }
    // A last line without a newline is read as well, and a newline at the very end does not make
    // one more empty line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        ++reader.line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        reader.read_line(line, start);
        start = end + 1;
    }
    reader.finish();
    if (reader.config.windows.empty())
        reader.finding(0, true, "no window", "no window: [Window Titles] titles no window that has a section, and there is no [VcockpitNN]");
    return reader.config;
}

PanelConfig read_panel_config_file(const std::string &file) {
    // A regular file of at most the limit, as a scenario must be: a FIFO is never waited on.
    return parse_panel_config_text(file, read_input_file(file, "panel configuration", PANEL_CONFIG_MAX_BYTES));
}
