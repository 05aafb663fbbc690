// POSIX: a name is bytes, and std::filesystem keeps them as they are.
#include "panel_host/os/file_names.h"

std::filesystem::path filesystem_path(const std::string &name) { return std::filesystem::path(name); }

std::string name_of(const std::filesystem::path &path) { return path.string(); }
