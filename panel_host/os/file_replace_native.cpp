// POSIX: rename replaces the target in one step; names are bytes, and a folder is known by the
// path that realpath resolves it to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "panel_host/os/file_replace.h"

namespace {

// `path` made absolute against the current folder, as written otherwise.
std::string absolute(const std::string &path) {
    if (!path.empty() && path[0] == '/') return path;
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return path;
    return std::string(here) + "/" + path;
}

// realpath's answer, or "" when the path cannot be resolved (it does not exist, or a step of it is
// no folder).
std::string resolved(const std::string &path) {
    char *full = realpath(path.c_str(), nullptr);
    if (full == nullptr) return {};
    std::string text = full;
    std::free(full);
    return text;
}

}  // namespace

std::string replace_file(const std::string &from, const std::string &to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return {};
    return std::strerror(errno);
}

std::string move_file_to_free_name(const std::string &from, const std::string &to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return std::strerror(errno);
    // A file system that cannot rename without replacing: the name is looked at first.
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0) return std::strerror(EEXIST);
    return replace_file(from, to);
}

void remove_file_now(const char *path) { unlink(path); }

PathKind path_kind(const std::string &path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? PathKind::none : PathKind::other;
    return S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::other;
}

std::string file_identity(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A name that is itself a step of a path ("x/.", "x/..", "x/") stands for a folder.
    if (name.empty() || name == "." || name == "..") {
        const std::string whole = resolved(path);
        return whole.empty() ? absolute(path) : whole;
    }
    const std::string where = resolved(folder);
    if (where.empty()) return absolute(path);
    return (where == "/" ? "" : where) + "/" + name;
}

std::string target_identity(const std::string &path) {
    const std::string whole = resolved(path);
    return whole.empty() ? file_identity(path) : whole;
}
