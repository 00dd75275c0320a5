// A converted picture shows what its owner saw: turned upright by its EXIF
// orientation, in sRGB where its profile cannot go along, on a background
// where its transparency cannot, smoothly resized when asked, and refused
// with words that say what to change. Pillow and ImageMagick are the
// independent oracles.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../imaging/pillow_harness.h"
#include "conversion/conversion_folders.h"
#include "conversion/convert_image_file.h"
#include "conversion/refusal_reason.h"
#include "imaging/exif.h"
#include "imaging/image.h"
#include "imaging/luma_ssim.h"
#include "imaging/smooth_resample.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

#include "format_rows.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using Size2 = std::pair<std::int32_t, std::int32_t>;
// Values of the kResizeType setting. They are row numbers, so they have to follow the order of the
// resize table: percentage is row 1 and best fit row 5.
constexpr std::uint32_t kResizePercentage = 1;
constexpr std::uint32_t kResizeBestFit = 5;

class PictureAsSeenTest : public testing::ConversionFoldersTest {
  protected:
    // Converts one file of the source folder with the current settings_. The NameTemplate is built
    // anew on each call, so a counter in the rename setting starts over each time. The bool result
    // is dropped; tests read the status, the damage flag and the detail from the outcome.
    ConversionOutcome Convert(const std::u16string& name) {
        NameTemplate names(settings_.Text(setting::kRenameCommand));
        ConversionOutcome outcome;
        ConvertImageFile(name, names, outcome, settings_);
        return outcome;
    }

    // Runs a Pillow script with the source and destination folders as its
    // arguments.
    bool Pillow(const std::string& script) {
        // The quoted folders reach the script as sys.argv[1] and sys.argv[2]. Callers take false
        // to mean that Python or Pillow is not usable and skip their test.
        return pictavor::testing::RunPillowScript(
            folder_.path(), script, "'" + source_.string() + "' '" + destination_.string() + "'");
    }

    // Uses EXPECT because an ASSERT macro can only return from a void function. After a failed
    // load the test is marked as failed but carries on with whatever the Image then holds.
    static Image Load(const fs::path& path) {
        Image image;
        EXPECT_TRUE(image.Load(path)) << path;
        return image;
    }
};

// Every pixel and the size, through our decoder (both files are lossless).
void ExpectSamePixels(const Image& actual, const Image& expected, const std::string& what) {
    // The sizes are settled first so that the loops read inside both pictures. These ASSERTs leave
    // only this helper: a caller goes on to its next check.
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth()) << what;
    ASSERT_EQ(actual.GetHeight(), expected.GetHeight()) << what;
    for (std::int32_t y = 0; y < actual.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < actual.GetWidth(); ++x) {
            const PaletteEntry a = actual.GetPixelColor(x, y);
            const PaletteEntry e = expected.GetPixelColor(x, y);
            // Alpha is left out of the comparison. Stopping at the first difference gives one
            // message with its place instead of one for each wrong pixel.
            ASSERT_TRUE(a.red == e.red && a.green == e.green && a.blue == e.blue)
                << what << " at " << x << "," << y;
        }
    }
}

// A 5 x 3 picture for each orientation 1-8, each pixel its own colour, the
// orientation in its EXIF (PNG's eXIf chunk, TIFF's own tag, WebP's EXIF
// chunk), and beside it, as PPM, the picture as Pillow's exif_transpose
// shows it.
constexpr const char* kOrientedPictures = R"(import sys
from PIL import Image, ImageOps
src, dst = sys.argv[1], sys.argv[2]
for n in range(1, 9):
    im = Image.new("RGB", (5, 3))
    im.putdata([(40 * x + 10, 70 * y + 20, 11 * n) for y in range(3) for x in range(5)])
    exif = Image.Exif()
    exif[0x0112] = n
    im.save(f"{src}/o{n}.png", exif=exif.tobytes())
    im.save(f"{src}/o{n}.tif", exif=exif.tobytes())
    im.save(f"{src}/o{n}.webp", exif=exif.tobytes(), lossless=True)
    ImageOps.exif_transpose(Image.open(f"{src}/o{n}.png")).save(f"{dst}/../upright{n}.ppm")
)";

