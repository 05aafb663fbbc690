#pragma once
// Moving a finished part file over its final name, replacing an older file of that name. One of the
// bench's build differences: POSIX rename replaces, Windows needs MoveFileEx to
// (file_replace_native.cpp / file_replace_win32.cpp).
#include <string>

// Returns an empty string on success, else the system's reason.
std::string replace_file(const std::string &from, const std::string &to);

// Removes a file without allocating (the crash guard uses it); a missing file is not an error.
void remove_file_now(const char *path);
