#include "conversion/convert_image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/conversion_folders.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

#include "case_name.h"
#include "format_rows.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;

// Rows of the depth and resize tables used below.
constexpr std::uint32_t kDepth24 = 9;
constexpr std::uint32_t kResizePercentage = 1;
constexpr std::uint32_t kResizeExact = 2;
constexpr std::uint32_t kResizeFixedWidth = 3;
constexpr std::uint32_t kResizeFixedHeight = 4;
constexpr std::uint32_t kResizeBestFit = 5;

// Every column has its own colour, so the column a pixel came from can be
// read back: red = x mod 256, green = x / 256, blue = 90.
PaletteEntry ColumnColour(std::int32_t x) {
    return PaletteEntry{90, static_cast<std::uint8_t>(x / 256), static_cast<std::uint8_t>(x % 256),
                        255};
}

std::int32_t ColumnOf(PaletteEntry colour) {
    return colour.green * 256 + colour.red;
}

void WriteColumnImage(const fs::path& path, std::int32_t width, std::int32_t height,
                      std::uint32_t format) {
    Image image;
    ASSERT_TRUE(image.Create(width, height, 24));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelColor(x, y, ColumnColour(x));
        }
    }
    ASSERT_TRUE(image.Save(path, format)) << path;
}

// An 8-bit image whose palette is colourful (not the grey ramp).
void WriteColourGif(const fs::path& path) {
    Image image;
    ASSERT_TRUE(image.Create(16, 8, 8));
    for (std::uint32_t i = 0; i < 256; ++i) {
        image.GetPalette()[i] =
            PaletteEntry{static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i), 0};
    }
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            image.SetPixelIndex(x, y, static_cast<std::uint8_t>(y * 16 + x));
        }
    }
    ASSERT_TRUE(image.Save(path, kFormatGif));
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ConvertImageFileTest : public testing::ConversionFoldersTest {
  protected:
    void SetUp() override { ConversionFoldersTest::SetUp(); }

    bool Convert(const std::string& fileName) {
        return ConvertImageFile(FromUtf8(fileName), nameTemplate_, outcome_, settings_);
    }

    Image LoadOutput(const std::string& name) {
        Image image;
        EXPECT_TRUE(image.Load(destination_ / name)) << name;
        return image;
    }

    NameTemplate nameTemplate_{u"{title}.{ext}"};
    ConversionOutcome outcome_;
};

struct NamingCase {
    const char* file;
    std::uint32_t writtenAs;
    std::uint32_t formatRow;
    bool uppercase;
    const char* expectedName;
    std::uint32_t expectedType;
};

// "a.b.png -> a.b.bmp": the source's name and the output's.
std::string Describe(const NamingCase& c) {
    return std::string(c.file) + " -> " + c.expectedName;
}
void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << Describe(c);
}

class NamingTest : public ConvertImageFileTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(NamingTest, OutputNameAndFormatFollowTheRowAndTheContent) {
    const NamingCase& c = GetParam();
    WriteColumnImage(source_ / c.file, 8, 4, c.writtenAs);
    settings_.Number(setting::kFormat, c.formatRow);
    settings_.Flag(setting::kFileNameUppercase, c.uppercase);

    EXPECT_TRUE(Convert(c.file));
    EXPECT_EQ(outcome_.status, ImageStatus::kOk);
    EXPECT_EQ(ToUtf8(outcome_.outputName), c.expectedName);
    EXPECT_EQ(FolderNames(destination_), std::vector<std::string>{c.expectedName});
    EXPECT_EQ(LoadOutput(c.expectedName).GetType(), c.expectedType);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamingTest,
    ::testing::Values(
        // Only the text after the last dot is the extension.
        NamingCase{"a.b.png", kFormatPng, kRowBmp, false, "a.b.bmp", kFormatBmp},
        NamingCase{"photo.jpeg", kFormatJpg, kRowJpg, false, "photo.jpg", kFormatJpg},
        NamingCase{"photo.jpeg", kFormatJpg, kRowOriginal, false, "photo.jpeg", kFormatJpg},
        // Recognised by content: a JPEG named .png stays a JPEG under its name.
        NamingCase{"picture.png", kFormatJpg, kRowOriginal, false, "picture.png", kFormatJpg},
        // Only a-z are upper-cased.
        NamingCase{"photo_\xc3\xa9t\xc3\xa9.jpg", kFormatJpg, kRowOriginal, true,
                   "PHOTO_\xc3\xa9T\xc3\xa9.JPG", kFormatJpg},
        // No extension: the whole name is the title, the extension is empty.
        NamingCase{"README", kFormatPng, kRowBmp, false, "README.bmp", kFormatBmp},
        NamingCase{"README", kFormatPng, kRowOriginal, false, "README.", kFormatPng},
        // A leading dot starts the extension like any other last dot.
        NamingCase{".profile", kFormatPng, kRowBmp, false, ".bmp", kFormatBmp},
        NamingCase{".hidden.png", kFormatPng, kRowBmp, false, ".hidden.bmp", kFormatBmp}),
    [](const auto& info) { return CaseName(Describe(info.param)); });