TEST_F(PictureAsSeenTest, EveryOrientationComesOutUprightWithOrWithoutExifInTheOutput) {
    if (!Pillow(kOrientedPictures)) {
        GTEST_SKIP() << "python3 with PIL and its WebP support is needed to write the files";
    }
    // Orientations 5 to 8 swap the sides, so the stored 5 x 3 picture has to come out as 3 x 5
    // there. The size check catches a missing quarter turn and the pixel colours catch a wrong
    // direction or a missed mirroring.
    for (int n = 1; n <= 8; ++n) {
        // The script writes these beside the destination folder, through "..", so this path holds
        // only while destination_ lies directly in folder_.
        const Image upright = Load(folder_.path() / ("upright" + std::to_string(n) + ".ppm"));
        for (const char* source : {".png", ".tif", ".webp"}) {
            // All three sources share this title, so their outputs land on the same two names.
            // Each output has to be loaded and checked before the next conversion replaces it.
            const std::string name = "o" + std::to_string(n);
            for (const std::uint32_t row : {kRowBmp, kRowPng}) {
                const std::string what = name + source + (row == kRowBmp ? " as BMP" : " as PNG");
                settings_.Number(setting::kFormat, row);
                ASSERT_EQ(Convert(FromUtf8(name + source)).status, ImageStatus::kOk) << what;
                const Image out = Load(destination_ / (name + (row == kRowBmp ? ".bmp" : ".png")));
                ExpectSamePixels(out, upright, what);
                if (row == kRowPng) {
                    // The pixels are already turned, so a tag copied unchanged from the source
                    // would make viewers turn them a second time. BMP is checked for its pixels
                    // alone.
                    EXPECT_EQ(exif::OrientationOf(out.Metadata().exif), 1) << what;
                }
            }
        }
    }
}

TEST_F(PictureAsSeenTest, KeepingTheStoredOrientationKeepsPixelsAndTag) {
    if (!Pillow(kOrientedPictures)) {
        GTEST_SKIP() << "python3 with PIL and its WebP support is needed to write the files";
    }
    // With this flag the pixels are not turned, so the tag has to survive: value 6 asks the viewer
    // for a quarter turn clockwise, and without it the picture would lie on its side.
    settings_.Flag(setting::kKeepStoredOrientation, true);
    settings_.Number(setting::kFormat, kRowPng);
    ASSERT_EQ(Convert(u"o6.png").status, ImageStatus::kOk);
    const Image out = Load(destination_ / "o6.png");
    ExpectSamePixels(out, Load(source_ / "o6.png"), "o6 kept as stored");
    EXPECT_EQ(exif::OrientationOf(out.Metadata().exif), 6);
}

// A phone photo stored 400 x 300 on its side: upright it is 300 x 400, and
// fitted into 150 x 300 it is 150 x 200.
TEST_F(PictureAsSeenTest, ResizeTargetsApplyToTheUprightPicture) {
    const std::string script = R"(import sys
from PIL import Image
im = Image.new("RGB", (400, 300), (30, 120, 200))
exif = Image.Exif()
exif[0x0112] = 6
im.save(sys.argv[1] + "/phone.jpg", exif=exif.tobytes(), quality=90)
im.save(sys.argv[1] + "/phone_webp.webp", exif=exif.tobytes(), quality=90)
)";
    if (!Pillow(script)) {
        GTEST_SKIP() << "python3 with PIL is needed to write the photo";
    }
    settings_.Number(setting::kResizeType, kResizeBestFit);
    // The box tells the two orders apart. Upright, 300 x 400 is limited by its width, 150 / 300 =
    // 0.5, which gives 150 x 200. Fitting the stored 400 x 300 first would scale by 0.375 to about
    // 150 x 112, and turning that would leave about 112 x 150.
    settings_.Number(setting::kWidth, 150);
    settings_.Number(setting::kHeight, 300);
    settings_.Number(setting::kFormat, kRowBmp);
    // Smooth decodes the JPEG and the WebP at half their size first
    // (shrink-on-load).
    for (const auto filter : {ResizeFilter::kNearest, ResizeFilter::kSmooth}) {
        settings_.Number(setting::kResizeFilter, static_cast<std::uint32_t>(filter));
        for (const std::string title : {"phone", "phone_webp"}) {
            const std::string source = title + (title == "phone" ? ".jpg" : ".webp");
            ASSERT_EQ(Convert(FromUtf8(source)).status, ImageStatus::kOk) << source;
            const Image out = Load(destination_ / (title + ".bmp"));
            EXPECT_EQ(out.GetWidth(), 150) << source;
            EXPECT_EQ(out.GetHeight(), 200) << source;
            // The centre pixel has to keep the blue of 200 that the script painted; the margin of
            // 3 allows for lossy coding.
            EXPECT_NEAR(out.GetPixelColor(75, 100).blue, 200, 3) << source;
        }
    }
}

