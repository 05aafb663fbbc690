/*
 * Writes whole files and turns each stdio or filesystem failure it detects into a WriteError
 * naming the path the caller asked for. write_file lets write_all fill a neighbouring temporary
 * file and renames it over the target only after a clean close, so a failed write leaves an
 * earlier target untouched.
 */
#include "file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

std::string errno_reason() { return std::strerror(errno); }

// Writes bytes to `path`; failures are reported against `destination`, the
// file the caller asked for.
void write_all(const std::filesystem::path& path, const std::filesystem::path& destination,
               const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw WriteError(destination, errno_reason());
    // An empty vector may have a null data pointer, so fwrite is skipped; zero bytes written then
    // equals the size and counts as success.
    const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    const bool write_failed = written != bytes.size();
    // The reason is saved before fclose, which may overwrite errno.
    const std::string write_reason = write_failed ? errno_reason() : std::string();
    // Buffered bytes may only be flushed here, so a failed close is a failed write too.
    const bool close_failed = std::fclose(file) != 0;
    if (write_failed) throw WriteError(destination, write_reason);
    if (close_failed) throw WriteError(destination, errno_reason());
}

}  // namespace

void ensure_directory(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) throw WriteError(directory, error.message());
    if (!std::filesystem::is_directory(directory, error)) throw WriteError(directory, "not a directory");
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    try {
        write_all(temporary, path, bytes);
    } catch (const WriteError&) {
        std::error_code ignored;
        // A separate error code keeps a failed cleanup from replacing the error being reported.
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw WriteError(path, error.message());
    }
}
