// The scenario parser: a table of commands, each with a small reader of its arguments.
#include "panel_host/scenario/scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"
#include "panel_host/text/word_forms.h"
#include "panel_host/host/host_variables.h"
#include "panel_host/input/input_file.h"
#include "panel_host/output/output_files.h"
#include "panel_host/panel_config/panel_window.h"

namespace {

// A line's words and the reader of its arguments; every complaint names what was wanted.
class Words {
public:
    explicit Words(std::vector<std::string> words) : words_(std::move(words)) {}

    // next_ is the index of the first word not yet taken, so the end is reached when it equals the
    // number of words; a command without arguments starts there.
    bool at_end() const { return next_ == words_.size(); }
    // Needs a word left: there is no check here, so callers ask at_end() first, as take_if and the
    // optional readers do.
    const std::string &peek() const { return words_[next_]; }
    // Moves on only when the word matches. On a mismatch, or at the end, nothing is consumed, so
    // the next reader or expect_end still sees the word.
    bool take_if(const char *word) {
        if (at_end() || peek() != word) return false;
        ++next_;
        return true;
    }
    // `what` names the wanted argument for the message: `place ombrix 5` ends in "missing y".
    std::string take(const char *what) {
        if (at_end()) throw std::invalid_argument("missing " + std::string(what));
        return words_[next_++];
    }
    // Called once the command's own reader is done, so a leftover word is refused by name instead
    // of being ignored.
    void expect_end() const {
        if (!at_end()) throw std::invalid_argument("unexpected " + quoted(peek()));
    }

private:
    std::vector<std::string> words_;
    size_t next_ = 0;
};

// A first look at the start of the word, to choose between a number and something else. "12abc"
// and "-x" pass here and are refused later by to_integer with a message about numbers; a lone "-"
// and an empty word do not pass.
bool is_number(const std::string &word) {
    return !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                             ((word[0] == '-' || word[0] == '+') && word.size() > 1));
}

// A decimal or 0x hex whole number with one sign at most in front of it, and nothing else.
int64_t to_integer(const std::string &word, const char *what) {
    const WholeNumber number = read_whole_number(word, true);
    if (number.status == WholeNumber::not_a_number)
        throw std::invalid_argument(std::string(what) + " must be a whole number, not " + quoted(word));
    // A number that is well formed but too large gets its own message, apart from a word that is
    // no number at all.
    if (number.status == WholeNumber::too_large)
        throw std::invalid_argument(std::string(what) + " " + quoted(word) + " is too large for a whole number");
    return number.value;
}

// A word already read as a number, as written unless it is too long for one line.
std::string number_text(const std::string &word) { return word.size() <= 40 ? word : quoted(word); }

// Both bounds are inclusive. The value stays 64 bits wide until it has been checked, so the
// callers' casts to UINT32 or SINT32 lose nothing: 4294967296 is refused against UINT32_MAX here
// rather than wrapping to 0.
int64_t take_integer(Words &w, const char *what, int64_t low, int64_t high) {
    const std::string word = w.take(what);
    const int64_t value = to_integer(word, what);
    if (value < low || value > high)
        throw std::invalid_argument(std::string(what) + " " + number_text(word) + " is not " + std::to_string(low) + " to " +
                                    std::to_string(high));
    return value;
}

// A real number as written: decimal or exponent form, nan, inf, a denormal. A value beyond what a
// FLOAT64 holds (1e999), or so small that it would read as zero (1e-999), is refused rather than
// read as something else.
FLOAT64 take_real(Words &w, const char *what) {
    std::string word = w.take(what);
    // Kept as written, because a leading '+' is cut from `word` below and the messages quote what
    // the user typed.
    const std::string shown = word;
    // One sign at most: from_chars takes a '-' of its own, so a '+' in front of one is refused here.
    if (!word.empty() && word[0] == '+') word.erase(0, 1);
    // The sizes differ only when a '+' was cut. "+-5" has become "-5", which from_chars would read
    // as minus five, so it is caught here; a plain "-5" has its full size and passes.
    const bool second_sign = word.size() != shown.size() && !word.empty() && (word[0] == '-' || word[0] == '+');
    FLOAT64 value = 0;
    // from_chars stops at the first character it cannot use, so `end` must be the end of the word:
    // "1.5x" stops at the x and is refused. A lone "+" has become empty and is refused too.
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || second_sign || error == std::errc::invalid_argument || end != word.data() + word.size())
        throw std::invalid_argument(std::string(what) + " must be a number (or nan, inf), not " + quoted(shown));
    // On this error from_chars leaves `value` untouched at 0, so the number has to be read again
    // before it can be judged or returned.
    if (error == std::errc::result_out_of_range) {
        // Which way it is out of range, and a denormal's value, from the C library's reading.
        errno = 0;
        value = std::strtod(word.c_str(), nullptr);
        // A word written as "inf" does not come this way, since from_chars accepts it without an
        // error. An infinity here therefore means a finite number that is too large.
        if (std::isinf(value))
            throw std::invalid_argument(std::string(what) + " " + quoted(shown) +
                                        " is beyond the range of a number, -1.7976931348623157e308 to 1.7976931348623157e308");
        if (value == 0)
            throw std::invalid_argument(std::string(what) + " " + quoted(shown) +
                                        " is below the smallest number, 4.9e-324, and would read as 0");
    }
    return value;
}

