/*
 * Decodes the six PNM forms, "P1" to "P6", into 1-, 8- or 24-bit images, and encodes images as raw
 * grey "P5" or raw RGB "P6". Decoding parses the header with a TokenReader, checks the size
 * against the bytes left, creates the image, then pulls samples through a SampleSource that starts
 * where the header reader stopped, so the header must be read first. Rows run top-down in the file
 * and are placed through StorageRow. A failure partway through the raster destroys the image.
 */
#include "imaging/codecs/pnm_codec.h"

#include <string>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

bool IsSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// Reads the unsigned decimal numbers of the header and of plain rasters,
// skipping white space and "#" comments wherever they stand.
class TokenReader {
  public:
    TokenReader(std::span<const std::uint8_t> data, std::size_t position)
        : data_(data), position_(position) {}

    std::size_t Position() const { return position_; }
    // Needs a position within the data, or the unsigned subtraction wraps; Decode asks only after
    // the header has been read.
    std::size_t Remaining() const { return data_.size() - position_; }

    void SkipSpaceAndComments() {
        while (position_ < data_.size()) {
            const std::uint8_t c = data_[position_];
            // A comment stops before its line end, which the next pass of the outer loop then
            // skips as white space.
            if (c == '#') {
                while (position_ < data_.size() && data_[position_] != '\n' &&
                       data_[position_] != '\r') {
                    ++position_;
                }
            } else if (IsSpace(c)) {
                ++position_;
            } else {
                return;
            }
        }
    }

    // A number of at most `maxDigits` digits; false when none stands here or
    // it does not fit.
    bool Number(std::uint32_t& value, int maxDigits = 9) {
        SkipSpaceAndComments();
        value = 0;
        int digits = 0;
        while (position_ < data_.size() && IsDigit(data_[position_])) {
            // Nine digits give at most 999999999, which fits both the 32-bit value and the signed
            // width and height that Decode casts to. A digit too many fails the read instead of
            // splitting the number in two.
            if (++digits > maxDigits) {
                return false;
            }
            value = value * 10 + (data_[position_++] - '0');
        }
        return digits > 0;
    }

    // One "0" or "1" of a plain bitmap, where digits need no separator.
    bool Bit(std::uint32_t& value) {
        // Digits may touch: "0110" gives four pixels in four calls, where Number would read it as
        // one value.
        SkipSpaceAndComments();
        if (position_ >= data_.size() || (data_[position_] != '0' && data_[position_] != '1')) {
            return false;
        }
        value = data_[position_++] - '0';
        return true;
    }

