// Reading an input file whole, after making sure of what it is. The file is opened without waiting
// (a FIFO would otherwise hold the open until a writer comes) and judged by what the open handle is,
// so that the file read is the file judged.
#include "panel_host/input/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "panel_host/input/input_open.h"
#include "panel_host/text/bench_error.h"

namespace {

std::string kind_of(const struct stat &status) {
    if (S_ISDIR(status.st_mode)) return "a folder";
    if (S_ISFIFO(status.st_mode)) return "a FIFO";
    if (S_ISCHR(status.st_mode)) return "a device";
    return "not a regular file";
}

BenchError cannot_read(const std::string &file, const char *what, const std::string &why) {
    return BenchError(file + ": cannot read the " + what + " file" + (why.empty() ? "" : ": " + why));
}

// Refuses a status that is no regular file or too large.
void require_status(const struct stat &status, const std::string &file, const char *what, uint64_t limit) {
    if (!S_ISREG(status.st_mode)) {
        const std::string kind = kind_of(status);
        throw cannot_read(file, what, kind == "not a regular file" ? kind : "it is " + kind + ", not a regular file");
    }
    if (uint64_t(status.st_size) > limit)
        throw cannot_read(file, what, "it is " + std::to_string(uint64_t(status.st_size)) + " bytes; a " + what +
                                          " file is at most " + std::to_string(limit) + " bytes");
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string read_input_file(const std::string &file, const char *what, uint64_t limit) {
    Descriptor in;
    in.fd = open_input(file.c_str());
    if (in.fd < 0) {
        // Windows refuses to open a folder: say what it is, as the native build does.
        struct stat status;
        if (stat(file.c_str(), &status) == 0) require_status(status, file, what, limit);
        throw cannot_read(file, what, "");
    }
    struct stat status;
    if (fstat(in.fd, &status) != 0) throw cannot_read(file, what, std::strerror(errno));
    require_status(status, file, what, limit);
    // Read no more than the limit allows, even when the file grows while it is read.
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const auto got = read(in.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw cannot_read(file, what, std::strerror(errno));
        if (got == 0) break;
        bytes.append(buffer, size_t(got));
        if (bytes.size() > limit)
            throw cannot_read(file, what, "it grew while read; a " + std::string(what) + " file is at most " +
                                              std::to_string(limit) + " bytes");
    }
    return bytes;
}

void require_input_file(const std::string &file, const char *what, uint64_t limit) {
    struct stat status;
    if (stat(file.c_str(), &status) != 0) return;
    require_status(status, file, what, limit);
}
