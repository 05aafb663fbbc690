#pragma once
// The bench holds every file name as the system's narrow text, as its command line gives them and
// a panel configuration writes them: bytes natively; on Windows text in the ANSI code page, which
// is what the simulator of these gauges (an ANSI program) and every A call of the bench
// (LoadLibraryA, CreateFileA, the C runtime's open) read a name as. std::filesystem takes its own
// conversion of narrow text (UTF-8 for u8path, the C locale otherwise), so its paths are made and
// read back here, in the same code page (file_names_native.cpp / file_names_win32.cpp).
#include <filesystem>
#include <string>

// `name` as std::filesystem's path of the same file.
std::filesystem::path filesystem_path(const std::string &name);

// A path of std::filesystem's as the bench's name of that file; "" when a character of it has no
// place in the code page (no A call could open the file by that name).
std::string name_of(const std::filesystem::path &path);