// A smooth reduction to half or less decodes a JPEG or a WebP at 1/2, 1/4 or
// 1/8 of its size, a JPEG 2000 picture at as many halvings as its wavelet
// levels hold (five in our 800 x 600 files), the largest reduction that
// stays at or above the target; the target is still that of the whole
// picture, and the result looks as one made from every pixel.
TEST_F(PictureAsSeenTest, ShrinkOnLoadDecodesLessAndKeepsTheResult) {
    Image photo;
    ASSERT_TRUE(photo.Create(800, 600, 24));
    for (std::int32_t y = 0; y < 600; ++y) {
        for (std::int32_t x = 0; x < 800; ++x) {
            // PaletteEntry lists blue, green, red, alpha: blue climbs from 0 at y = 0 to 255 at y
            // = 599, and red does the same along x. Such slow ramps survive lossy coding well, and
            // a shifted or mis-scaled decode still shows in them.
            photo.SetPixelColor(x, y,
                                {static_cast<std::uint8_t>(y * 255 / 599), 90,
                                 static_cast<std::uint8_t>(x * 255 / 799), 255});
        }
    }
    const struct {
        const char* name;
        std::uint32_t format;
        bool beyondEighth;  // halves more than three times
    } formats[] = {{"wide_jpeg.jpg", kFormatJpg, false},
                   {"wide_webp.webp", kFormatWebp, false},
                   {"wide_jp2.jp2", kFormatJp2, true},
                   {"wide_j2k.j2c", kFormatJpc, true}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(photo.Save(source_ / f.name, f.format));
        // Decode works on memory, and data points into this string, so bytes has to outlive the
        // decodes below.
        const std::string bytes = ReadFile(source_ / f.name);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const struct {
            // The size the caller needs at least. Both sides count: 90 x 80 rules out 1/8 because
            // 600 / 8 = 75 rows are too few, although 100 columns would do.
            Size2 smallest;
            Size2 decoded;
            // Expected from decoders that can go past 1/8. For 40 x 30 a fourth halving gives 800
            // / 16 = 50 and 600 / 16 = 37.5, rounded up to 38; the others stop at 100 x 75.
            Size2 decodedBeyondEighth;
        } scales[] = {{{200, 150}, {200, 150}, {200, 150}},  // 1/4 exactly
                      {{201, 150}, {400, 300}, {400, 300}},  // 1/4 would fall short: 1/2
                      {{90, 80}, {200, 150}, {200, 150}},    // 1/8 gives 75 rows, short of 80: 1/4
                      {{90, 70}, {100, 75}, {100, 75}},      // 1/8
                      {{40, 30}, {100, 75}, {50, 38}},       // 1/16, rounded up
                      {{10, 8}, {100, 75}, {25, 19}},        // 1/32: no more levels
                      {{800, 600}, {800, 600}, {800, 600}}};
        for (const auto& c : scales) {
            // Takes the place of the size that a conversion would work out from the picture's
            // dimensions and metadata. It answers with the row's size whatever it is given, and it
            // refers to c, so it is good for this pass of the loop only.
            const SmallestDecodeSize smallest = [&c](std::int32_t, std::int32_t,
                                                     const ImageMetadata&) { return c.smallest; };
            Image decoded;
            // Neither a name nor a format is given, so the kind of file has to be told from its
            // bytes.
            ASSERT_TRUE(decoded.Decode(data, bytes.size(), kFormatUnknown, &smallest));
            const Size2 expected = f.beyondEighth ? c.decodedBeyondEighth : c.decoded;
            EXPECT_EQ(decoded.GetWidth(), expected.first) << c.smallest.first;
            EXPECT_EQ(decoded.GetHeight(), expected.second) << c.smallest.first;
        }

        // From here the same file goes through a whole conversion. 25 percent of 800 x 600 is 200
        // x 150, exactly the 1/4 decode, so a target worked out from the already reduced picture
        // would show up as 50 x 38 or so.
        settings_.Number(setting::kResizeType, kResizePercentage);
        settings_.Number(setting::kPercentage, 25);
        settings_.Number(setting::kResizeFilter, static_cast<std::uint32_t>(ResizeFilter::kSmooth));
        settings_.Number(setting::kFormat, kRowPng);
        const std::u16string name = FromUtf8(f.name);
        ASSERT_EQ(Convert(name).status, ImageStatus::kOk);
        // This constructor takes a character count, so the position of the dot cuts the extension
        // off: "wide_jpeg.jpg" gives "wide_jpeg".
        const std::string title(f.name, std::string_view(f.name).find('.'));
        const Image out = Load(destination_ / (title + ".png"));
        ASSERT_EQ(out.GetWidth(), 200);
        ASSERT_EQ(out.GetHeight(), 150);
        // The yardstick is decoded at full size and only then resampled, so each source pixel has
        // its share in it.
        Image whole = Load(source_ / f.name);
        ASSERT_TRUE(ResampleSmooth(whole, 200, 150));
        double difference = 0;
        for (std::int32_t y = 0; y < 150; ++y) {
            for (std::int32_t x = 0; x < 200; ++x) {
                const PaletteEntry a = out.GetPixelColor(x, y);
                const PaletteEntry b = whole.GetPixelColor(x, y);
                difference += std::abs(a.red - b.red) + std::abs(a.green - b.green) +
                              std::abs(a.blue - b.blue);
            }
        }
        // The mean difference per channel over 90000 samples, in steps of 0 to 255. A mean can
        // hide a small area that is badly off, which is why the similarity of structure is checked
        // as well.
        EXPECT_LT(difference / (200 * 150 * 3), 1.5);
        EXPECT_GT(LumaSsim(out, whole), 0.99);
    }
}