struct SizeCase {
    const char* label;
    std::uint32_t resizeType;
    std::uint32_t width, height;
    std::int32_t expectedWidth, expectedHeight;
    std::int32_t sourceColumnAtLeft;  // after Mirror: which source column ends up at x = 0
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.label;
}

class SizeTest : public ConvertImageFileTest, public ::testing::WithParamInterface<SizeCase> {};

// A mirrored 800-wide image shrunk to 100 columns keeps column 799 at the left
// when the mirror ran first, and column 792 when the resample ran first.
// Width, height and percentage differ in every row, so a strategy that reads
// the wrong one fails its row.
TEST_P(SizeTest, ResampleRunsBeforeTheEffectsOnlyWhenNothingGrows) {
    const SizeCase& c = GetParam();
    WriteColumnImage(source_ / "wide.bmp", 800, 600, kFormatBmp);
    settings_.Number(setting::kResizeType, c.resizeType);
    settings_.Number(setting::kWidth, c.width);
    settings_.Number(setting::kHeight, c.height);
    settings_.Number(setting::kPercentage, 40);
    settings_.Flag(setting::kMirror, true);

    ASSERT_TRUE(Convert("wide.bmp"));
    const Image output = LoadOutput("wide.bmp");
    EXPECT_EQ(output.GetWidth(), c.expectedWidth);
    EXPECT_EQ(output.GetHeight(), c.expectedHeight);
    EXPECT_EQ(ColumnOf(output.GetPixelColor(0, 0)), c.sourceColumnAtLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SizeTest,
    ::testing::Values(SizeCase{"NoResize", 0, 0, 0, 800, 600, 799},
                      SizeCase{"ShrinkOnly", kResizeExact, 100, 600, 100, 600, 792},
                      SizeCase{"HeightGrows", kResizeExact, 100, 2000, 100, 2000, 799},
                      // A zero side keeps the size and the file is still saved.
                      SizeCase{"ZeroWidth", kResizeFixedWidth, 0, 0, 800, 600, 799},
                      // Every strategy with width 200, height 300 and 40 per cent;
                      // the left column is the last one the resample kept.
                      SizeCase{"Percentage", kResizePercentage, 200, 300, 320, 240, 797},
                      SizeCase{"ExactSize", kResizeExact, 200, 300, 200, 300, 796},
                      SizeCase{"FixedWidth", kResizeFixedWidth, 200, 300, 200, 150, 796},
                      SizeCase{"FixedHeight", kResizeFixedHeight, 200, 300, 400, 300, 798},
                      SizeCase{"BestFit", kResizeBestFit, 200, 300, 200, 150, 796}),
    [](const auto& info) { return std::string(info.param.label); });

// Effects by pixel on a 2 x 2 picture. Each row sets some flags; the
// expected pixels were worked out by hand (grey level (306 R + 601 G +
// 117 B) >> 10), so a swapped flag or a changed order fails a row: grey
// then negative on (10, 20, 30) gives 237, negative then grey gives 236.
struct EffectCase {
    const char* label;
    bool normalize, grey, negative, mirror, flip;
    std::vector<PaletteEntry> source;    // top-left, top-right, bottom-left, bottom-right
    std::vector<PaletteEntry> expected;  // same order
};
void PrintTo(const EffectCase& c, std::ostream* os) {
    *os << c.label;
}

PaletteEntry Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return PaletteEntry{blue, green, red, 255};
}
PaletteEntry Grey(std::uint8_t level) {
    return Rgb(level, level, level);
}

