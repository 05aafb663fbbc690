// The forms of a word that the bench's readers share.
#include "panel_host/text/word_forms.h"

#include <cctype>
#include <charconv>

// Cleans up, checks and converts single words, each routine working on its argument alone with no
// shared state. Bytes go through unsigned char before the ctype calls, which are undefined for
// negative values other than EOF. Both number readers require from_chars to consume the text to
// its last byte, so "12ms" is refused and not read as 12.
std::string lower(std::string text) {
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool is_name(const std::string &word) {
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

bool read_option_number(const std::string &text, uint32_t low, uint32_t high, uint32_t &value) {
    uint32_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars takes no sign for an unsigned type and reports a value beyond 32 bits as an
    // error, so "-1" and "4294967296" both fail here.
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) return false;
    value = number;
    return true;
}

WholeNumber read_whole_number(const std::string &word, bool hex) {
    std::string digits = word;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    int base = 10;
    // At least one character must follow the prefix: a bare "0x" stays decimal and fails below,
    // where the parse stops at the x.
    if (hex && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    }
    const auto is_digit = [base](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return base == 16 ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
    };
    WholeNumber number;
    // from_chars would take a '-' of its own: the first byte after the sign is a digit.
    if (digits.empty() || !is_digit(digits[0])) return number;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // An overflowing parse still moves `end` past all the digits, so a huge number with a letter
    // behind it is not_a_number, while digits alone go on to too_large.
    if (error == std::errc::invalid_argument || end != digits.data() + digits.size()) return number;
    if (error == std::errc::result_out_of_range || value > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) {
        number.status = WholeNumber::too_large;
        return number;
    }
    number.status = WholeNumber::read;
    // Subtracting in uint64_t avoids signed overflow: for a magnitude of 2^63 the result is again
    // 2^63, which converts to INT64_MIN.
    number.value = negative ? int64_t(0 - value) : int64_t(value);
    return number;
}
