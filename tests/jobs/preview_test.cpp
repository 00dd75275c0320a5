// The preview converts one picture as the run would, writing nothing, and
// estimates the run's output from a sample of its files.
#include "jobs/preview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../imaging/exif_builder.h"
#include "../imaging/test_images.h"
#include "conversion/conversion_folders.h"
#include "format_rows.h"
#include "imaging/image.h"
#include "settings/setting_catalogue.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;

// Stored as the resize type together with setting::kPercentage; a case with percentage 0 sets
// neither.
constexpr std::uint32_t kResizePercentage = 1;
// The largest thumbnail asked for. A 160x100 picture is limited by its width: 100 * 64 / 160 = 40
// gives 64x40.
constexpr Size2 kBox{64, 64};

// Soft gradients with `noise` levels of grain: more grain, more bytes.
Image Picture(std::int32_t width, std::int32_t height, std::uint32_t seed, int noise) {
    // Fills rows from index height - 1 down to 0 as y grows, so the drawing order of y and the row
    // index of GetBits run in opposite directions.
    Image image;
    image.Create(width, height, 24);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.GetBits(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            // A generator that wraps modulo 2^32 and steps once per pixel even without noise. The
            // same arguments therefore give the same picture on each call, which lets a test build
            // its source a second time.
            seed = seed * 1664525u + 1013904223u;
            // Takes the top byte, since the low bits of such a generator repeat quickly. With
            // noise 12 the remainder modulo 25 is 0 to 24, so the grain is -12 to 12.
            const int grain =
                noise == 0 ? 0 : static_cast<int>(seed >> 24) % (2 * noise + 1) - noise;
            const double wave = 50.0 * std::sin(x / 9.0) * std::cos(y / 7.0);
            // The three channels share one wave and one grain and differ by steps of 50, so the
            // noise changes brightness and not hue.
            for (int c = 0; c < 3; ++c) {
                const double base = 60 + 50 * c + wave + grain + (x + y) * 0.2;
                // The sum can leave the range of a byte: with noise 20, at x = 42 and y = 0, the
                // first channel can drop to about 60 - 50 + 8.4 - 20 = -1.6. Converting that to an
                // unsigned type is undefined, so it is clamped first.
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(base, 0.0, 255.0));
            }
        }
    }
    return image;
}

// The preview and the run both work from settings_, so a test has to finish its settings before
// the first of them; a change in between would make their results differ for no fault of either.
class PreviewTest : public testing::ConversionFoldersTest {
  protected:
    void Save(Image image, const std::string& name, std::uint32_t format) {
        // A failed assertion leaves only this helper, not the test that called it. Name and format
        // are independent, so a file may carry no extension.
        ASSERT_TRUE(image.Save(source_ / name, format)) << name;
    }
    PicturePreview Preview(const std::string& name) {
        // Taken from settings_ anew for each call, so settings made after an earlier preview count
        // in the next.
        const OutputOptions output = OutputOptionsFrom(settings_);
        return PreviewPicture({u"", FromUtf8(name)}, settings_, output, kBox, notCancelled_);
    }
    // Stays false; the cancellation test passes a flag of its own.
    std::atomic<bool> notCancelled_{false};
};

struct PreviewCase {
    const char* name;
    std::uint32_t sourceFormat;
    std::uint16_t orientation;  // 0: no EXIF
    bool alpha;
    ImageFormat outputFormat;
    std::uint32_t percentage;  // 0: no resize
    bool grey;
    std::u16string_view qualitySetting;  // empty: the format's default
    std::uint32_t quality;
};

// GoogleTest finds this by argument-dependent lookup and would otherwise print the raw bytes of
// the struct.
void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewEqualsRun : public PreviewTest, public ::testing::WithParamInterface<PreviewCase> {};