const std::vector<PaletteEntry> kFour = {Rgb(10, 20, 30), Rgb(200, 100, 50), Rgb(60, 60, 60),
                                         Rgb(250, 240, 230)};
const std::vector<PaletteEntry> kTwoGreys = {Grey(50), Grey(200), Grey(200), Grey(50)};

class EffectTest : public ConvertImageFileTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EffectTest, EffectsRunInTheirOrderAndChangeEveryPixel) {
    const EffectCase& c = GetParam();
    Image picture;
    ASSERT_TRUE(picture.Create(2, 2, 24));
    for (std::int32_t i = 0; i < 4; ++i) {
        picture.SetPixelColor(i % 2, i / 2, c.source[static_cast<std::size_t>(i)]);
    }
    ASSERT_TRUE(picture.Save(source_ / "tiny.bmp", kFormatBmp));
    settings_.Flag(setting::kNormalize, c.normalize);
    settings_.Flag(setting::kGrayScale, c.grey);
    settings_.Flag(setting::kNegative, c.negative);
    settings_.Flag(setting::kMirror, c.mirror);
    settings_.Flag(setting::kFlip, c.flip);

    ASSERT_TRUE(Convert("tiny.bmp"));
    const Image output = LoadOutput("tiny.bmp");
    ASSERT_EQ(output.GetWidth(), 2);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(output.GetPixelColor(i % 2, i / 2), c.expected[static_cast<std::size_t>(i)])
            << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectTest,
    ::testing::Values(
        EffectCase{"None", false, false, false, false, false, kFour, kFour},
        EffectCase{"Grey",
                   false,
                   true,
                   false,
                   false,
                   false,
                   kFour,
                   {Grey(18), Grey(124), Grey(60), Grey(241)}},
        EffectCase{"Negative",
                   false,
                   false,
                   true,
                   false,
                   false,
                   kFour,
                   {Rgb(245, 235, 225), Rgb(55, 155, 205), Rgb(195, 195, 195), Rgb(5, 15, 25)}},
        EffectCase{"GreyThenNegative",
                   false,
                   true,
                   true,
                   false,
                   false,
                   kFour,
                   {Grey(237), Grey(131), Grey(195), Grey(14)}},
        EffectCase{"Mirror",
                   false,
                   false,
                   false,
                   true,
                   false,
                   kFour,
                   {kFour[1], kFour[0], kFour[3], kFour[2]}},
        EffectCase{"Flip",
                   false,
                   false,
                   false,
                   false,
                   true,
                   kFour,
                   {kFour[2], kFour[3], kFour[0], kFour[1]}},
        EffectCase{"MirrorFlipNegative",
                   false,
                   false,
                   true,
                   true,
                   true,
                   kFour,
                   {Rgb(5, 15, 25), Rgb(195, 195, 195), Rgb(55, 155, 205), Rgb(245, 235, 225)}},
        EffectCase{"Normalize",
                   true,
                   false,
                   false,
                   false,
                   false,
                   kTwoGreys,
                   {Grey(0), Grey(254), Grey(254), Grey(0)}},
        // Normalisation runs before the negative: 50 becomes 0, then 255.
        EffectCase{"NormalizeThenNegative",
                   true,
                   false,
                   true,
                   false,
                   false,
                   kTwoGreys,
                   {Grey(255), Grey(1), Grey(1), Grey(255)}}),
    [](const auto& info) { return std::string(info.param.label); });

