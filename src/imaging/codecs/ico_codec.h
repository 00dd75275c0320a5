#pragma once

#include "imaging/codec.h"

namespace pictavor {

// Windows icons and cursors: a directory of images, each a DIB (1, 4, 8, 24
// or 32 bits with an AND mask) or a PNG file. Decoding picks one image of the
// directory; encoding writes a one-image icon.
class IcoCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatIco; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kIcoFormat;

}  // namespace pictavor
