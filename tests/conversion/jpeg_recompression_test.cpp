// A JPEG converted to JPEG XL with its pixels untouched is recompressed
// without loss: djxl rebuilds the very JPEG, the metadata is in plain boxes,
// the orientation is carried as the pixel path carries it. Any change of
// the pixels gives an ordinary pixel-coded JPEG XL.
#include <gtest/gtest.h>
#include <jxl/decode.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../imaging/exif_builder.h"
#include "../imaging/test_images.h"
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
constexpr std::uint32_t kDepth8 = 8;
constexpr std::uint32_t kDepth24 = 9;
constexpr std::uint16_t kOrientation = 6;  // turned a quarter clockwise to show
constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 96;
const std::string kXmp =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Label>harbour</xmp:Label></rdf:Description>"
    "</rdf:RDF></x:xmpmeta>";

Bytes ReadAll(const fs::path& path) {
    Bytes bytes;
    EXPECT_EQ(ReadImageFile(path, bytes), ImageStatus::kOk) << path;
    return bytes;
}

// The types of the container's boxes, in order ("" for a bare codestream).
std::string BoxTypes(const Bytes& file) {
    std::string types;
    for (std::size_t at = 0; at + 8 <= file.size();) {
        std::size_t size = (std::size_t{file[at]} << 24) | (file[at + 1] << 16) |
                           (file[at + 2] << 8) | file[at + 3];
        types += std::string(file.begin() + at + 4, file.begin() + at + 8) + " ";
        if (size == 0) {
            break;
        }
        if (size < 8) {
            return types + "?";
        }
        at += size;
    }
    return types;
}

struct JxlPicture {
    std::uint32_t orientation = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<testing::Rgba> pixels;  // as the codestream stores them, top row first
};

// Decodes with libjxl, leaving the orientation to the viewer.
JxlPicture DecodeAsStored(const Bytes& file) {
    JxlPicture picture;
    std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)> decoder(JxlDecoderCreate(nullptr),
                                                               JxlDecoderDestroy);
    JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE);
    JxlDecoderSetInput(decoder.get(), file.data(), file.size());
    JxlDecoderCloseInput(decoder.get());
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    Bytes rgb;
    for (int step = 0; step < 64; ++step) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            JxlDecoderGetBasicInfo(decoder.get(), &info);
            picture.orientation = info.orientation;
            picture.width = static_cast<std::int32_t>(info.xsize);
            picture.height = static_cast<std::int32_t>(info.ysize);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            rgb.resize(std::size_t{3} * picture.width * picture.height);
            JxlDecoderSetImageOutBuffer(decoder.get(), &format, rgb.data(), rgb.size());
        } else if (status == JXL_DEC_FULL_IMAGE) {
            for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
                picture.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2], 255});
            }
            return picture;
        } else {
            break;
        }
    }
    return {};
}

// The largest difference of any sample, or 256 when the sizes differ.
int WorstDifference(const std::vector<testing::Rgba>& a, const std::vector<testing::Rgba>& b) {
    if (a.size() != b.size()) {
        return 256;
    }
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max({worst, std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g),
                          std::abs(a[i].b - b[i].b)});
    }
    return worst;
}

bool DjxlInstalled() {
    return std::system("command -v djxl >/dev/null 2>&1") == 0;
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

class JpegRecompressionTest : public testing::ConversionFoldersTest {
  protected:
    void SetUp() override {
        ConversionFoldersTest::SetUp();
        settings_.Number(setting::kFormat, kRowJxl);
        WritePhoto();
    }

    // Smooth colours with fine detail, 4:2:0 as our encoder writes, with
    // EXIF (orientation 6), XMP and a colour profile.
    void WritePhoto() {
        Image photo;
        ASSERT_TRUE(photo.Create(kWidth, kHeight, 24));
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const auto detail = static_cast<std::uint8_t>(((x * 7) ^ (y * 13)) & 31);
                photo.SetPixelColor(x, y,
                                    {static_cast<std::uint8_t>(x + detail),
                                     static_cast<std::uint8_t>(2 * y + detail),
                                     static_cast<std::uint8_t>(200 - x / 2), 255});
            }
        }
        photo.Metadata().SetExif(testing::ExifBuilder().Build(kOrientation, kWidth, kHeight));
        photo.Metadata().SetXmp(Bytes(kXmp.begin(), kXmp.end()));
        photo.Metadata().SetIcc(testing::UsableIccProfile());
        ASSERT_TRUE(photo.Save(source_ / "photo.jpg", kFormatJpg));
    }

    bool Convert(const ConversionOptions& options = {}) {
        NameTemplate names(settings_.Text(setting::kRenameCommand));
        ConversionOutcome outcome;
        return ConvertImageFile(u"photo.jpg", names, outcome, settings_, options);
    }
};

