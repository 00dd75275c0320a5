#include "imaging/metadata.h"

#include <gtest/gtest.h>
#include <jxl/version.h>
#include <libheif/heif_version.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "exif_builder.h"
#include "imaging/exif.h"
#include "imaging/format_descriptor.h"
#include "imaging/image.h"
#include "metadata_fixtures.h"

namespace pictavor {
namespace {

using testing::BlockWithPosition;
using testing::ExifBuilder;
using testing::MetadataPicture;
using testing::MinimalIccProfile;
using Bytes = std::vector<std::uint8_t>;

TEST(ExifTest, ReadsAndMendsBlocksInBothByteOrders) {
    for (const bool bigEndian : {false, true}) {
        Bytes block = ExifBuilder(bigEndian).Build(6, 4000, 3000);
        ASSERT_TRUE(exif::IsReadable(block));
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagOrientation), 6u);
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagPixelXDimension), 4000u);
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagPixelYDimension), 3000u);
        EXPECT_TRUE(exif::HasThumbnail(block));

        // A width beyond a SHORT turns the entry into a LONG.
        ASSERT_TRUE(exif::SetPixelDimensions(block, 70000, 1500));
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagPixelXDimension), 70000u);
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagPixelYDimension), 1500u);
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagImageWidth), 70000u);
        EXPECT_FALSE(exif::ReadNumber(block, exif::kTagImageLength).has_value());
        ASSERT_TRUE(exif::SetPixelDimensions(block, 2000, 1500));
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagPixelXDimension), 2000u);

        ASSERT_TRUE(exif::DropThumbnail(block));
        EXPECT_FALSE(exif::HasThumbnail(block));
        EXPECT_EQ(exif::ReadNumber(block, exif::kTagOrientation), 6u);
    }
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

TEST(ExifTest, DroppingTheLocationLeavesNoPositionAndKeepsTheRest) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        Bytes block = BlockWithPosition(bigEndian);
        const auto gps = exif::ReadEntries(block, exif::Directory::kGps, 1 << 16);
        ASSERT_EQ(gps.size(), 4u);
        const auto ifd0 = exif::ReadEntries(block, exif::Directory::kIfd0, 1 << 16);
        const auto exifIfd = exif::ReadEntries(block, exif::Directory::kExif, 1 << 16);

        ASSERT_TRUE(exif::DropLocation(block));
        EXPECT_TRUE(exif::IsReadable(block));
        EXPECT_TRUE(exif::ReadEntries(block, exif::Directory::kGps, 1 << 16).empty());
        EXPECT_EQ(exif::ReadEntries(block, exif::Directory::kIfd0, 1 << 16), ifd0);
        EXPECT_EQ(exif::ReadEntries(block, exif::Directory::kExif, 1 << 16), exifIfd);
        EXPECT_EQ(exif::OrientationOf(block), 6);
        // Nor do the values stay behind in unlinked bytes.
        for (const exif::Entry& entry : gps) {
            if (entry.value.size() > 4) {
                EXPECT_FALSE(Contains(block, entry.value)) << entry.tag;
            }
        }
    }
}

TEST(MetadataTest, RemovingTheLocationTakesOnlyTheGpsPropertiesOutOfXmp) {
    const std::string packet =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description rdf:about="" xmlns:e="http://ns.adobe.com/exif/1.0/" xmlns:p="http://ns.adobe.com/photoshop/1.0/")"
        "\n e:GPSLatitude=\"52,31.2N\" e:DateTimeOriginal=\"2026-07-14T10:30:00\""
        " p:GPSNote='kept: another namespace'>"
        "<e:GPSLongitude>13,24.5E</e:GPSLongitude><e:GPSAltitude rdf:resource=\"x\"/>"
        "<e:ExposureTime>1/250</e:ExposureTime>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    ImageMetadata metadata;
    metadata.xmp.assign(packet.begin(), packet.end());
    metadata.exif = BlockWithPosition(false);
    RemoveLocation(metadata);
    const std::string left(metadata.xmp.begin(), metadata.xmp.end());
    for (const char* gone :
         {"GPSLatitude", "52,31.2N", "GPSLongitude", "13,24.5E", "GPSAltitude"}) {
        EXPECT_EQ(left.find(gone), std::string::npos) << gone;
    }
    for (const char* kept :
         {"e:DateTimeOriginal=\"2026-07-14T10:30:00\"", "p:GPSNote='kept: another namespace'>",
          "<e:ExposureTime>1/250</e:ExposureTime>", "</x:xmpmeta>"}) {
        EXPECT_NE(left.find(kept), std::string::npos) << kept;
    }
    EXPECT_TRUE(exif::ReadEntries(metadata.exif, exif::Directory::kGps, 1 << 16).empty());
    EXPECT_EQ(exif::OrientationOf(metadata.exif), 6);
}

