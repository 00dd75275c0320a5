// Metadata that a small file inflates a thousand times: a colour profile or
// an XMP packet of megabytes that compress to a few kilobytes in a PNG. The
// outputs of every format must stay small, while a sound profile and the
// packet's content still travel.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "exif_builder.h"
#include "imaging/codecs/byte_cursor.h"
#include "imaging/image.h"
#include "imaging/metadata.h"

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kOutputFormats[] = {kFormatJpg, kFormatPng, kFormatTif, kFormatWebp};
// Far above what an 8 x 8 picture and a few hundred bytes of real metadata
// need, far below the megabytes the crafted blocks expand to.
constexpr std::size_t kSmallFileBytes = 32 * 1024;

Bytes Deflated(const Bytes& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    return out;
}

// An 8 x 8 PNG from our encoder with `type` inserted right after IHDR.
Bytes PngWithChunk(const char* type, const Bytes& data) {
    Image picture;
    picture.Create(8, 8, 24);
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
            picture.SetPixelColor(
                x, y,
                {static_cast<std::uint8_t>(30 * x), 90, static_cast<std::uint8_t>(30 * y), 255});
        }
    }
    Bytes png;
    EXPECT_TRUE(picture.Encode(kFormatPng, png));
    Bytes chunk;
    ByteWriter writer(chunk);
    writer.U32BE(static_cast<std::uint32_t>(data.size()));
    writer.Text(type);
    writer.Bytes(data.data(), data.size());
    writer.U32BE(static_cast<std::uint32_t>(::crc32(0, chunk.data() + 4, 4 + data.size())));
    constexpr std::size_t kAfterHeader = 8 + 25;  // signature, IHDR
    png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
    return png;
}