// Previews first and runs second with the same settings, so the empty destination can be checked
// before the run writes to it, and the two outputs can be compared byte by byte.
TEST_P(PreviewEqualsRun, GivesTheBytesTheRunWritesAndThumbnailsOfBothSides) {
    const PreviewCase& c = GetParam();
    Image source = Picture(160, 100, 7, 12);
    if (c.alpha) {
        source.AlphaCreate();
        // Clears the alpha of 50 of the 100 rows, so the picture has transparent pixels next to
        // those left as AlphaCreate made them.
        for (std::int32_t row = 0; row < 50; ++row) {
            std::fill_n(source.GetAlphaRow(row), 160, std::uint8_t{0});
        }
    }
    // The pixels stay 160x100 as stored; only the tag asks for a turn.
    if (c.orientation != 0) {
        source.Metadata().exif = testing::ExifBuilder().Build(c.orientation, 160, 100);
    }
    // The name has no extension, so it gives no hint of the source format.
    Save(std::move(source), "photo", c.sourceFormat);
    settings_.Number(setting::kFormat, FormatRowOf(c.outputFormat));
    if (c.percentage != 0) {
        settings_.Number(setting::kResizeType, kResizePercentage);
        settings_.Number(setting::kPercentage, c.percentage);
    }
    settings_.Flag(setting::kGrayScale, c.grey);
    if (!c.qualitySetting.empty()) {
        settings_.Number(c.qualitySetting, c.quality);
    }

    const PicturePreview preview = Preview("photo");
    ASSERT_TRUE(preview.loaded);
    ASSERT_TRUE(preview.converted) << ReasonOf(preview.outcome);
    EXPECT_TRUE(fs::is_empty(destination_)) << "a preview writes nothing";

    // The preview was given no template, yet must arrive at the name the run builds from this one.
    NameTemplate names(u"{title}.{ext}");
    ConversionOutcome run;
    ASSERT_TRUE(ConvertImageFile(u"photo", names, run, settings_));
    EXPECT_EQ(preview.outcome.outputName, run.outputName);
    EXPECT_EQ(preview.encoded, testing::ReadBytes(destination_ / ToUtf8(run.outputName)));
    EXPECT_EQ(preview.outcome.bytesOut, run.bytesOut);

    // EXIF orientations 5 to 8 swap width and height: 6 makes 160x100 into 100x160, while 3 is a
    // half turn and keeps the size.
    const bool turned = c.orientation >= 5;
    const Size2 upright = turned ? Size2{100, 160} : Size2{160, 100};
    EXPECT_EQ(preview.sourceSize, upright);
    // Zero stands for no resize, thus 100 percent. The halved JPEG, upright at 100x160, comes out
    // as 50x80.
    const std::int32_t scale = c.percentage == 0 ? 100 : static_cast<std::int32_t>(c.percentage);
    EXPECT_EQ(preview.outputSize,
              (Size2{upright.first * scale / 100, upright.second * scale / 100}));
    // Both thumbnails show the picture upright, within the box.
    const Size2 thumbnail = turned ? Size2{40, 64} : Size2{64, 40};
    // Resizing leaves the thumbnail size alone: 50x80 scales to 40x64 just as 100x160 does.
    for (const Thumbnail* side : {&preview.before, &preview.after}) {
        EXPECT_EQ((Size2{side->width, side->height}), thumbnail);
        // Four bytes a pixel without row padding: 64 * 40 * 4 = 10240.
        EXPECT_EQ(side->rgba.size(), static_cast<std::size_t>(side->width) * side->height * 4);
    }
}

