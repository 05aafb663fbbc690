#pragma once
// A live session on a panel configuration of the test's own, in a folder of its own: the panel, its
// runner and the session, with every line the panel traces and everything the runner says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "panel_host/live/live_session.h"
#include "panel_host/scenario/scenario.h"

struct LiveConfigFixture : ::testing::Test {
    explicit LiveConfigFixture(const std::string &folder_name)
        : folder(std::filesystem::temp_directory_path() / (folder_name + " " + std::to_string(::getpid()))) {}

    std::filesystem::path folder;
    std::filesystem::path cfg = folder / "panel.cfg";
    std::vector<std::string> trace;
    std::ostringstream said, errors;
    std::unique_ptr<Panel> panel;
    std::unique_ptr<ScenarioRunner> runner;
    std::unique_ptr<LiveSession> session;

    // A new panel, runner and session on `cfg` (the older ones closed first), loading modules from
    // `modules_dir` and a configuration's gauges from the native build's.
    void open(const std::string &modules_dir) {
        close();
        panel = std::make_unique<Panel>();
        panel->trace = [this](const std::string &line) { trace.push_back(line); };
        RunOptions options;
        options.modules_dir = modules_dir;
        options.gauges_dir = NATIVE_GAUGES;
        options.out_dir = folder.string();
        runner = std::make_unique<ScenarioRunner>(*panel, options, said, errors);
        session = std::make_unique<LiveSession>(*panel, *runner, folder.string());
        session->start(live_panel_config_scenario(cfg.string()));
    }
    void close() {
        session.reset();
        runner.reset();
        if (panel) panel->close();
        panel.reset();
    }
    void TearDown() override {
        close();
        std::filesystem::remove_all(folder);
    }
};
