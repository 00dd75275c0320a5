#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "imaging/codecs/byte_order.h"

namespace pictavor::metafile {

// Little-endian reads over a record. Every read outside the data answers 0,
// so a record that is shorter than its type promises can never read past its
// end; callers check Has() where a short record must be skipped instead.
class ByteView {
  public:
    ByteView() = default;
    explicit ByteView(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t Size() const { return data_.size(); }
    std::span<const std::uint8_t> Bytes() const { return data_; }

    bool Has(std::size_t offset, std::size_t count) const {
        return offset <= data_.size() && count <= data_.size() - offset;
    }

    // The bytes [offset, offset + count), or an empty view when they are not all there.
    ByteView Sub(std::size_t offset, std::size_t count) const {
        return Has(offset, count) ? ByteView(data_.subspan(offset, count)) : ByteView();
    }
    // The bytes from offset to the end, or an empty view.
    ByteView From(std::size_t offset) const {
        return offset <= data_.size() ? ByteView(data_.subspan(offset)) : ByteView();
    }

    std::uint8_t U8(std::size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
    std::uint16_t U16(std::size_t offset) const {
        return Has(offset, 2) ? LoadU16LE(data_.data() + offset) : 0;
    }
    std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
    std::uint32_t U32(std::size_t offset) const {
        return Has(offset, 4) ? LoadU32LE(data_.data() + offset) : 0;
    }
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    float F32(std::size_t offset) const { return std::bit_cast<float>(U32(offset)); }

  private:
    std::span<const std::uint8_t> data_;
};

}  // namespace pictavor::metafile
