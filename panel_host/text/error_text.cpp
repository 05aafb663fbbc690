// Outside text as the bench's error lines show it.
#include "panel_host/text/error_text.h"

#include <cctype>
#include <cstdio>

namespace {

// Counts bytes of the source in quoted() and shown_as_written(), but whole characters in
// quoted_text(). Escapes are not counted, so the shown text can be longer than this.
constexpr size_t SHOWN_CHARACTERS = 40;

// Takes an unsigned char so that a byte such as 0xE9 gives \xE9 and is not widened as a negative
// number.
std::string escaped_byte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", unsigned(byte));
    return text;
}

}  // namespace

std::string hex_text(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

// Works byte by byte and knows nothing of UTF-8: a two-byte letter comes out as two \x escapes.
// Quotes and backslashes get a backslash, so the closing quote stays unambiguous.
std::string quoted(const std::string &text) {
    std::string shown = "\"";
    const size_t kept = text.size() > SHOWN_CHARACTERS ? SHOWN_CHARACTERS : text.size();
    for (size_t i = 0; i < kept; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') shown += std::string("\\") + char(byte);
        else if (byte < 0x20 || byte >= 0x7F) shown += escaped_byte(byte);
        else shown += char(byte);
    }
    if (kept == text.size()) return shown + "\"";
    // The count is that of the whole text and stands outside the quotes: 50 letters show as the
    // first 40, then ..." (50 characters).
    return shown + "...\" (" + std::to_string(text.size()) + " characters)";
}

// Neither shortens nor escapes quotes and backslashes, so text that already holds quoted() parts
// passes through unchanged; a newline becomes \x0A.
std::string one_line(const std::string &text) {
    std::string shown;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) shown += escaped_byte(byte);
        else shown += c;
    }
    return shown;
}

namespace {

// True when quoted() would add nothing but the quotes and the word has no space in it. An empty
// word fails, since it would be invisible without quotes.
bool shown_as_written(const std::string &word) {
    if (word.empty() || word.size() > SHOWN_CHARACTERS) return false;
    for (char c : word) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') return false;
    }
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Where `word` stands in `text`, in time linear in both (Knuth-Morris-Pratt): a word may be a
// megabyte of one letter, which a plain search would compare again from every place.
std::vector<size_t> places_of(const std::string &word, const std::string &text) {
    std::vector<size_t> border(word.size(), 0);  // the longest proper border of word[0..i]
    // For "abab" the borders come out as 0, 0, 1, 2. The loop starts at 1 because a single letter
    // has no proper border.
    for (size_t i = 1, k = 0; i < word.size(); ++i) {
        while (k > 0 && word[i] != word[k]) k = border[k - 1];
        if (word[i] == word[k]) ++k;
        border[i] = k;
    }
    std::vector<size_t> places;
    // Here k is how many letters of the word match up to text[i]. The word must not be empty, or
    // border[k - 1] would be read before its start; shown_in() skips empty words.
    for (size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != word[k]) k = border[k - 1];
        if (text[i] == word[k]) ++k;
        if (k == word.size()) {
            places.push_back(i + 1 - word.size());
            // Falling back to the border keeps k below the word's size for the next word[k], and
            // also finds overlapping places: "aa" in "aaa" gives 0 and 1.
            k = border[k - 1];
        }
    }
    return places;
}

}  // namespace

std::string shown_word(const std::string &word) { return shown_as_written(word) ? word : quoted(word); }

// Splits the line into alternating runs of blanks and non-blanks. Blanks are copied as they are,
// so spacing and tabs survive, while each word is quoted only if it needs it.
std::string shown_line(const std::string &line) {
    std::string shown;
    for (size_t i = 0; i < line.size();) {
        size_t end = i;
        const bool space = is_space(line[i]);
        while (end < line.size() && is_space(line[end]) == space) ++end;
        const std::string part = line.substr(i, end - i);
        shown += space ? part : shown_word(part);
        i = end;
    }
    return shown;
}

// Takes the words in turn, each searched for in the result of the one before, so their order can
// matter.
std::string shown_in(std::string message, const std::vector<std::string> &words) {
    for (const std::string &word : words) {
        if (word.empty() || shown_as_written(word)) continue;
        const std::string shown = quoted(word);
        std::string result;
        auto from = message.cbegin();
        for (const size_t at : places_of(word, message)) {
            const auto found = message.cbegin() + long(at);
            if (found < from) continue;  // overlaps the one before
            // The test start > from makes sure the opening quote has not already been consumed by
            // the previous replacement.
            auto start = found, end = found + long(word.size());
            // Already in quotes: the quoted form brings its own.
            if (start > from && end != message.cend() && *(start - 1) == '"' && *end == '"') {
                --start;
                ++end;
            }
            result.append(from, start);
            result += shown;
            from = end;
        }
        result.append(from, message.cend());
        // The iterators above point into the old message, so it is replaced only once its tail has
        // been copied.
        message.swap(result);
    }
    return message;
}

