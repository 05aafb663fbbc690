// Rewriting the numbers of gauge lines in place, and writing the file back with its older bytes
// kept beside it.
#include "panel_host/panel_config/panel_config_writer.h"

#include <algorithm>

#include "panel_host/input/input_file.h"
#include "panel_host/output/output_files.h"
#include "panel_host/panel_config/panel_config.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"
#include "panel_host/text/word_forms.h"

namespace {

const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

bool blank(char c) { return c == ' ' || c == '\t'; }

// [begin, end) of the bytes of one field without the spaces and tabs around it.
struct Span {
    size_t begin = 0, end = 0;
};

Span trimmed(const std::string &text, Span s) {
    while (s.begin < s.end && blank(text[s.begin])) ++s.begin;
    while (s.end > s.begin && blank(text[s.end - 1])) --s.end;
    return s;
}

// A gauge line of the file: where it lies and where each of its numbers is written.
struct GaugeLineAt {
    int line = 0;
    Span text;                  // the line without its line end
    std::vector<Span> numbers;  // X, Y[, W[, H]] as written
};

// Finds the gauge line `p` names, reading sections, keys and comments as the reader does.
// Returns false when the file has none.
bool find_gauge_line(const std::string &bytes, const GaugePlacement &p, GaugeLineAt &found) {
    const std::string window = lower(p.window), key = lower(p.key);
    std::string section;
    int number = 0;
    size_t start = bytes.compare(0, 3, BYTE_ORDER_MARK) == 0 ? 3 : 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const size_t next = end + 1;
        if (end > start && bytes[end - 1] == '\r') --end;
        ++number;
        // The comment: `//` or `;` to the end of the line.
        const std::string raw = bytes.substr(start, end - start);
        size_t cut = std::min(raw.find("//"), raw.find(';'));
        if (cut == std::string::npos) cut = raw.size();
        const Span content = trimmed(bytes, {start, start + cut});
        if (content.end > content.begin && bytes[content.begin] == '[') {
            if (bytes[content.end - 1] == ']' && content.end - content.begin >= 3) {
                const Span name = trimmed(bytes, {content.begin + 1, content.end - 1});
                section = lower(bytes.substr(name.begin, name.end - name.begin));
            }
        } else if (section == window) {
            const size_t equals = bytes.find('=', content.begin);
            if (equals < content.end) {
                const Span k = trimmed(bytes, {content.begin, equals});
                if (lower(bytes.substr(k.begin, k.end - k.begin)) == key && (p.line == 0 || p.line == number)) {
                    found.line = number;
                    found.text = {start, end};
                    found.numbers.clear();
                    // Fields split at commas; the first is MODULE!GAUGE NAME, the rest the numbers.
                    size_t field = equals + 1;
                    bool first = true;
                    for (;;) {
                        size_t comma = bytes.find(',', field);
                        if (comma > content.end) comma = content.end;
                        if (!first) found.numbers.push_back(trimmed(bytes, {field, comma}));
                        first = false;
                        if (comma == content.end) break;
                        field = comma + 1;
                    }
                    return true;
                }
            }
        }
        start = next;
    }
    return false;
}

void require_range(const std::string &where, const char *what, int64_t value, int64_t low, int64_t high) {
    if (value < low || value > high)
        throw BenchError(where + what + " " + std::to_string(value) + " is not " + std::to_string(low) + " to " +
                         std::to_string(high));
}

// One change of the file's bytes.
struct Edit {
    size_t at = 0, length = 0;
    std::string text;
};

