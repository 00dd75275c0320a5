// The format descriptors are the one place a format is described; these
// tests check what must hold between them, the codecs and the fuzz targets,
// not the values themselves.

#include "imaging/format_descriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "imaging/format_capabilities.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"

namespace pictavor {
namespace {

struct FuzzTarget {
    std::string_view name;
    std::uint32_t format;
};

// What the fuzz build reads from the descriptor blocks, so a block it cannot
// read shows here.
constexpr FuzzTarget kFuzzTargetsOfTheBuild[] = {
#include "fuzz_formats.inc"
};

std::string NameOf(const FormatDescriptor& format) {
    return format.commandLineName.empty() ? std::string(format.fuzzName)
                                          : std::string(format.commandLineName);
}

std::vector<std::u16string_view> PatternsOf(const FormatDescriptor& format) {
    std::vector<std::u16string_view> patterns;
    std::u16string_view rest = format.patterns;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(u';'), rest.find(u','));
        patterns.push_back(rest.substr(0, end));
        rest = end == std::u16string_view::npos ? u"" : rest.substr(end + 1);
    }
    return patterns;
}

TEST(FormatDescriptors, EachMakesACodecOfItsFormatThatTheRegistryFinds) {
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        SCOPED_TRACE(NameOf(*format));
        ASSERT_NE(format->makeCodec, nullptr);
        EXPECT_EQ(format->makeCodec()->Format(), format->format);
        ASSERT_NE(CodecForFormat(format->format), nullptr);
        EXPECT_EQ(CodecForFormat(format->format)->Format(), format->format);
        EXPECT_EQ(DescriptorOf(format->format), format);
    }
    EXPECT_EQ(DescriptorOf(kFormatUnknown), nullptr);
}

TEST(FormatDescriptors, CodesNamesAndFuzzTargetsAreUnique) {
    std::set<std::uint32_t> codes;
    std::set<std::string_view> names, fuzzNames;
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        SCOPED_TRACE(NameOf(*format));
        EXPECT_TRUE(codes.insert(format->format).second);
        // An offered format has a name for -f; one that is only read has none.
        EXPECT_EQ(format->commandLineName.empty(), format->row == 0);
        EXPECT_EQ(format->rowText.empty(), format->row == 0);
        if (!format->commandLineName.empty()) {
            EXPECT_TRUE(names.insert(format->commandLineName).second);
            EXPECT_NE(format->commandLineName, "original");
        }
        if (!format->fuzzName.empty()) {
            EXPECT_TRUE(fuzzNames.insert(format->fuzzName).second);
        }
    }
}

// Settings store a row's number, so rows count up from 1 without a gap.
TEST(FormatDescriptors, OfferedRowsCountUpFromOne) {
    std::vector<std::uint32_t> rows;
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        if (format->row != 0) {
            rows.push_back(format->row);
        }
    }
    std::ranges::sort(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], i + 1);
    }
}

// The output extension is one of the format's own patterns, and no pattern
// belongs to two formats, so each extension leads back to its format.
TEST(FormatDescriptors, EachExtensionMapsBackToItsFormat) {
    std::set<std::u16string_view> claimed;
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        SCOPED_TRACE(NameOf(*format));
        ASSERT_GT(format->extension.size(), 1u);
        EXPECT_EQ(format->extension.front(), u'.');
        const auto patterns = PatternsOf(*format);
        EXPECT_NE(std::ranges::find(patterns, u"*" + std::u16string(format->extension)),
                  patterns.end());
        for (std::u16string_view pattern : patterns) {
            EXPECT_TRUE(claimed.insert(pattern).second) << "pattern of two formats";
        }
    }
}

// hasEncoder says whether the codec writes at all: with an encoder a small
// picture is written or refused for its depth, never "no encoder".
TEST(FormatDescriptors, HasEncoderAgreesWithTheCodec) {
    Image picture;
    ASSERT_TRUE(picture.Create(8, 8, 24));
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        SCOPED_TRACE(NameOf(*format));
        std::vector<std::uint8_t> out;
        const ImageStatus status = format->makeCodec()->Encode(picture, {}, out);
        EXPECT_EQ(status != ImageStatus::kNoEncoder, format->hasEncoder);
    }
}

// kKeepsAlpha: some depth keeps the transparency, an alpha plane at 24 bits
// or a palette's alpha at 8.
TEST(FormatDescriptors, KeepsAlphaAgreesWithTheWriters) {
    Image plane, palette;
    ASSERT_TRUE(plane.Create(4, 4, 24));
    plane.AlphaCreate();
    ASSERT_TRUE(palette.Create(4, 4, 8));
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        SCOPED_TRACE(NameOf(*format));
        const bool keeps = WriterKeepsTransparency(format->format, plane, 24) ||
                           WriterKeepsTransparency(format->format, palette, 8);
        EXPECT_EQ(keeps, format->Has(kKeepsAlpha));
    }
}

// kReadsAnimation: a red frame, then a blue one, made by an independent
// tool, reads as the red one.
TEST(FormatDescriptors, FormatsThatReadAnimationsReadTheFirstFrame) {
    if (std::system("/usr/bin/convert -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    TestFolder folder;
    const std::string gif = (folder.path() / "anim.gif").string();
    const std::string makeGif =
        "/usr/bin/convert -delay 10 -size 8x8 xc:red xc:blue '" + gif + "' 2>/dev/null";
    ASSERT_EQ(std::system(makeGif.c_str()), 0);
    const std::string webp = (folder.path() / "anim.webp").string();
    const std::string jxl = (folder.path() / "anim.jxl").string();
    const std::map<std::uint32_t, std::string> makers = {
        {kFormatGif, "true"},
        {kFormatWebp, "/usr/bin/convert '" + gif + "' '" + webp + "' 2>/dev/null"},
        {kFormatJxl, "cjxl '" + gif + "' '" + jxl + "' >/dev/null 2>&1"},
    };
    const std::map<std::uint32_t, std::string> files = {
        {kFormatGif, gif}, {kFormatWebp, webp}, {kFormatJxl, jxl}};
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        if (!format->Has(kReadsAnimation)) {
            continue;
        }
        SCOPED_TRACE(NameOf(*format));
        ASSERT_TRUE(makers.contains(format->format)) << "no tool here makes its animations";
        if (std::system(makers.at(format->format).c_str()) != 0) {
            continue;  // the tool is not installed
        }
        Image image;
        ASSERT_TRUE(image.Load(files.at(format->format)));
        EXPECT_EQ(image.GetType(), format->format);
        const PaletteEntry first = image.GetPixelColor(4, 4);
        EXPECT_GT(first.red, 200);
        EXPECT_LT(first.blue, 60);
    }
}

TEST(FormatDescriptors, FuzzBuildMakesOneDecodeTargetPerNamedFormat) {
    std::set<std::pair<std::string_view, std::uint32_t>> described, built;
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        if (!format->fuzzName.empty()) {
            described.insert({format->fuzzName, format->format});
            // The target's seeds live in the folder of its name.
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(PICTAVOR_FUZZ_SEEDS) /
                                                      format->fuzzName))
                << format->fuzzName;
        }
    }
    for (const FuzzTarget& target : kFuzzTargetsOfTheBuild) {
        built.insert({target.name, target.format});
    }
    EXPECT_EQ(built, described);
}

}  // namespace
}  // namespace pictavor