// {rbpp} is the requested depth (the image's own when none is asked for),
// {bpp} the depth after the change, and the saved file has that depth.
TEST_F(ConvertImageFileTest, DepthTokensAndTheSavedDepthFollowTheRealChange) {
    struct Case {
        std::uint32_t depthRow;
        const char* expectedName;
        std::int32_t savedDepth;
    };
    nameTemplate_ = NameTemplate(u"{title}_{rbpp}_{bpp}.{ext}");
    WriteColumnImage(source_ / "photo.bmp", 8, 4, kFormatBmp);
    for (const Case& c :
         {Case{0, "photo_24_24.bmp", 24}, Case{kDepth24, "photo_24_24.bmp", 24},
          Case{2, "photo_2_4.bmp", 4}, Case{1, "photo_1_1.bmp", 1}, Case{8, "photo_8_8.bmp", 8}}) {
        SCOPED_TRACE(c.expectedName);
        settings_.Number(setting::kBpp, c.depthRow);
        ASSERT_TRUE(Convert("photo.bmp"));
        EXPECT_EQ(ToUtf8(outcome_.outputName), c.expectedName);
        EXPECT_EQ(LoadOutput(c.expectedName).GetBpp(), c.savedDepth);
        fs::remove(destination_ / c.expectedName);
    }
}

TEST_F(ConvertImageFileTest, NonImageFailsWritesNothingAndUsesNoCounterValue) {
    nameTemplate_ = NameTemplate(u"{#}_{title}.{ext}");
    WriteFile(source_ / "notes.txt", "just some text, no picture");
    WriteColumnImage(source_ / "real.bmp", 4, 4, kFormatBmp);

    EXPECT_FALSE(Convert("notes.txt"));
    EXPECT_EQ(outcome_.status, ImageStatus::kNotAnImage);
    EXPECT_TRUE(outcome_.outputName.empty());
    EXPECT_TRUE(fs::is_empty(destination_));

    EXPECT_TRUE(Convert("real.bmp"));
    EXPECT_EQ(FolderNames(destination_), std::vector<std::string>{"0_real.bmp"});
}

// The counter advances with every name made, also for a file whose save then
// fails; two counter tokens in one template show the same value.
TEST_F(ConvertImageFileTest, NamedFilesTakeTheCounterEvenWhenTheSaveFails) {
    nameTemplate_ = NameTemplate(u"{#}_{title}_{###}.{ext}");
    settings_.Number(setting::kFormat, kRowJpg);
    WriteColumnImage(source_ / "a.bmp", 4, 2, kFormatBmp);
    WriteColourGif(source_ / "b.gif");  // a colour palette: the JPEG encoder refuses it
    WriteColumnImage(source_ / "c.bmp", 4, 2, kFormatBmp);

    EXPECT_TRUE(Convert("a.bmp"));
    EXPECT_FALSE(Convert("b.gif"));
    EXPECT_EQ(outcome_.status, ImageStatus::kRefused);
    EXPECT_EQ(ToUtf8(outcome_.outputName), "1_b_001.jpg");
    EXPECT_TRUE(Convert("c.bmp"));
    EXPECT_EQ(FolderNames(destination_), (std::vector<std::string>{"0_a_000.jpg", "2_c_002.jpg"}));
}

TEST_F(ConvertImageFileTest, DestinationEqualToSourceReplacesEachFile) {
    settings_.Text(setting::kDestPath, FromUtf8(source_.string()));
    settings_.Flag(setting::kNegative, true);
    WriteColumnImage(source_ / "a.bmp", 4, 2, kFormatBmp);

    ASSERT_TRUE(Convert("a.bmp"));
    EXPECT_EQ(FolderNames(source_), std::vector<std::string>{"a.bmp"});
    Image replaced;
    ASSERT_TRUE(replaced.Load(source_ / "a.bmp"));
    EXPECT_EQ(replaced.GetPixelColor(3, 0).red, 255 - 3);
}

struct SaveCase {
    const char* label;
    std::uint32_t formatRow;
    std::uint32_t depthRow;
    bool grayScale;
    bool saved;
    ImageStatus status;
};
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.label;
}

class SaveTest : public ConvertImageFileTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, EncoderRefusalsFailTheFileAndKeepAnExistingOutput) {
    const SaveCase& c = GetParam();
    WriteColourGif(source_ / "x.gif");
    settings_.Number(setting::kFormat, c.formatRow);
    settings_.Number(setting::kBpp, c.depthRow);
    settings_.Flag(setting::kGrayScale, c.grayScale);
    const std::string outputName = c.formatRow == kRowJpg ? "x.jpg" : "x.wmf";
    WriteFile(destination_ / outputName, "precious");

