/*
 * Builds metafiles in memory as little-endian bytes. The two metafile writers collect finished
 * records in a ByteWriter through calls that can be chained, and Build then puts a header in front
 * whose sizes are worked out from what was collected. Build works on a copy of the records, so it
 * can be called again or after adding more. PackedDib produces bitmap bytes that can go into a
 * record's tail or body.
 */
#pragma once

// Writers for small Windows metafiles and enhanced metafiles, record by
// record, so tests can say exactly what a file holds.

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace pictavor::testing {

// Multi-byte values are split with shifts, low byte first, so the output is the same on any host:
// U16(0x0300) appends 00 03.
class ByteWriter {
  public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    // Writes the float's bit pattern, not a converted integer: 1.0f becomes 0x3F800000.
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    // `more` must not be this writer's own buffer, since a vector cannot insert a range of itself.
    void Append(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
    }
    // A live reference, valid only while the writer exists. It is not const, so a const method has
    // to copy a ByteWriter member before reading its bytes.
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Red sits in the lowest byte: Rgb(1, 2, 3) is 0x030201. The top byte stays 0.
inline std::uint32_t Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r | (g << 8) | (b << 16);
}

// A packed bitmap (info header, colour table, bits) of the given depth;
// `indices` or `colours` are row-major from the top row. Rows are written
// bottom-up as usual.
inline std::vector<std::uint8_t> PackedDib(int width, int height, int bpp,
                                           const std::vector<std::uint32_t>& palette,
                                           const std::vector<std::uint32_t>& pixels) {
    ByteWriter w;
    // The header states its own length; the fields from here to the palette loop add up to 40
    // bytes.
    w.U32(40);
    w.I32(width);
    w.I32(height);
    w.U16(1);
    w.U16(static_cast<std::uint16_t>(bpp));
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    // For depths up to 8, a count of 0 tells readers to expect a full table of 2^bpp colours, so
    // pass a palette with those depths.
    w.U32(static_cast<std::uint32_t>(palette.size()));
    w.U32(0);
    for (std::uint32_t c : palette) {  // stored blue, green, red, 0
        w.U8(static_cast<std::uint8_t>(c >> 16));
        w.U8(static_cast<std::uint8_t>(c >> 8));
        w.U8(static_cast<std::uint8_t>(c));
        w.U8(0);
    }
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes, and (72 + 31) /
    // 32 * 4 gives 12.
    const int stride = ((width * bpp + 31) / 32) * 4;
    for (int row = height - 1; row >= 0; --row) {
        std::vector<std::uint8_t> line(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < width; ++x) {
            // `pixels` must hold at least width * height values, as the index is not checked.
            const std::uint32_t v = pixels[static_cast<std::size_t>(row * width + x)];
            switch (bpp) {
                case 1:
                    // The leftmost pixel is the highest bit, so x = 9 lands in byte 1, bit 6. The
                    // OR relies on the line starting zeroed.
                    line[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8));
                    break;
                case 4:
                    // Even x takes the high half of the byte, odd x the low half.
                    line[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    line[x] = static_cast<std::uint8_t>(v);
                    break;
                // For 24 and 32 bits, where a value is a colour in the layout of Rgb and not a
                // palette index.
                default: {
                    const int size = bpp / 8;
                    line[x * size] = static_cast<std::uint8_t>(v >> 16);  // blue
                    line[x * size + 1] = static_cast<std::uint8_t>(v >> 8);
                    line[x * size + 2] = static_cast<std::uint8_t>(v);  // red
                    if (size == 4) {
                        // Rgb leaves this byte 0, so callers who want opaque pixels must set the
                        // top byte themselves.
                        line[x * size + 3] = static_cast<std::uint8_t>(v >> 24);  // alpha
                    }
                    break;
                }
            }
        }
        for (std::uint8_t b : line) {
            w.U8(b);
        }
    }
    return w.Bytes();
}

// WMF records: a function and its parameter words, in file order.
class WmfWriter {
  public:
    WmfWriter& Record(std::uint16_t function, std::initializer_list<std::int32_t> words,
                      const std::vector<std::uint8_t>& tail = {}) {
        ByteWriter r;
        // Six bytes of size and function, two per word, and the tail rounded up to even. The size
        // field counts 16-bit words, so a rectangle with four parameters is 14 bytes and states 7.
        const std::size_t bytes = 6 + words.size() * 2 + ((tail.size() + 1) & ~std::size_t{1});
        r.U32(static_cast<std::uint32_t>(bytes / 2));
        r.U16(function);
        for (std::int32_t word : words) {
            r.U16(static_cast<std::uint16_t>(word));
        }
        r.Append(tail);
        // Adds the byte that the rounding above already counted, keeping the next record on a word
        // boundary.
        if (tail.size() % 2) {
            r.U8(0);
        }
        records_.Append(r.Bytes());
        return *this;
    }
    // A raw record with a stated size in words (which may lie).
    WmfWriter& Raw(std::uint32_t sizeWords, std::uint16_t function,
                   const std::vector<std::uint8_t>& params) {
        // Nothing is padded or corrected here, so an odd-length `params` puts later records at odd
        // offsets.
        ByteWriter r;
        r.U32(sizeWords);
        r.U16(function);
        r.Append(params);
        records_.Append(r.Bytes());
        return *this;
    }

    // Helpers for common records (parameters in natural order).
    WmfWriter& Rectangle(int l, int t, int r, int b) { return Record(0x041B, {b, r, t, l}); }
    WmfWriter& SolidBrush(std::uint32_t rgb) {
        // The colour is split into low word, then high word: Rgb(0, 0, 255) gives 0 and 0x00FF.
        return Record(0x02FC, {0, int(rgb & 0xFFFF), int(rgb >> 16), 0});
    }
    WmfWriter& Pen(int style, int width, std::uint32_t rgb) {
        return Record(0x02FA, {style, width, 0, int(rgb & 0xFFFF), int(rgb >> 16)});
    }
    WmfWriter& Select(int index) { return Record(0x012D, {index}); }
    // Creates and selects in one go. NullPen() followed by Brush() selects index 0, then 1,
    // provided no objects were made by calling Pen or SolidBrush directly, because those do not
    // advance the counter.
    WmfWriter& NullPen() { return Pen(5, 0, 0).Select(nextObject_++); }
    WmfWriter& Brush(std::uint32_t rgb) { return SolidBrush(rgb).Select(nextObject_++); }

    // The whole file: optional placeable header, standard header, records and
    // (unless withEof is false) the end record.
    std::vector<std::uint8_t> Build(bool placeable = false, int left = 0, int top = 0,
                                    int right = 0, int bottom = 0, int inch = 1440,
                                    bool withEof = true) const {
        ByteWriter out;
        if (placeable) {
            // A separate writer, so that the checksum loop can index the header from 0.
            ByteWriter h;
            h.U32(0x9AC6CDD7);
            h.U16(0);
            h.I16(static_cast<std::int16_t>(left));
            h.I16(static_cast<std::int16_t>(top));
            h.I16(static_cast<std::int16_t>(right));
            h.I16(static_cast<std::int16_t>(bottom));
            h.U16(static_cast<std::uint16_t>(inch));
            h.U32(0);
            std::uint16_t checksum = 0;
            // XOR of the ten 16-bit words before the checksum field: 4 + 2 + 8 + 2 + 4 = 20 bytes.
            for (std::size_t i = 0; i < 20; i += 2) {
                checksum ^= static_cast<std::uint16_t>(h.Bytes()[i] | (h.Bytes()[i + 1] << 8));
            }
            h.U16(checksum);
            out.Append(h.Bytes());
        }
        ByteWriter records = records_;
        if (withEof) {
            records.U32(3);
            records.U16(0);
        }
        out.U16(1);
        out.U16(9);
        out.U16(0x0300);
        // Length in words of the 9-word standard header plus the records; the placeable header is
        // not counted. With only the end record it is 9 + 3 = 12.
        out.U32(static_cast<std::uint32_t>(9 + records.Bytes().size() / 2));
        out.U16(16);
        out.U32(64);
        out.U16(0);
        out.Append(records.Bytes());
        return out.Bytes();
    }

  private:
    ByteWriter records_;
    int nextObject_ = 0;
};

// EMF records: type and body; sizes are filled in.
class EmfWriter {
  public:
    // A picture whose frame is given in 0.01 mm, on a 96 dpi reference device.
    EmfWriter(std::int32_t frameWidth, std::int32_t frameHeight)
        : frameWidth_(frameWidth), frameHeight_(frameHeight) {}

    EmfWriter& Record(std::uint32_t type, const std::vector<std::uint8_t>& body) {
        ByteWriter r;
        // The body is rounded up to 4 bytes and the size field includes the 8-byte type and size:
        // a 5-byte body states 16.
        const std::size_t padded = (body.size() + 3) & ~std::size_t{3};
        r.U32(type);
        r.U32(static_cast<std::uint32_t>(8 + padded));
        r.Append(body);
        while (r.Bytes().size() % 4) {
            r.U8(0);
        }
        records_.Append(r.Bytes());
        ++count_;
        return *this;
    }
    EmfWriter& Ints(std::uint32_t type, std::initializer_list<std::int32_t> values) {
        ByteWriter b;
        for (std::int32_t v : values) {
            b.I32(v);
        }
        return Record(type, b.Bytes());
    }
    // Bytes added this way do not raise count_, though they do count towards the file size in the
    // header.
    EmfWriter& Raw(const std::vector<std::uint8_t>& bytes) {
        records_.Append(bytes);
        return *this;
    }

    std::vector<std::uint8_t> Build(bool withEof = true) const {
        ByteWriter records = records_;
        if (withEof) {
            // The end record is 20 bytes with no palette entries, and its size is repeated as the
            // last field.
            records.U32(14);
            records.U32(20);
            records.U32(0);
            records.U32(16);
            records.U32(20);
        }
        ByteWriter out;
        out.U32(1);
        out.U32(88);
        // Bounds in device pixels, frame in 0.01 mm.
        out.I32(0);
        out.I32(0);
        // Bounds are inclusive, hence the - 1: a frame of 2646 gives 2646 * 96 / 2540 = 100, so
        // the last pixel is 99.
        out.I32(frameWidth_ * 96 / 2540 - 1);
        out.I32(frameHeight_ * 96 / 2540 - 1);
        out.I32(0);
        out.I32(0);
        out.I32(frameWidth_);
        out.I32(frameHeight_);
        out.U32(0x464D4520);
        out.U32(0x10000);
        out.U32(static_cast<std::uint32_t>(88 + records.Bytes().size()));
        // The 2 stands for the header and the end record, and is added whatever withEof says.
        out.U32(count_ + 2);
        out.U16(16);
        out.U16(0);
        out.U32(0);
        out.U32(0);
        out.U32(0);
        // Reference device: 960 x 960 pixels on 254 x 254 mm, that is 96 dpi.
        out.I32(960);
        out.I32(960);
        out.I32(254);
        out.I32(254);
        out.Append(records.Bytes());
        return out.Bytes();
    }

  private:
    std::int32_t frameWidth_;
    std::int32_t frameHeight_;
    ByteWriter records_;
    std::uint32_t count_ = 0;
};

}  // namespace pictavor::testing
