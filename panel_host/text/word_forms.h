#pragma once
// The forms of a word that the bench's readers share: a word in lower case, a name as a scenario
// writes one, and a whole number as a scenario or a panel configuration writes one.
#include <stdint.h>

#include <string>

// `text` with A to Z as a to z; every other byte as it is (the files' names and keys compare so).
std::string lower(std::string text);

// A name of a gauge or a flag: a letter or '_', then letters, digits, '_', '-' and '.'.
bool is_name(const std::string &word);

// A whole number as written: one sign at most ('+' or '-'), then decimal digits, or with `hex` also
// 0x (or 0X) and hex digits; nothing before, between or after them. "+-5", "5-" and "0x-5" are no
// number; a number beyond -2^63 to 2^63 - 1 is too large.
struct WholeNumber {
    enum Status { read, not_a_number, too_large };
    Status status = not_a_number;
    int64_t value = 0;
};
WholeNumber read_whole_number(const std::string &word, bool hex);

// The value of a command-line option such as --cycle-ms: decimal digits alone (no sign), from `low`
// to `high`. False, `value` untouched, for anything else.
bool read_option_number(const std::string &text, uint32_t low, uint32_t high, uint32_t &value);