// The lambda makes each case's name part of the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, PreviewEqualsRun,
    ::testing::Values(
        PreviewCase{
            "JpegHalvedAndTurnedUpright", kFormatJpg, 6, false, kFormatJpg, 50, false, {}, 0},
        PreviewCase{"PngToGreyWebpAtQuality60", kFormatPng, 0, false, kFormatWebp, 0, true,
                    setting::kQualityWebp, 60},
        PreviewCase{"JpegToJpegXlWithoutLoss", kFormatJpg, 3, false, kFormatJxl, 0, false, {}, 0},
        PreviewCase{
            "PngWithAlphaFlattenedIntoBmp", kFormatPng, 0, true, kFormatBmp, 0, false, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The picture is 64 wide and 40 high, so it fits the box unscaled and PNG loses nothing; a single
// pixel can then be compared exactly with its negative.
TEST_F(PreviewTest, AfterShowsTheOutputsPixels) {
    Image source = Picture(64, 40, 3, 0);
    Save(std::move(source), "flat.png", kFormatPng);
    settings_.Number(setting::kFormat, kRowPng);
    settings_.Flag(setting::kNegative, true);
    const PicturePreview preview = Preview("flat.png");
    ASSERT_TRUE(preview.converted);
    // Built again from the same seed, because the first one was moved into Save.
    Image original = Picture(64, 40, 3, 0);
    const PaletteEntry before = original.GetPixelColor(10, 20);
    // Row 20, column 10 of a 64-pixel row: (20 * 64 + 10) * 4 = 5160, the red byte; three bytes on
    // is alpha.
    const std::size_t at = (20 * 64 + 10) * 4;
    EXPECT_EQ(preview.before.rgba[at], before.red);
    EXPECT_EQ(preview.after.rgba[at], 255 - before.red);
    EXPECT_EQ(preview.after.rgba[at + 3], 255);
}

TEST_F(PreviewTest, AFileThatIsNoPictureSaysWhy) {
    testing::WriteBytes(source_ / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
    const PicturePreview preview = Preview("notes.txt");
    EXPECT_FALSE(preview.loaded);
    EXPECT_FALSE(preview.converted);
    EXPECT_NE(preview.outcome.status, ImageStatus::kOk);
    EXPECT_TRUE(preview.before.Empty());
}

// The flag is already set when both calls start. The preview still loads its source, and the
// estimate still counts the listed file but samples none.
TEST_F(PreviewTest, ACancelledPreviewStopsAfterTheSourceAndAnEstimateBeforeAnyFile) {
    Save(Picture(80, 60, 1, 4), "a.png", kFormatPng);
    std::atomic<bool> cancelled{true};
    const OutputOptions output = OutputOptionsFrom(settings_);
    const PicturePreview preview =
        PreviewPicture({u"", u"a.png"}, settings_, output, kBox, cancelled);
    EXPECT_TRUE(preview.loaded);
    EXPECT_FALSE(preview.converted);
    const RunEstimate estimate = EstimateRun(ListRunFiles(settings_), settings_, output, cancelled);
    EXPECT_FALSE(estimate.complete);
    EXPECT_EQ(estimate.sampled, 0u);
    EXPECT_EQ(estimate.files, 1u);
}

// Four kinds of file, smooth and grainy, small and large: the sample of at
// most 12 of 32 files estimates the total the run writes within a quarter.
TEST_F(PreviewTest, EstimatesAMixedFoldersOutputWithinAQuarter) {
    struct Kind {
        const char* extension;
        std::uint32_t format;
    };
    const Kind kinds[] = {
        {"jpg", kFormatJpg}, {"png", kFormatPng}, {"bmp", kFormatBmp}, {"tif", kFormatTif}};
    std::uint32_t seed = 1;
    for (const Kind& kind : kinds) {
        for (int i = 0; i < 8; ++i) {
            // Multiplying by 5 modulo 8 visits 0, 5, 2, 7, 4, 1, 6, 3, so each kind gets the eight
            // sides from 48 to 216 once, out of order. Size then does not simply grow along the
            // list.
            const std::int32_t side = 48 + 24 * ((i * 5) % 8);
            // Runs from 2 to 33 over all kinds, so both the pictures and the file names differ.
            ++seed;
            Save(Picture(side, side * 3 / 4, seed, (i % 3) * 10),
                 "f" + std::to_string(seed) + "." + kind.extension, kind.format);
        }
    }
    settings_.Number(setting::kFormat, kRowWebp);
    const OutputOptions output = OutputOptionsFrom(settings_);
    const std::vector<BatchFile> files = ListRunFiles(settings_);
    ASSERT_EQ(files.size(), 32u);

    const RunEstimate estimate = EstimateRun(files, settings_, output, notCancelled_);
    EXPECT_TRUE(estimate.complete);
    EXPECT_EQ(estimate.files, 32u);
    EXPECT_EQ(estimate.sampled, 12u);

    std::uint64_t written = 0;
    std::uint64_t read = 0;
    NameTemplate names(u"{title}.{ext}");
    for (const BatchFile& file : files) {
        ConversionOutcome outcome;
        ASSERT_TRUE(ConvertImageFile(file.file.name, names, outcome, settings_));
        written += outcome.bytesOut;
        read += outcome.bytesIn;
    }
    // The input total must be exact, covering all 32 files and not just the 12 sampled; only the
    // output is an estimate.
    EXPECT_EQ(estimate.bytesIn, read);
    EXPECT_NEAR(static_cast<double>(estimate.bytesOut), static_cast<double>(written),
                0.25 * static_cast<double>(written));
}

}  // namespace
}  // namespace pictavor
