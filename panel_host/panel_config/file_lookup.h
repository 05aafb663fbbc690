#pragma once
// Finding a file that a panel configuration names, as Windows does: the name's case ignored.
#include <map>
#include <string>
#include <vector>

// Finds files in folders, each folder listed once however many names are looked up in it (a
// configuration of a thousand gauge lines in a folder of twenty thousand files lists it once).
class FileFinder {
public:
    // The path of the file in `folder` whose name equals `name` but for case (the exact name
    // first), or "" when there is none (or the folder cannot be read).
    std::string find(const std::string &folder, const std::string &name);
    // The first of `folders` that holds `name` (case ignored): its path, or "".
    std::string find(const std::vector<std::string> &folders, const std::string &name);
    // Whether `folder` is a folder that can be listed.
    bool readable(const std::string &folder);

private:
    struct Listing {
        bool read = false;
        std::multimap<std::string, std::string> names;  // lower-case name -> the name as on disk
    };
    std::map<std::string, Listing> listings_;
    const Listing &listing(const std::string &folder);
};

// One lookup with a finder of its own.
std::string find_in_folder(const std::string &folder, const std::string &name);
std::string find_in_folders(const std::vector<std::string> &folders, const std::string &name);
