// Outside text as the bench's error lines show it.
#include "panel_host/text/error_text.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr size_t SHOWN_CHARACTERS = 40;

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
    return shown + "...\" (" + std::to_string(text.size()) + " characters)";
}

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
    for (size_t i = 1, k = 0; i < word.size(); ++i) {
        while (k > 0 && word[i] != word[k]) k = border[k - 1];
        if (word[i] == word[k]) ++k;
        border[i] = k;
    }
    std::vector<size_t> places;
    for (size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != word[k]) k = border[k - 1];
        if (text[i] == word[k]) ++k;
        if (k == word.size()) {
            places.push_back(i + 1 - word.size());
            k = border[k - 1];
        }
    }
    return places;
}

}  // namespace

std::string shown_word(const std::string &word) { return shown_as_written(word) ? word : quoted(word); }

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

std::string shown_in(std::string message, const std::vector<std::string> &words) {
    for (const std::string &word : words) {
        if (word.empty() || shown_as_written(word)) continue;
        const std::string shown = quoted(word);
        std::string result;
        auto from = message.cbegin();
        for (const size_t at : places_of(word, message)) {
            const auto found = message.cbegin() + long(at);
            if (found < from) continue;  // overlaps the one before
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
        message.swap(result);
    }
    return message;
}

std::string system_text(const std::string &message) {
    std::string text;
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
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
    return tidy;
}
