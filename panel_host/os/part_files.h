#pragma once
// The part files of this run: each output is written beside its final name with ".part" added (or
// ".part2" ... where that name is taken) until the run moves it into place (output/output_files.h
// keeps the list). The list lives here, at the floor, so that the crash guard can remove what is
// left after a fault without reaching up.
#include <string>
#include <vector>

#include "panel_host/os/new_file.h"

struct PartFile {
    std::string path;
    std::string part;
    FileHandle open_file = NO_FILE;  // while it is being written
};

// This run's outputs, in the order they were begun.
std::vector<PartFile> &part_files();

// For the crash guard after a fault: calls `visit` with each part file still waiting and its open
// handle (NO_FILE when closed). Calls nothing else, so that a signal handler may use it.
void for_each_part_file(void (*visit)(const char *part, FileHandle open_file));