// ---- Colour -------------------------------------------------------------------

struct ProfileCloser {
    // Little CMS hands out profiles as plain void pointers, so the unique_ptr needs this to close
    // them, also when an ASSERT leaves the function early.
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

// Adobe RGB (1998): its primaries, D65 white and a gamma of 563/256.
Bytes AdobeRgbProfile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    // All three channels share one curve. The profile keeps its own copy, so the curve is freed
    // once, right after the profile is made.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    std::unique_ptr<void, ProfileCloser> profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // Called without a buffer, this only reports the size needed; the second call then writes into
    // a vector of exactly that length.
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

// What ImageMagick makes of `file` converted to the sRGB profile `srgb`: the
// first pixel's red, green and blue, or an empty text when it cannot.
std::string ImageMagickInSrgb(const fs::path& file, const fs::path& srgb, const fs::path& scratch) {
    const fs::path out = scratch / "magick.txt";
    // For a file with an embedded profile, -profile converts from that profile to the given one.
    // The fx values run from 0 to 1, and adding .5 before int rounds to the nearest step, so 0.5
    // gives 127.5 + .5 = 128.
    const std::string command = "/usr/bin/convert '" + file.string() + "' -profile '" +
                                srgb.string() + "' -depth 8 -format '%[fx:int(255*p{0,0}.r+.5)] " +
                                "%[fx:int(255*p{0,0}.g+.5)] %[fx:int(255*p{0,0}.b+.5)]' info: > '" +
                                out.string() + "' 2>/dev/null";
    // std::system returns only a status, so the numbers travel through the file. A missing program
    // and a failed conversion both end as an empty text, on which callers drop the comparison.
    return std::system(command.c_str()) == 0 ? ReadFile(out) : std::string();
}

// Puts adobe.png, one flat colour tagged with the Adobe RGB profile, into the source folder for
// each test, and srgb.icc beside the folders for ImageMagick to convert to.
class ColourTest : public PictureAsSeenTest {
  protected:
    void SetUp() override {
        PictureAsSeenTest::SetUp();
        Image photo;
        ASSERT_TRUE(photo.Create(4, 4, 24));
        for (std::int32_t y = 0; y < 4; ++y) {
            for (std::int32_t x = 0; x < 4; ++x) {
                // Blue 180, green 40, red 200, which FirstPixel writes as "200 40 180". The tests
                // below take that text as the sign of unconverted pixels.
                photo.SetPixelColor(x, y, {180, 40, 200, 255});
            }
        }
        ASSERT_TRUE(photo.Metadata().SetIcc(AdobeRgbProfile()));
        ASSERT_TRUE(photo.Save(source_ / "adobe.png", kFormatPng));
        std::unique_ptr<void, ProfileCloser> srgb(cmsCreate_sRGBProfile());
        ASSERT_TRUE(cmsSaveProfileToFile(srgb.get(), (folder_.path() / "srgb.icc").c_str()));
    }

