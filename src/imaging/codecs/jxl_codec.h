#pragma once

#include "imaging/codec.h"

namespace pictavor {

// JPEG XL through libjxl (factory MakeJxlCodec in codecs.h).
// Decoding: the first frame (of an animation, as composed), with the
// orientation of the codestream applied as libjxl does by default; grey
// files become the 8-bit grey ramp, colour files 24 bits; samples above 8
// bits are reduced to 8; an alpha channel becomes the alpha plane.
// Encoding: lossy at distance 1 (visually lossless), libjxl's default effort,
// sRGB; images whose palette is all grey are written as grey, other paletted
// and 1-bit images are expanded to RGB; alpha kept. Nothing is refused.
class JxlCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatJxl; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor
