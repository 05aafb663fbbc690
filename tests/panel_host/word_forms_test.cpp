// The word forms that the scenario reader and the panel configuration reader share.
#include <gtest/gtest.h>

#include <random>

#include "panel_host/text/word_forms.h"

namespace {

// The rows at the ends of the 64-bit range come in pairs: 9223372036854775807 reads and one more
// is too large, while on the negative side the limit lies one further out, at
// -9223372036854775808. A word with a wrong form and a number that is too large get different
// statuses, so callers can give different messages.
TEST(WordForms, AWholeNumberHasOneSignAtMostAndHexOnlyWhereAsked) {
    struct Case {
        const char *word;
        bool hex;
        WholeNumber::Status status;
        // Compared only when the status is read. The 0 in the refused rows is a filler and
        // promises nothing about the value left behind.
        int64_t value;
    } cases[] = {
        {"5", false, WholeNumber::read, 5},
        {"+5", false, WholeNumber::read, 5},
        {"-5", false, WholeNumber::read, -5},
        {"0005", false, WholeNumber::read, 5},
        {"+-5", false, WholeNumber::not_a_number, 0},
        {"-+5", true, WholeNumber::not_a_number, 0},
        {"--5", false, WholeNumber::not_a_number, 0},
        {"5-", false, WholeNumber::not_a_number, 0},
        {"-", false, WholeNumber::not_a_number, 0},
        {"", false, WholeNumber::not_a_number, 0},
        {" 5", false, WholeNumber::not_a_number, 0},
        {"0x1F", true, WholeNumber::read, 31},
        {"-0x10", true, WholeNumber::read, -16},
        {"0x1F", false, WholeNumber::not_a_number, 0},
        {"0x-5", true, WholeNumber::not_a_number, 0},
        {"0x", true, WholeNumber::not_a_number, 0},
        {"9223372036854775807", false, WholeNumber::read, INT64_MAX},
        {"-9223372036854775808", false, WholeNumber::read, INT64_MIN},
        {"9223372036854775808", false, WholeNumber::too_large, 0},
        {"-9223372036854775809", false, WholeNumber::too_large, 0},
        {"99999999999999999999", false, WholeNumber::too_large, 0},
        {"0x10000000000000000", true, WholeNumber::too_large, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.hex ? " (hex too)" : ""));
        const WholeNumber n = read_whole_number(c.word, c.hex);
        EXPECT_EQ(n.status, c.status);
        if (c.status == WholeNumber::read) {
            EXPECT_EQ(n.value, c.value);
        }
    }
}

// Any whole number reads back as written, with a '+' too; a second sign in front of it never reads.
TEST(WordForms, EveryWholeNumberReadsBackAndNoSecondSignDoes) {
    // The fixed seed gives the same numbers on every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        // The random shift spreads the values over all sizes, which plain 64-bit random numbers
        // would hardly do: nearly all of those are huge. A shift by 60, for example, leaves a
        // number from -8 to 7.
        const int64_t value = int64_t(random()) >> (random() % 64);
        const std::string written = std::to_string(value);
        SCOPED_TRACE(written);
        for (bool hex : {false, true}) {
            const WholeNumber n = read_whole_number(written, hex);
            ASSERT_EQ(n.status, WholeNumber::read);
            EXPECT_EQ(n.value, value);
            // A negative number already has its sign, so a plus in front of it would be the second
            // one, which must be refused.
            if (value >= 0) {
                EXPECT_EQ(read_whole_number("+" + written, hex).value, value);
            }
            // Builds two signs in each case: 5 gives "++5" and "-+5", while -5 gives "+-5" and
            // "--5".
            for (const char *sign : {"+", "-"})
                EXPECT_EQ(read_whole_number(sign + (value >= 0 ? "+" + written : written), hex).status,
                          WholeNumber::not_a_number);
        }
    }
}

// An option's value is digits alone, within its range; a sign or anything around it is refused.
TEST(WordForms, AnOptionNumberIsDigitsAloneWithinItsRange) {
    struct Case {
        const char *text;
        bool read;
        uint32_t value;
    } cases[] = {
        {"1", true, 1},    {"16", true, 16},   {"0016", true, 16}, {"0", false, 0},   {"17", false, 0},
        {"+5", false, 0},  {"-5", false, 0},   {"-0", false, 0},   {"", false, 0},    {"5 ", false, 0},
        {"0x5", false, 0}, {"4294967297", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // 99 lies outside the range of 1 to 16, so it shows whether a refused word left the
        // caller's value alone. The row 4294967297 would be 1 if cut to 32 bits, and has to be
        // refused all the same.
        uint32_t value = 99;
        EXPECT_EQ(read_option_number(c.text, 1, 16, value), c.read);
        EXPECT_EQ(value, c.read ? c.value : 99u);
    }
    // With the widest range the largest 32-bit value must still read, so the upper limit itself is
    // included.
    uint32_t most = 0;
    EXPECT_TRUE(read_option_number("4294967295", 0, UINT32_MAX, most));
    EXPECT_EQ(most, UINT32_MAX);
}

TEST(WordForms, NamesAndLowerCase) {
    // A name starts with a letter or an underscore. Digits, dots and hyphens may only follow, and
    // bytes outside ASCII are refused.
    for (const char *name : {"nav_on", "_x", "gauge.2", "a-b", "Z9"}) EXPECT_TRUE(is_name(name)) << name;
    for (const char *word : {"", "9lives", "-a", ".a", "a b", "a!b", "\xC3\xA9t\xC3\xA9"}) EXPECT_FALSE(is_name(word)) << word;
    EXPECT_EQ(lower("Window01 GAUGE\xC3\x89"), "window01 gauge\xC3\x89");  // only A to Z change
}

}  // namespace
