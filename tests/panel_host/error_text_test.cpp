// Outside text in the bench's error lines: one readable line, whatever the text held.
#include <gtest/gtest.h>

#include "panel_host/text/error_text.h"

namespace {

// The limit is 40: a text of 40 characters is shown whole, one of 41 is cut to its first 40 with
// "..." inside the quotes. The count after them is the length of the source text, so a reader can
// tell how much was dropped.
TEST(ErrorText, TokensAreQuotedEscapedAndShortened) {
    // The input is a std::string because one row holds a zero byte, which a plain C string would
    // end at.
    struct Case {
        std::string text;
        const char *shown;
    } cases[] = {
        {"left", "\"left\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("a\nb\0c", 5), "\"a\\x0Ab\\x00c\""},
        {"\x1b[31mred", "\"\\x1B[31mred\""},
        {std::string(40, 'y'), "\"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\""},
        {std::string(41, 'y'), "\"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy...\" (41 characters)"},
    };
    for (const Case &c : cases) EXPECT_EQ(quoted(c.text), c.shown);
    // one_line adds no quotes, and a line end at the very end is escaped too, not trimmed.
    EXPECT_EQ(one_line("cannot load a\nb\r"), "cannot load a\\x0Ab\\x0D");
    EXPECT_EQ(one_line("caf\xC3\xA9 \x7F"), "caf\\xC3\\xA9 \\x7F") << "non-ASCII bytes pass raw";
}

// A designer's text: UTF-8 as it is, else the Windows-1252 code page; shown as text with every
// control byte and every byte that is not well-formed UTF-8 escaped.
TEST(ErrorText, DesignersTextIsShownAsTextAndControlBytesEscaped) {
    // Bytes that are not UTF-8 as a whole are converted one by one: C0 AF becomes U+00C0 and
    // U+00AF, so four bytes come out. Some literals are split because a hex escape would otherwise
    // swallow a following letter such as b or e.
    struct Case {
        std::string bytes, utf8, shown;
    } cases[] = {
        {"Main Panel", "Main Panel", "Main Panel"},
        {"\xDC" "berkopf Sch\xE4lter", "\xC3\x9C" "berkopf Sch\xC3\xA4lter", "\xC3\x9C" "berkopf Sch\xC3\xA4lter"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},  // UTF-8 already
        {"\x80 \x9F \x81", "\xE2\x82\xAC \xC5\xB8 \xEF\xBF\xBD", "\xE2\x82\xAC \xC5\xB8 \xEF\xBF\xBD"},  // euro, Y diaeresis, unassigned
        {"a\x01" "b\x7F", "a\x01" "b\x7F", "a\\x01b\\x7F"},
        {"\xC2\x85", "\xC2\x85", "\\xC2\\x85"},        // a C1 control, well-formed UTF-8
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", "\xC3\x80\xC2\xAF"},  // an overlong form is no UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // nor a surrogate
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(windows_1252_or_utf8(c.bytes), c.utf8);
        // The input here is the converted text, so in this table only control characters are left
        // to escape.
        EXPECT_EQ(shown_text(windows_1252_or_utf8(c.bytes)), c.shown);
    }
    // Called without the conversion, which would have turned these bytes into well-formed text.
    // The final C3 is a lead byte with nothing after it.
    EXPECT_EQ(shown_text("\xFF ok \xC3"), "\\xFF ok \\xC3");  // bytes that are no UTF-8, shown as escapes
    // Unlike quoted, which escapes each non-ASCII byte, quoted_text keeps well-formed UTF-8
    // readable; its count is labelled in bytes.
    EXPECT_EQ(quoted_text("\xC3\x9C \"q\""), "\"\xC3\x9C \\\"q\\\"\"");
    EXPECT_EQ(quoted_text(std::string(41, 'y')), "\"" + std::string(40, 'y') + "...\" (41 bytes)");
}

TEST(ErrorText, ScenarioWordsInALineAndInAMessageAreShownAsTheParserShowsThem) {
    const std::string long_name(41, 'n');
    const std::string long_shown = "\"" + std::string(40, 'n') + "...\" (41 characters)";
    struct Case {
        const char *what;
        std::string text, line_shown;
    } lines[] = {
        {"plain words as written, spaces kept", "update  lumatog 3", "update  lumatog 3"},
        {"a word of 40", "expect flag " + std::string(40, 'f') + " 1", "expect flag " + std::string(40, 'f') + " 1"},
        {"a word of 41 cut", "expect flag " + long_name + " 1", "expect flag " + long_shown + " 1"},
        {"a non-ASCII word quoted", "snapshot caf\xC3\xA9.png", "snapshot \"caf\\xC3\\xA9.png\""},
        {"a control byte", "load a\x01" "b", "load \"a\\x01b\""},
        {"a quote in a word", "load a\"b", "load \"a\\\"b\""},
    };
    // Each word is judged by itself, so one that needs quoting leaves its neighbours and the
    // spacing unchanged.
    for (const Case &c : lines) EXPECT_EQ(shown_line(c.text), c.line_shown) << c.what;

    struct MessageCase {
        const char *what;
        std::string message;
        // The words to look for in the message, which is not split at spaces: a name is also found
        // after a slash or before a colon.
        std::vector<std::string> words;
        std::string shown;
    } messages[] = {
        {"a word in quotes takes the quoted form's own", "no flag \"" + long_name + "\" has been registered",
         {long_name}, "no flag " + long_shown + " has been registered"},
        {"every repeat, also inside a path", "cannot load m/" + long_name + ": " + long_name + " not found",
         {long_name}, "cannot load m/" + long_shown + ": " + long_shown + " not found"},
        {"a short plain word stays", "cannot update lumatog", {"lumatog"}, "cannot update lumatog"},
        {"a word not in the message", "cannot update lumatog", {long_name}, "cannot update lumatog"},
        {"two quoted words side by side", "\"" + long_name + "\"\"" + long_name + "\"", {long_name},
         long_shown + long_shown},
    };
    // Quotes already around a long word are absorbed into its quoted form, not doubled. Side by
    // side, each word takes just its own pair.
    for (const MessageCase &c : messages) EXPECT_EQ(shown_in(c.message, c.words), c.shown) << c.what;

    // A megabyte of one letter, twice in the message: shown in two cuts, not compared at every place.
    const std::string huge(1 << 20, 'a');
    // Each run is exactly as long as the word, so the word fits it at one place only.
    EXPECT_EQ(shown_in("x " + huge + " y " + huge, {huge}),
              "x \"" + std::string(40, 'a') + "...\" (1048576 characters) y \"" + std::string(40, 'a') +
                  "...\" (1048576 characters)");
}

TEST(ErrorText, SystemMessagesLoseTheirInsertsAndLineBreaks) {
    // The space after a leading insert goes with it, as does the final full stop, so the text can
    // stand inside a longer line.
    EXPECT_EQ(system_text("%1 is not a valid Win32 application.\r\n"), "is not a valid Win32 application");
    EXPECT_EQ(system_text("The specified module could not be found.\r\n"), "The specified module could not be found");
    // Inside the text, an insert or a line break leaves a single space between its neighbours.
    EXPECT_EQ(system_text("The file %1 of %2 is\r\nmissing.\r\n"), "The file of is missing");
}

}  // namespace
