/*
 * Reads plane-separated raster files, run-length encoded or raw, and writes them run-length
 * encoded. Probe and Decode both start from ReadHeader, which rejects layouts the later steps have
 * no case for. Decode checks the size against the pixel limit and the data at hand, creates the
 * image, sets its palette, then passes one scanline after another from ScanlineSource to
 * ConvertLine, which merges the planes into an image row. Lines must be read in file order,
 * because the source keeps its position and an unfinished run between calls. Encode writes the
 * header, then the planes of each line through EncodePlane, and an 8-bit palette last.
 */
#include "imaging/codecs/pcx_codec.h"

#include <algorithm>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::uint8_t kVersionWithPalette = 5;
constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr std::size_t kHeaderBytes = 128;
// The marker byte plus 256 RGB triples. The block is located by counting back from the end of the
// data, so nothing may follow it.
constexpr std::size_t kTrailingPaletteBytes = 1 + 768;
// Both top bits set mark a run byte, whose low six bits are the count: 0xC5 means five copies of
// the next byte, 0xFF means 63.
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::uint8_t kMaxRun = 0x3F;

struct PcxHeader {
    std::uint8_t version = 0;
    std::uint8_t encoding = 0;
    std::uint8_t bitsPerPixel = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t planes = 0;
    // Length of one plane's line with its padding. Plane offsets must be computed from this and
    // not from the width.
    std::uint32_t bytesPerLine = 0;
    // Points into the caller's data, so it lives no longer than that data, and is to be used only
    // after ReadHeader has returned true.
    const std::uint8_t* headerPalette = nullptr;  // 16 RGB triples
    std::uint64_t scanlineBytes() const {
        return static_cast<std::uint64_t>(planes) * bytesPerLine;
    }
    bool trueColour() const { return bitsPerPixel == 8 && planes >= 3; }
};

// Keeps the later case distinctions sound: 8 bits with two planes is refused, so an 8-bit file
// that is not true colour has exactly one plane, and ConvertLine may take whatever is left over
// after 1, 2 and 8 bits as 4-bit pixels.
bool IsSupportedLayout(std::uint8_t bits, std::uint8_t planes) {
    switch (bits) {
        case 1:
            return planes >= 1 && planes <= 4;
        case 2:
        case 4:
            return planes == 1;
        case 8:
            return planes == 1 || planes == 3 || planes == 4;
        default:
            return false;
    }
}

// Reads the fields in file order and tests the cursor once at the end, so a short file fails there
// and not at each read. On false, the header may be partly filled and must not be used.
bool ReadHeader(std::span<const std::uint8_t> data, PcxHeader& h) {
    ByteCursor cursor(data);
    const std::uint8_t manufacturer = cursor.U8();
    h.version = cursor.U8();
    h.encoding = cursor.U8();
    h.bitsPerPixel = cursor.U8();
    const std::uint16_t xMin = cursor.U16LE();
    const std::uint16_t yMin = cursor.U16LE();
    const std::uint16_t xMax = cursor.U16LE();
    const std::uint16_t yMax = cursor.U16LE();
    cursor.Skip(4);  // resolution
    h.headerPalette = cursor.Bytes(48);
    cursor.Skip(1);  // reserved
    h.planes = cursor.U8();
    h.bytesPerLine = cursor.U16LE();
    if (!cursor.Ok() || data.size() < kHeaderBytes || manufacturer != kManufacturer) {
        return false;
    }
    const bool versionOk = h.version == 0 || (h.version >= 2 && h.version <= 5);
    if (!versionOk || h.encoding > 1 || !IsSupportedLayout(h.bitsPerPixel, h.planes) ||
        xMax < xMin || yMax < yMin) {
        return false;
    }
    // The bounds are inclusive, so 0 to 639 gives a width of 640. The order check above keeps the
    // subtraction from going negative.
    h.width = xMax - xMin + 1u;
    h.height = yMax - yMin + 1u;
    // A line must hold the row's bits in every plane.
    return h.bytesPerLine >= (static_cast<std::uint64_t>(h.width) * h.bitsPerPixel + 7) / 8;
}

// Expands run-length data line by line; a run may go on into the next line.
class ScanlineSource {
  public:
    ScanlineSource(std::span<const std::uint8_t> data, bool encoded)
        : cursor_(data), encoded_(encoded) {}

