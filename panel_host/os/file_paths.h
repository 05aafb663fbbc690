#pragma once
// Paths as the bench joins them: the one place where the two builds write a path differently.
#include <string>

// Whether a name stands on its own rather than inside a folder: "/x", "\x", "C:x", "C:\x".
bool is_absolute_path(const std::string &name);

// "dir/name" unless `name` is absolute (file_paths_native.cpp / file_paths_win32.cpp).
std::string join_path(const std::string &dir, const std::string &name);
