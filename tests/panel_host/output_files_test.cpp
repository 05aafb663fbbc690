// The outputs of a run, all or none: every output in place with no older or part file left, or
// none, with the older files of those names as they were, wherever among the outputs a move fails;
// and the names that the system would write as one file, told apart before the run.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "panel_host/output/output_files.h"
#include "panel_host/output/output_paths.h"
#include "panel_host/os/file_replace.h"
#include "panel_host/text/bench_error.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Every name in the folder, sorted, folders marked with a trailing /.
std::vector<std::string> names_in(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

struct OutputFolder : ::testing::Test {
    fs::path dir;

    void SetUp() override {
        discard_outputs();
        std::string pattern = (fs::temp_directory_path() / "output files XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        discard_outputs();
        fs::remove_all(dir);
    }
    std::string at(const std::string &name) const { return (dir / name).string(); }
};

TEST_F(OutputFolder, EveryOutputReplacesItsOlderFileAndNothingElseIsLeft) {
    write_file(dir / "trace.txt", "older trace");
    write_text_file(at("trace.txt"), "new trace");
    write_text_file(at("a.png"), "new picture");
    commit_outputs();
    EXPECT_EQ(read_file(dir / "trace.txt"), "new trace");
    EXPECT_EQ(read_file(dir / "a.png"), "new picture");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.png", "trace.txt"}));
}

// A move can fail after the check of every target (here: a part file gone before the end). Wherever
// it fails, among outputs with and without an older file, each older file is back under its name,
// and no output of this run, part file or set-aside copy is left.
TEST_F(OutputFolder, AFailedMoveTakesBackEveryOutputAndReturnsTheOlderFiles) {
    const std::vector<std::string> names{"trace.txt", "summary.txt", "a.png", "b.png"};
    const std::vector<bool> had_older{true, false, true, false};
    for (size_t failing = 0; failing < names.size(); ++failing) {
        SCOPED_TRACE("the move of " + names[failing] + " fails");
        fs::remove_all(dir);
        fs::create_directory(dir);
        for (size_t i = 0; i < names.size(); ++i) {
            if (had_older[i]) write_file(dir / names[i], "older " + names[i]);
            write_text_file(at(names[i]), "new " + names[i]);
        }
        fs::remove(dir / (names[failing] + ".part"));
        try {
            commit_outputs();
            ADD_FAILURE() << "committed with a part file missing";
        } catch (const BenchError &error) {
            EXPECT_NE(std::string(error.what()).find("cannot write " + at(names[failing]) + ": "), std::string::npos)
                << error.what();
        }
        std::vector<std::string> older;
        for (size_t i = 0; i < names.size(); ++i) {
            if (!had_older[i]) continue;
            older.push_back(names[i]);
            EXPECT_EQ(read_file(dir / names[i]), "older " + names[i]);
        }
        std::sort(older.begin(), older.end());
        EXPECT_EQ(names_in(dir), older);
    }
}

TEST_F(OutputFolder, AFolderOfAnOutputsNameIsRefusedBeforeAnythingMoves) {
    write_file(dir / "trace.txt", "older trace");
    fs::create_directory(dir / "b.png");
    write_text_file(at("trace.txt"), "new trace");
    write_text_file(at("b.png"), "new picture");
    try {
        commit_outputs();
        ADD_FAILURE() << "committed over a folder";
    } catch (const BenchError &error) {
        EXPECT_EQ(std::string(error.what()), "cannot write " + at("b.png") + ": a folder has that name");
    }
    EXPECT_EQ(read_file(dir / "trace.txt"), "older trace");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"b.png/", "trace.txt"}));
}

// A part file is made new: whatever has its name already (a user's own file, a link to another
// file, dangling or not, a folder) is left exactly as it was and another part name is taken; when
// every part name is taken the output is refused, naming them.
TEST_F(OutputFolder, APartFileIsNeverOpenedThroughANameThatIsTaken) {
    write_file(dir / "victim.txt", "the victim");
    const std::vector<std::string> taken_by{"file", "link", "dangling link", "folder"};
    for (const std::string &taken : taken_by) {
        SCOPED_TRACE("t.png.part taken by a " + taken);
        const fs::path part = dir / "t.png.part";
        fs::remove_all(part);
        if (taken == "file") write_file(part, "the user's own");
        if (taken == "link") fs::create_symlink(dir / "victim.txt", part);
        if (taken == "dangling link") fs::create_symlink(dir / "no_such_file", part);
        if (taken == "folder") fs::create_directory(part);
        write_text_file(at("t.png"), "the picture");
        commit_outputs();
        EXPECT_EQ(read_file(dir / "t.png"), "the picture");
        EXPECT_EQ(read_file(dir / "victim.txt"), "the victim");
        EXPECT_FALSE(fs::exists(dir / "no_such_file"));
        EXPECT_EQ(fs::symlink_status(part).type(), taken == "file"     ? fs::file_type::regular
                                                   : taken == "folder" ? fs::file_type::directory
                                                                       : fs::file_type::symlink);
        if (taken == "file") {
            EXPECT_EQ(read_file(part), "the user's own");
        }
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"t.png", taken == "folder" ? "t.png.part/" : "t.png.part", "victim.txt"}));
        fs::remove(dir / "t.png");
    }
    for (int n = 2; n <= 100; ++n) write_file(dir / ("t.png.part" + std::to_string(n)), "taken");
    try {
        write_text_file(at("t.png"), "the picture");
        ADD_FAILURE() << "written with every part name taken";
    } catch (const BenchError &error) {
        EXPECT_EQ(std::string(error.what()), "cannot write " + at("t.png") + ": its part file names " + at("t.png") +
                                                 ".part to " + at("t.png") + ".part100 are all taken (left by runs that "
                                                 "were killed?); the bench opens none of them");
    }
    EXPECT_FALSE(fs::exists(dir / "t.png"));
    EXPECT_EQ(read_file(dir / "t.png.part2"), "taken");
}

