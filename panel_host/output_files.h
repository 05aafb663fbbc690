#pragma once
// The files the bench writes (snapshots, trace, summary, click audio) appear whole or not at all:
// each is written beside its final name with ".part" added and renamed into place when complete.
#include <cstdio>
#include <string>

// Renames `part` to `final_path`, replacing an older file. Throws BenchError on failure.
void move_into_place(const std::string &part, const std::string &final_path);

// Writes `text` to `path` through a part file. Throws BenchError naming the path on failure.
void write_text_file(const std::string &path, const std::string &text);

// A text file written line by line as the run goes (the trace), flushed at every line so that it
// shows how far a run came; finish() moves it into place, abandon() removes it.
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
    void abandon();

private:
    std::FILE *file_ = nullptr;
    std::string path_;
};

// "dir/name" unless `name` is absolute.
std::string join_path(const std::string &dir, const std::string &name);
