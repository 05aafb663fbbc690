// The panel configuration reader: lines into sections and keys, then the windows and their gauge
// lines.
#include "panel_host/panel_config/panel_config.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "panel_host/input/input_file.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"

namespace {

std::string lower(std::string text) {
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The line without its comment: `//` or `;` to the end of the line.
std::string without_comment(const std::string &line) {
    size_t cut = line.find("//");
    const size_t semicolon = line.find(';');
    if (semicolon < cut) cut = semicolon;
    return cut == std::string::npos ? line : line.substr(0, cut);
}

// The number of a key or section "PREFIXNN" written as the file writes it (two digits at least,
// "window00", "gauge12", "gauge123"); -1 for anything else.
int key_number(const std::string &lowered, const char *prefix) {
    const std::string p = prefix;
    if (lowered.size() <= p.size() || lowered.size() > p.size() + 3 || lowered.compare(0, p.size(), p) != 0) return -1;
    int number = 0;
    for (size_t i = p.size(); i < lowered.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(lowered[i]))) return -1;
        number = number * 10 + (lowered[i] - '0');
    }
    return numbered_key(prefix, number) == lowered ? number : -1;
}

int64_t whole_number(const std::string &field, const char *what, int64_t low, int64_t high) {
    const std::string text = trimmed(field);
    const char *begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
    int64_t value = 0;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size())
        throw std::invalid_argument(std::string(what) + " must be a whole number, not " + quoted(text));
    if (error == std::errc::result_out_of_range || value < low || value > high)
        throw std::invalid_argument(std::string(what) + " " + quoted(text) + " is not " + std::to_string(low) + " to " +
                                    std::to_string(high));
    return value;
}

