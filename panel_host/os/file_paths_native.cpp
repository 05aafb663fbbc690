// Paths on the native build: one separator, '/'.
#include "panel_host/os/file_paths.h"

std::string join_path(const std::string &dir, const std::string &name) {
    if (is_absolute_path(name) || dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + '/' + name;
}