std::string take_name(Words &w, const char *what) {
    const std::string word = w.take(what);
    if (!is_name(word)) throw std::invalid_argument(std::string(what) + " " + quoted(word) + " is not a name");
    return word;
}

// A file named on a scenario line holds no control byte: the system reads a name up to its first
// NUL, so "a.txt\0.png" would write a.txt, and the other control bytes have no place in a name.
std::string take_file_name(Words &w, const char *what) {
    const std::string word = w.take(what);
    for (char c : word) {
        // Compared as unsigned: where char is signed, the bytes of a non-ASCII letter are negative
        // and would fall below 0x20, so a name such as "Jürgen.png" would be refused.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            throw std::invalid_argument(std::string(what) + " " + quoted(word) + " holds a control byte");
    }
    return word;
}

// Whether one step of a path, between slashes or backslashes, is "..".
bool has_parent_step(const std::string &path) {
    size_t start = 0;
    // The bound is inclusive so that the step after a final slash, which is empty, is still a
    // valid start for compare. In "a/../b" the steps are "a" (0 to 1) and ".." (2 to 4), where it
    // returns true; "a..b" is a single step and passes.
    while (start <= path.size()) {
        // With no slash left, find_first_of gives npos, and min turns that into the end of the
        // path, so the last step is compared like the others.
        const size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (path.compare(start, end - start, "..") == 0) return true;
        // After the last step this is one past the size, which ends the loop.
        start = end + 1;
    }
    return false;
}

// A file that a line writes (a snapshot, the click audio) lies inside the --out folder: its name
// is relative to it and has no ".." step.
std::string take_output_name(Words &w, const char *what) {
    // The control byte check comes first, so the two path checks below look at the same name the
    // system will later see.
    const std::string word = take_file_name(w, what);
    if (is_absolute_path(word))
        throw std::invalid_argument(std::string(what) + " " + quoted(word) +
                                    " is not inside the --out folder: name it relative to that folder");
    if (has_parent_step(word))
        throw std::invalid_argument(std::string(what) + " " + quoted(word) +
                                    " leaves the --out folder by a \"..\" step: name a file inside it");
    return word;
}

// The bounds are those of SINT32, so the cast keeps the value and negative flag values are
// allowed.
SINT32 take_flag_value(Words &w) { return SINT32(take_integer(w, "flag value", INT32_MIN, INT32_MAX)); }

// An optional count: a number where a name could also stand.
UINT32 take_count_if_any(Words &w) {
    // A missing count means 1. A word that does not start like a number is left in place, so it is
    // read as the next argument or refused by expect_end.
    if (w.at_end() || !is_number(w.peek())) return 1;
    return UINT32(take_integer(w, "count", 1, 1000000));
}

// Leaves c.gauge empty, which stands for every gauge, when no name follows. "phase" is kept back
// as the keyword of `generate phase 3`; a gauge of that name cannot be picked through this reader.
void take_optional_gauge(Words &w, Command &c) {
    if (!w.at_end() && is_name(w.peek()) && w.peek() != "phase") c.gauge = w.take("gauge");
}

// Without the word "event" the command keeps its default, the left click. Zero is refused, so a
// given event has at least one bit set.
void take_event_option(Words &w, Command &c) {
    if (w.take_if("event")) c.event = UINT32(take_integer(w, "event bits", 1, UINT32_MAX));
}

