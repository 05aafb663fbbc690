// Writing output files so that none is ever left half-written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A file or directory that could not be written, and why.
class WriteError : public std::runtime_error {
public:
    WriteError(const std::filesystem::path& path, const std::string& reason)
        : std::runtime_error("cannot write " + path.string() + ": " + reason) {}
};

// Creates a directory and its parents if missing; throws WriteError on failure.
void ensure_directory(const std::filesystem::path& directory);

// Writes bytes to PATH.tmp, then renames it to PATH; throws WriteError on failure.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