// The edits that give `line` the numbers of `p`.
std::vector<Edit> edits_for(const std::string &file, const std::string &bytes, const GaugeLineAt &line,
                            const GaugePlacement &p) {
    const std::string where = file + ":" + std::to_string(line.line) + ": [" + p.window + "] " + p.key + ": ";
    if (line.numbers.size() < 2 || line.numbers.size() > 4)
        throw BenchError(where + "is no gauge line of X, Y[, W[, H]]");
    for (const Span &n : line.numbers)
        if (n.begin == n.end) throw BenchError(where + "has an empty number");
    const int64_t reach = PANEL_CONFIG_MAX_COORDINATE, side = PANEL_CONFIG_MAX_DESIGN_SIDE;
    require_range(where, "X", p.x, -reach, reach);
    require_range(where, "Y", p.y, -reach, reach);
    std::vector<std::string> numbers{std::to_string(p.x), std::to_string(p.y)};
    if (p.width != 0) {
        require_range(where, "W", p.width, 1, side);
        numbers.push_back(std::to_string(p.width));
    }
    if (p.height != 0) {
        if (p.width == 0) throw BenchError(where + "H is given without W");
        require_range(where, "H", p.height, 1, side);
        numbers.push_back(std::to_string(p.height));
    }
    if (numbers.size() < line.numbers.size())
        throw BenchError(where + "writes " + std::to_string(line.numbers.size()) + " numbers; a placement of " +
                         std::to_string(numbers.size()) + " would drop one");
    std::vector<Edit> edits;
    for (size_t i = 0; i < line.numbers.size(); ++i) {
        const Span n = line.numbers[i];
        const std::string old = bytes.substr(n.begin, n.end - n.begin);
        if (old != numbers[i]) edits.push_back({n.begin, n.end - n.begin, numbers[i]});
    }
    // A number the line did not write follows its last one, after the separator the line writes
    // between X and Y.
    if (numbers.size() > line.numbers.size()) {
        const std::string separator = bytes.substr(line.numbers[0].end, line.numbers[1].begin - line.numbers[0].end);
        std::string added;
        for (size_t i = line.numbers.size(); i < numbers.size(); ++i) added += separator + numbers[i];
        edits.push_back({line.numbers.back().end, 0, added});
    }
    return edits;
}

GaugeLineAt line_of(const std::string &file, const std::string &bytes, const GaugePlacement &p) {
    GaugeLineAt line;
    if (!find_gauge_line(bytes, p, line))
        throw BenchError(file + ": no gauge line " + quoted(p.key) + " in [" + p.window + "]" +
                         (p.line != 0 ? " at line " + std::to_string(p.line) : ""));
    return line;
}

}  // namespace

std::string place_gauges_in_config(const std::string &file, const std::string &original,
                                   const std::vector<GaugePlacement> &placements) {
    std::vector<Edit> edits;
    std::vector<int> lines;
    for (const GaugePlacement &p : placements) {
        const GaugeLineAt line = line_of(file, original, p);
        if (std::find(lines.begin(), lines.end(), line.line) != lines.end())
            throw BenchError(file + ":" + std::to_string(line.line) + ": placed twice");
        lines.push_back(line.line);
        for (Edit &e : edits_for(file, original, line, p)) edits.push_back(std::move(e));
    }
    // From the end of the file backwards, so that each edit's offset still holds.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at > b.at; });
    std::string bytes = original;
    for (const Edit &e : edits) bytes.replace(e.at, e.length, e.text);
    return bytes;
}

std::string placed_gauge_line(const std::string &file, const std::string &original, const GaugePlacement &placement) {
    const GaugeLineAt line = line_of(file, original, placement);
    std::string text = original.substr(line.text.begin, line.text.end - line.text.begin);
    std::vector<Edit> edits = edits_for(file, original, line, placement);
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at > b.at; });
    for (const Edit &e : edits) text.replace(e.at - line.text.begin, e.length, e.text);
    return text;
}

ConfigWrite write_panel_config_file(const std::string &file, const std::string &as_read, const std::string &updated) {
    std::string now;
    try {
        now = read_input_file(file, "panel configuration", PANEL_CONFIG_MAX_BYTES);
    } catch (const BenchError &) {
        return ConfigWrite::changed_on_disk;  // gone, or no longer a file the bench reads
    }
    if (now != as_read) return ConfigWrite::changed_on_disk;
    write_file_now(file + ".bak", now);
    write_file_now(file, updated);
    return ConfigWrite::written;
}
