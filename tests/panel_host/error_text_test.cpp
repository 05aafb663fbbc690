// Outside text in the bench's error lines: one readable line, whatever the text held.
#include <gtest/gtest.h>

#include "panel_host/text/error_text.h"

namespace {

TEST(ErrorText, TokensAreQuotedEscapedAndShortened) {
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
    EXPECT_EQ(one_line("cannot load a\nb\r"), "cannot load a\\x0Ab\\x0D");
}

TEST(ErrorText, SystemMessagesLoseTheirInsertsAndLineBreaks) {
    EXPECT_EQ(system_text("%1 is not a valid Win32 application.\r\n"), "is not a valid Win32 application");
    EXPECT_EQ(system_text("The specified module could not be found.\r\n"), "The specified module could not be found");
    EXPECT_EQ(system_text("The file %1 of %2 is\r\nmissing.\r\n"), "The file of is missing");
}

}  // namespace
