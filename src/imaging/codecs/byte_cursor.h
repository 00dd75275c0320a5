#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "imaging/codecs/byte_order.h"
#include "imaging/image.h"

namespace pictavor {

// Bounds-checked reading of a file held in memory. A read past the end
// yields zero and clears Ok(), so a decoder can read a whole header and test
// once instead of after every field.
class ByteCursor {
  public:
    explicit ByteCursor(std::span<const std::uint8_t> data, std::size_t position = 0)
        : data_(data),
          position_(position <= data.size() ? position : data.size()),
          ok_(position <= data.size()) {}

    bool Ok() const { return ok_; }
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return data_.size() - position_; }
    bool AtEnd() const { return position_ >= data_.size(); }

    std::uint8_t U8() {
        if (position_ >= data_.size()) {
            ok_ = false;
            return 0;
        }
        return data_[position_++];
    }
    std::uint16_t U16LE() { return Field<2>(LoadU16LE); }
    std::uint16_t U16BE() { return Field<2>(LoadU16BE); }
    std::uint32_t U32LE() { return Field<4>(LoadU32LE); }
    std::uint32_t U32BE() { return Field<4>(LoadU32BE); }
    // The next `count` bytes, or null (and not Ok) when fewer remain.
    const std::uint8_t* Bytes(std::size_t count) {
        if (count > Remaining()) {
            ok_ = false;
            position_ = data_.size();
            return nullptr;
        }
        const std::uint8_t* start = data_.data() + position_;
        position_ += count;
        return start;
    }
    bool Skip(std::size_t count) { return Bytes(count) != nullptr || count == 0; }

  private:
    // A field of `size` bytes through `load`, or zero (and not Ok) when the
    // data ends inside it.
    template <std::size_t size, typename T>
    T Field(T (*load)(const std::uint8_t*)) {
        const std::uint8_t* p = Bytes(size);
        return p ? load(p) : T{0};
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_;
    bool ok_;
};

// Appends little- and big-endian fields to an output buffer.
class ByteWriter {
  public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint32_t value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void U16LE(std::uint32_t value) { Field<2>(value, StoreU16LE); }
    void U16BE(std::uint32_t value) { Field<2>(value, StoreU16BE); }
    void U32LE(std::uint32_t value) { Field<4>(value, StoreU32LE); }
    void U32BE(std::uint32_t value) { Field<4>(value, StoreU32BE); }
    void Text(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }
    void Bytes(const std::uint8_t* data, std::size_t count) {
        out_.insert(out_.end(), data, data + count);
    }
    void Zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }

  private:
    template <std::size_t size, typename Store>
    void Field(std::uint32_t value, Store store) {
        out_.resize(out_.size() + size);
        store(out_.data() + out_.size() - size, value);
    }

    std::vector<std::uint8_t>& out_;
};

// True when an image of this size stays within kMaxImagePixels; decoders ask
// before they allocate anything that grows with the image.
inline bool WithinPixelLimit(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxImagePixels && height <= kMaxImagePixels &&
           width * height <= kMaxImagePixels;
}

// A sample in 0..maxValue rescaled to 0..255 with rounding.
inline std::uint8_t ScaleToByte(std::uint32_t value, std::uint32_t maxValue) {
    if (maxValue == 0) {
        return 0;
    }
    if (value >= maxValue) {
        return 255;
    }
    if (maxValue == 255) {
        return static_cast<std::uint8_t>(value);
    }
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) * 255 + maxValue / 2) /
                                     maxValue);
}

// Storage row of picture row y (0 = top) of an image.
inline std::int32_t StorageRow(const Image& image, std::int32_t y) {
    return image.GetHeight() - 1 - y;
}

}  // namespace pictavor