    // The first pixel of an output, as "r g b".
    static std::string FirstPixel(const Image& image) {
        // Written red first, although PaletteEntry begins with blue, so that the text lines up
        // with the one from ImageMagickInSrgb.
        const PaletteEntry c = image.GetPixelColor(0, 0);
        return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
    }
};

void ExpectNear(const std::string& actual, const std::string& expected, int tolerance) {
    int a[3] = {}, e[3] = {};
    // Demanding three numbers keeps an empty or cut text from being compared as zeros.
    ASSERT_EQ(std::sscanf(actual.c_str(), "%d %d %d", &a[0], &a[1], &a[2]), 3) << actual;
    ASSERT_EQ(std::sscanf(expected.c_str(), "%d %d %d", &e[0], &e[1], &e[2]), 3) << expected;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a[i], e[i], tolerance) << actual << " against " << expected;
    }
}

TEST_F(ColourTest, AFormatWithoutProfilesGetsTheColoursConvertedToSrgb) {
    const std::string magick =
        ImageMagickInSrgb(source_ / "adobe.png", folder_.path() / "srgb.icc", folder_.path());
    if (magick.empty()) {
        GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is needed as the oracle";
    }
    for (const std::uint32_t row : {kRowBmp, kRowPcx}) {
        settings_.Number(setting::kFormat, row);
        const ConversionOutcome outcome = Convert(u"adobe.png");
        ASSERT_EQ(outcome.status, ImageStatus::kOk);
        // Converting to sRGB because the format takes no profile is ordinary work and must not
        // mark the file, unlike a profile that is refused.
        EXPECT_FALSE(outcome.damaged);
        const Image out = Load(destination_ / (row == kRowBmp ? "adobe.bmp" : "adobe.pcx"));
        ExpectNear(FirstPixel(out), magick, 2);
        // Shows that a conversion took place at all; the comparison above allows a margin and
        // could not rule that out if the two colours lay close together.
        EXPECT_NE(FirstPixel(out), "200 40 180");
    }
}

TEST_F(ColourTest, AProfileThatCanGoAlongKeepsThePixelsUnlessSrgbIsAsked) {
    settings_.Number(setting::kFormat, kRowPng);
    ASSERT_EQ(Convert(u"adobe.png").status, ImageStatus::kOk);
    const Image kept = Load(destination_ / "adobe.png");
    EXPECT_EQ(FirstPixel(kept), "200 40 180");
    EXPECT_EQ(kept.Metadata().icc, AdobeRgbProfile());

    // The second run reads the same tagged source and replaces the output of the first, so kept
    // has to be loaded before it.
    settings_.Flag(setting::kColourToSrgb, true);
    ASSERT_EQ(Convert(u"adobe.png").status, ImageStatus::kOk);
    const Image converted = Load(destination_ / "adobe.png");
    // Once the pixels are in sRGB the Adobe RGB profile no longer describes them; leaving it in
    // would make viewers convert them twice.
    EXPECT_TRUE(converted.Metadata().icc.empty());
    const std::string magick =
        ImageMagickInSrgb(source_ / "adobe.png", folder_.path() / "srgb.icc", folder_.path());
    // Without ImageMagick only this comparison is dropped, since the other checks of the test do
    // not need it.
    if (!magick.empty()) {
        ExpectNear(FirstPixel(converted), magick, 2);
    }
}

