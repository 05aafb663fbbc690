#pragma once
// Moving a finished part file over its final name, replacing an older file of that name, and what
// the bench needs to know of a name before it moves anything there. One of the bench's build
// differences: POSIX rename replaces, Windows needs MoveFileEx to; POSIX names are compared as
// bytes with symbolic links in their folders resolved, Windows names without regard to case
// (file_replace_native.cpp / file_replace_win32.cpp).
#include <string>

// Returns an empty string on success, else the system's reason.
std::string replace_file(const std::string &from, const std::string &to);

// The same where nothing has the name `to` yet: a file that appeared there meanwhile is kept, and
// the move fails.
std::string move_file_to_free_name(const std::string &from, const std::string &to);

// Removes a file without allocating (the crash guard uses it); a missing file is not an error.
void remove_file_now(const char *path);

// What a name stands for now, its last step not followed when it is a symbolic link: nothing, a
// folder, or something else (a file, a link, a device).
enum class PathKind { none, folder, other };
PathKind path_kind(const std::string &path);

// The one name by which the system knows the file that `path` names, whether or not the file
// exists yet: absolute, its folder resolved (symbolic links, ".", "..", "//") and, on Windows, case
// folded. Two paths with one such name write one file. A folder that cannot be resolved is kept as
// written, made absolute.
std::string file_identity(const std::string &path);

// The same for the file that `path` leads to when it is an existing symbolic link; else as above.
std::string target_identity(const std::string &path);
