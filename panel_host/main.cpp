// panel_host: the stand-in panel system. Loads gauge modules, drives them as a panel does and runs
// a scenario file against them, or checks a module file (`check`). The command line and the exit
// codes are `usage` and `help_text` below. Exit 2 (bad input: usage, a module or bitmap the bench
// cannot use, a scenario line it cannot run, an output it cannot write) and 3 (a gauge crashed)
// write nothing; outputs are written only with 0 or 1.
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "panel_host/text/bench_error.h"
#include "panel_host/os/crash_guard.h"
#include "panel_host/text/error_text.h"
#include "panel_host/text/word_forms.h"
#include "panel_host/check/module_check.h"
#include "panel_host/live/live_session.h"
#include "panel_host/live/live_window.h"
#include "panel_host/os/module_loader.h"
#include "panel_host/output/output_files.h"
#include "panel_host/panel_config/panel_config_check.h"
#include "panel_host/output/output_paths.h"
#include "panel_host/os/file_replace.h"
#include "panel_host/os/stop_signals.h"
#include "panel_host/host/panel.h"
#include "panel_host/scenario/scenario.h"
#include "panel_host/scenario/scenario_runner.h"

namespace {

struct CommandLine {
    RunOptions run;
    std::string scenario;
    std::string trace_file;
    std::string summary_file;
    bool help = false;
    bool window = false;  // the live panel instead of the scenario's script
    std::string panel_window;  // --panel-window NN: the window of a panel configuration
    uint32_t scale = 0;   // the live panel's scale; 0 fits the screen
    bool file_pictures = false;  // --file-pictures
};

// A file ending in .cfg (any case) is a panel configuration.
bool is_panel_config_file(const std::string &file) {
    if (file.size() < 4) return false;
    return lower(file.substr(file.size() - 4)) == ".cfg";
}

// A bad command line: the error, then the usage.
struct UsageError : BenchError {
    explicit UsageError(const std::string &message) : BenchError(message) {}
};

const char usage[] =
    "usage: panel_host [--modules DIR] [--out DIR] [--trace FILE] [--summary FILE] [--cycle-ms N] "
    "[--real-time] [--verbose] [--call-limit-ms N] [--run-limit-s N] [--gauges DIR] [--file-pictures] [--window [--scale N]] SCENARIO | PANEL.cfg [--panel-window NN]\n       panel_host check [--gauges DIR] [--file-pictures] [--call-limit-ms N] [--run-limit-s N] MODULE.gau | PANEL.cfg\n       panel_host --help | --version";

const char help_text[] =
    "Runs a scenario file against gauge modules as a panel system does.\n"
    "  --modules DIR   where `load NAME` finds its module (default: the bench's own folder)\n"
    "  --gauges DIR    where a panel configuration's gauge lines find their modules after its own\n"
    "                  folder (default: the bench's own folder)\n"
    "  --file-pictures each window's file= picture, as a screen under 1024 wide shows it (by default\n"
    "                  its file_1024= picture where it has one)\n"
    "  --out DIR       where snapshots and click audio go (default: the current folder; made when missing)\n"
    "  --trace FILE    every call between the bench and the gauges, one line each\n"
    "  --summary FILE  a short account of the run\n"
    "  --cycle-ms N    the length of one cycle, 1 to 10000 ms (default 55)\n"
    "  --real-time     wait out each cycle\n"
    "  --verbose       tell what each command did\n"
    "  --call-limit-ms N\n"
    "                  the longest one call into a gauge may take, 0 (none) to 3600000 ms\n"
    "                  (default 10000); a call still running then ends the run with exit 3\n"
    "  --run-limit-s N the longest the calls into the gauges may take altogether in one run,\n"
    "                  0 (none) to 86400 s (default 600); past it the run ends with exit 3\n"
    "  --window        the live panel in a window instead of the scenario's script (--scale N)\n"
    "  --panel-window NN  the window of PANEL.cfg to open (01, Window01 or Vcockpit01; by default every\n"
    "                  window): PANEL.cfg runs as the scenario \"panel_config PANEL.cfg WindowNN\" of each\n"
    "  --help          this text; --version the release\n"
    "check MODULE.gau: the static checks of a module file, without running its code; exit 0 clean,\n"
    "1 a problem found, 2 not a module.\n"
    "check PANEL.cfg: opens every window of the configuration on the bench, runs its gauges for a few\n"
    "cycles as a preview does, and says what would not run or is misplaced, every finding once, one\n"
    "line each; exit 0 clean, 1 a problem found, 2 a file that cannot be read at all, 3 a gauge\n"
    "crashed or hung.\n"
    "Exit codes: 0 every expectation met, 1 an expectation failed, 2 bad input (nothing written),\n"
    "3 a gauge crashed, hung, ended the process, ran past --run-limit-s or broke the host's records\n"
    "(nothing written).\n";

// --call-limit-ms: the watchdog's limit for one call into a gauge.
uint32_t read_call_limit(const std::string &text) {
    uint32_t ms = 0;
    if (!read_option_number(text, 0, MAX_CALL_LIMIT_MS, ms))
        throw UsageError("--call-limit-ms must be 0 (no limit) to " + std::to_string(MAX_CALL_LIMIT_MS) +
                         " milliseconds, not " + quoted(text));
    return ms;
}

// --run-limit-s: the limit for the gauges' calls altogether in one run.
uint32_t read_run_limit(const std::string &text) {
    uint32_t s = 0;
    if (!read_option_number(text, 0, MAX_RUN_LIMIT_S, s))
        throw UsageError("--run-limit-s must be 0 (no limit) to " + std::to_string(MAX_RUN_LIMIT_S) + " seconds, not " +
                         quoted(text));
    return s;
}

// --panel-window NN: "01", "1" or "Window01", as the window "Window01"; "Vcockpit01" as itself.
std::string read_panel_window(const std::string &text) {
    std::string digits = text;
    const char *prefix = "Window";
    for (const char *word : {"Window", "window", "Vcockpit", "vcockpit", "VCockpit"}) {
        const size_t n = std::strlen(word);
        if (digits.size() > n && digits.compare(0, n, word) == 0) {
            digits.erase(0, n);
            prefix = word[0] == 'W' || word[0] == 'w' ? "Window" : "Vcockpit";
            break;
        }
    }
    uint32_t number = 0;
    if (!read_option_number(digits, 0, 999, number))
        throw UsageError("--panel-window takes a window number, 00 to 999 (or Vcockpit01 to Vcockpit999), not " + quoted(text));
    return numbered_key(prefix, int(number));
}

CommandLine read_command_line(int argc, char **argv) {
    CommandLine line;
    line.run.modules_dir = bench_directory();
    line.run.gauges_dir = bench_directory();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char *option) -> std::string {
            if (i + 1 >= argc) throw UsageError(std::string(option) + " needs a value");
            return argv[++i];
        };
        if (arg == "--modules") line.run.modules_dir = value("--modules");
        else if (arg == "--out") line.run.out_dir = value("--out");
        else if (arg == "--trace") line.trace_file = value("--trace");
        else if (arg == "--summary") line.summary_file = value("--summary");
        else if (arg == "--real-time") line.run.real_time = true;
        else if (arg == "--verbose") line.run.verbose = true;
        else if (arg == "--help" || arg == "-h") {
            line.help = true;
            return line;
        }
        else if (arg == "--window") line.window = true;
        else if (arg == "--file-pictures") line.file_pictures = true;
        else if (arg == "--gauges") line.run.gauges_dir = value("--gauges");
        else if (arg == "--panel-window") line.panel_window = read_panel_window(value("--panel-window"));
        else if (arg == "--scale") line.scale = read_live_scale(value("--scale"));
        else if (arg == "--cycle-ms") {
            const std::string text = value("--cycle-ms");
            uint32_t ms = 0;
            if (!read_option_number(text, 1, 10000, ms))
                throw UsageError("--cycle-ms must be 1 to 10000 milliseconds, not " + quoted(text));
            line.run.cycle_ms = ms;
        } else if (arg == "--call-limit-ms") {
            set_call_limit_ms(read_call_limit(value("--call-limit-ms")));
        } else if (arg == "--run-limit-s") {
            set_run_limit_s(read_run_limit(value("--run-limit-s")));
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError("unknown option " + quoted(arg));
        } else if (line.scenario.empty()) {
            line.scenario = arg;
        } else {
            throw UsageError("one scenario file at a time, not also " + quoted(arg));
        }
    }
    if (line.scenario.empty()) throw UsageError("no scenario file given");
    set_preview_file_pictures(line.file_pictures);
    if (line.scale != 0 && !line.window) throw UsageError("--scale goes with --window");
    if (!line.panel_window.empty() && !is_panel_config_file(line.scenario))
        throw UsageError("--panel-window goes with a panel configuration (PANEL.cfg)");
    return line;
}

