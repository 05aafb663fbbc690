// Windows: std::filesystem holds UTF-16; the bench's names are in the ANSI code page.
#include <windows.h>

#include "panel_host/os/file_names.h"

std::filesystem::path filesystem_path(const std::string &name) {
    if (name.empty()) return {};
    // This call only measures; the explicit size leaves out the terminator, so `wide` gets none
    // counted in.
    const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), nullptr, 0);
    // A failed conversion gives length 0 and so an empty path, the same as for an empty name.
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), &wide[0], length);
    return std::filesystem::path(wide);
}

std::string name_of(const std::filesystem::path &path) {
    const std::wstring &wide = path.native();
    if (wide.empty()) return {};
    BOOL lost = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a character outside the code page could become a lookalike,
    // naming another file while `lost` stays FALSE.
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr, 0, nullptr, &lost);
    if (length <= 0 || lost) return {};
    std::string name(size_t(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), &name[0], length, nullptr, &lost);
    return lost ? std::string() : name;
}
