// Case-blind file lookup in one folder: its entries are listed and compared in lower case.
#include "panel_host/panel_config/file_lookup.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "panel_host/output/output_files.h"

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
    const std::string exact = join_path(folder, name);
    if (is_regular_file(exact)) return exact;
    const std::string wanted = lower(name);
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
        if (lower(entry) != wanted) continue;
        const std::string path = join_path(folder, entry);
        if (is_regular_file(path)) return path;
    }
    return "";
}

std::string find_in_folders(const std::vector<std::string> &folders, const std::string &name) {
    for (const std::string &folder : folders) {
        const std::string found = find_in_folder(folder, name);
        if (!found.empty()) return found;
    }
    return "";
}
