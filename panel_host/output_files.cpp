// Whole-or-nothing output files.
#include "panel_host/output_files.h"

#include <cerrno>
#include <cstring>

#include "panel_host/bench_error.h"

// Both ways of writing, a whole text at once or a stream fed line by line, fill PATH.part and
// close it before the rename. A stream goes open, line, then finish or abandon, and a non-null
// file_ marks a part file still to be settled. A failed close or rename removes the part file and
// throws.
void move_into_place(const std::string &part, const std::string &final_path) {
#if defined(_WIN32)
    std::remove(final_path.c_str());  // Windows' rename does not replace a file
#endif
    if (std::rename(part.c_str(), final_path.c_str()) != 0) {
        // Read before the remove, which can change errno.
        const std::string reason = std::strerror(errno);
        std::remove(part.c_str());
        throw BenchError("cannot write " + final_path + ": " + reason);
    }
}

void write_text_file(const std::string &path, const std::string &text) {
    const std::string part = path + ".part";
    std::FILE *file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) throw BenchError("cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closed first, so that a short write still releases the file; buffered bytes may fail only
    // here.
    if (std::fclose(file) != 0 || !written) {
        std::remove(part.c_str());
        throw BenchError("cannot write " + path);
    }
    move_into_place(part, path);
}

StreamedFile::~StreamedFile() { abandon(); }

void StreamedFile::open(const std::string &path) {
    path_ = path;
    file_ = std::fopen((path + ".part").c_str(), "wb");
    if (file_ == nullptr) throw BenchError("cannot write " + path + ": " + std::strerror(errno));
}

void StreamedFile::line(const std::string &text) {
    if (file_ == nullptr) return;
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void StreamedFile::finish() {
    if (file_ == nullptr) return;
    const bool closed = std::fclose(file_) == 0;
    // Cleared before anything throws, so that the destructor's abandon() cannot close it twice.
    file_ = nullptr;
    if (!closed) {
        std::remove((path_ + ".part").c_str());
        throw BenchError("cannot write " + path_);
    }
    move_into_place(path_ + ".part", path_);
}

void StreamedFile::abandon() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove((path_ + ".part").c_str());
}

std::string join_path(const std::string &dir, const std::string &name) {
    // With dir "out", "t.txt" gives "out/t.txt", while "/t.txt" and "C:t.txt" come back unchanged.
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
    if (absolute || dir.empty()) return name;
    return dir + "/" + name;
}