std::string system_text(const std::string &message) {
    std::string text;
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        // A percent sign without a digit after it is kept, as in "100% full". The casts matter
        // because isdigit is undefined for negative char values.
        if (c == '%' && i + 1 < message.size() && std::isdigit(static_cast<unsigned char>(message[i + 1]))) {
            while (i + 1 < message.size() && std::isdigit(static_cast<unsigned char>(message[i + 1]))) ++i;
            continue;
        }
        text += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    }
    // Inserts removed leave doubled or trailing spaces ("%1 is not a valid application." -> " is not...").
    std::string tidy;
    for (char c : text)
        if (!(c == ' ' && (tidy.empty() || tidy.back() == ' '))) tidy += c;
    while (!tidy.empty() && (tidy.back() == ' ' || tidy.back() == '.')) tidy.pop_back();
    // Can be empty: "%1." loses its insert and then its full stop.
    return tidy;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at` (no overlong form, no surrogate, at most
// U+10FFFF), or 0.
size_t utf8_sequence(const std::string &text, size_t at) {
    // `at` must lie inside the text, as its first byte is read without a check.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return 1;
    size_t length = 0;
    uint32_t code = 0, least = 0;
    if (first >= 0xC2 && first <= 0xDF) length = 2, code = first & 0x1F, least = 0x80;
    else if (first >= 0xE0 && first <= 0xEF) length = 3, code = first & 0x0F, least = 0x800;
    else if (first >= 0xF0 && first <= 0xF4) length = 4, code = first & 0x07, least = 0x10000;
    else return 0;
    // Must come before the loop, which reads the following bytes; a sequence cut off by the end of
    // the text is malformed.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // `least` catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Writes at most three bytes, so `code` must not exceed 0xFFFF; the table's values, U+FFFD and
// single bytes all fit.
void append_utf8(std::string &out, uint32_t code) {
    if (code < 0x80) out += char(code);
    else if (code < 0x800) out += char(0xC0 | code >> 6), out += char(0x80 | (code & 0x3F));
    else out += char(0xE0 | code >> 12), out += char(0x80 | (code >> 6 & 0x3F)), out += char(0x80 | (code & 0x3F));
}

// Windows-1252's bytes 0x80 to 0x9F; 0 where it assigns none.
constexpr uint16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The shown form of `text`, shortened after `limit` characters (0: never).
std::string shown_utf8(const std::string &text, bool in_quotes, size_t limit) {
    std::string shown;
    size_t characters = 0, at = 0;
    while (at < text.size() && (limit == 0 || characters < limit)) {
        const unsigned char first = static_cast<unsigned char>(text[at]);
        const size_t length = utf8_sequence(text, at);
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F.
        const bool c1 = length == 2 && first == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        // Only one byte of a malformed sequence is escaped; decoding then resumes at the next one.
        if (length == 0 || first < 0x20 || first == 0x7F) {
            shown += escaped_byte(first);
            at += 1;
        } else if (c1) {
            shown += escaped_byte(first) + escaped_byte(static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else if (in_quotes && (first == '"' || first == '\\')) {
            shown += std::string("\\") + char(first);
            at += 1;
        } else {
            shown.append(text, at, length);
            at += length;
        }
        // An escape counts as one character, like a whole UTF-8 sequence, so a cut never splits
        // either.
        ++characters;
    }
    if (at < text.size()) shown += "...";
    return shown;
}

}  // namespace

bool is_utf8(const std::string &bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = utf8_sequence(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// All or nothing: a single malformed byte makes the whole text read as Windows-1252, including
// parts that were valid UTF-8.
std::string windows_1252_or_utf8(const std::string &bytes) {
    if (is_utf8(bytes)) return bytes;
    std::string text;
    for (char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // From 0xA0 up, Windows-1252 bytes equal their Unicode code points; below that the table
        // decides, with U+FFFD for unassigned bytes.
        if (byte < 0x80) text += c;
        else if (byte < 0xA0) append_utf8(text, WINDOWS_1252_HIGH[byte - 0x80] != 0 ? WINDOWS_1252_HIGH[byte - 0x80] : 0xFFFD);
        else append_utf8(text, byte);
    }
    return text;
}

std::string shown_text(const std::string &utf8) { return shown_utf8(utf8, false, 0); }

std::string quoted_text(const std::string &utf8) {
    // Trailing dots may come from the cut or from the text itself, so the unlimited form is
    // compared too. A text of 40 letters and "..." matches it and is shown as complete.
    const std::string shown = shown_utf8(utf8, true, SHOWN_CHARACTERS);
    if (shown.size() < 3 || shown.compare(shown.size() - 3, 3, "...") != 0 || shown_utf8(utf8, true, 0) == shown)
        return "\"" + shown + "\"";
    return "\"" + shown + "\" (" + std::to_string(utf8.size()) + " bytes)";
}
