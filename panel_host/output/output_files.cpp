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
#include "panel_host/os/new_file.h"
#include "panel_host/os/part_files.h"
#include "panel_host/os/stop_signals.h"

namespace {

using PendingOutput = PartFile;

// The most part file names tried beside one output: NAME.part, NAME.part2 ... NAME.part100.
constexpr int MOST_PART_NAMES = 100;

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

// The n-th name (from 1) that the bench gives `path`'s part file or older file.
std::string numbered_name(const std::string &path, const char *suffix, int n) {
    return path + suffix + (n == 1 ? "" : std::to_string(n));
}

// A free name beside `path` for its older file while the outputs are moved; "" if there is none.
std::string aside_name(const std::string &path) {
    for (int n = 1; n <= 1000; ++n) {
        std::string name = numbered_name(path, ".older", n);
        if (path_kind(name) == PathKind::none) return name;
    }
    return {};
}

[[noreturn]] void cannot_write(const std::string &path, const std::string &reason) {
    throw BenchError("cannot write " + path + ": " + reason);
}

// A part file made new for `path` under the first of its part names that nothing has.
PendingOutput new_part_file(const std::string &path) {
    for (int n = 1; n <= MOST_PART_NAMES; ++n) {
        const std::string part = numbered_name(path, ".part", n);
        const NewFileResult made = create_new_file(part);
        if (made.handle != NO_FILE) return {path, part, made.handle};
        if (!made.name_taken) cannot_write(path, made.reason);
    }
    cannot_write(path, "its part file names " + path + ".part to " + numbered_name(path, ".part", MOST_PART_NAMES) +
                           " are all taken (left by runs that were killed?); the bench opens none of them");
}

void close_part(PendingOutput &output) {
    close_file_now(output.open_file);
    output.open_file = NO_FILE;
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
        const std::string reason = move_file_to_free_name(output.path, placed.older);
        if (!reason.empty()) return "cannot set the older file aside as " + placed.older + ": " + reason;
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
    for (size_t i = placed.size(); i < outputs.size(); ++i) remove_file_now(outputs[i].part.c_str());
    throw BenchError(failure);
}

}  // namespace

void begin_output(const std::string &path) {
    const StopHold hold;
    forget_output(path);
    pending().push_back(new_part_file(path));
}

bool has_bench_suffix(const std::string &name, const std::string &stem) {
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
    const std::string suffix = name.substr(stem.size());
    for (const char *word : {".part", ".older"}) {
        const size_t length = std::strlen(word);
        if (suffix.compare(0, length, word) != 0) continue;
        const std::string number = suffix.substr(length);
        if (number.empty()) return true;
        if (number.size() <= 4 && number[0] != '0' &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

void write_output(const std::string &path, const void *data, size_t size) {
    const auto found = find_pending(path);
    if (found == pending().end() || found->open_file == NO_FILE) cannot_write(path, "its part file is not open");
    const std::string reason = write_to_file(found->open_file, data, size);
    if (!reason.empty()) cannot_write(path, reason);
}

void finish_output(const std::string &path) {
    const StopHold hold;
    const auto found = find_pending(path);
    if (found == pending().end() || found->open_file == NO_FILE) return;
    const FileHandle file = found->open_file;
    found->open_file = NO_FILE;
    if (!is_same_file(file, found->part)) {
        // Whatever has the name now is not the bench's: it is neither moved into place nor removed.
        const std::string part = found->part;
        close_file_now(file);
        pending().erase(found);
        cannot_write(path, "its part file " + part + " was removed or replaced while the run wrote it");
    }
    const std::string reason = flush_and_close_file(file);
    if (!reason.empty()) cannot_write(path, reason);
}

void reserve_output(const std::string &path) { begin_output(path); }

void forget_output(const std::string &path) {
    const StopHold hold;
    const auto found = find_pending(path);
    if (found == pending().end()) return;
    close_part(*found);
    remove_file_now(found->part.c_str());
    pending().erase(found);
}

void commit_output(const std::string &path) {
    const StopHold hold;
    const auto found = find_pending(path);
    if (found == pending().end()) return;
    std::vector<PendingOutput> one{*found};
    pending().erase(found);
    move_into_place(one);
}

void commit_outputs() {
    const StopHold hold;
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
        if (!make_folder(*it)) return;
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
    const StopHold hold;
    remove_part_files_now();
    pending().clear();
    for (const std::string &dir : made_folders()) rmdir(dir.c_str());  // only while empty
    made_folders().clear();
}

void remove_part_files_now() {
    // An open file cannot be removed on Windows unless opened for it: each is closed first.
    for (PendingOutput &output : pending()) {
        close_part(output);
        remove_file_now(output.part.c_str());
    }
}

void check_output_folder(const std::string &dir) {
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 && errno == ENOENT) make_output_folder(dir);
    if (stat(dir.c_str(), &info) != 0) throw BenchError("--out " + dir + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) throw BenchError("--out " + dir + ": not a folder");
    // Whether a file can be made there, as the snapshots will be: a probe file made new (never one
    // that is there already) and removed.
    for (int n = 1; n <= MOST_PART_NAMES; ++n) {
        const std::string probe = join_path(dir, ".panel_host_probe" + (n == 1 ? std::string() : std::to_string(n)) + ".part");
        const NewFileResult made = create_new_file(probe);
        if (made.name_taken) continue;
        if (made.handle == NO_FILE) throw BenchError("--out " + dir + ": cannot write into it: " + made.reason);
        close_file_now(made.handle);
        remove_file_now(probe.c_str());
        return;
    }
}

void write_text_file(const std::string &path, const std::string &bytes) {
    write_output_file(path, bytes.data(), bytes.size());
}

void write_output_file(const std::string &path, const void *data, size_t size) {
    const auto found = find_pending(path);
    if (found == pending().end() || found->open_file == NO_FILE) begin_output(path);
    try {
        write_output(path, data, size);
        finish_output(path);
    } catch (const BenchError &) {
        // Never moved into place later: the live panel runs on after a snapshot that failed.
        forget_output(path);
        throw;
    }
}

void write_file_now(const std::string &path, const std::string &bytes) {
    write_text_file(path, bytes);  // dropped, with its part file, when it cannot be written
    commit_output(path);
}

void StreamedFile::open(const std::string &path) {
    begin_output(path);
    path_ = path;
}

void StreamedFile::line(const std::string &text) {
    if (path_.empty() || !failure_.empty()) return;
    const std::string whole = text + "\n";
    try {
        write_output(path_, whole.data(), whole.size());
    } catch (const BenchError &error) {
        failure_ = error.what();
    }
}

void StreamedFile::finish() {
    if (path_.empty()) return;
    const std::string path = path_;
    path_.clear();
    if (!failure_.empty()) throw BenchError(failure_);
    finish_output(path);
}
