// The path helpers that read the same in both builds.
#include "panel_host/os/file_paths.h"

bool is_absolute_path(const std::string &name) {
    return !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
}
