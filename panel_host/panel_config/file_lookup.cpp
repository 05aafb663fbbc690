// Case-blind file lookup in folders: each folder's entries are listed once and kept by their
// lower-case names.
#include "panel_host/panel_config/file_lookup.h"

#include <filesystem>
#include <system_error>

#include "panel_host/os/file_names.h"
#include "panel_host/os/file_paths.h"
#include "panel_host/text/word_forms.h"

namespace {

// Folders are read up to this many entries: a gauges folder holds hundreds, not millions.
constexpr int MAX_FOLDER_ENTRIES = 100000;

bool is_regular_file(const std::string &path) {
    std::error_code error;
    return std::filesystem::is_regular_file(filesystem_path(path), error);
}

}  // namespace

const FileFinder::Listing &FileFinder::listing(const std::string &folder) {
    auto [it, fresh] = listings_.try_emplace(folder);
    Listing &listing = it->second;
    if (!fresh) return listing;
    std::error_code error;
    std::filesystem::directory_iterator entries(filesystem_path(folder), error);
    listing.read = !error;
    int seen = 0;
    for (; !error && entries != std::filesystem::directory_iterator() && seen < MAX_FOLDER_ENTRIES;
         entries.increment(error), ++seen) {
        // A name that the code page cannot hold matches nothing the configuration wrote.
        const std::string entry = name_of(entries->path().filename());
        if (!entry.empty()) listing.names.emplace(lower(entry), entry);
    }
    return listing;
}

bool FileFinder::readable(const std::string &folder) { return listing(folder).read; }

std::string FileFinder::find(const std::string &folder, const std::string &name) {
    // The folder's own spelling of the name, so that messages name the file as it is on disk (a
    // Windows file system would also open it under the configuration's spelling).
    const Listing &names = listing(folder);
    std::string found;
    const auto [first, last] = names.names.equal_range(lower(name));
    for (auto it = first; it != last; ++it) {
        if (!is_regular_file(join_path(folder, it->second))) continue;
        if (it->second == name) return join_path(folder, it->second);
        if (found.empty()) found = join_path(folder, it->second);
    }
    if (found.empty() && is_regular_file(join_path(folder, name))) found = join_path(folder, name);
    return found;
}

std::string FileFinder::find(const std::vector<std::string> &folders, const std::string &name) {
    for (const std::string &folder : folders) {
        const std::string found = find(folder, name);
        if (!found.empty()) return found;
    }
    return "";
}

std::string find_in_folder(const std::string &folder, const std::string &name) { return FileFinder().find(folder, name); }

std::string find_in_folders(const std::vector<std::string> &folders, const std::string &name) {
    return FileFinder().find(folders, name);
}
