#pragma once
// How the bench shows outside text (a scenario's word, a file name, a system's message) in its
// one-line error messages: non-printing bytes escaped, long tokens shortened.
#include <stdint.h>

#include <string>

// `text` in double quotes, every control or non-ASCII byte as \xNN (a quote or backslash escaped
// too); longer than 40 characters, its first 40 followed by "..." and its length.
std::string quoted(const std::string &text);

// `text` with every control byte escaped as \xNN, so that it stays on one line.
std::string one_line(const std::string &text);

// A 32-bit id or value as the bench shows it in hex: "0x10208".
std::string hex_text(uint32_t value);

// A system's message text made to fit one line: trailing spaces and line breaks dropped, inner
// breaks turned to spaces, and unfilled inserts ("%1", "%2"...) removed.
std::string system_text(const std::string &message);