// Reads one word of `expect events`: an id or a name, with an optional "*N" for the same event N
// times in a row. "65*3" is split at the star into "65" and "3" and gives {65, 3}; a plain "65"
// gives {65, 1}.
ExpectedEvent to_expected_event(const std::string &word) {
    std::string id_text = word;
    UINT32 count = 1;
    const size_t star = word.find('*');
    if (star != std::string::npos) {
        id_text = word.substr(0, star);
        const int64_t wanted = to_integer(word.substr(star + 1), "event count");
        if (wanted < 1 || wanted > EXPECTED_EVENTS_MAX)
            throw std::invalid_argument("event count in " + quoted(word) + " is not 1 to " + std::to_string(EXPECTED_EVENTS_MAX));
        count = UINT32(wanted);
    }
    // Names are tried before numbers; only a word that is neither reaches the message that lists
    // what is allowed.
    if (auto named = key_event_by_name(id_text)) return {*named, count};
    if (!is_number(id_text))
        throw std::invalid_argument(quoted(id_text) + " is neither a key event id nor NAV_LIGHTS_ON_EVENT or NAV_LIGHTS_OFF_EVENT");
    const int64_t id = to_integer(id_text, "key event id");
    // The id is read as 64 bits, so "-1" and 4294967296 are refused here instead of turning into
    // another id in the cast.
    if (id < 0 || id > int64_t(UINT32_MAX)) throw std::invalid_argument("key event id " + quoted(id_text) + " is out of range");
    return {UINT32(id), count};
}

