// The list of this run's part files.
#include "panel_host/os/part_files.h"

std::vector<PartFile> &part_files() {
    static std::vector<PartFile> files;
    return files;
}

void for_each_part_file(void (*visit)(const char *part, FileHandle open_file)) {
    for (PartFile &file : part_files()) visit(file.part.c_str(), file.open_file);
}
