// All-or-none output files.
#include "panel_host/output/output_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "panel_host/text/bench_error.h"
#include "panel_host/platform/file_replace.h"

namespace {

struct PendingOutput {
    std::string path;
    std::string part;
    std::FILE *open_file = nullptr;  // a streamed output while it is being written
};

// This run's outputs, in the order they were begun.
std::vector<PendingOutput> &pending() {
    static std::vector<PendingOutput> outputs;
    return outputs;
}

std::vector<PendingOutput>::iterator find_pending(const std::string &path) {
    return std::find_if(pending().begin(), pending().end(), [&](const PendingOutput &o) { return o.path == path; });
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
    const PendingOutput output = *found;
    pending().erase(found);
    const std::string reason = replace_file(output.part, output.path);
    if (reason.empty()) return;
    std::remove(output.part.c_str());
    throw BenchError("cannot write " + output.path + ": " + reason);
}

void commit_outputs() {
    std::vector<PendingOutput> outputs;
    outputs.swap(pending());
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string reason = replace_file(outputs[i].part, outputs[i].path);
        if (reason.empty()) continue;
        for (size_t j = i; j < outputs.size(); ++j) std::remove(outputs[j].part.c_str());
        throw BenchError("cannot write " + outputs[i].path + ": " + reason);
    }
}

void discard_outputs() {
    remove_part_files_now();
    pending().clear();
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

std::string join_path(const std::string &dir, const std::string &name) {
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
    if (absolute || dir.empty()) return name;
#ifdef _WIN32
    // In the folder's own style, so that a path in a message reads one way: a folder written with
    // backslashes only is joined with one too.
    const char separator = dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos ? '\\' : '/';
    if (dir.back() == '/' || dir.back() == '\\') return dir + name;
#else
    const char separator = '/';
    if (dir.back() == '/') return dir + name;
#endif
    return dir + separator + name;
}