void parse_load(Words &w, Command &c) {
    c.gauge = take_name(w, "gauge name");
    // Without a module file c.name stays empty, and module_file_of then builds the file's name
    // from the gauge's.
    if (!w.at_end()) c.name = take_file_name(w, "module file");
}
void parse_place(Words &w, Command &c) {
    c.gauge = take_name(w, "gauge name");
    c.point.x = SINT32(take_integer(w, "x", -10000, 10000));
    c.point.y = SINT32(take_integer(w, "y", -10000, 10000));
    // Width and height come as a pair: a width alone ends in "missing height". With neither, the
    // size stays 0 by 0, which stands for the gauge's own.
    if (!w.at_end()) {
        c.size.width = UINT32(take_integer(w, "width", 1, PANEL_MAX_SIDE));
        c.size.height = UINT32(take_integer(w, "height", 1, PANEL_MAX_SIDE));
    }
}
void parse_panel(Words &w, Command &c) {
    c.size.width = UINT32(take_integer(w, "panel width", 1, PANEL_MAX_SIDE));
    c.size.height = UINT32(take_integer(w, "panel height", 1, PANEL_MAX_SIDE));
    if (!w.at_end()) {
        const std::string word = w.take("colour");
        // Checked digit by digit before to_integer, so a sign or a second 0x cannot slip in behind
        // the prefix. "00FF80" becomes 0x00FF80, and the largest result is 0xFFFFFF.
        bool hex = word.size() == 6;
        for (char ch : word) hex = hex && std::isxdigit(static_cast<unsigned char>(ch));
        if (!hex) throw std::invalid_argument("colour must be six hex digits RRGGBB (no #), not " + quoted(word));
        c.colour = UINT32(to_integer("0x" + word, "colour"));
        // Needed beside the colour itself, because black is 000000 and would look the same as no
        // colour given.
        c.has_colour = true;
    }
}
void parse_gauge_only(Words &w, Command &c) { c.gauge = take_name(w, "gauge name"); }
void parse_optional_gauge(Words &w, Command &c) { take_optional_gauge(w, c); }
// The gauge comes before the count, and either may be missing: `update ombrix 5` is five updates
// of one gauge, `update` alone is one update of the running gauges.
void parse_repeated(Words &w, Command &c) {
    take_optional_gauge(w, c);
    c.count = take_count_if_any(w);
}
// Builds on parse_repeated, so the phase comes last: `generate ombrix 2 phase 7` gives the gauge,
// count 2 and phase 7. Without it the phase is 0.
void parse_generate(Words &w, Command &c) {
    parse_repeated(w, c);
    if (w.take_if("phase")) c.phase = UINT32(take_integer(w, "phase", 0, UINT32_MAX));
}
void parse_cycle(Words &w, Command &c) { c.count = take_count_if_any(w); }
// "at" is tested first and turns the verb into click_at, whose point belongs to the panel and not
// to one gauge. The word is thus reserved: a gauge named "at" cannot be clicked by its name.
void parse_click(Words &w, Command &c) {
    if (w.take_if("at")) {
        c.verb = Verb::click_at;
        c.point.x = SINT32(take_integer(w, "x", -10000, 10000));
        c.point.y = SINT32(take_integer(w, "y", -10000, 10000));
        c.has_point = true;
    } else {
        c.gauge = take_name(w, "gauge name (or \"at X Y\")");
        // The point is optional after a gauge's name. The next word may also be "event", so only
        // one that starts like a number is read as x, and y must then follow.
        if (!w.at_end() && is_number(w.peek())) {
            c.point.x = SINT32(take_integer(w, "x", -10000, 10000));
            c.point.y = SINT32(take_integer(w, "y", -10000, 10000));
            // Tells a given point 0,0 from no point at all; without one the runner chooses where
            // on the gauge to click.
            c.has_point = true;
        }
    }
    take_event_option(w, c);
}
void parse_set(Words &w, Command &c) {
    // The second word decides the command: both branches overwrite the verb that the table gave,
    // and another word is refused.
    const std::string what = w.take("\"var\" or \"flag\"");
    if (what == "var") {
        c.verb = Verb::set_var;
        c.id = UINT32(take_integer(w, "host variable id", 0, UINT32_MAX));
        c.real = take_real(w, "value");
    } else if (what == "flag") {
        c.verb = Verb::set_flag;
        c.name = take_name(w, "flag name");
        c.value = take_flag_value(w);
    } else {
        throw std::invalid_argument("set takes \"var ID VALUE\" or \"flag NAME VALUE\", not " + quoted(what));
    }
}
void take_except_list(Words &w, Command &c) {
    if (!w.take_if("except")) return;
    // A do loop, so "except" with nothing after it is refused with "missing flag name after
    // except". The list takes the rest of the line, so nothing can follow it.
    do c.except.push_back(take_name(w, "flag name after except"));
    while (!w.at_end());
}
void parse_publish(Words &w, Command &c) {
    c.name = take_name(w, "flag name (or \"all\")");
    // The value may be left out and is then 0, the default of Command.
    if (!w.at_end() && is_number(w.peek())) c.value = take_flag_value(w);
    // "all" is a keyword here, not a flag. The except list is read for it alone; after a single
    // flag's name the word "except" is left over and expect_end refuses it.
    if (c.name == "all") {
        c.verb = Verb::publish_all;
        take_except_list(w, c);
    }
}
void parse_flag_name(Words &w, Command &c) { c.name = take_name(w, "flag name"); }
void parse_audio_file(Words &w, Command &c) { c.name = take_output_name(w, "audio file"); }
void parse_snapshot(Words &w, Command &c) {
    c.name = take_output_name(w, "snapshot file");
    // At least one character must stand before ".png", and the size test comes first so that the
    // subtraction cannot wrap. files_written_by relies on this ending when it cuts four characters
    // off to name the scaled picture.
    if (c.name.size() < 5 || c.name.substr(c.name.size() - 4) != ".png")
        throw std::invalid_argument("snapshot file " + quoted(c.name) + " must end in .png");
    // A word that starts with "--" is an option and is left for the loop below; another word here
    // must be the scale.
    if (!w.at_end() && w.peek().rfind("--", 0) != 0) {
        const std::string word = w.take("scale");
        if (word.size() < 2 || word[0] != 'x') throw std::invalid_argument("scale must be written xN, not " + quoted(word));
        // "x3" gives "3" and so scale 3. A bare "x" has already been refused by the size test.
        const int64_t scale = to_integer(word.substr(1), "scale");
        if (scale < 1 || scale > 16) throw std::invalid_argument("scale " + number_text(word) + " is not x1 to x16");
        c.scale = UINT32(scale);
    }
    // The options, in either order, each at most once.
    for (bool taken = true; taken;) {
        // A pass that takes nothing ends the loop. For `--lamps --click-areas` the first pass
        // takes the lamps, the second the areas and the third stops. An option given twice is not
        // taken again, so expect_end refuses it.
        taken = false;
        if (!c.click_areas && w.take_if("--click-areas")) taken = c.click_areas = true;
        if (!c.lamps && w.take_if("--lamps")) taken = c.lamps = true;
    }
}
void parse_panel_config(Words &w, Command &c) {
    c.name = w.take("panel configuration file");
    // Created here with just the window's name; plan_panel_config fills in the file and the rest
    // once the folder is known.
    c.panel_window = std::make_shared<PanelWindowPlan>();
    c.panel_window->window = w.at_end() ? "Window00" : w.take("window (WindowNN)");
}