std::vector<std::string> split_fields(const std::string &value) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        fields.push_back(trimmed(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// A file named by the configuration is looked up in its own folder: a name, never a path, so that
// no line of it reaches a file elsewhere.
void require_plain_file_name(const std::string &name, const char *what) {
    if (name.empty()) throw std::invalid_argument(std::string(what) + " is empty");
    if (name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos)
        throw std::invalid_argument(std::string(what) + " " + quoted(name) +
                                    " must be a file name in the configuration's folder, not a path");
}

ConfigGauge read_gauge_line(const std::string &key, int number, const std::string &value) {
    ConfigGauge g;
    g.key = key;
    g.number = number;
    g.text = value;
    const std::vector<std::string> fields = split_fields(value);
    const size_t bang = fields[0].find('!');
    if (bang == std::string::npos)
        throw std::invalid_argument("takes MODULE!GAUGE NAME, X, Y[, W[, H]], not " + quoted(value));
    g.module = trimmed(fields[0].substr(0, bang));
    g.gauge_name = trimmed(fields[0].substr(bang + 1));
    require_plain_file_name(g.module, "the module");
    if (g.gauge_name.empty()) throw std::invalid_argument("names no gauge after the '!' of " + quoted(fields[0]));
    if (fields.size() < 3 || fields.size() > 5)
        throw std::invalid_argument("takes MODULE!GAUGE NAME, X, Y[, W[, H]]: " + std::to_string(fields.size()) +
                                    " fields in " + quoted(value));
    const int64_t reach = PANEL_CONFIG_MAX_COORDINATE, side = PANEL_CONFIG_MAX_DESIGN_SIDE;
    g.x = int32_t(whole_number(fields[1], "X", -reach, reach));
    g.y = int32_t(whole_number(fields[2], "Y", -reach, reach));
    if (fields.size() > 3) g.width = uint32_t(whole_number(fields[3], "W", 1, side));
    if (fields.size() > 4) g.height = uint32_t(whole_number(fields[4], "H", 1, side));
    return g;
}

void read_size_mm(ConfigWindow &w, const std::string &value) {
    const std::vector<std::string> fields = split_fields(value);
    if (fields.size() != 2) throw std::invalid_argument("takes W,H, not " + quoted(value));
    w.design_width = uint32_t(whole_number(fields[0], "W", 1, PANEL_CONFIG_MAX_DESIGN_SIDE));
    w.design_height = uint32_t(whole_number(fields[1], "H", 1, PANEL_CONFIG_MAX_DESIGN_SIDE));
}

enum class SectionKind { none, titles, window, other };

// The reader's state while it goes through the lines.
struct Reader {
    PanelConfig config;
    std::map<int, ConfigWindow> windows;  // every [WindowNN] and every title, by number
    std::map<int, int> titled;            // window number -> line of its title
    SectionKind kind = SectionKind::none;
    std::string section;                  // as written
    int window = -1;                      // the [WindowNN] being read

    void keep(int line, const std::string &key, const std::string &value) {
        config.unknown.push_back({line, section, key, value});
    }

    void start_section(int line, const std::string &name) {
        section = name;
        const std::string lowered = lower(name);
        window = key_number(lowered, "window");
        if (lowered == "window titles") kind = SectionKind::titles;
        else if (window >= 0) {
            kind = SectionKind::window;
            ConfigWindow &w = windows[window];
            w.number = window;
            if (w.section_line == 0) w.section_line = line;
        } else kind = SectionKind::other;
    }

    void title(int line, int number, const std::string &value) {
        auto [it, fresh] = titled.emplace(number, line);
        if (!fresh)
            throw std::invalid_argument("is titled again (first at line " + std::to_string(it->second) + ")");
        ConfigWindow &w = windows[number];
        w.number = number;
        w.title = value;
        w.title_line = line;
    }

    static void once(int &seen_at, int line) {
        if (seen_at != 0) throw std::invalid_argument("is given again (first at line " + std::to_string(seen_at) + ")");
        seen_at = line;
    }

    void window_key(int line, const std::string &key, const std::string &lowered, const std::string &value) {
        ConfigWindow &w = windows[window];
        const int gauge = key_number(lowered, "gauge");
        if (gauge >= 0) {
            ConfigGauge g = read_gauge_line(lowered, gauge, value);
            g.line = line;
            w.gauges.push_back(std::move(g));
        } else if (lowered == "file") {
            once(w.file_line, line);
            require_plain_file_name(value, "the background picture");
            w.file = value;
        } else if (lowered == "size_mm") {
            once(w.size_line, line);
            read_size_mm(w, value);
        } else if (lowered == "position") w.position = value;
        else if (lowered == "visible") w.visible = value;
        else if (lowered == "ident") w.ident = value;
        else keep(line, key, value);
    }

    void key_line(int line, const std::string &key, const std::string &value) {
        const std::string lowered = lower(key);
        if (kind == SectionKind::titles) {
            const int number = key_number(lowered, "window");
            if (number >= 0) title(line, number, value);
            else keep(line, key, value);
        } else if (kind == SectionKind::window) {
            window_key(line, key, lowered, value);
        } else {
            keep(line, key, value);
        }
    }

    void read_line(int line, const std::string &raw) {
        for (char c : raw)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                throw std::invalid_argument("holds a control byte, as in " + quoted(raw));
        const std::string text = trimmed(without_comment(raw));
        if (text.empty()) return;
        if (text[0] == '[') {
            if (text.back() != ']' || text.size() < 3)
                throw std::invalid_argument("a section is written [NAME], not " + quoted(text));
            start_section(line, trimmed(text.substr(1, text.size() - 2)));
            return;
        }
        const size_t equals = text.find('=');
        if (equals == std::string::npos) throw std::invalid_argument("is neither [SECTION] nor KEY=VALUE: " + quoted(text));
        const std::string key = trimmed(text.substr(0, equals));
        if (key.empty()) throw std::invalid_argument("has no key before its '=': " + quoted(text));
        key_line(line, key, trimmed(text.substr(equals + 1)));
    }

    // Windows 00 upwards until a number has no title; titles and sections after that are kept as
    // not opened.
    void finish() {
        int next = 0;
        for (auto &[number, w] : windows) {
            if (number == next && w.title_line != 0) {
                config.windows.push_back(w);
                ++next;
                continue;
            }
            const int line = w.title_line != 0 ? w.title_line : w.section_line;
            config.unopened.push_back({line, w.title_line != 0 ? "Window Titles" : w.name(), w.name(), w.title});
        }
    }
};

std::string folder_of(const std::string &file) {
    const size_t slash = file.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
}

}  // namespace

std::string numbered_key(const char *prefix, int number) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d", prefix, number);
    return text;
}

std::string ConfigWindow::name() const {
    std::string key = numbered_key("Window", number);
    return key;
}

const ConfigWindow *PanelConfig::window(const std::string &name) const {
    const int number = key_number(lower(name), "window");
    for (const ConfigWindow &w : windows)
        if (w.number == number) return &w;
    return nullptr;
}

PanelConfig parse_panel_config_text(const std::string &file, const std::string &text) {
    if (text.size() > PANEL_CONFIG_MAX_BYTES)
        throw BenchError(file + ": " + std::to_string(text.size()) + " bytes; a panel configuration is at most " +
                         std::to_string(PANEL_CONFIG_MAX_BYTES));
    Reader reader;
    reader.config.file = file;
    reader.config.folder = folder_of(file);
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            reader.read_line(number, line);
        } catch (const std::invalid_argument &bad) {
            const std::string what = reader.kind == SectionKind::none ? "" : "[" + reader.section + "] ";
            const size_t equals = line.find('=');
            const std::string key = equals == std::string::npos ? "" : trimmed(line.substr(0, equals)) + ": ";
            throw BenchError(file + ":" + std::to_string(number) + ": " + one_line(what + key) + bad.what());
        }
    }
    reader.finish();
    if (reader.config.windows.empty())
        throw BenchError(file + ": no window: [Window Titles] names no Window00");
    return reader.config;
}

PanelConfig read_panel_config_file(const std::string &file) {
    // A regular file of at most the limit, as a scenario must be: a FIFO is never waited on.
    return parse_panel_config_text(file, read_input_file(file, "panel configuration", PANEL_CONFIG_MAX_BYTES));
}
