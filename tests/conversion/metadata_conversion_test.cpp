// Photos keep their metadata through a conversion: EXIF (mended to the saved
// size, without the stale thumbnail), XMP and the colour profile, checked
// with our own decoder and, where Pillow is installed, with Pillow.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../imaging/exif_builder.h"
#include "conversion/conversion_folders.h"
#include "conversion/convert_image_file.h"
#include "imaging/exif.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

#include "format_rows.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kResizePercentage = 1;
const std::string kXmp =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Label>holiday</xmp:Label></rdf:Description>"
    "</rdf:RDF></x:xmpmeta>";

// The standard output of a shell command, or an empty text when it cannot run.
std::string OutputOf(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return {};
    }
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        out += buffer;
    }
    return out;
}

// What Pillow reads from a file: "orientation make model original-date
// width height icc-bytes xmp-found", or an empty text when it cannot.
std::string PillowReads(const fs::path& file, const fs::path& scratch) {
    const fs::path script = scratch / "read_metadata.py";
    {
        std::FILE* out = std::fopen(script.c_str(), "w");
        if (out == nullptr) {
            return {};
        }
        std::fputs(
            "import sys\n"
            "from PIL import Image\n"
            "im = Image.open(sys.argv[1]); im.load()\n"
            "e = im.getexif(); sub = e.get_ifd(0x8769)\n"
            "xmp = im.info.get('xmp') or im.info.get('XML:com.adobe.xmp') or b''\n"
            "if isinstance(xmp, str): xmp = xmp.encode()\n"
            "xmp += b''.join(d for m, d in getattr(im, 'applist', []) if m == 'APP1')\n"
            "xmp += bytes(getattr(im, 'tag_v2', {}).get(700, b''))\n"
            "print(e.get(0x0112), e.get(0x010F).replace(' ', '_'), e.get(0x0110).replace(' ', "
            "'_'),\n"
            "      sub.get(0x9003).replace(' ', '_'), sub.get(0xA002), sub.get(0xA003),\n"
            "      len(im.info.get('icc_profile') or b''), b'holiday' in xmp)\n",
            out);
        std::fclose(out);
    }
    return OutputOf("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1");
}

// What exiftool (an independent reader of every container) finds: camera,
// orientation, date, EXIF size, the XMP label and the profile's class.
std::string ExiftoolReads(const fs::path& file) {
    return OutputOf(
        "exiftool -s3 -n -Make -Model -Orientation -DateTimeOriginal -ExifImageWidth "
        "-ExifImageHeight -XMP-xmp:Label -ProfileClass '" +
        file.string() + "' 2>&1");
}

bool ExiftoolAvailable() {
    return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

bool PillowAvailable() {
    return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

class MetadataConversionTest : public testing::ConversionFoldersTest {
  protected:
    void SetUp() override {
        ConversionFoldersTest::SetUp();
        // The photo's orientation travels as it is, except where a test
        // turns the photo upright.
        settings_.Flag(setting::kKeepStoredOrientation, true);
        WritePhoto();
    }

    void WritePhoto() {
        Image photo;
        ASSERT_TRUE(photo.Create(64, 48, 24));
        for (std::int32_t y = 0; y < 48; ++y) {
            for (std::int32_t x = 0; x < 64; ++x) {
                photo.SetPixelColor(
                    x, y,
                    {static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(5 * y), 128, 255});
            }
        }
        photo.Metadata().SetExif(testing::ExifBuilder().Build(6, 64, 48));
        photo.Metadata().SetXmp(Bytes(kXmp.begin(), kXmp.end()));
        photo.Metadata().SetIcc(testing::UsableIccProfile());
        ASSERT_TRUE(photo.Save(source_ / "photo.jpg", kFormatJpg));
        icc_ = photo.Metadata().icc;
    }

    bool Convert(const ConversionOptions& options = {}) {
        NameTemplate names(settings_.Text(setting::kRenameCommand));
        ConversionOutcome outcome;
        return ConvertImageFile(u"photo.jpg", names, outcome, settings_, options);
    }

    Bytes icc_;
};

// Turned upright (orientation 6: a quarter clockwise), the 64 x 48 photo is
// 48 x 64, and half of it 24 x 32; its EXIF then says orientation 1.
TEST_F(MetadataConversionTest, AResizedPhotoKeepsItsMetadataWithTheNewSizeAndNoThumbnail) {
    settings_.Flag(setting::kKeepStoredOrientation, false);
    const struct {
        std::uint32_t row;
        const char* file;
    } outputs[] = {{kRowJpg, "photo.jpg"}, {kRowPng, "photo.png"}, {kRowTif, "photo.tif"}};
    for (const auto& output : outputs) {
        settings_.Number(setting::kFormat, output.row);
        settings_.Number(setting::kResizeType, kResizePercentage);
        settings_.Number(setting::kPercentage, 50);
        ASSERT_TRUE(Convert()) << output.file;

        const fs::path written = destination_ / output.file;
        Image out;
        ASSERT_TRUE(out.Load(written)) << output.file;
        ASSERT_EQ(out.GetWidth(), 24) << output.file;
        const Bytes& block = out.Metadata().exif;
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagOrientation), 1u) << output.file;
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagPixelXDimension), 24u) << output.file;
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagPixelYDimension), 32u) << output.file;
        if (output.row != kRowTif) {  // a TIFF file's own IFD0 gives its size
            EXPECT_EQ(exif::ReadNumber(block, exif::kTagImageWidth), 24u);
        }
        EXPECT_FALSE(exif::HasThumbnail(block)) << output.file;
        EXPECT_EQ(out.Metadata().xmp, Bytes(kXmp.begin(), kXmp.end())) << output.file;
        EXPECT_EQ(out.Metadata().icc, icc_) << output.file;

        if (PillowAvailable()) {
            EXPECT_EQ(PillowReads(written, folder_.path()),
                      "1 Pictavor_Cam Model_7 2026:07:14_10:30:00 24 32 " +
                          std::to_string(icc_.size()) + " True\n")
                << output.file;
        }
    }
    if (!PillowAvailable()) {
        GTEST_SKIP() << "python3 with PIL is not installed: the independent check is skipped";
    }
}