    // The single white-space byte that ends the header of a raw raster.
    bool EndOfHeader() {
        // Takes exactly one byte, because the raster follows at once and its first sample may look
        // like text: a grey value of 10 is a line feed and 35 is "#".
        if (position_ >= data_.size() || !IsSpace(data_[position_])) {
            return false;
        }
        ++position_;
        return true;
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t position_;
};

// The kind is the digit after "P": 1 to 3 hold the raster as text, 4 to 6 as bytes, in the order
// bitmap, grey, RGB. Bitmaps carry no maximum in the file, so maxValue stays 1 for them.
struct PnmHeader {
    int kind = 0;  // 1..6
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t maxValue = 1;
    bool plain() const { return kind <= 3; }
    bool bitmap() const { return kind == 1 || kind == 4; }
    int channels() const { return (kind == 3 || kind == 6) ? 3 : 1; }
};

// Expects a reader placed just after the two magic bytes, and leaves it at the first raster byte
// of a raw file, or after the last header number of a plain one.
bool ReadHeader(TokenReader& reader, std::span<const std::uint8_t> data, PnmHeader& header) {
    if (data.size() < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6') {
        return false;
    }
    header.kind = data[1] - '0';
    // The kind must be a single digit set apart from the width, so "P65 4" is refused.
    if (!IsSpace(data[2]) && data[2] != '#') {
        return false;
    }
    if (!reader.Number(header.width) || !reader.Number(header.height)) {
        return false;
    }
    if (!header.bitmap() &&
        (!reader.Number(header.maxValue) || header.maxValue == 0 || header.maxValue > 65535)) {
        return false;
    }
    return header.plain() || reader.EndOfHeader();
}

// Smallest number of bytes the raster can take, so that a short file is
// refused before the image is allocated.
std::uint64_t MinimumRasterBytes(const PnmHeader& h) {
    const std::uint64_t w = h.width;
    const std::uint64_t samples = w * h.height * h.channels();
    switch (h.kind) {
        case 1:
            return samples;
        case 2:
        case 3:
            // The last sample needs no separator: four samples, "0 0 0 0", take 7 bytes.
            return samples * 2 - 1;  // a digit and a separator each
        case 4:
            return (w + 7) / 8 * h.height;
        default:
            return samples * (h.maxValue > 255 ? 2 : 1);
    }
}

// Hands out samples in file order, whichever way they are stored. Both readers start at the
// raster, but a file uses just one of them, so their positions never have to agree. The header is
// held by reference and must outlive this object.
class SampleSource {
  public:
    SampleSource(const PnmHeader& header, std::span<const std::uint8_t> data, std::size_t start)
        : header_(header), tokens_(data, start), raw_(data, start) {}

    bool Next(std::uint32_t& value) {
        if (header_.plain()) {
            if (header_.bitmap()) {
                return tokens_.Bit(value);
            }
            // Five digits suffice for the largest maximum, 65535.
            return tokens_.Number(value, 5);
        }
        value = header_.maxValue > 255 ? raw_.U16BE() : raw_.U8();
        return raw_.Ok();
    }
    std::uint8_t Scaled(std::uint32_t value) const { return ScaleToByte(value, header_.maxValue); }
    // Raw bitmaps pack eight pixels a byte, each row starting on a byte.
    ByteCursor& Raw() { return raw_; }

  private:
    const PnmHeader& header_;
    TokenReader tokens_;
    ByteCursor raw_;
};

bool DecodeBitmap(const PnmHeader& h, SampleSource& source, Image& image) {
    // Palette entry 0 is black and 1 white; a PNM "1" is black.
    PaletteEntry* palette = image.GetPalette();
    palette[0] = {0, 0, 0, 0};
    palette[1] = {255, 255, 255, 0};
    const std::int32_t width = static_cast<std::int32_t>(h.width);
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        std::uint8_t* row = image.GetBits(StorageRow(image, y));
        if (h.kind == 4) {
            const std::uint8_t* packed = source.Raw().Bytes((h.width + 7) / 8);
            if (packed == nullptr) {
                return false;
            }
            for (std::uint32_t i = 0; i < (h.width + 7) / 8; ++i) {
                // Inverts eight pixels at once to suit the palette: 0xA0, black at pixels 0 and 2,
                // becomes 0x5F.
                row[i] = static_cast<std::uint8_t>(~packed[i]);
            }
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t bit = 0;
            if (!source.Next(bit)) {
                return false;
            }
            if (bit == 0) {
                // Sets bits for white pixels only, so black ones rely on the row being zero
                // beforehand. Pixel 10 is bit 0x20 of byte 1.
                row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
    }
    return true;
}

bool DecodeSamples(const PnmHeader& h, SampleSource& source, Image& image) {
    const std::size_t width = h.width;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        std::uint8_t* row = image.GetBits(StorageRow(image, y));
        for (std::size_t x = 0; x < width; ++x) {
            if (h.channels() == 1) {
                std::uint32_t v = 0;
                if (!source.Next(v)) {
                    return false;
                }
                row[x] = source.Scaled(v);
                continue;
            }
            std::uint32_t r = 0, g = 0, b = 0;
            if (!source.Next(r) || !source.Next(g) || !source.Next(b)) {
                return false;
            }
            // The file gives red, green, blue; the image stores blue first.
            row[3 * x] = source.Scaled(b);
            row[3 * x + 1] = source.Scaled(g);
            row[3 * x + 2] = source.Scaled(r);
        }
    }
    return true;
}

}  // namespace

