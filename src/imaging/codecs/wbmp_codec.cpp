#include "imaging/codecs/wbmp_codec.h"

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

constexpr std::int32_t kMaxEncodedSide = 255;

// The header of a type-0 file: type 0, fixed header 0 (no extension
// headers), then width and height as multi-byte integers of 7 bits a byte,
// high groups first, bit 7 set on every byte but the last.
struct WbmpHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t dataStart = 0;
    std::uint64_t rowBytes() const { return (static_cast<std::uint64_t>(width) + 7) / 8; }
};

bool ReadMultiByte(ByteCursor& cursor, std::uint32_t& value) {
    value = 0;
    // Four groups carry 28 bits, far beyond any image we accept; a leading
    // empty group (0x80) is not a canonical encoding and is refused.
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = cursor.U8();
        if (!cursor.Ok() || (i == 0 && c == 0x80)) {
            return false;
        }
        value = (value << 7) | (c & 0x7F);
        if ((c & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

// Strict: the header is weak, so the file length must be exactly the header
// plus the rows it announces.
bool ReadHeader(std::span<const std::uint8_t> data, WbmpHeader& h) {
    ByteCursor cursor(data);
    if (cursor.U8() != 0 || cursor.U8() != 0 || !cursor.Ok()) {
        return false;
    }
    if (!ReadMultiByte(cursor, h.width) || !ReadMultiByte(cursor, h.height) || h.width == 0 ||
        h.height == 0) {
        return false;
    }
    h.dataStart = cursor.Position();
    return h.rowBytes() * h.height == cursor.Remaining();
}

}  // namespace

bool WbmpCodec::Probe(std::span<const std::uint8_t> data) const {
    WbmpHeader h;
    return ReadHeader(data, h);
}

// Decodes to 1 bit with palette entry 0 black and 1 white, so the bits are
// copied as they are.
ImageStatus WbmpCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    WbmpHeader h;
    if (!ReadHeader(data, h)) {
        return ImageStatus::kNotAnImage;
    }
    if (!WithinPixelLimit(h.width, h.height)) {
        return ImageStatus::kTooLarge;
    }
    if (!image.Create(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height), 1)) {
        return ImageStatus::kTooLarge;
    }
    image.GetPalette()[1] = {255, 255, 255, 0};
    const std::size_t rowBytes = h.rowBytes();
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* source = data.data() + h.dataStart + rowBytes * y;
        std::copy(source, source + rowBytes, image.GetBits(StorageRow(image, y)));
    }
    return ImageStatus::kOk;
}

// The file has no palette: a pixel is written white (1) when the grey level
// of its palette colour is 128 or more, black (0) otherwise, so any two-colour
// palette keeps its light and dark sides.
ImageStatus WbmpCodec::Encode(const Image& image, const EncodeOptions&,
                              std::vector<std::uint8_t>& out) const {
    if (image.GetBpp() != 1 || image.GetWidth() > kMaxEncodedSide ||
        image.GetHeight() > kMaxEncodedSide) {
        return ImageStatus::kRefused;
    }
    const PaletteEntry* palette = image.GetPalette();
    const bool whiteFor[2] = {GreyLevel(palette[0]) >= 128, GreyLevel(palette[1]) >= 128};
    ByteWriter writer(out);
    writer.U8(0);
    writer.U8(0);
    for (std::int32_t side : {image.GetWidth(), image.GetHeight()}) {
        if (side >= 128) {
            writer.U8(0x80 | (side >> 7));
        }
        writer.U8(side & 0x7F);
    }
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        std::uint8_t byte = 0;
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            if (whiteFor[image.GetPixelIndex(x, y)]) {
                byte |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
            if ((x & 7) == 7 || x + 1 == image.GetWidth()) {
                writer.U8(byte);
                byte = 0;
            }
        }
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeWbmpCodec() {
    return std::make_unique<WbmpCodec>();
}

}  // namespace pictavor

namespace pictavor {

// WBMP.
constinit const FormatDescriptor kWbmpFormat{
    .format = kFormatWbmp,
    .row = 12,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "WBMP files"),
    .extension = u".wbmp",
    .patterns = u"*.wbmp",
    .commandLineName = "wbmp",
    .fuzzName = "wbmp",
    .hasEncoder = true,
    .options = 0,
    .makeCodec = MakeWbmpCodec,
};

}  // namespace pictavor