// The scenario to run: the file's own, or for a panel configuration one panel_config line.
Scenario read_scenario(const CommandLine &line) {
    if (is_panel_config_file(line.scenario)) {
        // Live, every window of the panel (W moves between them) unless one is chosen.
        if (line.window && line.panel_window.empty()) return live_panel_config_scenario(line.scenario);
        return panel_config_scenario(line.scenario, line.panel_window);
    }
    return parse_scenario_file(line.scenario);
}

// Every file the run writes or reads, as check_run_files() weighs them.
std::vector<RunFile> run_files(const CommandLine &line, const Scenario &scenario) {
    std::vector<RunFile> files{{line.scenario, "the scenario file " + line.scenario, false}};
    if (!line.trace_file.empty()) files.push_back({line.trace_file, "--trace " + line.trace_file, true});
    if (!line.summary_file.empty()) files.push_back({line.summary_file, "--summary " + line.summary_file, true});
    for (const Command &c : scenario.commands) {
        const std::string where = scenario.file + (c.line > 0 ? ":" + std::to_string(c.line) : std::string()) + " ";
        if (c.verb == Verb::panel_config)
            for (const std::string &read : files_read_by(*c.panel_window, line.run.gauges_dir))
                files.push_back({read, "a file that " + where + "opens, " + read, false});
        if (c.verb == Verb::load) {
            const std::string module = module_file_of(c, line.run.modules_dir);
            files.push_back({module, "the module of " + where + module, false});
        }
        const char *what = c.verb == Verb::wav ? "the click audio of " : "the snapshot of ";
        for (const std::string &path : files_written_by(c, line.run.out_dir)) files.push_back({path, what + where + path, true});
    }
    return files;
}