    // Fills exactly `count` bytes, or returns false when the data ends first. With count 4 and the
    // bytes C6 11, the first call writes four times 0x11 and leaves runLeft_ at 2, which the next
    // call uses up before it reads another byte.
    bool Fill(std::uint8_t* line, std::size_t count) {
        if (!encoded_) {
            const std::uint8_t* bytes = cursor_.Bytes(count);
            if (bytes == nullptr) {
                return false;
            }
            std::copy(bytes, bytes + count, line);
            return true;
        }
        std::size_t i = 0;
        while (i < count) {
            if (runLeft_ == 0) {
                const std::uint8_t c = cursor_.U8();
                if ((c & kRunFlag) == kRunFlag) {
                    runLeft_ = c & kMaxRun;
                    runValue_ = cursor_.U8();
                } else {
                    runLeft_ = 1;
                    runValue_ = c;
                }
                // One check covers both the count byte and the value byte. It also ends the loop
                // on data made up of zero-length runs.
                if (!cursor_.Ok()) {
                    return false;
                }
                continue;  // a run of length zero is skipped
            }
            // Clipped to the room left in the line; the remainder stays in runLeft_ for the next
            // call.
            const std::size_t n = std::min<std::size_t>(runLeft_, count - i);
            std::fill_n(line + i, n, runValue_);
            i += n;
            runLeft_ -= static_cast<std::uint32_t>(n);
        }
        return true;
    }

  private:
    ByteCursor cursor_;
    bool encoded_;
    std::uint8_t runValue_ = 0;
    std::uint32_t runLeft_ = 0;
};

// The image has no 2-bit depth here, so 2-bit files and those with two to four 1-bit planes are
// widened to 4 bits, which hold their indices of at most 15.
int ModelDepth(const PcxHeader& h) {
    if (h.trueColour()) {
        return 24;
    }
    if (h.bitsPerPixel == 8) {
        return 8;
    }
    return (h.bitsPerPixel == 1 && h.planes == 1) ? 1 : 4;
}

// File palettes are RGB triples, while a PaletteEntry is filled in the order blue, green, red,
// hence the reversed subscripts below. The image must already have been created, because its depth
// selects the case.
void SetPalette(const PcxHeader& h, std::span<const std::uint8_t> data, Image& image) {
    PaletteEntry* palette = image.GetPalette();
    if (palette == nullptr) {
        return;  // true colour
    }
    if (image.GetBpp() == 1) {
        // A monochrome file is black and white, whatever its header palette holds.
        palette[1] = {255, 255, 255, 0};
        return;
    }
    if (image.GetBpp() == 8) {
        // The size test comes first so that the marker's position cannot fall before the start of
        // the data or inside the header. Without a marker the indices are shown as grey levels.
        if (data.size() >= kHeaderBytes + kTrailingPaletteBytes &&
            data[data.size() - kTrailingPaletteBytes] == kPaletteMarker) {
            const std::uint8_t* rgb = data.data() + data.size() - 768;
            for (int i = 0; i < 256; ++i) {
                palette[i] = {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
            }
        } else {
            image.SetGrayPalette();
        }
        return;
    }
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* rgb = h.headerPalette + 3 * i;
        palette[i] = {rgb[2], rgb[1], rgb[0], 0};
    }
}