// The second word picks the verb, and each branch replaces the one from the table. The branches
// that return early after "none" leave other words in place for expect_end to refuse.
void parse_expect(Words &w, Command &c) {
    const std::string what = w.take("what to expect");
    if (what == "events") {
        c.verb = Verb::expect_events;
        if (w.take_if("none")) return;
        // An empty list means that no events are expected, so it has to be asked for by the word
        // "none"; a line cut short must not pass for that.
        if (w.at_end()) throw std::invalid_argument("expect events needs \"none\" or the events");
        // 64 bits wide, so that many counts of up to a million each cannot wrap the sum.
        uint64_t total = 0;
        while (!w.at_end()) {
            c.events.push_back(to_expected_event(w.take("event")));
            total += c.events.back().count;
        }
        // The limit holds for the line as a whole as well as for each word: "65*600000 66*600000"
        // passes word by word but adds up to 1200000 and is refused.
        if (total > EXPECTED_EVENTS_MAX)
            throw std::invalid_argument("the events add up to " + std::to_string(total) + ", and one expectation counts at most " +
                                        std::to_string(EXPECTED_EVENTS_MAX));
    } else if (what == "flag") {
        c.verb = Verb::expect_flag;
        c.name = take_name(w, "flag name");
        c.value = take_flag_value(w);
    } else if (what == "flags") {
        c.verb = Verb::expect_flags;
        if (!w.take_if("all")) throw std::invalid_argument("expect flags takes \"all VALUE [except NAME...]\"");
        c.value = take_flag_value(w);
        take_except_list(w, c);
    } else if (what == "icon") {
        c.verb = Verb::expect_icon;
        c.gauge = take_name(w, "gauge name");
        if (w.take_if("none")) return;
        if (w.at_end()) throw std::invalid_argument("expect icon needs \"none\" or the bitmap ids of the icons shown");
        while (!w.at_end()) c.icons.push_back(UINT32(take_integer(w, "icon bitmap id", 0, UINT32_MAX)));
    } else if (what == "var") {
        c.verb = Verb::expect_var;
        c.id = UINT32(take_integer(w, "host variable id", 0, UINT32_MAX));
        c.real = take_real(w, "value");
    } else if (what == "clicked") {
        c.verb = Verb::expect_clicked;
        // "none" sets a flag of its own and leaves the gauge empty, so check_gauge_names does not
        // look for a gauge called none.
        if (w.take_if("none")) c.none = true;
        else c.gauge = take_name(w, "gauge name (or none)");
    } else {
        throw std::invalid_argument("expect takes events, flag, flags, icon, var or clicked, not " + quoted(what));
    }
}

// `kind` is the verb a command starts with; its reader may replace it with a more exact one, as
// "set", "expect", "click" and "publish" do.
struct CommandForm {
    const char *verb;
    Verb kind;
    void (*parse)(Words &, Command &);
};

// Matched against the first word exactly, case included. A new command needs a row here and, for
// its verb, a case in ScenarioRunner::execute.
const CommandForm command_forms[] = {
    {"load", Verb::load, parse_load},
    {"place", Verb::place, parse_place},
    {"panel", Verb::panel, parse_panel},
    {"start", Verb::start, parse_optional_gauge},
    {"install", Verb::install, parse_gauge_only},
    {"initialize", Verb::initialize, parse_gauge_only},
    {"update", Verb::update, parse_repeated},
    {"generate", Verb::generate, parse_generate},
    {"draw", Verb::draw, parse_repeated},
    {"cycle", Verb::cycle, parse_cycle},
    {"kill", Verb::kill, parse_gauge_only},
    {"unload", Verb::unload, parse_gauge_only},
    {"click", Verb::click, parse_click},
    {"set", Verb::set_var, parse_set},
    {"publish", Verb::publish, parse_publish},
    {"withdraw", Verb::withdraw, parse_flag_name},
    {"snapshot", Verb::snapshot, parse_snapshot},
    {"wav", Verb::wav, parse_audio_file},
    {"expect", Verb::expect_events, parse_expect},
    {"panel_config", Verb::panel_config, parse_panel_config},
};


