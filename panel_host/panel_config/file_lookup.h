#pragma once
// Finding a file that a panel configuration names, as Windows does: the name's case ignored.
#include <string>
#include <vector>

// The path of the file in `folder` whose name equals `name` but for case (the exact name first),
// or "" when there is none (or the folder cannot be read).
std::string find_in_folder(const std::string &folder, const std::string &name);

// The first of `folders` that holds `name` (case ignored): its path, or "".
std::string find_in_folders(const std::vector<std::string> &folders, const std::string &name);
