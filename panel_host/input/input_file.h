#pragma once
// The files the bench is pointed at, a scenario and the gauge modules: each must be a regular file
// of at most a stated size. Anything else (a folder, a FIFO, a device such as /dev/zero, a file of
// hundreds of megabytes) is refused with one line naming the file, before a byte of it is read, so
// that the bench never waits on a pipe nor reads without end.
#include <cstdint>
#include <string>

// The largest module file the bench reads or loads, and the largest scenario file.
constexpr uint64_t MODULE_FILE_LIMIT = 16u << 20;
constexpr uint64_t SCENARIO_FILE_LIMIT = 16u << 20;

// The whole of `file`, a `what` ("module" or "scenario"). Throws BenchError
// "FILE: cannot read the WHAT file[: why]" when it cannot be opened, is no regular file or holds
// more than `limit` bytes.
std::string read_input_file(const std::string &file, const char *what, uint64_t limit);

// The same refusals for a file that another reader opens (the module loader), without reading it.
// A file that does not exist passes: the loader reports it in its own words.
void require_input_file(const std::string &file, const char *what, uint64_t limit);
