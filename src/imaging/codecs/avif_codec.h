#pragma once

#include "imaging/codec.h"

namespace pictavor {

// AVIF through libavif (factory MakeAvifCodec in codecs.h).
// Decoding: the primary image (of an image sequence, the first frame), with
// the clean-aperture crop, rotation and mirror the file declares applied in
// that order; the EXIF block then says orientation 1, since the pixels are
// upright. Samples above 8 bits are
// reduced to 8; 4:0:0 (monochrome) files become the 8-bit grey ramp, others
// 24 bits; an alpha channel becomes the alpha plane.
// Limits of decoding: a picture above kMaxImagePixels is refused from its
// header, before anything is decoded (libavif's own size limit is set to
// the same). libavif holds the decoded YUV planes (half the picture again
// for 4:2:0, as much again for 4:4:4); colour pictures without alpha,
// neither cropped nor turned, are converted by libavif straight into the
// image, allocated once. Grey, alpha, cropped and turned pictures go through
// one RGB(A) buffer of the picture's size first.
// Encoding: lossy, quantizer 7 of 63 (colour and alpha), speed 6, 4:2:0
// chroma, with aom (row multithreading on) and the threads ThreadsForOneFile
// allows; images whose palette is all grey are written as monochrome, other
// paletted and 1-bit images are expanded to RGB; alpha kept. Nothing is
// refused. bench/README.md gives the measurements behind these settings.
// Metadata: EXIF, XMP and the ICC profile both ways. On writing, libavif
// turns the EXIF orientation into the rotation and mirror AVIF viewers
// apply; a profile goes only with matching colours (grey with monochrome).
// EncodeOptions::quality N (1-100), when set, is libavif's quality N: quantizer
// (100 - N) * 63 / 100, rounded, for colour and alpha.
class AvifCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatAvif; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kAvifFormat;

}  // namespace pictavor