TEST(MetadataTest, ProfilesGoOnlyWithTheColoursTheyDescribe) {
    EXPECT_TRUE(IccMatchesOutput(MinimalIccProfile("RGB "), false));
    EXPECT_FALSE(IccMatchesOutput(MinimalIccProfile("RGB "), true));
    EXPECT_TRUE(IccMatchesOutput(MinimalIccProfile("GRAY"), true));
    EXPECT_FALSE(IccMatchesOutput(MinimalIccProfile("GRAY"), false));
    EXPECT_FALSE(IccMatchesOutput(MinimalIccProfile("CMYK"), false));
}

struct Carrier {
    ImageFormat format;
    const char* name;
    bool exifRebuilt;       // the block comes back as the same entries, not the same bytes
    bool turnsUpright;      // the orientation is the container's, applied by the decoder
    bool writesGreyPixels;  // a grey picture is stored as grey, so a colour profile must go
    bool needsUsableIcc;    // the encoder converts from the profile (JPEG XL), or the reader
                            // refuses one without tags (libpng): a header-only one is left out
};

// Levels by which a picture turned by its decoder may differ from the plain
// one. With Debian 12's libheif (1.15) and libjxl (0.7) the turned pixels
// equal the plain ones; the newer ones of Debian 13 turn the picture at
// another stage of decoding, and a few pixels at colour edges come out up
// to 20 levels apart (HEIF's 4:2:0 chroma) or 12 (JPEG XL). A wrong turn
// moves most pixels far more.
int TurnedTolerance(ImageFormat format) {
    if (format == kFormatHeif) {
        return LIBHEIF_NUMERIC_VERSION > ((1 << 24) | (15 << 16) | (0xff << 8)) ? 24 : 0;
    }
    if (format == kFormatJxl) {
        return JPEGXL_NUMERIC_VERSION > JPEGXL_COMPUTE_NUMERIC_VERSION(0, 7, 0xff) ? 12 : 0;
    }
    return 0;
}