// While one lives, no file of this process may grow past `bytes` (SIGXFSZ ignored, so that a write
// past it fails as on a full disk).
struct FileSizeLimit {
    rlimit before{};
    void (*handler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before);
        handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
    }
};

// An output that cannot be written whole fails with the system's reason and is dropped: its part
// file is gone and a later commit (the live panel runs on after a failed snapshot) places nothing
// over the older file. A streamed output's failure is told when it is finished.
TEST_F(OutputFolder, AnOutputThatCannotBeWrittenWholeIsDroppedAndTheOlderFileKept) {
    write_file(dir / "a.png", "older picture");
    write_file(dir / "trace.txt", "older trace");
    {
        const FileSizeLimit limit(1000);
        try {
            write_text_file(at("a.png"), std::string(4000, 'p'));
            ADD_FAILURE() << "a picture past the limit written";
        } catch (const BenchError &error) {
            EXPECT_EQ(std::string(error.what()), "cannot write " + at("a.png") + ": File too large");
        }
    }
    commit_outputs();
    EXPECT_EQ(read_file(dir / "a.png"), "older picture");
    {
        const FileSizeLimit limit(1000);
        StreamedFile trace;
        trace.open(at("trace.txt"));
        for (int i = 0; i < 100; ++i) trace.line("a line of the trace, one of a hundred");
        try {
            trace.finish();
            ADD_FAILURE() << "a trace past the limit finished";
        } catch (const BenchError &error) {
            EXPECT_EQ(std::string(error.what()), "cannot write " + at("trace.txt") + ": File too large");
        }
    }
    discard_outputs();  // as a run refused with 2 does
    commit_outputs();
    EXPECT_EQ(read_file(dir / "a.png"), "older picture");
    EXPECT_EQ(read_file(dir / "trace.txt"), "older trace");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.png", "trace.txt"}));
}

// The live panel's snapshot key moves one output now; the others wait for the end of the run.
TEST_F(OutputFolder, OneOutputMovesOnItsOwnAndKeepsTheOlderFileWhenItCannot) {
    write_text_file(at("live_1.png"), "first");
    write_text_file(at("trace.txt"), "trace");
    commit_output(at("live_1.png"));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"live_1.png", "trace.txt.part"}));
    fs::create_directory(dir / "live_2.png");
    write_text_file(at("live_2.png"), "second");
    EXPECT_THROW(commit_output(at("live_2.png")), BenchError);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"live_1.png", "live_2.png/", "trace.txt.part"}));
    commit_outputs();
    EXPECT_EQ(read_file(dir / "trace.txt"), "trace");
}

// Names that the system writes as one file, and names that it does not: each pair as an output and
// a second output, then as an output and an input of the run.
TEST_F(OutputFolder, NamesOfOneFileAreToldApartFromNamesOfTwo) {
    fs::create_directories(dir / "out" / "sub");
    fs::create_directory_symlink(dir / "out", dir / "linked out");
    write_file(dir / "run.scenario", "# a scenario\n");
    fs::create_symlink(dir / "run.scenario", dir / "link.scenario");
    struct Case {
        std::string first, second;
        bool one_file;
    };
    const std::string o = at("out");
    const Case cases[] = {
        {o + "/t.png", o + "/t.png", true},
        {o + "/t.png", o + "//t.png", true},
        {o + "/t.png", o + "/./t.png", true},
        {o + "/t.png", o + "/sub/../t.png", true},
        {o + "/t.png", at("linked out") + "/t.png", true},
        {at("run.scenario"), at("link.scenario"), true},  // an input reached through a link
        {o + "/t.png", o + "/T.png", false},              // POSIX names keep their case
        {o + "/t.png", o + "/sub/t.png", false},
        {o + "/no_such_folder/t.png", o + "/t.png", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first + " | " + c.second);
        const bool second_is_link = fs::is_symlink(c.second);
        // Two outputs. Replacing a link replaces the link, not where it leads: two outputs there.
        const bool outputs_clash = c.one_file && !second_is_link;
        std::string said;
        try {
            check_run_files({{c.first, "first", true}, {c.second, "second", true}});
        } catch (const BenchError &error) {
            said = error.what();
        }
        EXPECT_EQ(said, outputs_clash ? "first and second are one file: each output needs a name of its own" : "");
        // The second as an input of the run.
        said.clear();
        try {
            check_run_files({{c.second, "the input", false}, {c.first, "the output", true}});
        } catch (const BenchError &error) {
            said = error.what();
        }
        EXPECT_EQ(said, c.one_file ? "the output would replace the input: an output cannot be a file that the run reads" : "");
    }
}

