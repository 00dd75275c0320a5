#include "terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pictavor {
namespace {

TEST(TerminalText, ShowsControlCharactersAndForeignBytesEscaped) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain photo.jpg", "plain photo.jpg"},
        {"été.jpg", "été.jpg"},                              // printable UTF-8 stays
        {"\x1b]0;owned\x07x.jpg", "\\e]0;owned\\x07x.jpg"},  // retitles the window
        {"a\nfake: converted", "a\\nfake: converted"},       // forges a line
        {"tab\there\r", "tab\\there\\r"},
        {"del\x7f", "del\\x7f"},
        {"c1\xc2\x9b"
         "2J",
         "c1\\x9b2J"},                               // C1 CSI clears the screen
        {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9"},  // not UTF-8
        {"cut \xe2\x82", "cut \\xe2\\x82"},          // a character cut short
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},         // an encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalText(c.name), c.shown);
    }
}

TEST(TerminalText, TailThatFitsCutsWholeCharactersFromTheStart) {
    EXPECT_EQ(TailThatFits("short", 10), "short");
    EXPECT_EQ(TailThatFits("folder/photo.jpg", 10), "...oto.jpg");
    EXPECT_EQ(TailThatFits("ééééééé.jpg", 8), "...é.jpg");  // never half a character
    EXPECT_EQ(TailThatFits("abcdef", 2), "..");
}

}  // namespace
}  // namespace pictavor
