#include "imaging/metadata.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exif_builder.h"
#include "imaging/exif.h"
#include "imaging/image.h"

namespace pictavor {
namespace {

using testing::ExifBuilder;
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

// Hostile blocks: none may crash, loop or be taken as readable when its
// first directory does not lie inside it.
TEST(ExifTest, HostileBlocksAreRefusedOrReadWithinBounds) {
    const Bytes good = ExifBuilder().Build(1, 640, 480);
    auto with = [&good](const std::function<void(Bytes&)>& change) {
        Bytes block = good;
        change(block);
        return block;
    };
    struct Case {
        const char* name;
        Bytes block;
        bool readable;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"header only", Bytes(good.begin(), good.begin() + 8), false},
        {"wrong magic", with([](Bytes& b) { b[2] = 43; }), false},
        {"first directory past the end", with([](Bytes& b) {
             b[4] = 0xF0;
             b[5] = 0xFF;
         }),
         false},
        {"entry count past the end", with([](Bytes& b) {
             b[8] = 0xFF;
             b[9] = 0xFF;
         }),
         false},
        {"cut inside the first directory", Bytes(good.begin(), good.begin() + 40), false},
        // The sub-directory link points back at IFD0, or past the end.
        {"sub-directory loops to IFD0", with([](Bytes& b) { b[10 + 4 * 12 + 8] = 8; }), true},
        {"sub-directory past the end", with([](Bytes& b) { b[10 + 4 * 12 + 9] = 0x7F; }), true},
    };
    for (const Case& c : cases) {
        Bytes block = c.block;
        EXPECT_EQ(exif::IsReadable(block), c.readable) << c.name;
        exif::ReadNumber(block, exif::kTagPixelXDimension);
        EXPECT_EQ(exif::SetPixelDimensions(block, 10, 10), c.readable) << c.name;
        EXPECT_EQ(exif::DropThumbnail(block), c.readable) << c.name;
        EXPECT_EQ(block.size(), c.block.size()) << c.name;
    }
}

TEST(MetadataTest, DamagedOrOversizedBlocksAreDropped) {
    ImageMetadata metadata;
    EXPECT_TRUE(metadata.SetExif(ExifBuilder().Build(1, 8, 8)));
    EXPECT_FALSE(metadata.SetExif(Bytes{'I', 'I', 42, 0, 99, 0, 0, 0}));
    EXPECT_TRUE(metadata.exif.empty());
    Bytes bigExif = ExifBuilder().Build(1, 8, 8);
    bigExif.resize(ImageMetadata::kMaxExifBytes + 1);
    EXPECT_FALSE(metadata.SetExif(bigExif));

    Bytes icc = MinimalIccProfile("RGB ");
    Bytes padded = icc;
    padded.resize(200, 0xEE);
    EXPECT_TRUE(metadata.SetIcc(padded));
    EXPECT_EQ(metadata.icc, icc);  // the padding after the declared size is left out
    Bytes lying = icc;
    lying[2] = 1;  // declares more than it holds
    EXPECT_FALSE(metadata.SetIcc(lying));
    EXPECT_FALSE(metadata.SetIcc(Bytes(132, 0)));

    EXPECT_FALSE(metadata.SetXmp(Bytes(ImageMetadata::kMaxXmpBytes + 1, 'x')));
    EXPECT_TRUE(metadata.SetXmp(Bytes{'<', 'x', '/', '>'}));
}

TEST(MetadataTest, ProfilesGoOnlyWithTheColoursTheyDescribe) {
    EXPECT_TRUE(IccMatchesOutput(MinimalIccProfile("RGB "), false));
    EXPECT_FALSE(IccMatchesOutput(MinimalIccProfile("RGB "), true));
    EXPECT_TRUE(IccMatchesOutput(MinimalIccProfile("GRAY"), true));
    EXPECT_FALSE(IccMatchesOutput(MinimalIccProfile("GRAY"), false));
    EXPECT_FALSE(IccMatchesOutput(MinimalIccProfile("CMYK"), false));
}

// A 24-bit picture and a grey one, each with a full set of metadata.
Image Picture(bool grey) {
    Image image;
    image.Create(12, 7, grey ? 8 : 24);
    if (grey) {
        image.SetGrayPalette();
    }
    for (std::int32_t y = 0; y < 7; ++y) {
        for (std::int32_t x = 0; x < 12; ++x) {
            if (grey) {
                image.SetPixelIndex(x, y, static_cast<std::uint8_t>(20 * x + y));
            } else {
                image.SetPixelColor(x, y,
                                    {static_cast<std::uint8_t>(20 * x),
                                     static_cast<std::uint8_t>(30 * y), 90, 255});
            }
        }
    }
    image.Metadata().SetExif(ExifBuilder(true).Build(6, 12, 7));
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>Pictavor</x:xmpmeta>";
    image.Metadata().SetXmp(Bytes(xmp.begin(), xmp.end()));
    image.Metadata().SetIcc(MinimalIccProfile("RGB "));
    return image;
}

TEST(MetadataTest, JpegCarriesEveryBlockAndTheSamePixelsWithOrWithout) {
    for (const bool grey : {false, true}) {
        const Image original = Picture(grey);
        Bytes with, without;
        ASSERT_TRUE(original.Encode(kFormatJpg, with));
        Image stripped = original;
        stripped.Metadata().Clear();
        ASSERT_TRUE(stripped.Encode(kFormatJpg, without));

        Image back, plain;
        ASSERT_TRUE(back.Decode(with.data(), with.size()));
        ASSERT_TRUE(plain.Decode(without.data(), without.size()));
        EXPECT_EQ(back.Metadata().exif, original.Metadata().exif) << grey;
        EXPECT_EQ(back.Metadata().xmp, original.Metadata().xmp) << grey;
        // An RGB profile is not written onto grey pixels.
        EXPECT_EQ(back.Metadata().icc, grey ? Bytes{} : original.Metadata().icc);
        EXPECT_TRUE(plain.Metadata().Empty());
        ASSERT_EQ(back.GetHeight(), plain.GetHeight());
        for (std::int32_t row = 0; row < back.GetHeight(); ++row) {
            EXPECT_TRUE(std::equal(back.GetBits(row), back.GetBits(row) + back.GetStride(),
                                   plain.GetBits(row)))
                << "row " << row;
        }
    }
}

TEST(MetadataTest, BlocksTooLargeForAJpegSegmentAreLeftOutWhole) {
    Image image = Picture(false);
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