    EXPECT_EQ(Convert("x.gif"), c.saved);
    EXPECT_EQ(outcome_.status, c.status);
    EXPECT_EQ(ToUtf8(outcome_.outputName), outputName);
    EXPECT_EQ(FolderNames(destination_), std::vector<std::string>{outputName});  // no leftovers
    if (c.saved) {
        EXPECT_EQ(LoadOutput(outputName).GetType(), kFormatJpg);
    } else {
        EXPECT_EQ(ReadFile(destination_ / outputName), "precious");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTest,
    ::testing::Values(
        SaveCase{"ColourPaletteToJpg", kRowJpg, 0, false, false, ImageStatus::kRefused},
        SaveCase{"TrueColourToJpg", kRowJpg, kDepth24, false, true, ImageStatus::kOk},
        SaveCase{"GreyScaleToJpg", kRowJpg, 0, true, true, ImageStatus::kOk},
        SaveCase{"AnythingToWmf", kRowWmf, kDepth24, false, false, ImageStatus::kNoEncoder}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ConvertImageFileTest, MissingDestinationFolderFailsTheSave) {
    settings_.Text(setting::kDestPath, FromUtf8((folder_.path() / "missing").string()));
    WriteColumnImage(source_ / "a.bmp", 4, 2, kFormatBmp);
    EXPECT_FALSE(Convert("a.bmp"));
    EXPECT_EQ(outcome_.status, ImageStatus::kCannotWrite);
    EXPECT_FALSE(fs::exists(folder_.path() / "missing"));
}

// Another process (a second shard, say) takes the output name after this file
// was named and before it is saved: skipping leaves that file alone, keeping
// both writes the next free copy name; neither replaces it.
TEST_F(ConvertImageFileTest, ANameTakenBeforeTheSaveIsNeverReplacedWhenSkippingOrKeepingBoth) {
    WriteColumnImage(source_ / "a.bmp", 4, 2, kFormatBmp);
    for (const ExistingOutput existing : {ExistingOutput::kSkip, ExistingOutput::kRename}) {
        fs::remove_all(destination_);
        fs::create_directories(destination_);
        OutputOptions output = OutputOptionsFrom(settings_);
        output.existing = existing;
        FileConversion conversion({u"", u"a.bmp"}, settings_, output);
        ASSERT_TRUE(conversion.Prepare());
        NameTemplate names(u"{title}.{ext}");
        conversion.Name(names);
        ASSERT_EQ(conversion.OutputPath(), destination_ / "a.bmp");
        WriteFile(destination_ / "a.bmp", "the other process's");
        const bool saved = conversion.Save();
        EXPECT_EQ(ReadFile(destination_ / "a.bmp"), "the other process's");
        if (existing == ExistingOutput::kSkip) {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(conversion.Outcome().skipped);
        } else {
            EXPECT_TRUE(saved);
            EXPECT_EQ(conversion.Outcome().outputName, u"a (1).bmp");
            EXPECT_TRUE(fs::is_regular_file(destination_ / "a (1).bmp"));
        }
    }
}

// Copies "a (1)" to "a (40)" are taken (by earlier files of the run): the
// next is "a (41)", found in a few looks rather than one per copy.
TEST_F(ConvertImageFileTest, KeepingBothTakesTheFirstFreeCopyNumber) {
    WriteColumnImage(source_ / "a.bmp", 4, 2, kFormatBmp);
    WriteFile(destination_ / "a.bmp", "x");
    OutputOptions output = OutputOptionsFrom(settings_);
    output.existing = ExistingOutput::kRename;
    int looks = 0;
    FileConversion conversion({u"", u"a.bmp"}, settings_, output);
    ASSERT_TRUE(conversion.Prepare());
    NameTemplate names(u"{title}.{ext}");
    conversion.Name(names, [&looks](const fs::path& path) {
        ++looks;
        const std::string name = path.filename().string();
        for (int copy = 1; copy <= 40; ++copy) {
            if (name == "a (" + std::to_string(copy) + ").bmp") {
                return true;
            }
        }
        return false;
    });
    EXPECT_EQ(conversion.Outcome().outputName, u"a (41).bmp");
    EXPECT_LT(looks, 16);
}

}  // namespace
}  // namespace pictavor