// Names that the bench's own naming makes one file: an output named as another's part file
// (NAME.part, NAME.part2 ...) or as the name its older file is set aside under (NAME.older ...),
// in either order and through any spelling of the folder. Names that only look alike are two.
TEST_F(OutputFolder, AnOutputNamedAsAnothersPartOrOlderFileIsRefused) {
    fs::create_directories(dir / "out" / "sub");
    const std::string o = at("out");
    const struct {
        std::string second;
        bool one_file;
    } cases[] = {
        {o + "/t.png.part", true},    {o + "/t.png.part2", true},  {o + "/sub/../t.png.part100", true},
        {o + "/t.png.older", true},   {o + "/t.png.older17", true}, {o + "/t.png.parts", false},
        {o + "/t.png.part0", false},  {o + "/t.png.part.png", false}, {o + "/t.png.old", false},
        {o + "/t.png.PART", false},   // POSIX names keep their case (on Windows these are one)
        {o + "/sub/t.png.part", false},
    };
    for (const auto &c : cases) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(c.second + (reversed ? " first" : " second"));
            std::vector<RunFile> files{{o + "/t.png", "the snapshot", true}, {c.second, "--trace", true}};
            if (reversed) std::swap(files[0], files[1]);
            std::string said;
            try {
                check_run_files(files);
            } catch (const BenchError &error) {
                said = error.what();
            }
            EXPECT_EQ(said.find("are one file through the bench's own names") != std::string::npos, c.one_file) << said;
            // Only outputs are written under those names: an input so named is no clash.
            files[reversed ? 0 : 1].output = false;
            EXPECT_NO_THROW(check_run_files(files));
        }
    }
}

// The judgment against what the system does, over many spellings: two names are judged one file
// exactly when a file written under the first is read back under the second. The spellings go
// through folders, links to folders, a link back up, ".", ".." and doubled slashes, in both cases.
TEST_F(OutputFolder, NamesJudgedOneFileAreThoseTheSystemWritesAsOne) {
    fs::create_directories(dir / "out" / "sub");
    fs::create_directory_symlink(dir / "out", dir / "linked");
    fs::create_directory_symlink("..", dir / "out" / "sub" / "up");
    // The steps that can be taken from each folder, and the folder each leads to, so that no
    // spelling leaves the test's folder: 0 the test's folder, 1 out, 2 out/sub.
    struct Step {
        const char *name;
        int to;
    };
    const std::vector<Step> steps_from[] = {
        {{"out", 1}, {"linked", 1}, {".", 0}, {"", 0}},
        {{"sub", 2}, {"..", 0}, {".", 1}, {"", 1}},
        {{"up", 1}, {"..", 1}, {".", 2}, {"", 2}},
    };
    const char *names[] = {"t.png", "T.png", "u.png"};
    std::mt19937 random(20261218);
    auto spelling = [&] {
        std::string path = dir.string();
        int at = 0;
        for (size_t i = 0, count = random() % 6; i < count; ++i) {
            const Step &step = steps_from[at][random() % steps_from[at].size()];
            path += std::string("/") + step.name;
            at = step.to;
        }
        return path + "/" + names[random() % 3];
    };
    int written = 0, same = 0;  // pairs tried, pairs of one file
    for (int i = 0; i < 2000; ++i) {
        const std::string first = spelling(), second = spelling();
        const std::string token = "written as " + first;
        std::ofstream(first, std::ios::binary) << token;
        ++written;
        const bool one_file = read_file(second) == token;
        same += one_file;
        EXPECT_EQ(file_identity(first) == file_identity(second), one_file) << first << "\n" << second;
        fs::remove(first);
    }
    std::cout << written << " pairs of spellings, " << same << " of one file\n";
    EXPECT_GT(same, 50) << "too few spellings of one file to show anything";
    EXPECT_GT(written - same, 50) << "too few spellings of two files to show anything";
}

TEST_F(OutputFolder, AFolderNamedAsAnOutputIsRefusedBeforeTheRun) {
    fs::create_directory(dir / "a.png");
    try {
        check_run_files({{at("a.png"), "the snapshot of s.scenario:4 " + at("a.png"), true}});
        ADD_FAILURE() << "a folder accepted as an output";
    } catch (const BenchError &error) {
        EXPECT_EQ(std::string(error.what()), "cannot write the snapshot of s.scenario:4 " + at("a.png") + ": a folder has that name");
    }
    EXPECT_NO_THROW(check_run_files({{at("a.png"), "a folder the run reads", false}}));
}

}  // namespace