int Distance(const PaletteEntry& a, const PaletteEntry& b) {
    return std::max(
        {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

constexpr Carrier kCarriers[] = {
    {kFormatJpg, "jpeg", false, false, true, false},
    {kFormatPng, "png", false, false, true, true},
    {kFormatTif, "tiff", true, false, true, false},
    {kFormatWebp, "webp", false, false, false, false},
    {kFormatAvif, "avif", false, true, true, false},
    {kFormatHeif, "heif", false, true, false, false},
    {kFormatJxl, "jxl", false, true, true, true},
};

// The carriers are the formats whose descriptors say they keep EXIF and a
// profile; every other writer leaves the blocks out.
TEST(MetadataTest, TheCarriersAreTheFormatsWhoseDescriptorsSaySo) {
    std::set<std::uint32_t> carriers, keepExif, keepProfile;
    for (const Carrier& carrier : kCarriers) {
        carriers.insert(carrier.format);
    }
    const Image original = MetadataPicture(false, 1);
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        if (format->Has(kKeepsExif)) {
            keepExif.insert(format->format);
        }
        if (format->Has(kKeepsProfile)) {
            keepProfile.insert(format->format);
        }
        Bytes encoded;
        Image back;
        if (!carriers.contains(format->format) && original.Encode(format->format, encoded)) {
            ASSERT_TRUE(back.Decode(encoded.data(), encoded.size())) << format->fuzzName;
            EXPECT_TRUE(back.Metadata().Empty()) << format->fuzzName;
        }
    }
    EXPECT_EQ(keepExif, carriers);
    EXPECT_EQ(keepProfile, carriers);
}

// What a reader sees of an EXIF block: the camera's IFD0 tags and the
// whole EXIF sub-directory.
std::vector<exif::Entry> Described(const Bytes& block) {
    constexpr std::uint16_t kCameraTags[] = {0x010F, 0x0110, 0x0112, 0x0132};
    std::vector<exif::Entry> entries =
        exif::ReadEntries(block, exif::Directory::kIfd0, block.size(), kCameraTags);
    for (exif::Entry& entry : exif::ReadEntries(block, exif::Directory::kExif, block.size())) {
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Every format that carries metadata gives back the three blocks, and the
// file with them decodes to the same pixels as the file without (turned as
// the photo's orientation says where the format's decoder applies it).
TEST(MetadataTest, EveryCarryingFormatKeepsTheBlocksAndTheSamePixelsWithOrWithout) {
    for (const Carrier& carrier : kCarriers) {
        for (const bool grey : {false, true}) {
            for (const std::uint16_t orientation : {1, 6}) {
                const std::string name = std::string(carrier.name) + (grey ? " grey" : " colour") +
                                         " orientation " + std::to_string(orientation);
                const Image original = MetadataPicture(grey, orientation);
                Bytes with, without;
                ASSERT_TRUE(original.Encode(carrier.format, with)) << name;
                Image stripped = original;
                stripped.Metadata().Clear();
                ASSERT_TRUE(stripped.Encode(carrier.format, without)) << name;

                Image back, plain;
                ASSERT_TRUE(back.Decode(with.data(), with.size())) << name;
                ASSERT_TRUE(plain.Decode(without.data(), without.size())) << name;
                Bytes expectedExif = original.Metadata().exif;
                if (carrier.turnsUpright) {
                    exif::SetOrientation(expectedExif, 1);
                }
                if (carrier.exifRebuilt) {
                    EXPECT_EQ(Described(back.Metadata().exif), Described(expectedExif)) << name;
                } else {
                    EXPECT_EQ(back.Metadata().exif, expectedExif) << name;
                }
                EXPECT_EQ(back.Metadata().xmp, original.Metadata().xmp) << name;
                // An RGB profile is not written onto grey pixels.
                const bool dropped = (grey && carrier.writesGreyPixels) || carrier.needsUsableIcc;
                EXPECT_EQ(back.Metadata().icc, dropped ? Bytes{} : original.Metadata().icc) << name;
                EXPECT_TRUE(plain.Metadata().Empty()) << name;

                const bool turned = carrier.turnsUpright && orientation == 6;
                ASSERT_EQ(back.GetWidth(), turned ? plain.GetHeight() : plain.GetWidth()) << name;
                ASSERT_EQ(back.GetHeight(), turned ? plain.GetWidth() : plain.GetHeight()) << name;
                const int tolerance = turned ? TurnedTolerance(carrier.format) : 0;
                int differing = 0;
                int farthest = 0;
                for (std::int32_t y = 0; y < plain.GetHeight(); ++y) {
                    for (std::int32_t x = 0; x < plain.GetWidth(); ++x) {
                        // Orientation 6: the stored picture turned clockwise.
                        const PaletteEntry seen =
                            turned ? back.GetPixelColor(plain.GetHeight() - 1 - y, x)
                                   : back.GetPixelColor(x, y);
                        const PaletteEntry stored = plain.GetPixelColor(x, y);
                        const int distance = Distance(seen, stored);
                        farthest = std::max(farthest, distance);
                        differing += (tolerance == 0 ? !(seen == stored) : distance > tolerance);
                    }
                }
                EXPECT_EQ(differing, 0) << name << ", farthest by " << farthest;
            }
        }
    }
}

TEST(MetadataTest, BlocksTooLargeForAJpegSegmentAreLeftOutWhole) {
    Image image = MetadataPicture(false);
    image.Metadata().xmp.assign(70000, 'x');
    Bytes out;
    ASSERT_TRUE(image.Encode(kFormatJpg, out));
    Image back;
    ASSERT_TRUE(back.Decode(out.data(), out.size()));
    EXPECT_TRUE(back.Metadata().xmp.empty());
    EXPECT_EQ(back.Metadata().exif, image.Metadata().exif);
}

}  // namespace
}  // namespace pictavor
