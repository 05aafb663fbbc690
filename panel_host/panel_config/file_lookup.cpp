// Case-blind file lookup in one folder: its entries are listed and compared in lower case.
#include "panel_host/panel_config/file_lookup.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "panel_host/os/file_paths.h"

namespace {

// Folders are read up to this many entries: a gauges folder holds hundreds, not millions.
constexpr int MAX_FOLDER_ENTRIES = 100000;

std::string lower(std::string text) {
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool is_regular_file(const std::string &path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}

}  // namespace

std::string find_in_folder(const std::string &folder, const std::string &name) {
    // The folder's own spelling of the name, so that messages name the file as it is on disk (a
    // Windows file system would also open it under the configuration's spelling).
    const std::string wanted = lower(name);
    std::string found;
    std::error_code error;
    std::filesystem::directory_iterator entries(std::filesystem::u8path(folder), error);
    int seen = 0;
    for (; !error && entries != std::filesystem::directory_iterator() && seen < MAX_FOLDER_ENTRIES;
         entries.increment(error), ++seen) {
        std::string entry;
        try {
            entry = entries->path().filename().u8string();
        } catch (const std::exception &) {
            continue;  // a name this system cannot convert matches nothing the configuration wrote
        }
        if (lower(entry) != wanted || !is_regular_file(join_path(folder, entry))) continue;
        if (entry == name) return join_path(folder, entry);
        if (found.empty()) found = join_path(folder, entry);
    }
    if (found.empty() && is_regular_file(join_path(folder, name))) found = join_path(folder, name);
    return found;
}

std::string find_in_folders(const std::vector<std::string> &folders, const std::string &name) {
    for (const std::string &folder : folders) {
        const std::string found = find_in_folder(folder, name);
        if (!found.empty()) return found;
    }
    return "";
}
