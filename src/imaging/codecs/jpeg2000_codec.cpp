#include "imaging/codecs/jpeg2000_codec.h"

#include <openjpeg.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/byte_order.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/iso_box.h"
#include "imaging/codecs/jpeg2000_band_plan.h"
#include "imaging/codecs/jpeg2000_encoder.h"
#include "imaging/codecs/jpeg2000_samples.h"
#include "imaging/codecs/jpeg2000_stream.h"
#include "platform/display_text.h"

namespace pictavor {

using namespace jpeg2000;

namespace {

constexpr std::uint8_t kBoxSignature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                            0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::uint8_t kCodestreamSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
constexpr std::uint64_t kFreeTiles = 1024;
constexpr std::uint64_t kTilePartHeaderBytes = 14;  // SOT marker segment and SOD

// True when the boxed file's header box holds a palette or channel
// definitions, or when the boxes cannot be walked to tell.
bool HasChannelBoxes(std::span<const std::uint8_t> data) {
    bool found = false;
    bool seen = false;
    ForEachBox(
        data,
        [&](const IsoBox& box) {
            if (box.type != "jp2h") {
                return true;
            }
            seen = true;
            const bool walked = ForEachBox(
                box.body,
                [&](const IsoBox& inner) {
                    found = inner.type == "pclr" || inner.type == "cdef";
                    return !found;
                },
                BoxTail::kIgnored);
            found = found || !walked;
            return false;
        },
        BoxTail::kIgnored);
    return found || !seen;
}

// The codestream: the whole data, or the body of the boxed file's
// codestream box (empty when there is none).
std::span<const std::uint8_t> CodestreamOf(std::span<const std::uint8_t> data, bool boxed) {
    if (!boxed) {
        return data;
    }
    return FindBox(data, "jp2c");
}

// True when the size marker declares more tiles than the file can hold. The
// library sets up every tile's coding parameters (kilobytes each) as it
// reads the main header, so a few hundred bytes declaring tiles of 8 x 8
// pixels over a wide picture would cost hundreds of megabytes. Each tile
// takes at least one tile-part header in the file; up to kFreeTiles are
// allowed whatever the file's size.
bool DeclaresImplausibleTiles(std::span<const std::uint8_t> codestream) {
    // The start marker, the size marker's code, length and capabilities,
    // then picture and tile geometry.
    constexpr std::size_t kGeometry = 8;
    if (codestream.size() < kGeometry + 32 || codestream[2] != 0xFF || codestream[3] != 0x51) {
        return false;  // the library finds out
    }
    const auto field = [&](int i) { return LoadU32BE(codestream.data() + kGeometry + 4 * i); };
    const std::uint64_t width = field(0), height = field(1);
    const std::uint64_t tileWidth = field(4), tileHeight = field(5);
    const std::uint64_t tileX = field(6), tileY = field(7);
    if (tileWidth == 0 || tileHeight == 0 || tileX >= width || tileY >= height) {
        return false;
    }
    const std::uint64_t tiles = ((width - tileX + tileWidth - 1) / tileWidth) *
                                ((height - tileY + tileHeight - 1) / tileHeight);
    return tiles > kFreeTiles && tiles > codestream.size() / kTilePartHeaderBytes;
}

OPJ_CODEC_FORMAT CodecFormat(Jpeg2000Codec::Variant variant) {
    return variant == Jpeg2000Codec::Variant::kBoxed ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
}

}  // namespace

bool Jpeg2000Codec::Probe(std::span<const std::uint8_t> data) const {
    if (variant_ == Variant::kBoxed) {
        return data.size() >= sizeof(kBoxSignature) &&
               std::memcmp(data.data(), kBoxSignature, sizeof(kBoxSignature)) == 0;
    }
    return data.size() >= sizeof(kCodestreamSignature) &&
           std::memcmp(data.data(), kCodestreamSignature, sizeof(kCodestreamSignature)) == 0;
}

// Grey becomes an 8-bit grey-ramp image, colour 24 bits; a second (grey) or
// fourth (colour) component becomes the alpha plane. Subsampled components
// are upsampled by repetition.
ImageStatus Jpeg2000Codec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    if (!Probe(data)) {
        return ImageStatus::kNotAnImage;
    }
    if (DeclaresImplausibleTiles(CodestreamOf(data, variant_ == Variant::kBoxed))) {
        return ImageStatus::kNotAnImage;
    }
    auto pass = std::make_unique<DecodePass>(data);
    if (!pass->ReadHeader(CodecFormat(variant_))) {
        return ImageStatus::kNotAnImage;
    }
    const opj_image_t& header = pass->Image();
    const std::uint64_t width = header.x1 > header.x0 ? header.x1 - header.x0 : 0;
    const std::uint64_t height = header.y1 > header.y0 ? header.y1 - header.y0 : 0;
    if (width == 0 || height == 0 || header.numcomps == 0 || header.numcomps > kMaxComponents) {
        return ImageStatus::kNotAnImage;
    }
    // The image keeps about a byte per component and pixel: the limit applies
    // to samples, so that a picture of four components stays within what
    // one of three may reach.
    if (!WithinPixelLimit(width, height) || width * height * header.numcomps > kMaxImagePixels) {
        return ImageStatus::kTooLarge;
    }
    const CodestreamInfoPtr tiles(opj_get_cstr_info(pass->Codec()));
    // One codec may decode area after area of a single-tile stream, keeping
    // the coded data and the code-blocks two areas share. Boxed files whose
    // palette or channel definitions the library applies only once, and
    // tiled streams, are read afresh for each band.
    const bool reuse = tiles != nullptr && tiles->tw == 1 && tiles->th == 1 &&
                       (variant_ == Variant::kCodestream || !HasChannelBoxes(data));
    std::uint64_t rows = bandRows_ != 0 ? bandRows_ : RowsWithinBudget(header, width, height);
    const BandPlan plan(header, tiles.get(), rows);
    if (!plan.Keeps(rows, height)) {
        return ImageStatus::kTooLarge;
    }
    const std::uint32_t top = header.y0;
    const std::uint32_t end = header.y1;
    SampleLayout layout;  // the first band's
    for (std::uint32_t bandTop = top; bandTop < end;) {
        const std::uint32_t bandBottom = plan.Single() ? end : plan.BottomOf(bandTop, end);
        if (bandTop != top && !reuse) {
            pass = std::make_unique<DecodePass>(data);
            if (!pass->ReadHeader(CodecFormat(variant_))) {
                return ImageStatus::kNotAnImage;
            }
        }
        const bool whole = bandTop == top && bandBottom == end;
        if (!pass->DecodeRows(bandTop, bandBottom, whole, bandBottom == end)) {
            return ImageStatus::kNotAnImage;
        }
        const opj_image_t& band = pass->Image();
        if (!ComponentsUsable(band) || band.y0 != bandTop || band.y1 != bandBottom) {
            return ImageStatus::kNotAnImage;
        }
        if (bandTop == top) {
            if (!CreateFor(band, static_cast<std::int32_t>(width),
                           static_cast<std::int32_t>(height), image)) {
                return ImageStatus::kTooLarge;
            }
            layout = LayoutOf(band);
        } else if (LayoutOf(band) != layout) {
            return ImageStatus::kNotAnImage;
        }
        FillRows(band, static_cast<std::int32_t>(bandTop - top),
                 static_cast<std::int32_t>(bandBottom - bandTop), image);
        bandTop = bandBottom;
    }
    return ImageStatus::kOk;
}

