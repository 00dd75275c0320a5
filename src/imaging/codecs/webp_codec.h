#pragma once

#include "imaging/codec.h"

namespace pictavor {

// WebP through libwebp (factory MakeWebpCodec in codecs.h).
// Decoding: lossy and lossless files to 24 bits, with an alpha plane when the
// file declares alpha; of an animation, the first frame as composed on the
// canvas. WebP has no grey form, so grey pictures come back as 24 bits.
// Encoding: lossy at quality 90 (libwebp's default method), alpha kept
// (losslessly compressed); paletted and 1-bit images are expanded to RGB.
// Refused: a side above 16383 pixels, the largest WebP can hold.
// Metadata: the EXIF, XMP and ICCP chunks both ways (the EXIF chunk holds the
// bare TIFF structure); WebP pixels are always colour, so only a colour
// profile is written. The EXIF orientation stays in the block for viewers.
class WebpCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatWebp; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor
