#pragma once

#include "imaging/codec.h"

namespace pictavor {

// HEIF/HEIC through libheif (factory MakeHeifCodec in codecs.h).
// Decoding: the primary image with the crop, rotation and mirror the file
// declares applied, as libheif does by default; the EXIF block then says
// orientation 1, since the pixels are upright. Samples above 8 bits are reduced to 8. Pictures come
// back as 24 bits, monochrome ones too (libheif offers no cheap way to learn that a picture is
// monochrome before decoding it), with an alpha plane when the file has an alpha image. Encoding:
// HEVC (x265, preset fast, libheif's SSIM tuning) at libheif quality 54, 4:2:0 chroma, x265's
// thread pool sized by ThreadsForOneFile; alpha kept (as an alpha image at the same quality);
// paletted and 1-bit images are expanded to RGB. Nothing is refused on writing. bench/README.md
// gives the measurements behind these settings.
// Refused on reading, before libheif reads the file: more than 4096 items (libheif's item lookups
// grow with the square of their count; a real file holds a few, or a few hundred grid tiles), and
// an HEVC stream whose sequence parameter set codes pictures more than 64 pixels (one coding block)
// wider or taller than the item's 'ispe' size (libheif sizes by 'ispe', the decoder allocates what
// the stream says). After decoding, a picture larger than the container declared is refused before
// the model is allocated. libheif 1.15 offers no other decoding limit than a side of 16384 pixels,
// which is set. Memory: libheif's decoded RGB picture and the model coexist while it is copied
// (libheif 1.15 cannot decode into the caller's memory). Metadata: EXIF
// (behind the offset field of the item) and XMP items of the primary image, and its raw ICC
// profile. On writing, the EXIF orientation becomes the container's rotation and mirror (which HEIF
// viewers apply); the pixels are always colour, so only a colour profile is written.
// EncodeOptions::quality N (1-100), when set, is libheif's lossy quality N.
class HeifCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatHeif; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kHeifFormat;

}  // namespace pictavor