bool PnmCodec::Probe(std::span<const std::uint8_t> data) const {
    // Position 2 may lie past the end of very short data, but ReadHeader checks the length before
    // it uses the reader.
    TokenReader reader(data, 2);
    PnmHeader header;
    return ReadHeader(reader, data, header);
}

ImageStatus PnmCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    TokenReader reader(data, 2);
    PnmHeader h;
    if (!ReadHeader(reader, data, h) || h.width == 0 || h.height == 0) {
        return ImageStatus::kNotAnImage;
    }
    // Comes before the raster size is computed and anything is allocated, as the header alone can
    // claim up to 999999999 pixels a side.
    if (!WithinPixelLimit(h.width, h.height)) {
        return ImageStatus::kTooLarge;
    }
    if (MinimumRasterBytes(h) > reader.Remaining()) {
        return ImageStatus::kNotAnImage;
    }
    const int bpp = h.bitmap() ? 1 : (h.channels() == 1 ? 8 : 24);
    if (!image.Create(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
                      bpp)) {
        return ImageStatus::kTooLarge;
    }
    if (bpp == 8) {
        image.SetGrayPalette();
    }
    SampleSource source(h, data, reader.Position());
    const bool complete =
        h.bitmap() ? DecodeBitmap(h, source, image) : DecodeSamples(h, source, image);
    // Text rasters can still fail here despite the size check, for instance on a stray letter or
    // when long numbers use up the bytes early.
    if (!complete) {
        image.Destroy();
        return ImageStatus::kNotAnImage;
    }
    return ImageStatus::kOk;
}

ImageStatus PnmCodec::Encode(const Image& image, const EncodeOptions&,
                             std::vector<std::uint8_t>& out) const {
    const bool colour = image.GetBpp() == 24;
    // Other palettes are refused, not converted. An alpha plane is not looked at, so it is not
    // written.
    if (!colour && !image.IsGrayRamp()) {
        return ImageStatus::kRefused;
    }
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    ByteWriter writer(out);
    // A 640 by 480 colour image starts "P6\n640 480\n255\n"; the maximum of 255 makes each sample
    // one byte.
    writer.Text((colour ? "P6\n" : "P5\n") + std::to_string(width) + " " + std::to_string(height) +
                "\n255\n");
    out.reserve(out.size() + static_cast<std::size_t>(width) * height * (colour ? 3 : 1));
    for (std::int32_t y = 0; y < height; ++y) {
        if (colour) {
            const std::uint8_t* row = image.GetBits(StorageRow(image, y));
            for (std::int32_t x = 0; x < width; ++x) {
                writer.U8(row[3 * x + 2]);
                writer.U8(row[3 * x + 1]);
                writer.U8(row[3 * x]);
            }
        } else {
            const PaletteEntry* palette = image.GetPalette();
            for (std::int32_t x = 0; x < width; ++x) {
                // Looks each pixel up through its index and the palette, so this does not depend
                // on how pixels are packed in a row.
                writer.U8(palette[image.GetPixelIndex(x, y)].red);
            }
        }
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakePnmCodec() {
    return std::make_unique<PnmCodec>();
}

}  // namespace pictavor

namespace pictavor {

// PNM.
constinit const FormatDescriptor kPnmFormat{
    .format = kFormatPnm,
    .row = 11,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "PNM files"),
    .extension = u".pnm",
    .patterns = u"*.pnm;*.pgm;*.ppm",
    .commandLineName = "pnm",
    .fuzzName = "pnm",
    .hasEncoder = true,
    .options = 0,
    .makeCodec = MakePnmCodec,
};

}  // namespace pictavor
