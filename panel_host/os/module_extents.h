#pragma once
// Where in memory each module that the bench loaded lies, and its file: noted when the bench loads
// it (module_loader_*.cpp), forgotten when it unloads it, and looked up by an address after a fault.
// The lookup takes no lock of the loader's and allocates nothing (a fixed table and an atomic
// count), so that a thread that faults while another holds the loader's lock (a module's start-up
// code running) is named at once. Code of any other module (the C runtime's, the system's) is
// named by none.
#include <cstddef>

// Notes that the module in [base, base + size) was loaded from `file`. When the table is full the
// module goes unnamed.
void note_module_extent(const void *base, size_t size, const char *file);

// Forgets the module that begins at `base` (about to be unloaded).
void forget_module_extent(const void *base);

// The file of the noted module that holds `code`, or null when none does. Safe in a signal handler.
const char *module_file_at(const void *code);
