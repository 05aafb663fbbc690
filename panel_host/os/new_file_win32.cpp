// Windows: CreateFile with CREATE_NEW fails on any name that is taken (a link or a junction
// included); WriteFile is repeated until every byte is in, FlushFileBuffers brings the data to the
// disk and CloseHandle is checked last. No C runtime buffer stands between: Wine's fclose()
// returns 0 for a buffer that it could not write. The file is shared for deleting, so that the
// stop and crash handlers can remove it while it is open.
#include <windows.h>

#include <direct.h>

#include "panel_host/os/new_file.h"
#include "panel_host/os/windows_error.h"

NewFileResult create_new_file(const std::string &path) {
    NewFileResult result;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        result.name_taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        result.reason = windows_error_text(code);
        return result;
    }
    result.handle = reinterpret_cast<FileHandle>(file);
    return result;
}

std::string write_to_file(FileHandle handle, const void *data, size_t size) {
    const char *next = static_cast<const char *>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x10000000u ? 0x10000000u : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle), next, chunk, &written, nullptr))
            return windows_error_text(GetLastError());
        if (written == 0) return "the system wrote nothing";
        next += written;
        size -= written;
    }
    return {};
}

bool is_same_file(FileHandle handle, const std::string &path) {
    BY_HANDLE_FILE_INFORMATION open_file{}, named{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &open_file)) return false;
    const HANDLE other = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    const bool read = GetFileInformationByHandle(other, &named) != 0;
    CloseHandle(other);
    return read && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open_file.nFileIndexHigh == named.nFileIndexHigh && open_file.nFileIndexLow == named.nFileIndexLow;
}

std::string flush_and_close_file(FileHandle handle) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    std::string reason;
    if (!FlushFileBuffers(file)) reason = windows_error_text(GetLastError());
    if (!CloseHandle(file) && reason.empty()) reason = windows_error_text(GetLastError());
    return reason;
}

void close_file_now(FileHandle handle) {
    if (handle != NO_FILE) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool make_folder(const std::string &path) { return mkdir(path.c_str()) == 0; }
