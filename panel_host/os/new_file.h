#pragma once
// A file that the bench writes: created new under its name (never opened through a link or over a
// file that is there already, whoever's it is), written whole, flushed to the disk and closed, each
// step checked, with the system's reason when one fails. One of the bench's build differences:
// open(O_CREAT | O_EXCL | O_NOFOLLOW), write, fsync and close natively (new_file_native.cpp);
// CreateFile(CREATE_NEW), WriteFile, FlushFileBuffers and CloseHandle on Windows
// (new_file_win32.cpp), where the C runtime's fclose() can report a buffer it failed to write as
// written.
#include <cstddef>
#include <cstdint>
#include <string>

// An open file's handle as a number (a descriptor natively, a HANDLE on Windows); -1 when none.
using FileHandle = intptr_t;
constexpr FileHandle NO_FILE = -1;

struct NewFileResult {
    FileHandle handle = NO_FILE;
    bool name_taken = false;  // something has that name already (a file, a link, a folder)
    std::string reason;       // the system's reason when no file was made
};

// Creates `path` new and empty, open for writing.
NewFileResult create_new_file(const std::string &path);

// Writes all `size` bytes. Returns "" or the system's reason.
std::string write_to_file(FileHandle handle, const void *data, size_t size);

// Whether `path` still names the file that `handle` has open (its last step not followed when it
// is a link): false when the file was removed, or another file or a link put in its place.
bool is_same_file(FileHandle handle, const std::string &path);

// Flushes what was written to the disk, then closes the file. Returns "" or the system's reason
// (the file is closed either way).
std::string flush_and_close_file(FileHandle handle);

// Closes without checking, allocating nothing (for the stop and crash handlers).
void close_file_now(FileHandle handle);

// Makes the folder `path` (its parent must be there). Returns whether it was made: mkdir(path,
// 0777) natively, the C runtime's mkdir(path), which takes no mode, on Windows.
bool make_folder(const std::string &path);
