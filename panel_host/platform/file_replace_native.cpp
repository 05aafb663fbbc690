// POSIX: rename replaces the target in one step.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "panel_host/platform/file_replace.h"

std::string replace_file(const std::string &from, const std::string &to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return {};
    return std::strerror(errno);
}

void remove_file_now(const char *path) { unlink(path); }