// `panel W H #RRGGBB`: the # starts a comment, so the colour would be dropped without a word.
void check_colour_not_commented(const Command &c, const std::string &comment) {
    // `panel 800 600 #202830` arrives as two numbers and the comment "202830", and is refused. An
    // ordinary "# wide panel" has a space right after the # and passes, as does a comment shorter
    // than six characters.
    if (c.verb != Verb::panel || c.has_colour || comment.size() < 6) return;
    for (size_t i = 0; i < 6; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(comment[i]))) return;
    throw std::invalid_argument("the colour is written RRGGBB without a # (# starts a comment), as in \"panel " +
                                std::to_string(c.size.width) + " " + std::to_string(c.size.height) + " " +
                                comment.substr(0, 6) + "\"");
}

// "dir/name" for a file named in the scenario relative to the scenario's own folder.
std::string beside(const std::string &scenario_file, const std::string &name) {
    // For "runs/a.txt" and "p.cfg" the parts joined are "runs" and "p.cfg". A scenario named
    // without a folder leaves the name as it is.
    const size_t slash = scenario_file.find_last_of("/\\");
    if (slash == std::string::npos) return name;
    return join_path(scenario_file.substr(0, slash), name);
}

// A panel_config command as read (parse_panel_config), planned before the run: `file` is its
// configuration as the bench opens it, its gauges' names are added to `loaded`.
void plan_panel_config(Command &c, const std::string &file, std::set<std::string> &loaded,
                       const std::shared_ptr<PanelReads> &reads) {
    // Runs while the scenario is parsed, so the lines that follow can name the window's gauges and
    // pass check_gauge_names.
    c.panel_window->file = file;
    plan_panel_window(*c.panel_window, loaded, reads);
}

// Names must stand for a gauge loaded by an earlier line and not yet unloaded.
void check_gauge_names(const Command &c, std::set<std::string> &loaded) {
    if (c.verb == Verb::load) {
        // insert reports whether the name was new, so one step both tests and records it.
        if (!loaded.insert(c.gauge).second) throw std::invalid_argument("a gauge named " + c.gauge + " is already loaded");
        return;
    }
    // Empty both for commands that act on every gauge and for those that have no gauge at all.
    if (c.gauge.empty()) return;
    if (loaded.count(c.gauge) == 0)
        throw std::invalid_argument("no gauge named " + c.gauge + " is loaded at this line");
    // Only `unload` frees a name for another `load`. A killed gauge stays in the set, so a later
    // `start` may still name it.
    if (c.verb == Verb::unload) loaded.erase(c.gauge);
}

}  // namespace

// Walks the line once, from word to word. For `load a "b c.gau" # x` the words are load, a and b
// c.gau, and comment_at is the position of the #.
LineWords split_line(const std::string &line) {
    LineWords split;
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    size_t at = 0;
    while (at < line.size()) {
        if (is_space(line[at])) {
            ++at;
            continue;
        }
        // Reached only outside a word in quotes, so a # inside quotes is kept. In an unquoted word
        // it ends the word: "a#b" gives the word "a" and the comment "b".
        if (line[at] == '#') break;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            if (close == std::string::npos)
                throw std::invalid_argument("the word that opens with \" at column " + std::to_string(at + 1) +
                                            " is not closed by a \" on its line");
            if (close == at + 1) throw std::invalid_argument("\"\" at column " + std::to_string(at + 1) + " names nothing");
            // Whatever follows the closing quote must part it from the next word: a space, a # or
            // the end of the line. Otherwise "a"b would silently become two words.
            if (close + 1 < line.size() && !is_space(line[close + 1]) && line[close + 1] != '#')
                throw std::invalid_argument("the closing \" at column " + std::to_string(close + 1) +
                                            " must end its word (a space after it)");
            split.words.push_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
            continue;
        }
        size_t end = at;
        // Stops at a space, a # or the end, without consuming it, so the outer loop decides what
        // comes next.
        while (end < line.size() && !is_space(line[end]) && line[end] != '#') {
            if (line[end] == '"')
                throw std::invalid_argument("a \" inside the word " + quoted(line.substr(at, end - at + 1)) +
                                            ": a word in double quotes is quoted whole, as in \"C:\\My Gauges\\a.gau\"");
            ++end;
        }
        split.words.push_back(line.substr(at, end - at));
        at = end;
    }
    split.comment_at = std::min(at, line.size());
    return split;
}

