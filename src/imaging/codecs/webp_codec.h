#pragma once

#include "imaging/codec.h"

namespace pictavor {

// WebP through libwebp (factory MakeWebpCodec in codecs.h).
// Decoding: lossy and lossless files to 24 bits, with an alpha plane when the
// file declares alpha; of an animation, the first frame as composed on the
// canvas. WebP has no grey form, so grey pictures come back as 24 bits.
// Encoding: lossy, quality 94, method 5, spatial noise shaping off, libwebp's
// helper thread when this file may use a second core (ThreadsForOneFile);
// alpha kept (losslessly compressed); paletted and 1-bit images are expanded
// to RGB. bench/README.md gives the measurements behind these settings.
// Refused: a side above 16383 pixels, the largest WebP can hold.
// Memory: the picture is allocated only once its stream's own size is known
// to fit the canvas and its first pixel has decoded, so a file that ends
// after its header costs nothing. libwebp then writes the colour straight
// into the model's rows, and a lossy file's alpha straight into the alpha
// plane (in a second pass with a scratch plane the size of the alpha): a
// picture is held once, plus a quarter for alpha. The lossless decoder keeps
// the whole picture as 32-bit pixels while it works; a lossless file with
// alpha goes through that BGRA picture, which is freed before the model is
// filled, so it costs two 32-bit copies at most. Of an animation only the
// first frame is decoded, straight onto the canvas, which is the canvas's
// cost once however small the frame. A failed decode frees its memory.
// Metadata: the EXIF, XMP and ICCP chunks both ways (the EXIF chunk holds the
// bare TIFF structure); WebP pixels are always colour, so only a colour
// profile is written. The EXIF orientation stays in the block for viewers.
// EncodeOptions::quality N (1-100), when set, is libwebp's quality N.
class WebpCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatWebp; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    // A still picture at 1/2, 1/4 or 1/8 of its size when the caller needs no
    // more, scaled by libwebp as it decodes; animations decode whole.
    ImageStatus DecodeReduced(std::span<const std::uint8_t> data, Image& image,
                              const SmallestDecodeSize& smallest) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kWebpFormat;

}  // namespace pictavor
