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
        if (byte < 0x20 || byte == 0x7F) shown += escaped_byte(byte);
        else shown += c;
    }
    return shown;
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