// Always lossless (EncodeLossless tells what is written).
ImageStatus Jpeg2000Codec::Encode(const Image& image, const EncodeOptions&,
                                  std::vector<std::uint8_t>& out) const {
    return EncodeLossless(image, CodecFormat(variant_), out);
}

std::unique_ptr<Codec> MakeJp2Codec() {
    return std::make_unique<Jpeg2000Codec>(Jpeg2000Codec::Variant::kBoxed);
}

std::unique_ptr<Codec> MakeJpcCodec() {
    return std::make_unique<Jpeg2000Codec>(Jpeg2000Codec::Variant::kCodestream);
}

}  // namespace pictavor

namespace pictavor {

// JPEG 2000 in its JP2 box file.
constinit const FormatDescriptor kJp2Format{
    .format = kFormatJp2,
    .row = 13,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "JP2 files"),
    .extension = u".jp2",
    .patterns = u"*.j2k;*.jp2",
    .commandLineName = "jp2",
    .fuzzName = "jp2",
    .hasEncoder = true,
    .options = kKeepsAlpha,
    .makeCodec = MakeJp2Codec,
};

// A bare JPEG 2000 codestream.
constinit const FormatDescriptor kJpcFormat{
    .format = kFormatJpc,
    .row = 9,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "JPC files"),
    .extension = u".j2c",
    .patterns = u"*.j2c;*.jpc",
    .commandLineName = "jpc",
    .fuzzName = "j2k",
    .hasEncoder = true,
    .options = kKeepsAlpha,
    .makeCodec = MakeJpcCodec,
};

}  // namespace pictavor
