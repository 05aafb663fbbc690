#pragma once
// The part files of this run: each output is written beside its final name with ".part" added until
// the run moves it into place (output/output_files.h keeps the list). The list lives here, at the
// floor, so that the crash guard can remove what is left after a fault without reaching up.
#include <cstdio>
#include <string>
#include <vector>

struct PartFile {
    std::string path;
    std::string part;
    std::FILE *open_file = nullptr;  // a streamed output while it is being written
};

// This run's outputs, in the order they were begun.
std::vector<PartFile> &part_files();

// For the crash guard after a fault: calls `visit` with each part file still waiting and the file it
// is open as (null when closed). Calls nothing else, so that a signal handler may use it.
void for_each_part_file(void (*visit)(const char *part, std::FILE *open_file));
