/*
 * Checks how a template with tokens in braces becomes the name of a converted picture. Each case
 * of the table builds its own NameTemplate, so its name is made with the counter at its start. The
 * later tests keep one NameTemplate over several MakeName calls, because the counter lives in it
 * and moves on with each name. The last test looks at the parsed pieces instead of at a name.
 */
#include "conversion/name_template.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"

namespace pictavor {
namespace {

// Supplies a depth through the BitsPerPixelSource interface, so no picture has to be built or
// decoded to make a name.
struct FakeImage : BitsPerPixelSource {
    explicit FakeImage(std::int32_t bpp) : bpp(bpp) {}
    std::int32_t GetBpp() const override { return bpp; }
    std::int32_t bpp;
};

struct Case {
    const char* name;
    std::u16string tmpl;
    std::u16string title, oext, fext;
    // A requested depth of 0 leaves the picture's own to be written: bpp 8 with 0 gives 8/8 for
    // {bpp}/{rbpp}, while 4 with 2 gives 4/2.
    std::int32_t bpp, requested;
    std::u16string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// a failed case is then reported by its name and not as a dump of bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class NameTemplateCases : public ::testing::TestWithParam<Case> {};

TEST_P(NameTemplateCases, FirstNameOfABatch) {
    const Case& c = GetParam();
    NameTemplate name_template(c.tmpl);
    const FakeImage image(c.bpp);
    EXPECT_EQ(name_template.MakeName(c.title, c.oext, c.fext, image, c.requested), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, NameTemplateCases,
    ::testing::Values(
        Case{"TitleAndTheFormatsExtension", u"{title}.{ext}", u"Photo", u"JPG", u"png", 24, 0,
             u"Photo.png"},
        Case{"KeepingTheFormatKeepsTheOwnExtension", u"{title}.{ext}", u"Photo", u"JPG", u"", 24, 0,
             u"Photo.JPG"},
        Case{"OwnAndFormatExtension", u"{oext}-{ext}", u"Photo", u"JPG", u"png", 24, 0, u"JPG-png"},
        Case{"NoExtensionLeavesTheDot", u"{title}.{ext}", u"README", u"", u"", 24, 0, u"README."},
        Case{"CounterOfThreeDigits", u"{title}_{###}.{ext}", u"Photo", u"jpg", u"png", 24, 0,
             u"Photo_000.png"},
        Case{"EmptyTokenIsAnUnpaddedCounter", u"{}", u"x", u"", u"", 24, 0, u"0"},
        Case{"TokensAreCaseSensitive", u"{Title}", u"x", u"", u"", 24, 0, u"Title"},
        Case{"UnknownTokenKeepsItsText", u"{abc}", u"x", u"", u"", 24, 0, u"abc"},
        Case{"LoneClosingBraceStays", u"a}b", u"x", u"", u"", 24, 0, u"a}b"},
        Case{"UnclosedTokenKeepsItsText", u"a{b", u"x", u"", u"", 24, 0, u"ab"},
        Case{"BraceInsideATokenIsText", u"{a{b}", u"x", u"", u"", 24, 0, u"a{b"},
        Case{"UnclosedTitleIsText", u"{title", u"x", u"", u"", 24, 0, u"title"},
        Case{"HashesWithOtherTextAreText", u"{##x}", u"x", u"", u"", 24, 0, u"##x"},
        Case{"EmptyTemplateGivesAnEmptyName", u"", u"x", u"y", u"z", 24, 0, u""},
        Case{"DepthAndRequestedDepth", u"{bpp}/{rbpp}", u"x", u"", u"", 4, 2, u"4/2"},
        Case{"NothingRequestedIsTheDepth", u"{bpp}/{rbpp}", u"x", u"", u"", 8, 0, u"8/8"},
        Case{"TitleOutsideAsciiTwice", u"{title}{title}", u"\u00e9t\u00e9", u"", u"", 24, 0,
             u"\u00e9t\u00e9\u00e9t\u00e9"}),
    ByName());

TEST(NameTemplate, CounterAdvancesPerNameAcrossTheBatch) {
    NameTemplate name_template(u"{title}_{###}.{ext}");
    const FakeImage image(24);
    EXPECT_EQ(name_template.MakeName(u"Photo", u"jpg", u"png", image, 0), u"Photo_000.png");
    EXPECT_EQ(name_template.MakeName(u"Img", u"bmp", u"png", image, 0), u"Img_001.png");
    // The counter already stands at the next number: 0 and 1 are used, 2 is waiting.
    EXPECT_EQ(name_template.Counter(), 2);
}

TEST(NameTemplate, CounterLongerThanItsDigitsIsWrittenInFull) {
    NameTemplate name_template(u"{##}");
    const FakeImage image(24);
    std::u16string name;
    // Counting starts at 0, so pass i makes the name for i; the last pass gives 1234, four digits
    // from a token of two.
    for (int i = 0; i <= 1234; ++i) {
        name = name_template.MakeName(u"", u"", u"", image, 0);
        if (i == 7) {
            EXPECT_EQ(name, u"07");
        }
    }
    EXPECT_EQ(name, u"1234");
}

TEST(NameTemplate, CounterPaddingIsCappedAtNinetyNineDigits) {
    NameTemplate name_template(u"{" + std::u16string(120, u'#') + u"}");
    const FakeImage image(24);
    EXPECT_EQ(name_template.MakeName(u"", u"", u"", image, 0), std::u16string(99, u'0'));
    // The width stays 99: one digit after 98 zeros.
    EXPECT_EQ(name_template.MakeName(u"", u"", u"", image, 0), std::u16string(98, u'0') + u"1");
}

TEST(NameTemplate, ParsesIntoPiecesWithEmptyLiteralsBetweenTokens) {
    NameTemplate name_template(u"{title}{ext}");
    const auto& pieces = name_template.Pieces();
    // A literal stands before, between and after the tokens, even with no text in it, which makes
    // 2 tokens and 3 literals.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_NE(dynamic_cast<const Simple*>(pieces[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const TitleGen*>(pieces[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<const Simple*>(pieces[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<const RExtGen*>(pieces[3].get()), nullptr);
    EXPECT_NE(dynamic_cast<const Simple*>(pieces[4].get()), nullptr);
}

}  // namespace
}  // namespace pictavor