// `line` holds the planes one behind the other, each bytesPerLine long. ReadHeader has made sure
// that a plane covers the whole width, so reading up to h.width stays within it.
void ConvertLine(const PcxHeader& h, const std::uint8_t* line, Image& image, std::int32_t y) {
    const std::int32_t storage = StorageRow(image, y);
    std::uint8_t* row = image.GetBits(storage);
    const std::uint32_t bpl = h.bytesPerLine;
    if (h.trueColour()) {
        for (std::uint32_t x = 0; x < h.width; ++x) {
            // The planes come as red, green, blue, and the row stores blue first.
            row[3 * x] = line[2 * bpl + x];
            row[3 * x + 1] = line[bpl + x];
            row[3 * x + 2] = line[x];
        }
        if (h.planes == 4) {
            std::copy(line + 3 * bpl, line + 3 * bpl + h.width, image.GetAlphaRow(storage));
        }
        return;
    }
    if (h.bitsPerPixel == 8) {
        std::copy(line, line + h.width, row);
        return;
    }
    if (h.bitsPerPixel == 1 && h.planes == 1) {
        std::copy(line, line + (h.width + 7) / 8, row);
        return;
    }
    for (std::uint32_t x = 0; x < h.width; ++x) {
        std::uint8_t index = 0;
        if (h.bitsPerPixel == 1) {
            for (std::uint32_t p = 0; p < h.planes; ++p) {
                // Plane p supplies bit p of the index, with the leftmost pixel in the top bit.
                // Planes holding 1, 0, 1 for a pixel give index 5.
                const std::uint8_t bit = (line[p * bpl + x / 8] >> (7 - x % 8)) & 1;
                index = static_cast<std::uint8_t>(index | (bit << p));
            }
        } else if (h.bitsPerPixel == 2) {
            // Four pixels to a byte, leftmost in the top bits: pixel 5 is in byte 1, shifted down
            // by 4.
            index = (line[x / 4] >> (6 - 2 * (x % 4))) & 3;
        } else {
            index = (line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        }
        image.SetPixelIndex(static_cast<std::int32_t>(x), y, index);
    }
}

// Run-length encodes one plane of one line; runs never cross planes, and a
// single byte with both top bits set is written as a run of one.
void EncodePlane(const std::uint8_t* bytes, std::size_t count, ByteWriter& writer) {
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < kMaxRun && bytes[i + run] == bytes[i]) {
            ++run;
        }
        if (run > 1 || (bytes[i] & kRunFlag) == kRunFlag) {
            // The count is at most 63, so it fits below the flag bits. Five bytes of 0x20 become
            // C5 20, a lone 0x20 stays as it is, and a lone 0xC1 becomes C1 C1, since it would
            // otherwise be read as a count.
            writer.U8(kRunFlag | run);
        }
        writer.U8(bytes[i]);
        i += run;
    }
}

// Accepts either order of the two colours; Encode evens out the difference by flipping the bits.
// Needs a palette of at least two entries.
bool IsBlackAndWhite(const Image& image) {
    const PaletteEntry* p = image.GetPalette();
    const PaletteEntry black{0, 0, 0, 0};
    const PaletteEntry white{255, 255, 255, 0};
    auto same = [](PaletteEntry a, PaletteEntry b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    return (same(p[0], black) && same(p[1], white)) || (same(p[0], white) && same(p[1], black));
}

}  // namespace

bool PcxCodec::Probe(std::span<const std::uint8_t> data) const {
    PcxHeader h;
    return ReadHeader(data, h);
}

ImageStatus PcxCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    PcxHeader h;
    if (!ReadHeader(data, h)) {
        return ImageStatus::kNotAnImage;
    }
    if (!WithinPixelLimit(h.width, h.height)) {
        return ImageStatus::kTooLarge;
    }
    // Every line takes at least one byte per 63 decoded bytes (raw: all of them).
    const std::uint64_t available = data.size() - kHeaderBytes;
    // A lower bound that rejects hopeless files before the image is allocated. 6300 decoded bytes
    // need at least 100 encoded ones; Fill still catches data that passes here but runs out later.
    const std::uint64_t minimum = h.encoding == 1
                                      ? (h.scanlineBytes() * h.height + kMaxRun - 1) / kMaxRun
                                      : h.scanlineBytes() * h.height;
    if (minimum > available) {
        return ImageStatus::kNotAnImage;
    }
    if (!image.Create(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
                      ModelDepth(h))) {
        return ImageStatus::kTooLarge;
    }
    // The alpha plane has to exist before ConvertLine copies the fourth plane into it.
    if (h.trueColour() && h.planes == 4) {
        image.AlphaCreate();
    }
    SetPalette(h, data, image);
    ScanlineSource source(data.subspan(kHeaderBytes), h.encoding == 1);
    std::vector<std::uint8_t> line(h.scanlineBytes());
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        if (!source.Fill(line.data(), line.size())) {
            // A picture cut short is dropped as a whole, not returned with its lower part
            // unfilled.
            image.Destroy();
            return ImageStatus::kNotAnImage;
        }
        ConvertLine(h, line.data(), image, y);
    }
    return ImageStatus::kOk;
}