Bytes IccChunk(const Bytes& profile) {
    Bytes data = {'p', 'r', 'o', 'f', 0, 0};  // name, end of name, deflate
    const Bytes packed = Deflated(profile);
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

Bytes XmpChunk(const std::string& packet) {
    const std::string keyword = "XML:com.adobe.xmp";
    Bytes data(keyword.begin(), keyword.end());
    data.insert(data.end(), {0, 1, 0, 0, 0});  // compressed, no language
    const Bytes packed = Deflated(Bytes(packet.begin(), packet.end()));
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

// A profile header declaring `size` bytes and no tags: nothing but zeros.
Bytes HollowProfile(std::uint32_t size) {
    Bytes profile = testing::MinimalIccProfile("RGB ");
    profile.resize(size, 0);
    for (int i = 0; i < 4; ++i) {
        profile[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
    return profile;
}

struct Converted {
    std::uint32_t format;
    Bytes file;
    Image back;
};

// The PNG decoded and encoded in each output format, and each output decoded.
std::vector<Converted> ConvertEverywhere(const Bytes& png) {
    Image source;
    EXPECT_TRUE(source.Decode(png.data(), png.size(), kFormatPng));
    std::vector<Converted> outputs;
    for (const std::uint32_t format : kOutputFormats) {
        Converted output{format, {}, {}};
        EXPECT_TRUE(source.Encode(format, output.file)) << format;
        EXPECT_TRUE(output.back.Decode(output.file.data(), output.file.size(), format)) << format;
        outputs.push_back(std::move(output));
    }
    return outputs;
}

TEST(MetadataGrowthTest, AHollowProfileOfMegabytesIsNotCarried) {
    const Bytes png = PngWithChunk("iCCP", IccChunk(HollowProfile(8 << 20)));
    ASSERT_LT(png.size(), kSmallFileBytes);
    for (const Converted& output : ConvertEverywhere(png)) {
        EXPECT_LT(output.file.size(), kSmallFileBytes) << output.format;
        EXPECT_TRUE(output.back.Metadata().icc.empty()) << output.format;
    }
}

TEST(MetadataGrowthTest, ASoundProfileIsStillCarried) {
    const Bytes profile = testing::UsableIccProfile();
    const Bytes png = PngWithChunk("iCCP", IccChunk(profile));
    for (const Converted& output : ConvertEverywhere(png)) {
        EXPECT_EQ(output.back.Metadata().icc, profile) << output.format;
    }
}

// Each profile breaks one rule of the structure; the sound one is kept.
TEST(MetadataGrowthTest, ProfilesWhoseStructureDoesNotHoldUpAreDropped) {
    const Bytes sound = testing::UsableIccProfile();
    const auto put32 = [](Bytes& icc, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            icc[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    };
    constexpr std::size_t kFirstTag = 128 + 4;
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"tag count past the block", [&](Bytes& icc) { put32(icc, 128, 5000); }},
        {"tag data past the end", [&](Bytes& icc) { put32(icc, kFirstTag + 8, 4096); }},
        {"tag data inside the header", [&](Bytes& icc) { put32(icc, kFirstTag + 4, 16); }},
        {"no 'acsp' mark", [](Bytes& icc) { icc[36] = 'x'; }},
        {"megabytes nothing refers to",
         [&](Bytes& icc) {
             icc.resize(2 << 20, 0);
             put32(icc, 0, static_cast<std::uint32_t>(icc.size()));
         }},
        {"no room for the tag count",
         [&](Bytes& icc) {
             icc.resize(128);
             put32(icc, 0, 128);
         }},
    };
    ImageMetadata metadata;
    EXPECT_TRUE(metadata.SetIcc(sound));
    for (const auto& c : cases) {
        Bytes damaged = sound;
        c.damage(damaged);
        EXPECT_FALSE(metadata.SetIcc(damaged)) << c.name;
        EXPECT_TRUE(metadata.icc.empty()) << c.name;
    }
}

const std::string kXmpBody =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Label>holiday</xmp:Label></rdf:Description>"
    "</rdf:RDF></x:xmpmeta>";
const std::string kXmpBegin = "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>";
const std::string kXmpEnd = "<?xpacket end='w'?>";

std::string XmpText(const Image& image) {
    const Bytes& xmp = image.Metadata().xmp;
    return {xmp.begin(), xmp.end()};
}

TEST(MetadataGrowthTest, XmpPaddingIsDroppedAndThePacketKept) {
    std::string padding;
    for (int line = 0; line < 10000; ++line) {
        padding += std::string(99, ' ') + "\n";  // a megabyte, as editors pad
    }
    const std::string packet = kXmpBegin + kXmpBody + padding + kXmpEnd + "\n  \n";
    const Bytes png = PngWithChunk("iTXt", XmpChunk(packet));
    ASSERT_LT(png.size(), kSmallFileBytes);
    for (const Converted& output : ConvertEverywhere(png)) {
        EXPECT_LT(output.file.size(), kSmallFileBytes) << output.format;
        EXPECT_EQ(XmpText(output.back), kXmpBegin + kXmpBody + kXmpEnd) << output.format;
    }
}

// A packet without padding but large (many keywords) travels whole, and the
// PNG output holds it compressed.
TEST(MetadataGrowthTest, PngHoldsXmpCompressed) {
    std::string keywords;
    for (int i = 0; i < 8000; ++i) {
        keywords += "<rdf:li>keyword " + std::to_string(i % 10) + "</rdf:li>";
    }
    const std::string packet = kXmpBegin + kXmpBody + "<!--" + keywords + "-->" + kXmpEnd;
    ASSERT_GT(packet.size(), 4 * kSmallFileBytes);
    Image image;
    ASSERT_TRUE(image.Create(8, 8, 24));
    ASSERT_TRUE(image.Metadata().SetXmp(Bytes(packet.begin(), packet.end())));
    Bytes png;
    ASSERT_TRUE(image.Encode(kFormatPng, png));
    EXPECT_LT(png.size(), kSmallFileBytes);
    Image back;
    ASSERT_TRUE(back.Decode(png.data(), png.size(), kFormatPng));
    EXPECT_EQ(XmpText(back), packet);
}

}  // namespace
}  // namespace pictavor
