#pragma once

#include "imaging/codec.h"

namespace pictavor {

// PGX, the JPEG 2000 conformance format: one grey component of 1 to 16 bits,
// big- or little-endian, signed or unsigned, scaled to 8 bits when decoded.
class PgxCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatPgx; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kPgxFormat;

}  // namespace pictavor