// Each format that carries metadata frames it so that another reader finds
// it: TIFF's sub-directories, WebP's chunks, the HEIF and AVIF items and the
// JPEG XL boxes.
TEST_F(MetadataConversionTest, ExiftoolReadsTheMetadataOfEveryCarryingFormat) {
    if (!ExiftoolAvailable()) {
        GTEST_SKIP() << "exiftool (Debian's libimage-exiftool-perl) is not installed: the "
                        "independent check is skipped";
    }
    const struct {
        std::uint32_t row;  // the rows added after the first fifteen follow them
        const char* file;
    } outputs[] = {{kRowJpg, "photo.jpg"}, {kRowPng, "photo.png"}, {kRowTif, "photo.tif"},
                   {15, "photo.webp"},     {16, "photo.avif"},     {17, "photo.heic"},
                   {18, "photo.jxl"}};
    settings_.Number(setting::kResizeType, kResizePercentage);
    settings_.Number(setting::kPercentage, 50);
    for (const auto& output : outputs) {
        settings_.Number(setting::kFormat, output.row);
        ASSERT_TRUE(Convert()) << output.file;
        // JPEG XL keeps a profile that a colour description fits as that
        // description, inside the codestream, where exiftool does not look;
        // our decoder writes it out as a profile again.
        const bool jxl = output.row == 18;
        EXPECT_EQ(ExiftoolReads(destination_ / output.file),
                  std::string("Pictavor Cam\nModel 7\n6\n2026:07:14 10:30:00\n32\n24\nholiday\n") +
                      (jxl ? "" : "mntr\n"))
            << output.file;
        Image back;
        ASSERT_TRUE(back.Load(destination_ / output.file)) << output.file;
        EXPECT_EQ(ColourSpaceOf(back.Metadata().icc), IccColourSpace::kRgb) << output.file;
    }
}

TEST_F(MetadataConversionTest, AnUnchangedPhotoKeepsItsThumbnailLinkAndStripDropsEverything) {
    ASSERT_TRUE(Convert());
    Image kept;
    ASSERT_TRUE(kept.Load(destination_ / "photo.jpg"));
    EXPECT_TRUE(exif::HasThumbnail(kept.Metadata().exif));
    EXPECT_EQ(exif::ReadNumber(kept.Metadata().exif, exif::kTagPixelXDimension), 64u);

    settings_.Flag(setting::kKeepMetadata, false);
    ASSERT_TRUE(Convert());
    Image stripped;
    ASSERT_TRUE(stripped.Load(destination_ / "photo.jpg"));
    EXPECT_TRUE(stripped.Metadata().Empty());
}

TEST_F(MetadataConversionTest, AnEffectDropsTheThumbnailAndGreyPixelsLoseTheColourProfile) {
    settings_.Flag(setting::kGrayScale, true);
    settings_.Number(setting::kFormat, kRowJpg);
    ASSERT_TRUE(Convert());
    Image out;
    ASSERT_TRUE(out.Load(destination_ / "photo.jpg"));
    EXPECT_FALSE(exif::HasThumbnail(out.Metadata().exif));
    EXPECT_EQ(exif::ReadNumber(out.Metadata().exif, exif::kTagOrientation), 6u);
    EXPECT_TRUE(out.Metadata().icc.empty());
    EXPECT_FALSE(out.Metadata().xmp.empty());
}

}  // namespace
}  // namespace pictavor