TEST_F(ColourTest, StrippingTheProfileConvertsTheColoursFirst) {
    settings_.Number(setting::kFormat, kRowPng);
    NameTemplate names(settings_.Text(setting::kRenameCommand));
    ConversionOutcome outcome;
    // PNG could carry the profile, but this setting removes it. The stored numbers would then be
    // read as sRGB and look wrong, so they have to be converted before the profile goes.
    settings_.Flag(setting::kKeepMetadata, false);
    ASSERT_TRUE(ConvertImageFile(u"adobe.png", names, outcome, settings_));
    const Image out = Load(destination_ / "adobe.png");
    EXPECT_TRUE(out.Metadata().icc.empty());
    EXPECT_NE(FirstPixel(out), "200 40 180");
}

// A profile that Little CMS cannot use (its curve tag points at no curve):
// the colours stay as stored and the file says why it counts as damaged.
TEST_F(ColourTest, ARefusedProfileLeavesTheColoursAndMarksTheFileDamaged) {
    Bytes profile = AdobeRgbProfile();
    // An ICC profile has a header of 128 bytes, then the number of tags as four bytes, highest
    // first, and then the tag table.
    const std::size_t tags =
        (profile[128] << 24) | (profile[129] << 16) | (profile[130] << 8) | profile[131];
    for (std::size_t i = 0; i < tags; ++i) {
        // Table entries are 12 bytes long: a four-letter signature, the offset of the data and its
        // size. Entry 2, for example, starts at 132 + 24 = 156.
        const std::size_t entry = 132 + 12 * i;
        if (std::string(profile.begin() + entry, profile.begin() + entry + 4) == "rTRC") {
            // The offset counts from the start of the profile, so it indexes the vector directly.
            // The first four bytes found there name the type of the data.
            const std::size_t at = (profile[entry + 4] << 24) | (profile[entry + 5] << 16) |
                                   (profile[entry + 6] << 8) | profile[entry + 7];
            std::copy_n("junk", 4, profile.begin() + at);  // no longer a curve type
        }
    }
    Image photo = Load(source_ / "adobe.png");
    // Removes the good profile taken over from adobe.png, so that odd.png can only carry the
    // damaged one.
    photo.Metadata().icc.clear();
    if (!photo.Metadata().SetIcc(profile)) {
        GTEST_SKIP() << "the damaged profile is already dropped when read";
    }
    ASSERT_TRUE(photo.Save(source_ / "odd.png", kFormatPng));
    settings_.Number(setting::kFormat, kRowBmp);
    const ConversionOutcome outcome = Convert(u"odd.png");
    ASSERT_EQ(outcome.status, ImageStatus::kOk);
    // The file is still written and its status is kOk; the damage flag is what tells the user that
    // the colours may be off.
    EXPECT_TRUE(outcome.damaged);
    // rfind with position 0 tests for a prefix, which leaves the words after it open. The next
    // check wants the same detail to reach the reader unchanged.
    EXPECT_EQ(outcome.detail.rfind("colour profile refused", 0), 0u) << outcome.detail;
    EXPECT_EQ(ReasonOf(outcome), outcome.detail);
    EXPECT_EQ(FirstPixel(Load(destination_ / "odd.bmp")), "200 40 180");
}

// ---- Transparency ---------------------------------------------------------

// Left half transparent over pure red, right half opaque blue.
void WriteHiddenRedPng(const fs::path& path) {
    Image picture;
    ASSERT_TRUE(picture.Create(16, 8, 24));
    picture.AlphaCreate();
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            picture.SetPixelColor(
                x, y, x < 8 ? PaletteEntry{0, 0, 255, 0} : PaletteEntry{255, 0, 0, 255});
            // In a 24-bit picture the alpha lies in a plane of its own, so it is filled here
            // besides the alpha given with the colour. 7 - y runs through rows 7 to 0.
            picture.GetAlphaRow(7 - y)[x] = x < 8 ? 0 : 255;
        }
    }
    ASSERT_TRUE(picture.Save(path, kFormatPng));
}

