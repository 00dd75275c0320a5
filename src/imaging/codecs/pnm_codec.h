#pragma once

#include "imaging/codec.h"

namespace pictavor {

// Portable anymap: P1/P4 bitmaps, P2/P5 greymaps, P3/P6 pixmaps, plain and
// raw, any maxval up to 65535 (scaled to 8 bits).
class PnmCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatPnm; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kPnmFormat;

}  // namespace pictavor
