// panel_host: the stand-in panel system. Loads gauge modules, drives them as a panel does and runs
// a scenario file against them.
//
//   panel_host [--modules DIR] [--out DIR] [--trace FILE] [--summary FILE] [--cycle-ms N]
//              [--real-time] [--verbose] [--window [--scale N]] SCENARIO
//   panel_host --version
//
// Exit codes: 0 every expectation met; 1 an expectation failed; 2 bad input (usage, a module or
// bitmap the bench cannot use, a scenario line it cannot run).
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>

#include "panel_host/bench_error.h"
#include "panel_host/live_window.h"
#include "panel_host/module_loader.h"
#include "panel_host/output_files.h"
#include "panel_host/panel.h"
#include "panel_host/scenario.h"
#include "panel_host/scenario_runner.h"

namespace {

struct CommandLine {
    RunOptions run;
    std::string scenario;
    std::string trace_file;
    std::string summary_file;
    bool window = false;  // the live panel instead of the scenario's script
    uint32_t scale = 0;   // the live panel's scale; 0 fits the screen
};

const char usage[] =
    "usage: panel_host [--modules DIR] [--out DIR] [--trace FILE] [--summary FILE] [--cycle-ms N] "
    "[--real-time] [--verbose] [--window [--scale N]] SCENARIO";

CommandLine read_command_line(int argc, char **argv) {
    CommandLine line;
    line.run.modules_dir = bench_directory();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char *option) -> std::string {
            if (i + 1 >= argc) throw BenchError(std::string(option) + " needs a value\n" + usage);
            return argv[++i];
        };
        if (arg == "--modules") line.run.modules_dir = value("--modules");
        else if (arg == "--out") line.run.out_dir = value("--out");
        else if (arg == "--trace") line.trace_file = value("--trace");
        else if (arg == "--summary") line.summary_file = value("--summary");
        else if (arg == "--real-time") line.run.real_time = true;
        else if (arg == "--verbose") line.run.verbose = true;
        else if (arg == "--window") line.window = true;
        else if (arg == "--scale") line.scale = read_live_scale(value("--scale"));
        else if (arg == "--cycle-ms") {
            const std::string text = value("--cycle-ms");
            unsigned ms = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
            if (error != std::errc() || end != text.data() + text.size() || ms == 0 || ms > 10000)
                throw BenchError("--cycle-ms must be 1 to 10000 milliseconds, not \"" + text + "\"");
            line.run.cycle_ms = ms;
        } else if (!arg.empty() && arg[0] == '-') {
            throw BenchError("unknown option " + arg + "\n" + usage);
        } else if (line.scenario.empty()) {
            line.scenario = arg;
        } else {
            throw BenchError("one scenario file at a time, not also " + arg + "\n" + usage);
        }
    }
    if (line.scenario.empty()) throw BenchError(std::string("no scenario file given\n") + usage);
    if (line.scale != 0 && !line.window) throw BenchError(std::string("--scale goes with --window\n") + usage);
    return line;
}

int run(const CommandLine &line) {
    // The whole file is read and checked before any module is loaded or any file written.
    const Scenario scenario = parse_scenario_file(line.scenario);
    StreamedFile trace;
    if (!line.trace_file.empty()) trace.open(line.trace_file);

    Panel panel;
    panel.trace = [&trace](const std::string &text) { trace.line(text); };
    ScenarioRunner runner(panel, line.run, std::cout, std::cerr);
    int failed = 0;
    if (line.window) run_live_window(panel, runner, scenario, {line.scale, line.run.cycle_ms});
    else failed = runner.run(scenario);
    const std::string summary = runner.summary();
    panel.close();

    trace.finish();
    if (!line.summary_file.empty()) write_text_file(line.summary_file, summary);
    if (line.run.verbose) std::cout << "\n" << summary;
    std::cout << "panel_host: " << line.scenario << ": " << runner.expectations_met() << " expectations met, "
              << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    // The release this bench belongs to, the same as the gauges' (the project's VERSION file).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "panel_host " ZEL_SWITCHES_VERSION "\n";
        return 0;
    }
    try {
        return run(read_command_line(argc, argv));
    } catch (const BenchError &error) {
        std::cout.flush();
        std::cerr << "panel_host: " << error.what() << "\n";
        return 2;
    } catch (const std::exception &error) {
        std::cout.flush();
        std::cerr << "panel_host: " << error.what() << "\n";
        return 2;
    }
}