// The live panel's snapshots are named while it runs (live_N_cycle_M.png in --out): a --trace or a
// --summary that the system would write as such a file there is refused, as two outputs with one
// file are.
void check_live_snapshot_names(const CommandLine &line) {
    for (const auto &[option, path] : {std::pair<const char *, const std::string &>{"--trace", line.trace_file},
                                       {"--summary", line.summary_file}}) {
        if (path.empty()) continue;
        const std::string identity = file_identity(path);
        const std::string name = identity.substr(identity.find_last_of("/\\") + 1);
        if (is_live_snapshot_name(name) && file_identity(join_path(line.run.out_dir, name)) == identity)
            throw BenchError(std::string(option) + " " + path +
                             " is named as the live panel's snapshots in --out are (live_N_cycle_M.png): each output "
                             "needs a name of its own");
    }
}

// Every output is refused before the run if it cannot be written (its folder is missing, or a
// folder has its name), or if it would write over another output or over a file the run reads.
void check_outputs(const CommandLine &line, const Scenario &scenario, StreamedFile &trace) {
    check_output_folder(line.run.out_dir);
    check_run_files(run_files(line, scenario));
    if (line.window) check_live_snapshot_names(line);
    if (!line.trace_file.empty()) trace.open(line.trace_file);
    if (!line.summary_file.empty()) reserve_output(line.summary_file);
}

// What a preview of a configuration ran: "opened 5 of 6 windows: 2 gauges running, 16 gauge lines
// drawn as outlines" (a preview has no expectations to count).
std::string preview_account(const Scenario &scenario, const ScenarioRunner &runner) {
    size_t running = 0, not_run = 0, outlines = 0;
    for (const auto &w : runner.windows())
        for (const WindowGauge &g : w->gauges) {
            ++(g.not_run.empty() ? running : not_run);
            outlines += !g.not_run.empty() && g.box.width != 0;
        }
    const size_t opened = runner.windows().size(), planned = scenario.commands.size();
    return "opened " + (opened == planned ? std::to_string(opened) : std::to_string(opened) + " of " + std::to_string(planned)) +
           (planned == 1 ? " window: " : " windows: ") + std::to_string(running) + (running == 1 ? " gauge" : " gauges") +
           " started, " + std::to_string(not_run) + (not_run == 1 ? " gauge line" : " gauge lines") + " not run (" +
           std::to_string(outlines) + " drawn as outlines)";
}

