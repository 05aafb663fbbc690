#pragma once
// How the bench shows outside text (a scenario's word, a file name, a system's message) in its
// one-line error messages: non-printing bytes escaped, long tokens shortened.
#include <stdint.h>

#include <string>
#include <vector>

// `text` in double quotes, every control or non-ASCII byte as \xNN (a quote or backslash escaped
// too); longer than 40 characters, its first 40 followed by "..." and its length.
std::string quoted(const std::string &text);

// `text` with every control or non-ASCII byte escaped as \xNN, so that it stays on one line and
// reads the same on any terminal.
std::string one_line(const std::string &text);

// A word from a scenario as an error line shows it: as written when it is at most 40 printable
// ASCII characters with no quote or backslash, else quoted() (escaped and shortened).
std::string shown_word(const std::string &word);

// A scenario line as an error line shows it: each word as shown_word() shows it, the spaces
// between them kept.
std::string shown_line(const std::string &line);

// `message` with every one of `words` that shown_word() would change shown as it shows it,
// wherever the message repeats it (with the double quotes around it, when it stands in them).
std::string shown_in(std::string message, const std::vector<std::string> &words);

// A 32-bit id or value as the bench shows it in hex: "0x10208".
std::string hex_text(uint32_t value);

// A system's message text made to fit one line: trailing spaces and line breaks dropped, inner
// breaks turned to spaces, and unfilled inserts ("%1", "%2"...) removed.
std::string system_text(const std::string &message);

// Text that a designer wrote (a window's title, a gauge's name), as UTF-8: `bytes` as they are when
// they are UTF-8, else read as the Windows-1252 code page of the era's files. The five bytes that
// code page leaves unassigned become U+FFFD.
std::string windows_1252_or_utf8(const std::string &bytes);
bool is_utf8(const std::string &bytes);

// UTF-8 text as a one-line message shows it: letters of any script as they are, every control
// byte (C0, DEL, C1) and every byte that is not well-formed UTF-8 as \xNN.
std::string shown_text(const std::string &utf8);
// The same in double quotes, a quote or backslash escaped, shortened as quoted() is.
std::string quoted_text(const std::string &utf8);
