/*
 * Reads and writes single-component grey rasters that have a one-line text header. HeaderParser
 * turns that line into a PgxHeader and notes where the samples begin; Probe stops there. Decode
 * goes on to check the dimensions and the amount of data, then reads the samples in order and
 * reduces each to a byte with ScaledSample in an 8-bit grey image. Encode accepts grey-ramp images
 * and writes them as unsigned 8-bit samples.
 */
#include "imaging/codecs/pgx_codec.h"

#include <string>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

struct PgxHeader {
    bool bigEndian = true;
    bool isSigned = false;
    std::uint32_t depth = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t dataStart = 0;
    // Depths of 1 to 8 take one byte and 9 to 16 take two; samples are not packed together.
    std::uint32_t bytesPerSample() const { return depth <= 8 ? 1 : 2; }
};

// Parses "PG ML|LM [+|-] depth width height" and the one line break after it.
class HeaderParser {
  public:
    explicit HeaderParser(std::span<const std::uint8_t> data) : data_(data) {}

    // Call it once per parser and with a fresh header: the position is not rewound, and isSigned
    // is set but not cleared. On false, the header may be partly filled. Zero dimensions pass here
    // and are refused by Decode.
    bool Parse(PgxHeader& h) {
        if (!Literal('P') || !Literal('G') || !Blanks(1)) {
            return false;
        }
        if (Literal('M')) {
            h.bigEndian = true;
            if (!Literal('L')) {
                return false;
            }
        } else if (Literal('L')) {
            h.bigEndian = false;
            if (!Literal('M')) {
                return false;
            }
        } else {
            return false;
        }
        // The sign is optional and may stand apart or against the depth.
        Blanks(0);
        if (Literal('-')) {
            h.isSigned = true;
        } else {
            Literal('+');
        }
        Blanks(0);
        if (!Number(h.depth) || !Blanks(1) || !Number(h.width) || !Blanks(1) || !Number(h.height)) {
            return false;
        }
        Blanks(0);
        Literal('\r');  // a CR LF line break is taken too
        if (!Literal('\n')) {
            return false;
        }
        // Every step forward is bounds-checked, so dataStart is at most the size of the data.
        // Decode relies on this when it subtracts the two.
        h.dataStart = position_;
        return h.depth >= 1 && h.depth <= 16;
    }

  private:
    // Moves on only when the byte matches, so a failed try costs nothing and can be followed by
    // another, as with the sign and the optional CR.
    bool Literal(std::uint8_t c) {
        if (position_ < data_.size() && data_[position_] == c) {
            ++position_;
            return true;
        }
        return false;
    }
    bool Blanks(std::size_t minimum) {
        std::size_t count = 0;
        while (Literal(' ') || Literal('\t')) {
            ++count;
        }
        return count >= minimum;
    }
    bool Number(std::uint32_t& value) {
        value = 0;
        int digits = 0;
        while (position_ < data_.size() && data_[position_] >= '0' && data_[position_] <= '9') {
            // Nine digits give at most 999,999,999, which fits in 32 bits, so the sum below cannot
            // overflow.
            if (++digits > 9) {
                return false;
            }
            value = value * 10 + (data_[position_++] - '0');
        }
        return digits > 0;
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// Expects a depth of 1 to 16, as Parse ensures; a depth of 0 would make the shift below invalid.
std::uint8_t ScaledSample(const PgxHeader& h, std::uint32_t raw) {
    const std::uint32_t maxValue = (1u << h.depth) - 1;
    // Drops bits above the depth, such as a sign extended through the rest of the byte: at depth
    // 4, 0xF8 becomes 8.
    std::uint32_t value = raw & maxValue;
    if (h.isSigned) {
        // Shift the signed range onto 0..max so that the most negative value is black.
        value = (value + (1u << (h.depth - 1))) & maxValue;
    }
    return ScaleToByte(value, maxValue);
}

}  // namespace

bool PgxCodec::Probe(std::span<const std::uint8_t> data) const {
    PgxHeader header;
    return HeaderParser(data).Parse(header);
}

ImageStatus PgxCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    PgxHeader h;
    if (!HeaderParser(data).Parse(h) || h.width == 0 || h.height == 0) {
        return ImageStatus::kNotAnImage;
    }
    if (!WithinPixelLimit(h.width, h.height)) {
        return ImageStatus::kTooLarge;
    }
    // Worked out in 64 bits and checked before the image is created, so the sample loop cannot run
    // past the data. Bytes beyond the needed ones are ignored.
    const std::uint64_t needed =
        static_cast<std::uint64_t>(h.width) * h.height * h.bytesPerSample();
    if (needed > data.size() - h.dataStart) {
        return ImageStatus::kNotAnImage;
    }
    if (!image.Create(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height), 8)) {
        return ImageStatus::kTooLarge;
    }
    image.SetGrayPalette();
    ByteCursor cursor(data, h.dataStart);
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        std::uint8_t* row = image.GetBits(StorageRow(image, y));
        for (std::uint32_t x = 0; x < h.width; ++x) {
            std::uint32_t raw = 0;
            if (h.bytesPerSample() == 1) {
                raw = cursor.U8();
            } else {
                raw = h.bigEndian ? cursor.U16BE() : cursor.U16LE();
            }
            row[x] = ScaledSample(h, raw);
        }
    }
    return ImageStatus::kOk;
}

ImageStatus PgxCodec::Encode(const Image& image, const EncodeOptions&,
                             std::vector<std::uint8_t>& out) const {
    if (!image.IsGrayRamp()) {
        return ImageStatus::kRefused;
    }
    ByteWriter writer(out);
    // Depth 8 means one byte per sample, so the byte order named here has no effect on the data.
    // The single line break at the end is what Parse requires before the samples.
    writer.Text("PG ML + 8 " + std::to_string(image.GetWidth()) + " " +
                std::to_string(image.GetHeight()) + "\n");
    const PaletteEntry* palette = image.GetPalette();
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            // Writes the palette's level and not the index, because in an image of fewer than 8
            // bits the two differ.
            writer.U8(palette[image.GetPixelIndex(x, y)].red);
        }
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakePgxCodec() {
    return std::make_unique<PgxCodec>();
}

}  // namespace pictavor

namespace pictavor {

// PGX.
constinit const FormatDescriptor kPgxFormat{
    .format = kFormatPgx,
    .row = 10,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "PGX files"),
    .extension = u".pgx",
    .patterns = u"*.pgx",
    .commandLineName = "pgx",
    .fuzzName = "pgx",
    .hasEncoder = true,
    .options = 0,
    .makeCodec = MakePgxCodec,
};

}  // namespace pictavor
