#pragma once
// The files a run writes (snapshots, trace, summary, click audio) appear all or none: each is written
// beside its final name with ".part" added, and only when the run has run to its end (every
// expectation met or some failed) does commit_outputs() move every one into place. A run refused as
// bad input, or ended by a crashing gauge, removes its part files and leaves no output, and the
// older files of those names as they were.
#include <cstdio>
#include <string>

#include "panel_host/os/file_paths.h"  // join_path, for the paths of the outputs

// Registers `path` as an output of this run and returns the part file to write it to.
std::string begin_output(const std::string &path);

// Creates `path`'s part file empty, so that a file the run cannot write is refused before the run
// starts. Throws BenchError "cannot write PATH: the system's reason".
void reserve_output(const std::string &path);

// Drops `path` from the outputs and removes its part file (an output that was not produced after all).
void forget_output(const std::string &path);

// Moves one output into place now, before the run ends (the live panel's snapshot key, whose file
// the designer looks at while the panel runs on). Throws BenchError on failure, leaving the older
// file of that name as it was.
void commit_output(const std::string &path);

// Moves every part file into place, all or none: every target is checked first (a folder of that
// name is refused), each older file is set aside as NAME.older until all are in, and a move that
// fails all the same takes back the ones before it and returns the older files to their names.
// Throws BenchError naming the output that cannot be written, after removing every part file.
void commit_outputs();

// Removes every part file still waiting.
void discard_outputs();

// The same, leaving the list as it is: only closes and removes files, allocates nothing and throws
// nothing.
void remove_part_files_now();

// Makes a missing folder (and the missing folders above it; a run that is refused removes them again
// while they are empty), then refuses one that the bench cannot write into, with the system's reason.
void check_output_folder(const std::string &dir);

// Writes `text` as output `path`. Throws BenchError naming the path on failure.
void write_text_file(const std::string &path, const std::string &text);

// A text output written line by line as the run goes (the trace), flushed at every line so that its
// part file shows how far a run came; finish() closes it for commit_outputs().
class StreamedFile {
public:
    StreamedFile() = default;
    ~StreamedFile();
    StreamedFile(const StreamedFile &) = delete;
    StreamedFile &operator=(const StreamedFile &) = delete;

    void open(const std::string &path);  // throws BenchError
    bool is_open() const { return file_ != nullptr; }
    void line(const std::string &text);
    void finish();   // throws BenchError

private:
    std::FILE *file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};