Scenario parse_scenario_text(const std::string &file, const std::string &text) {
    Scenario scenario{file, {}};
    std::istringstream lines(text);
    // The names loaded so far, carried from line to line in file order, so that each command is
    // checked against the lines above it.
    std::set<std::string> loaded;
    const auto reads = std::make_shared<PanelReads>();  // each configuration read once, each folder listed once
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before blank and comment lines are skipped, so messages give the line's true
        // place in the file.
        ++number;
        // getline leaves the carriage return of a file with Windows line ends; it is dropped here
        // so that it gets into neither the comment nor the kept text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = file + ":" + std::to_string(number) + ": ";
        LineWords split;
        try {
            split = split_line(line);
        } catch (const std::invalid_argument &bad) {
            throw BenchError(where + bad.what());
        }
        std::vector<std::string> &words = split.words;
        std::string comment;
        if (split.comment_at < line.size()) {
            // The comment is kept for the colour check, then cut from the line so that
            // command.text holds the command alone.
            comment = line.substr(split.comment_at + 1);
            line.erase(split.comment_at);
        }
        if (words.empty()) continue;
        const CommandForm *form = nullptr;
        for (const CommandForm &f : command_forms)
            if (words[0] == f.verb) form = &f;
        if (form == nullptr) throw BenchError(where + "unknown command " + quoted(words[0]));
        Command command;
        command.line = number;
        // There is at least one word at this point, so a character other than a space or tab is
        // found.
        command.text = line.substr(line.find_first_not_of(" \t"));
        while (!command.text.empty() && (command.text.back() == ' ' || command.text.back() == '\t')) command.text.pop_back();
        // Set before the reader runs, because the reader may replace it.
        command.verb = form->kind;
        try {
            Words args(std::vector<std::string>(words.begin() + 1, words.end()));
            form->parse(args, command);
            // Comes before the checks on colour and names, so a malformed line is reported as such
            // first.
            args.expect_end();
            check_colour_not_commented(command, comment);
            // A panel_config line brings gauges in and adds their names to the set; the other
            // commands are checked against it.
            if (command.verb == Verb::panel_config) plan_panel_config(command, beside(file, command.name), loaded, reads);
            else check_gauge_names(command, loaded);
        } catch (const std::invalid_argument &bad) {
            throw BenchError(where + words[0] + ": " + bad.what());
        } catch (const std::exception &failure) {  // std::bad_alloc and the like, with the line
            throw BenchError(where + words[0] + ": " + failure.what());
        }
        scenario.commands.push_back(std::move(command));
    }
    return scenario;
}

// Builds the commands directly, without scenario text: one for the given window or, when `window`
// is empty, one for each window of the configuration.
Scenario panel_config_scenario(const std::string &config_file, const std::string &window) {
    const auto reads = std::make_shared<PanelReads>();
    std::vector<std::string> windows{window};
    if (window.empty()) {
        // Every window of the file, in its order; a file without one says so below.
        reads->configs[config_file] = std::make_shared<const PanelConfig>(read_panel_config_file(config_file));
        windows.clear();
        // The configuration has been put into the shared reads above, under the same name that the
        // plans below use.
        for (const ConfigWindow &w : reads->configs[config_file]->windows) windows.push_back(w.name());
        if (windows.empty()) windows.push_back("Window00");
    }
    Scenario scenario{config_file, {}};
    std::set<std::string> taken;  // the gauges' names, unique across the windows
    for (const std::string &name : windows) {
        Command c;
        c.line = 0;  // a line of no file: its messages name the configuration alone
        c.verb = Verb::panel_config;
        c.text = "panel_config " + config_file + " " + name;
        // Goes through the reader of the scenario command, so both ways of opening a window set up
        // the plan alike.
        Words words({config_file, name});
        parse_panel_config(words, c);
        // The file is passed as given, not taken relative to a scenario's folder. Sharing `taken`
        // lets each plan see the names the earlier windows used.
        plan_panel_config(c, config_file, taken, reads);
        scenario.commands.push_back(std::move(c));
    }
    return scenario;
}

Scenario parse_scenario_file(const std::string &file) {
    return parse_scenario_text(file, read_input_file(file, "scenario", SCENARIO_FILE_LIMIT));
}
