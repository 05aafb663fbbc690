// Paths on Windows: '/' or '\'.
#include "panel_host/os/file_paths.h"

std::string join_path(const std::string &dir, const std::string &name) {
    if (is_absolute_path(name) || dir.empty()) return name;
    // In the folder's own style, so that a path in a message reads one way: a folder written with
    // backslashes only is joined with one too.
    const char separator = dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos ? '\\' : '/';
    if (dir.back() == '/' || dir.back() == '\\') return dir + name;
    return dir + separator + name;
}
