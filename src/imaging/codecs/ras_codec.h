#pragma once

#include "imaging/codec.h"

namespace pictavor {

// Sun raster: 1, 8, 24 and 32 bits, plain or byte-encoded (RLE), BGR or RGB
// order, with or without a colour map.
class RasCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatRas; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kRasFormat;

}  // namespace pictavor
