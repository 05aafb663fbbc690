// All-or-none output files.
#include "panel_host/output/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "panel_host/text/bench_error.h"
#include "panel_host/os/file_replace.h"
#include "panel_host/os/part_files.h"

namespace {

using PendingOutput = PartFile;

// This run's outputs, in the order they were begun (kept at the floor for the crash guard).
std::vector<PendingOutput> &pending() { return part_files(); }

std::vector<PendingOutput>::iterator find_pending(const std::string &path) {
    return std::find_if(pending().begin(), pending().end(), [&](const PendingOutput &o) { return o.path == path; });
}

// An output in place, and the name under which the older file it replaced waits ("" if none)
// until every output of the run is in place.
struct PlacedOutput {
    std::string path;
    std::string older;
};

// A free name beside `path` for its older file while the outputs are moved; "" if there is none.
std::string aside_name(const std::string &path) {
    for (int n = 1; n <= 1000; ++n) {
        std::string name = path + ".older" + (n == 1 ? "" : std::to_string(n));
        if (path_kind(name) == PathKind::none) return name;
    }
    return {};
}

// Puts back what a failed move changed: each output placed so far removed, or its older file
// returned to its name.
void put_back(const std::vector<PlacedOutput> &placed) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (it->older.empty()) remove_file_now(it->path.c_str());
        else replace_file(it->older, it->path);
    }
}

// Moves one output into place, setting its older file aside first. Returns "" or the reason.
std::string place_output(const PendingOutput &output, PlacedOutput &placed) {
    placed = {output.path, ""};
    if (path_kind(output.path) != PathKind::none) {
        placed.older = aside_name(output.path);
        if (placed.older.empty()) return "no free name beside it for the older file (" + output.path + ".older)";
        const std::string reason = replace_file(output.path, placed.older);
        if (!reason.empty()) return reason;
    }
    const std::string reason = replace_file(output.part, output.path);
    if (!reason.empty() && !placed.older.empty()) replace_file(placed.older, output.path);
    return reason;
}

// All or none: every target is checked before anything is moved, and when a move fails all the
// same, every output already moved is taken back and the older files return to their names.
// Throws BenchError naming the output that could not be written; no part file is left.
void move_into_place(const std::vector<PendingOutput> &outputs) {
    std::string failure;
    for (const PendingOutput &output : outputs)
        if (failure.empty() && path_kind(output.path) == PathKind::folder)
            failure = "cannot write " + output.path + ": a folder has that name";
    std::vector<PlacedOutput> placed;
    for (size_t i = 0; i < outputs.size() && failure.empty(); ++i) {
        PlacedOutput moved;
        const std::string reason = place_output(outputs[i], moved);
        if (reason.empty()) placed.push_back(moved);
        else failure = "cannot write " + outputs[i].path + ": " + reason;
    }
    if (failure.empty()) {
        for (const PlacedOutput &moved : placed)
            if (!moved.older.empty()) remove_file_now(moved.older.c_str());
        return;
    }
    put_back(placed);
    for (size_t i = placed.size(); i < outputs.size(); ++i) std::remove(outputs[i].part.c_str());
    throw BenchError(failure);
}

}  // namespace

std::string begin_output(const std::string &path) {
    const auto found = find_pending(path);
    if (found != pending().end()) return found->part;
    pending().push_back({path, path + ".part", nullptr});
    return pending().back().part;
}

void reserve_output(const std::string &path) {
    const std::string part = begin_output(path);
    std::FILE *file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) {
        const std::string reason = std::strerror(errno);
        pending().erase(find_pending(path));
        throw BenchError("cannot write " + path + ": " + reason);
    }
    std::fclose(file);
}

void forget_output(const std::string &path) {
    const auto found = find_pending(path);
    if (found == pending().end()) return;
    std::remove(found->part.c_str());
    pending().erase(found);
}

void commit_output(const std::string &path) {
    const auto found = find_pending(path);
    if (found == pending().end()) return;
    std::vector<PendingOutput> one{*found};
    pending().erase(found);
    move_into_place(one);
}

void commit_outputs() {
    std::vector<PendingOutput> outputs;
    outputs.swap(pending());
    move_into_place(outputs);
}

namespace {

std::vector<std::string> &made_folders();

// A missing --out folder is made, with the folders above it that are missing too.
void make_output_folder(const std::string &dir) {
    std::vector<std::string> missing;
    struct stat info {};
    for (std::string at = dir; !at.empty() && stat(at.c_str(), &info) != 0 && errno == ENOENT;) {
        missing.push_back(at);
        size_t slash = at.find_last_of("/\\");
        while (slash != std::string::npos && slash > 0 && (at[slash - 1] == '/' || at[slash - 1] == '\\')) --slash;
        if (slash == std::string::npos || slash == 0) break;
        at.resize(slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
#ifdef _WIN32
        if (mkdir(it->c_str()) != 0) return;
#else
        if (mkdir(it->c_str(), 0777) != 0) return;
#endif
        made_folders().insert(made_folders().begin(), *it);
    }
}

// The --out folders this run made, innermost first: a run refused removes them again.
std::vector<std::string> &made_folders() {
    static std::vector<std::string> made;
    return made;
}

}  // namespace

void discard_outputs() {
    remove_part_files_now();
    pending().clear();
    for (const std::string &dir : made_folders()) rmdir(dir.c_str());  // only while empty
    made_folders().clear();
}

void remove_part_files_now() {
    // An open file cannot be removed on Windows: streamed outputs are closed first.
    for (PendingOutput &output : pending()) {
        if (output.open_file != nullptr) std::fclose(output.open_file);
        output.open_file = nullptr;
        remove_file_now(output.part.c_str());
    }
}

static void note_open_file(const std::string &path, std::FILE *file) {
    const auto found = find_pending(path);
    if (found != pending().end()) found->open_file = file;
}

void check_output_folder(const std::string &dir) {
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 && errno == ENOENT) make_output_folder(dir);
    if (stat(dir.c_str(), &info) != 0) throw BenchError("--out " + dir + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) throw BenchError("--out " + dir + ": not a folder");
    // Whether a file can be made there, as the snapshots will be.
    const std::string probe = join_path(dir, ".panel_host_probe.part");
    std::FILE *file = std::fopen(probe.c_str(), "wb");
    if (file == nullptr) throw BenchError("--out " + dir + ": cannot write into it: " + std::strerror(errno));
    std::fclose(file);
    std::remove(probe.c_str());
}

void write_text_file(const std::string &path, const std::string &text) {
    const std::string part = begin_output(path);
    std::FILE *file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) throw BenchError("cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) throw BenchError("cannot write " + path + ": " + std::strerror(errno));
}

StreamedFile::~StreamedFile() {
    if (file_ == nullptr) return;
    // Unless discard_outputs() has closed it already.
    const auto found = find_pending(path_);
    if (found == pending().end() || found->open_file != file_) return;
    found->open_file = nullptr;
    std::fclose(file_);
}

void StreamedFile::open(const std::string &path) {
    path_ = path;
    file_ = std::fopen(begin_output(path).c_str(), "wb");
    if (file_ == nullptr) {
        const std::string reason = std::strerror(errno);
        forget_output(path);
        throw BenchError("cannot write " + path + ": " + reason);
    }
    note_open_file(path, file_);
}

void StreamedFile::line(const std::string &text) {
    if (file_ == nullptr) return;
    if (std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::fflush(file_) != 0)
        failed_ = true;
}

void StreamedFile::finish() {
    if (file_ == nullptr) return;
    note_open_file(path_, nullptr);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed || failed_) throw BenchError("cannot write " + path_ + ": the disk refused part of it");
}
