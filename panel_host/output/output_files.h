#pragma once
// The files a run writes (snapshots, trace, summary, click audio) appear all or none: each is written
// beside its final name with ".part" added, and only when the run has run to its end (every
// expectation met or some failed) does commit_outputs() move every one into place. A run refused as
// bad input, or ended by a crashing gauge, removes its part files and leaves no output, and the
// older files of those names as they were.
#include <cstddef>
#include <string>

#include "panel_host/os/file_paths.h"  // join_path, for the paths of the outputs
#include "panel_host/os/new_file.h"

// Registers `path` as an output of this run and creates its part file, new and exclusive: PATH.part,
// or PATH.part2 to PATH.part100 when that name is taken (a file or link of that name, a user's own
// or one left by a run killed outright, is never opened, replaced or removed). An output begun
// again (a second snapshot of one name) starts a new part file. Throws BenchError "cannot write
// PATH: the system's reason".
void begin_output(const std::string &path);

// Whether `name` ends in a suffix that the bench adds to an output's name for its part file or
// for the older file it sets aside (".part", ".part7", ".older", ".older2"): two outputs whose
// names differ by one are one file through the bench's own naming. Compare names as
// file_identity() gives them (on Windows in lower case, as the system compares them).
bool has_bench_suffix(const std::string &name, const std::string &stem);

// Appends to `path`'s part file. Throws BenchError "cannot write PATH: the system's reason".
void write_output(const std::string &path, const void *data, size_t size);

// Flushes `path`'s part file to the disk and closes it, ready for commit_outputs(). Throws
// BenchError "cannot write PATH: the system's reason".
void finish_output(const std::string &path);

// The same as begin_output() only, so that a file the run cannot write is refused before the run
// starts; the part file stays open for write_text_file().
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
// nothing (a stop from outside calls it, holding the StopHold lock).
void remove_part_files_now();

// Makes a missing folder (and the missing folders above it; a run that is refused removes them again
// while they are empty), then refuses one that the bench cannot write into, with the system's reason.
void check_output_folder(const std::string &dir);

// Writes `bytes` whole as output `path` (into its reserved part file, if any), flushed and closed.
// Throws BenchError naming the path on failure, with the output dropped and its part file removed.
void write_text_file(const std::string &path, const std::string &bytes);
void write_output_file(const std::string &path, const void *data, size_t size);

// Writes `bytes` as `path` at once, whole or not at all: into its part file, then moved over the
// older file of that name (a designer's file saved from the live panel). Throws BenchError naming
// the path on failure, with no part file left and the older file as it was.
void write_file_now(const std::string &path, const std::string &bytes);

// A text output written line by line as the run goes (the trace), each line written through to the
// system so that its part file shows how far a run came; finish() flushes and closes it for
// commit_outputs() and throws for any line that could not be written.
class StreamedFile {
public:
    StreamedFile() = default;
    StreamedFile(const StreamedFile &) = delete;
    StreamedFile &operator=(const StreamedFile &) = delete;

    void open(const std::string &path);  // throws BenchError
    bool is_open() const { return !path_.empty(); }
    void line(const std::string &text);
    void finish();   // throws BenchError

private:
    std::string path_;
    std::string failure_;  // the first line's failure, "" while all went in
};