int run(const CommandLine &line) {
    if (line.help) {
        begin_verdict();
        std::cout << usage << "\n" << help_text;
        return 0;
    }
    // The whole file is read and checked before any module is loaded or any file written.
    const Scenario scenario = read_scenario(line);
    StreamedFile trace;
    check_outputs(line, scenario, trace);

    Panel panel;
    panel.trace = [&trace](const std::string &text) { trace.line(text); };
    ScenarioRunner runner(panel, line.run, std::cout, std::cerr);
    int failed = 0;
    std::string live_account;  // what a live run did, said instead of the expectations
    if (line.window) live_account = run_live_window(panel, runner, scenario, {line.scale, line.run.cycle_ms, line.run.out_dir, line.run.verbose});
    else failed = runner.run(scenario);
    const std::string summary = runner.summary();
    set_crash_where(scenario.file + ": after the last line, closing the panel");
    panel.close();
    // Every gauge is gone: what the run says is decided, and nothing on another thread changes it.
    begin_verdict();

    trace.finish();
    if (!line.summary_file.empty()) write_text_file(line.summary_file, summary);
    commit_outputs();
    if (line.run.verbose) std::cout << "\n" << summary;
    if (line.window) std::cout << "panel_host: " << line.scenario << ": " << live_account << "\n";
    else if (is_panel_config_file(line.scenario))
        std::cout << "panel_host: " << line.scenario << ": " << preview_account(scenario, runner) << "\n";
    else
        std::cout << "panel_host: " << line.scenario << ": " << runner.expectations_met() << " expectations met, "
                  << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

int refuse(const std::string &message, bool with_usage) {
    begin_verdict();
    discard_outputs();
    std::cout.flush();
    std::cerr << "panel_host: " << one_line(message) << "\n";
    if (with_usage) std::cerr << usage << "\n";
    return 2;
}


// `panel_host check [--gauges DIR] [--file-pictures] [--call-limit-ms N] [--run-limit-s N] FILE`: one
// module file or one panel configuration (the options go with a configuration, whose gauges run).
int check(int argc, char **argv) {
    std::string gauges_dir = bench_directory();
    std::string file;
    bool options = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = i + 1 < argc;
        if (arg == "--gauges" && valued) gauges_dir = argv[++i], options = true;
        else if (arg == "--call-limit-ms" && valued) set_call_limit_ms(read_call_limit(argv[++i])), options = true;
        else if (arg == "--run-limit-s" && valued) set_run_limit_s(read_run_limit(argv[++i])), options = true;
        else if (arg == "--file-pictures") set_preview_file_pictures(true), options = true;
        else if (!file.empty() || (!arg.empty() && arg[0] == '-'))
            throw UsageError("check takes one module file or panel configuration");
        else file = arg;
    }
    if (file.empty()) throw UsageError("check takes one module file or panel configuration");
    if (is_panel_config_file(file)) return check_panel_config_file(file, gauges_dir, std::cout);
    if (options)
        throw UsageError("--gauges, --file-pictures, --call-limit-ms and --run-limit-s go with a panel configuration");
    // Nothing of a module runs: its check is decided from the file alone.
    begin_verdict();
    return check_module_file(file, std::cout, system_dll_folder());
}

}  // namespace

int main(int argc, char **argv) {
    // Before any other thread starts: a stop from outside (Ctrl-C, SIGTERM) removes the part files.
    watch_stop_signals(remove_part_files_now);
    install_crash_guard();
    // The release this bench belongs to, the same as the gauges' (the project's VERSION file).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        begin_verdict();
        std::cout << "panel_host " ZEL_SWITCHES_VERSION "\n";
        return 0;
    }
    try {
        if (argc >= 2 && std::strcmp(argv[1], "check") == 0) return check(argc, argv);
        return run(read_command_line(argc, argv));
    } catch (const UsageError &error) {
        return refuse(error.what(), true);
    } catch (const std::exception &error) {
        return refuse(error.what(), false);
    }
}
