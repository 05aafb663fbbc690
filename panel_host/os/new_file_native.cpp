// POSIX: the file is made by open(O_CREAT | O_EXCL | O_NOFOLLOW), which fails on any name that is
// taken, a symbolic link included (dangling or not); write is repeated until every byte is in,
// fsync brings the data to the disk, where a full disk or a quota can still refuse it, and close
// is checked last.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "panel_host/os/new_file.h"

NewFileResult create_new_file(const std::string &path) {
    NewFileResult result;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.name_taken = errno == EEXIST;
        result.reason = std::strerror(errno);
        return result;
    }
    result.handle = fd;
    return result;
}

std::string write_to_file(FileHandle handle, const void *data, size_t size) {
    const char *next = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = write(int(handle), next, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::strerror(errno);
        if (written == 0) return "the system wrote nothing";
        next += written;
        size -= size_t(written);
    }
    return {};
}

bool is_same_file(FileHandle handle, const std::string &path) {
    struct stat open_file {}, named {};
    return fstat(int(handle), &open_file) == 0 && lstat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::string flush_and_close_file(FileHandle handle) {
    // A file system that keeps no disk of its own (EINVAL, ENOTSUP) has nothing to flush.
    std::string reason;
    if (fsync(int(handle)) != 0 && errno != EINVAL && errno != ENOTSUP) reason = std::strerror(errno);
    if (close(int(handle)) != 0 && reason.empty() && errno != EINTR) reason = std::strerror(errno);
    return reason;
}

void close_file_now(FileHandle handle) {
    if (handle != NO_FILE) close(int(handle));
}

bool make_folder(const std::string &path) { return mkdir(path.c_str(), 0777) == 0; }
