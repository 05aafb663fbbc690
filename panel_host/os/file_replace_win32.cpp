// Windows: rename does not replace a file; MoveFileEx with MOVEFILE_REPLACE_EXISTING does. Names
// are compared as the system does: full paths, long names, without regard to case.
#include <windows.h>

#include <vector>

#include "panel_host/text/error_text.h"
#include "panel_host/os/file_replace.h"
#include "panel_host/os/windows_error.h"

namespace {

// GetFullPathNameA's or GetLongPathNameA's answer, sized as the call asks; "" when it fails.
template <typename Call>
std::string path_from(Call call) {
    std::vector<char> text(MAX_PATH);
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD length = call(text.data(), DWORD(text.size()));
        if (length == 0) return {};
        if (length < text.size()) return std::string(text.data(), length);
        text.resize(length + 1);
    }
    return {};
}

}  // namespace

std::string windows_error_text(unsigned long code) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(code),
                                        0, text, sizeof text, nullptr);
    const std::string message = system_text(std::string(text, length));
    return "Windows error " + std::to_string(code) + (message.empty() ? "" : " (" + message + ")");
}

std::string replace_file(const std::string &from, const std::string &to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    return windows_error_text(GetLastError());
}

std::string move_file_to_free_name(const std::string &from, const std::string &to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    return windows_error_text(GetLastError());
}

void remove_file_now(const char *path) { DeleteFileA(path); }

PathKind path_kind(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathKind::none : PathKind::other;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::other;
}

std::string file_identity(const std::string &path) {
    std::string full = path_from([&](char *text, DWORD size) { return GetFullPathNameA(path.c_str(), size, text, nullptr); });
    if (full.empty()) full = path;
    // The folder's short (8.3) steps written out long, where the folder exists (a drive's root,
    // "C:\", has none).
    const size_t slash = full.find_last_of('\\');
    if (slash != std::string::npos && slash > 2) {
        const std::string folder = full.substr(0, slash);
        const std::string long_folder =
            path_from([&](char *text, DWORD size) { return GetLongPathNameA(folder.c_str(), text, size); });
        if (!long_folder.empty()) full = long_folder + full.substr(slash);
    }
    if (!full.empty()) CharLowerBuffA(&full[0], DWORD(full.size()));
    return full;
}

std::string target_identity(const std::string &path) { return file_identity(path); }