TEST_F(PictureAsSeenTest, TransparencyBecomesTheBackgroundInFormatsWithoutAlpha) {
    WriteHiddenRedPng(source_ / "hidden.png");
    const struct {
        std::u16string background;
        std::uint32_t row;
        const char* output;
        // Only red, green and blue are compared, so the alpha of 0 in these rows has no bearing.
        PaletteEntry shown;  // where the picture was transparent
    } cases[] = {{u"#ffffff", kRowJpg, "hidden.jpg", {255, 255, 255, 0}},
                 {u"black", kRowJpg, "hidden.jpg", {0, 0, 0, 0}},
                 {u"#00ff00", kRowPcx, "hidden.pcx", {0, 255, 0, 0}},
                 {u"", kRowPnm, "hidden.pnm", {255, 255, 255, 0}}};  // a first run: white
    for (const auto& c : cases) {
        settings_.Text(setting::kBackgroundColour, c.background);
        settings_.Number(setting::kFormat, c.row);
        ASSERT_EQ(Convert(u"hidden.png").status, ImageStatus::kOk) << c.output;
        const Image out = Load(destination_ / c.output);
        // Both samples lie well away from the border at x = 8, where JPEG blurs the colours into
        // each other. The right one shows that opaque pixels do not take on the background.
        const PaletteEntry left = out.GetPixelColor(3, 4);
        const PaletteEntry right = out.GetPixelColor(12, 4);
        EXPECT_NEAR(left.red, c.shown.red, 4) << c.output;
        EXPECT_NEAR(left.green, c.shown.green, 4) << c.output;
        EXPECT_NEAR(left.blue, c.shown.blue, 4) << c.output;
        EXPECT_NEAR(right.blue, 255, 4) << c.output;
        EXPECT_NEAR(right.red, 0, 4) << c.output;
    }
    // PNG and 32-bit BMP keep the transparency as it is.
    for (const std::uint32_t row : {kRowPng, kRowBmp}) {
        settings_.Number(setting::kFormat, row);
        ASSERT_EQ(Convert(u"hidden.png").status, ImageStatus::kOk);
        EXPECT_TRUE(Load(destination_ / (row == kRowPng ? "hidden.png" : "hidden.bmp")).HasAlpha());
    }
}

// A GIF's transparent palette entry written as BMP: the palette entry takes
// the background, the picture stays paletted.
TEST_F(PictureAsSeenTest, PaletteTransparencyTakesTheBackgroundAndKeepsTheDepth) {
    Image gif;
    ASSERT_TRUE(gif.Create(8, 8, 8));
    gif.GetPalette()[0] = {0, 0, 255, 0};    // transparent, hiding red
    gif.GetPalette()[1] = {255, 0, 0, 255};  // opaque blue
    for (std::int32_t x = 0; x < 8; ++x) {
        for (std::int32_t y = 0; y < 8; ++y) {
            gif.SetPixelIndex(x, y, x < 4 ? 0 : 1);
        }
    }
    // Makes the fourth byte of the palette entries count as alpha; without it entry 0 would be
    // plain red.
    gif.AlphaPaletteEnable(true);
    ASSERT_TRUE(gif.Save(source_ / "clip.gif", kFormatGif));
    settings_.Number(setting::kFormat, kRowBmp);
    ASSERT_EQ(Convert(u"clip.gif").status, ImageStatus::kOk);
    const Image out = Load(destination_ / "clip.bmp");
    // Only the palette entry is changed, so the pixels keep their indices and the depth stays 8
    // instead of growing to 24.
    EXPECT_EQ(out.GetBpp(), 8);
    // No background is set in this test, so the transparent entry takes white, the colour of a
    // first run.
    EXPECT_EQ(out.GetPixelColor(0, 0), (PaletteEntry{255, 255, 255, 255}));
    EXPECT_EQ(out.GetPixelColor(7, 0), (PaletteEntry{255, 0, 0, 255}));
}

// ---- Smooth resizing and refusals --------------------------------------------

