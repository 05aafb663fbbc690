#pragma once
// Writing moved gauges back into a designer's panel.cfg. Only the numbers of the changed gauge
// lines change: every other byte of the file stays as the designer wrote it (comments, blank
// lines, CRLF or LF, spacing and case, keys the bench does not know, a byte order mark, bytes of
// the designer's code page). The lines are found as the reader finds them: the same sections,
// keys and comments, so that the file written, read again, places each gauge where it was put.
#include <cstdint>
#include <string>
#include <vector>

// Where a gauge line must place its gauge, in its window's design units.
struct GaugePlacement {
    std::string window;  // "Window00", any case
    std::string key;     // "gauge03", any case
    int line = 0;        // the line it was read from (tells two lines of one key apart); 0: the first
    int32_t x = 0, y = 0;
    uint32_t width = 0;   // 0: the line gives no W
    uint32_t height = 0;  // 0: the line gives no H (a line with W alone keeps W alone)
};

// `original` (a panel.cfg's bytes as read) with each placed gauge line's numbers written anew. A
// line keeps its count of numbers, or gains W (and H) when the placement gives them; it never
// loses one. Throws BenchError "FILE:LINE: what" (or "FILE: what") for a placement that names no
// gauge line, drops a number, or is out of the reader's ranges.
std::string place_gauges_in_config(const std::string &file, const std::string &original,
                                   const std::vector<GaugePlacement> &placements);

// The placed gauge's line as it will be written, without its line end: for the status line.
// Throws as place_gauges_in_config().
std::string placed_gauge_line(const std::string &file, const std::string &original, const GaugePlacement &placement);

enum class ConfigWrite {
    written,          // FILE holds `updated`, FILE.bak what it held before
    changed_on_disk,  // FILE no longer holds the bytes it was read as: nothing written
};

// Writes `updated` over `file` when it still holds `as_read`: FILE.bak first gets the bytes the
// file held, then the file its new bytes, each whole or not at all (a part file moved into place).
// Throws BenchError "cannot write PATH: why" when either cannot be written; the file is then as
// it was.
ConfigWrite write_panel_config_file(const std::string &file, const std::string &as_read, const std::string &updated);