// Writes each depth of the model: black-and-white 1-bit images as one plane;
// other 1-bit and all 4-bit images as four 1-bit planes with the palette in
// the header (1-bit colours keep their colours that way); 8 bits with the
// 256-colour palette after the raster; 24 bits as three planes. The alpha
// plane is not written.
ImageStatus PcxCodec::Encode(const Image& image, const EncodeOptions&,
                             std::vector<std::uint8_t>& out) const {
    const std::int32_t bpp = image.GetBpp();
    const bool mono = bpp == 1 && IsBlackAndWhite(image);
    const std::uint8_t bits = (bpp == 8 || bpp == 24) ? 8 : 1;
    const std::uint8_t planes = bpp == 24 ? 3 : (mono || bpp == 8 ? 1 : 4);
    const std::uint32_t width = static_cast<std::uint32_t>(image.GetWidth());
    if (width > 65535 || image.GetHeight() > 65535) {
        return ImageStatus::kRefused;
    }
    // At 1 bit, a width of 17 needs 3 bytes and is padded to 4. The stored value includes the
    // padding, which lets the decoder step over it.
    std::uint32_t bytesPerLine = (width * bits + 7) / 8;
    bytesPerLine += bytesPerLine % 2;  // lines are an even number of bytes

    ByteWriter writer(out);
    writer.U8(kManufacturer);
    writer.U8(kVersionWithPalette);
    writer.U8(1);  // run-length encoded
    writer.U8(bits);
    writer.U16LE(0);
    writer.U16LE(0);
    writer.U16LE(width - 1);
    writer.U16LE(static_cast<std::uint32_t>(image.GetHeight()) - 1);
    writer.U16LE(72);
    writer.U16LE(72);
    const PaletteEntry* palette = image.GetPalette();
    const std::uint32_t headerColours = bpp <= 4 ? image.GetPaletteSize() : 0;
    for (std::uint32_t i = 0; i < 16; ++i) {
        const PaletteEntry c = i < headerColours ? palette[i] : PaletteEntry{};
        writer.U8(c.red);
        writer.U8(c.green);
        writer.U8(c.blue);
    }
    writer.U8(0);
    writer.U8(planes);
    writer.U16LE(bytesPerLine);
    writer.U16LE(bpp == 8 && image.IsGrayRamp() ? 2 : 1);  // palette info: grey or colour
    // 70 bytes have been written so far, so this brings the header to its full 128.
    writer.Zeros(kHeaderBytes - 70);

    // The decoder shows a set bit as white in one-plane files, so the indices are inverted when
    // the image's entry 1 is the black one.
    const bool whiteIsOne = mono && GreyLevel(palette[1]) >= 128;
    std::vector<std::uint8_t> plane(bytesPerLine);
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetBits(StorageRow(image, y));
        for (std::uint32_t p = 0; p < planes; ++p) {
            // The 1-bit case below only sets bits, and the padding byte is not otherwise written,
            // so leftovers from the previous plane must be cleared.
            std::fill(plane.begin(), plane.end(), 0);
            for (std::uint32_t x = 0; x < width; ++x) {
                if (bpp == 24) {
                    // Plane 0 takes offset 2 of the pixel, which is red, and plane 2 takes offset
                    // 0, blue.
                    plane[x] = row[3 * x + 2 - p];
                } else if (bpp == 8) {
                    plane[x] = row[x];
                } else {
                    std::uint8_t index = image.GetPixelIndex(static_cast<std::int32_t>(x), y);
                    if (mono) {
                        index = whiteIsOne ? index : index ^ 1;
                    }
                    if ((index >> p) & 1) {
                        plane[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    }
                }
            }
            EncodePlane(plane.data(), plane.size(), writer);
        }
    }
    // Must stay the last thing written, because SetPalette looks for the marker exactly 769 bytes
    // before the end.
    if (bpp == 8) {
        writer.U8(kPaletteMarker);
        for (std::uint32_t i = 0; i < 256; ++i) {
            writer.U8(palette[i].red);
            writer.U8(palette[i].green);
            writer.U8(palette[i].blue);
        }
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakePcxCodec() {
    return std::make_unique<PcxCodec>();
}

}  // namespace pictavor

namespace pictavor {

// PCX.
constinit const FormatDescriptor kPcxFormat{
    .format = kFormatPcx,
    .row = 8,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "PCX files"),
    .extension = u".pcx",
    .patterns = u"*.pcx",
    .commandLineName = "pcx",
    .fuzzName = "pcx",
    .hasEncoder = true,
    .options = 0,
    .makeCodec = MakePcxCodec,
};

}  // namespace pictavor
