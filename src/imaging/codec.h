#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/image.h"

namespace pictavor {

// One image file format. Decoders get the whole file in memory; they must
// never read outside it, never allocate more than the decoded image (bounded
// by kMaxImagePixels) plus small working state, and never loop without bound.
class Codec {
  public:
    virtual ~Codec() = default;

    virtual ImageFormat Format() const = 0;

    // A cheap look at the content: false when the data cannot be this format.
    virtual bool Probe(std::span<const std::uint8_t> data) const = 0;

    // Decodes into `image` (which arrives empty); on failure returns the
    // reason and leaves `image` empty. The image's format code is set by the
    // caller.
    virtual ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const = 0;

    // Decodes as Decode does, at the smallest scale the decoder offers that
    // keeps both sides at or above `smallest`'s answer. Decoders without
    // scaled decoding decode the whole picture.
    virtual ImageStatus DecodeReduced(std::span<const std::uint8_t> data, Image& image,
                                      const SmallestDecodeSize& smallest) const;

    // Encodes with the format's default options. A codec without an encoder
    // answers kNoEncoder; an image the format cannot carry, kRefused.
    virtual ImageStatus Encode(const Image& image, const EncodeOptions& options,
                               std::vector<std::uint8_t>& out) const;
};

// The codecs in recognition order: BMP, JPEG, ICO, GIF, PNG, TIFF, TGA, PCX,
// WBMP, WMF/EMF, JP2, JPC, PGX, PNM, RAS, then WebP, AVIF, HEIF, JPEG XL, and
// last bare DIBs, read as BMP (so BMP has two codecs; the first writes it).
std::span<const Codec* const> CodecsInRecognitionOrder();

// The codec of a format code, or null.
const Codec* CodecForFormat(std::uint32_t format);

}  // namespace pictavor
