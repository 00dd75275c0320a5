#pragma once

#include <cstdint>

#include "imaging/codec.h"

namespace pictavor {

// The JPEG 2000 family through OpenJPEG: the JP2 box format and the raw
// codestream (J2K/JPC). One class, one object per variant.
// Limits of decoding: the picture is refused above kMaxImagePixels samples
// (pixels times components) and above four components, before anything of
// its size is allocated. The library
// keeps 32-bit samples, several copies of them while it decodes. A picture
// whose samples take up to 256 MiB there is decoded in one pass (decoding
// areas costs the library more time). A larger one is decoded in bands of
// rows (on tile-row edges for tiled streams), converted straight into the
// image, which is allocated once; single-tile streams are decoded band
// after band by one codec, others read afresh for each band. A band costs
// the library a quarter of the picture's size in the image, or 64 MiB when
// that is more, but holds at least 256 rows: the picture is held about
// once, plus the coded data. A stream that cannot be cut so (a reference
// grid beyond 2^31, subsamplings without a small common multiple) is
// refused unless its picture fits in one or two bands. Shrink-on-load leaves
// out wavelet levels, each halving the sides (rounding up), as many as the
// main header codes for every component and the caller's smallest size
// allows; the budget then counts the reduced picture, whose samples are
// moved to the centres of their pixels (jpeg2000_centring.h). The library
// sets up every tile as it reads the main header, so a stream declaring
// more than 1024 tiles and more than one per 14 bytes of the file (a
// tile-part header's least) is refused before the library sees it.
class Jpeg2000Codec final : public Codec {
  public:
    enum class Variant { kBoxed, kCodestream };

    // `bandRows` fixes the picture rows decoded per pass (rounded up to what
    // the stream allows); 0 lets the memory budget choose.
    explicit Jpeg2000Codec(Variant variant, std::uint32_t bandRows = 0)
        : variant_(variant), bandRows_(bandRows) {}

    ImageFormat Format() const override {
        return variant_ == Variant::kBoxed ? kFormatJp2 : kFormatJpc;
    }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus DecodeReduced(std::span<const std::uint8_t> data, Image& image,
                              const SmallestDecodeSize& smallest) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;

  private:
    // Decodes with as many resolution levels left out as `smallest` allows
    // (none without it), and says how many.
    ImageStatus DecodeLeavingOut(std::span<const std::uint8_t> data, Image& image,
                                 const SmallestDecodeSize* smallest, std::uint32_t& levels) const;

    Variant variant_;
    std::uint32_t bandRows_;
};

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kJp2Format;
extern const FormatDescriptor kJpcFormat;

}  // namespace pictavor