TEST_F(PictureAsSeenTest, SmoothResizingAveragesStripesThatNearestNeighbourKeeps) {
    Image stripes;
    ASSERT_TRUE(stripes.Create(100, 100, 24));
    for (std::int32_t y = 0; y < 100; ++y) {
        for (std::int32_t x = 0; x < 100; ++x) {
            // Even columns are black and odd ones white. At 30 percent an output pixel spans 100 /
            // 30, about 3.3 columns, so averaging gives a grey near 127, while picking a single
            // column gives 0 or 255.
            const std::uint8_t v = x % 2 ? 255 : 0;
            stripes.SetPixelColor(x, y, {v, v, v, 255});
        }
    }
    ASSERT_TRUE(stripes.Save(source_ / "stripes.png", kFormatPng));
    settings_.Number(setting::kResizeType, kResizePercentage);
    settings_.Number(setting::kPercentage, 30);
    for (const auto filter : {ResizeFilter::kNearest, ResizeFilter::kSmooth}) {
        settings_.Number(setting::kResizeFilter, static_cast<std::uint32_t>(filter));
        ASSERT_EQ(Convert(u"stripes.png").status, ImageStatus::kOk);
        const Image out = Load(destination_ / "stripes.png");
        ASSERT_EQ(out.GetWidth(), 30);
        const std::uint8_t grey = out.GetPixelColor(15, 15).red;
        if (filter == ResizeFilter::kSmooth) {
            // A span of 3.3 columns does not hold black and white in equal parts everywhere, hence
            // the wide margin.
            EXPECT_NEAR(grey, 127, 12);
        } else {
            EXPECT_TRUE(grey == 0 || grey == 255) << int{grey};
        }
    }
}

TEST_F(PictureAsSeenTest, AGifToJpegIsRefusedWithWhatToChange) {
    Image gif;
    ASSERT_TRUE(gif.Create(8, 8, 8));
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Entry i has blue i, green 0 and red 255 - i, so no entry is grey. That matters because
        // JPEG does take an 8-bit picture whose palette is grey.
        gif.GetPalette()[i] = {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i),
                               0};
    }
    ASSERT_TRUE(gif.Save(source_ / "anim.gif", kFormatGif));
    settings_.Number(setting::kFormat, kRowJpg);
    const ConversionOutcome outcome = Convert(u"anim.gif");
    EXPECT_EQ(outcome.status, ImageStatus::kRefused);
    EXPECT_EQ(ReasonOf(outcome),
              "JPEG cannot store a palette picture: choose 24 bit per pixel (Effects) or PNG");
    // A refusal must leave no empty or partial file behind in the destination.
    EXPECT_FALSE(fs::exists(destination_ / "anim.jpg"));
}

TEST(RefusalReason, NamesTheLimitAndWhatToChangeInTheReadersWords) {
    Image palette, wide, grey;
    // Each picture breaks a different limit: a 4-bit palette for formats without palettes or small
    // depths, 300 pixels of width against the 256 of ICO, and 8-bit grey for a black-and-white
    // format.
    ASSERT_TRUE(palette.Create(8, 8, 4));
    ASSERT_TRUE(wide.Create(300, 8, 24));
    ASSERT_TRUE(grey.Create(8, 8, 8));
    grey.SetGrayPalette();
    const struct {
        std::uint32_t format;
        const Image* image;
        // Chooses the wording of the advice: command-line options such as -d 24, or the names of
        // the controls in the window. The limit itself is worded without regard to the reader.
        AdviceFor reader;
        const char* reason;
    } cases[] = {
        {kFormatJpg, &palette, AdviceFor::kCommandLine,
         "JPEG cannot store a palette picture: choose -d 24 or -f png"},
        {kFormatJp2, &palette, AdviceFor::kWindow,
         "JPEG 2000 cannot store a palette picture: choose 24 bit per pixel (Effects) or PNG"},
        {kFormatTga, &palette, AdviceFor::kWindow,
         "TGA cannot store pictures of fewer than 8 bits per pixel: choose 8 or 24 bit per pixel "
         "(Effects) or PNG"},
        {kFormatIco, &wide, AdviceFor::kWindow,
         "ICO holds pictures up to 256 x 256 pixels: choose a smaller size (Resize Options) or "
         "PNG"},
        {kFormatWbmp, &grey, AdviceFor::kCommandLine,
         "WBMP stores only black-and-white pictures: choose -d 1"},
        {kFormatPgx, &palette, AdviceFor::kWindow,
         "PGX stores only grey pictures: choose Gray Scaling (Effects) or PNG"},
        {kFormatWmf, &grey, AdviceFor::kWindow,
         "WMF and EMF cannot be written: choose another Destination Format"},
        {kFormatJpg, &grey, AdviceFor::kWindow, ""},  // JPEG takes grey pictures
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefusalReason(c.format, *c.image, c.reader), c.reason);
    }
}

}  // namespace
}  // namespace pictavor
