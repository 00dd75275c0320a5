#pragma once

#include "imaging/codec.h"

namespace pictavor {

// ZSoft PCX: 1, 2, 4 and 8 bits in one plane, 1 bit in 2 to 4 planes (EGA),
// 24 bits as three 8-bit planes; run-length encoded or raw; the 256-colour
// palette after the raster.
class PcxCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatPcx; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kPcxFormat;

}  // namespace pictavor
