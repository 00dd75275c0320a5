#pragma once

#include "imaging/codec.h"

namespace pictavor {

// Wireless bitmap, type 0 only: 1 bit per pixel, no palette in the file (0 is
// black, 1 white).
class WbmpCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatWbmp; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kWbmpFormat;

}  // namespace pictavor
