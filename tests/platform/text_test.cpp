#include "platform/text.h"

#include <gtest/gtest.h>

namespace pictavor {
namespace {

TEST(Utf8, RoundTripsTextAndInvalidBytesExactly) {
    const std::string samples[] = {
        "plain",
        "photo_\xc3\xa9t\xc3\xa9.jpg",  // été
        "\xf0\x9f\x93\xb7",             // a character outside the BMP
        "bad\xff\xfe name",             // not UTF-8 at all
        "\xc0\xaf",                     // overlong form
        "\xed\xa0\x80",                 // encoded surrogate
        "cut\xe2\x82",                  // truncated sequence
    };
    for (const std::string& s : samples) {
        EXPECT_EQ(ToUtf8(FromUtf8(s)), s) << s;
    }
    EXPECT_EQ(FromUtf8("photo_\xc3\xa9t\xc3\xa9"), u"photo_\u00e9t\u00e9");
    EXPECT_EQ(FromUtf8("\xf0\x9f\x93\xb7"), u"\U0001F4F7");
    EXPECT_EQ(FromUtf8("a\xff"), u"a\xdcff");
}

TEST(ReplaceAll, ReplacesEveryOccurrenceSearchingFromTheStart) {
    EXPECT_EQ(ReplaceAll(u"C:\\in\\photos", u"\\", u"/"), u"C:/in/photos");
    EXPECT_EQ(ReplaceAll(u".j.p.g", u".", u""), u"jpg");
    EXPECT_EQ(ReplaceAll(u"a///b", u"//", u"/"), u"a/b");  // searches again from the start
    EXPECT_EQ(ReplaceAll(u"abc", u"", u"x"), u"abc");
    // A replacement containing the searched text ends after one pass.
    EXPECT_EQ(ReplaceAll(u"a/b/", u"/", u"//"), u"a//b//");
}

TEST(ToDecimal, WritesBaseTen) {
    EXPECT_EQ(ToDecimal(0), u"0");
    EXPECT_EQ(ToDecimal(1234), u"1234");
    EXPECT_EQ(ToDecimal(-7), u"-7");
}

}  // namespace
}  // namespace pictavor
