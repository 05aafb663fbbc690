// Windows: rename does not replace a file; MoveFileEx with MOVEFILE_REPLACE_EXISTING does.
#include <windows.h>

#include "panel_host/text/error_text.h"
#include "panel_host/platform/file_replace.h"

std::string replace_file(const std::string &from, const std::string &to) {
    // MOVEFILE_COPY_ALLOWED is not passed, so a move to another volume fails instead of becoming a
    // copy.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    // Read first, because later system calls can overwrite the thread's last error.
    const DWORD code = GetLastError();
    char text[512] = {};
    // No insert arguments are passed, so placeholders must be ignored; a failed lookup returns
    // length 0.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    const std::string message = system_text(std::string(text, length));
    return "Windows error " + std::to_string(code) + (message.empty() ? "" : " (" + message + ")");
}

void remove_file_now(const char *path) { DeleteFileA(path); }