TEST_F(JpegRecompressionTest, AnUntouchedJpegIsRecompressedAndDjxlRebuildsItsBytes) {
    // The depth row that names the JPEG's own depth leaves the pixels as well.
    for (const std::uint32_t depthRow : {0u, kDepth24}) {
        settings_.Number(setting::kBpp, depthRow);
        ASSERT_TRUE(Convert()) << depthRow;
        const Bytes jpeg = ReadAll(source_ / "photo.jpg");
        const Bytes jxl = ReadAll(destination_ / "photo.jxl");
        // Reconstruction data, and the metadata in plain boxes that every
        // reader finds (libjxl by itself would compress them into "brob").
        const std::string boxes = BoxTypes(jxl);
        EXPECT_NE(boxes.find("jbrd "), std::string::npos) << boxes;
        EXPECT_NE(boxes.find("Exif "), std::string::npos) << boxes;
        EXPECT_NE(boxes.find("xml "), std::string::npos) << boxes;
        EXPECT_EQ(boxes.find("brob "), std::string::npos) << boxes;
        EXPECT_LT(jxl.size(), jpeg.size());

        // Our decoder finds the metadata, and turns the picture upright.
        Image back;
        ASSERT_TRUE(back.Load(destination_ / "photo.jxl"));
        EXPECT_EQ(back.GetWidth(), kHeight);
        EXPECT_EQ(back.Metadata().xmp, Bytes(kXmp.begin(), kXmp.end()));
        EXPECT_EQ(exif::ReadNumber(back.Metadata().exif, exif::kTagPixelXDimension),
                  static_cast<std::uint32_t>(kWidth));

        if (!DjxlInstalled()) {
            GTEST_SKIP() << "djxl (Debian's libjxl-tools) is not installed";
        }
        const fs::path rebuilt = folder_.path() / "rebuilt.jpg";
        ASSERT_EQ(std::system(("djxl " + Quoted(destination_ / "photo.jxl") + " " +
                               Quoted(rebuilt) + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        EXPECT_EQ(ReadAll(rebuilt), jpeg) << depthRow;
    }
}

// The codestream carries the EXIF orientation and the pixels as the JPEG
// stores them, as the pixel path does. libjxl decodes the coefficients with
// an inverse transform of its own, more precise than libjpeg's integer one,
// so its pixels may differ from libjpeg's by a few levels; the exact ones
// are those of the rebuilt JPEG.
TEST_F(JpegRecompressionTest, TheOrientationAndStoredPixelsAreThoseOfThePixelPath) {
    Image source;
    ASSERT_TRUE(source.Load(source_ / "photo.jpg"));
    ASSERT_TRUE(Convert());
    const JxlPicture recompressed = DecodeAsStored(ReadAll(destination_ / "photo.jxl"));
    EXPECT_EQ(recompressed.orientation, kOrientation);
    EXPECT_EQ(recompressed.width, kWidth);
    EXPECT_EQ(recompressed.height, kHeight);
    EXPECT_LE(WorstDifference(recompressed.pixels, testing::RgbaPixels(source)), 4);

    ASSERT_TRUE(Image(source).Save(destination_ / "pixels.jxl", kFormatJxl));
    const JxlPicture coded = DecodeAsStored(ReadAll(destination_ / "pixels.jxl"));
    EXPECT_EQ(coded.orientation, recompressed.orientation);
    EXPECT_EQ(coded.width, recompressed.width);
    EXPECT_EQ(coded.height, recompressed.height);
}

// Resizing, an effect, a smaller depth or stripped metadata: the pixels (or
// what goes with them) change, so the JPEG's bytes cannot come back.
TEST_F(JpegRecompressionTest, ChangedPixelsOrStrippedMetadataGiveAPixelCodedJxl) {
    struct Case {
        const char* name;
        std::u16string_view setting;
        std::uint32_t value;
        bool strip;
    };
    const Case cases[] = {
        {"resize", setting::kResizeType, kResizePercentage, false},
        {"grey scale", setting::kGrayScale, 1, false},
        {"mirror", setting::kMirror, 1, false},
        {"8 bits", setting::kBpp, kDepth8, false},
        {"strip", setting::kBpp, 0, true},
    };
    settings_.Number(setting::kPercentage, 50);
    for (const Case& c : cases) {
        const bool flag = c.setting == setting::kGrayScale || c.setting == setting::kMirror;
        const auto apply = [&](std::uint32_t value) {
            if (flag) {
                settings_.Flag(c.setting, value != 0);
            } else {
                settings_.Number(c.setting, value);
            }
        };
        apply(c.value);
        settings_.Flag(setting::kKeepMetadata, !c.strip);
        ASSERT_TRUE(Convert()) << c.name;
        const Bytes jxl = ReadAll(destination_ / "photo.jxl");
        EXPECT_EQ(BoxTypes(jxl).find("jbrd"), std::string::npos) << c.name;
        Image back;
        EXPECT_TRUE(back.Load(destination_ / "photo.jxl")) << c.name;
        if (DjxlInstalled()) {
            const fs::path rebuilt = folder_.path() / "rebuilt.jpg";
            fs::remove(rebuilt);
            // djxl may write a new JPEG or refuse; either way not the original.
            [[maybe_unused]] const int refused =
                std::system(("djxl " + Quoted(destination_ / "photo.jxl") + " " + Quoted(rebuilt) +
                             " >/dev/null 2>&1")
                                .c_str());
            EXPECT_NE(fs::exists(rebuilt) ? ReadAll(rebuilt) : Bytes{},
                      ReadAll(source_ / "photo.jpg"))
                << c.name;
        }
        apply(0);  // back to the default: no resize, no effect, the original depth
    }
}

}  // namespace
}  // namespace pictavor
