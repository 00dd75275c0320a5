#pragma once

#include "imaging/codec.h"

namespace pictavor {

// Truevision TGA: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11)
// images, raw or run-length encoded; 8, 15, 16, 24 and 32 bits; any origin
// corner; attribute bits as alpha. The format has no magic number, so the
// probe checks that the header is consistent and the data can hold the image.
class TgaCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatTga; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kTgaFormat;

}  // namespace pictavor
