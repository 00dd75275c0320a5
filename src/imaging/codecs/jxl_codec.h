#pragma once

#include "imaging/codec.h"

namespace pictavor {

// JPEG XL through libjxl (factory MakeJxlCodec in codecs.h).
// Decoding: the first frame (of an animation, as composed), with the
// orientation of the codestream applied as libjxl does by default (the EXIF
// block then says orientation 1); grey
// files become the 8-bit grey ramp, colour files 24 bits; samples above 8
// bits are reduced to 8; an alpha channel becomes the alpha plane.
// Encoding: lossy at distance 0.95, effort 5, sRGB, on libjxl's thread
// runner with the cores ThreadsForOneFile allows; images whose palette is
// all grey are written as grey, other paletted and 1-bit images are expanded
// to RGB; alpha kept. Nothing is refused. bench/README.md gives the
// measurements behind these settings.
// Memory: libjxl 0.7 takes a frame only whole (no streaming input, output
// processor or chunked frames; those came later), converts it to floating
// point planes and keeps its working set beside them: about 15 times the
// 8-bit picture at effort 5 (26 at effort 7). Pictures of 384 rows and
// more are therefore written as up to twelve horizontal bands of equal
// height (192 rows at least), each a layer that replaces the canvas under
// it (a still picture to every reader), coded one after the other from
// band-sized copies of its rows: the encoder then needs about twice the
// picture beside a floor of some 10 MB, for 3-4 % more bytes.
// Metadata: the Exif box (behind its offset field) and the xml box of the
// container, read within their bounds before or after the codestream ("brob"
// compressed boxes are skipped); the original colours as an ICC profile,
// the file's own or one libjxl writes for a colour description other than
// sRGB. On writing, the EXIF orientation becomes the codestream's, which
// JPEG XL viewers apply; the profile replaces sRGB where it suits the written
// colours and libjxl can read it (it encodes in a space of its own and must
// convert from the profile), and is left out otherwise. libjxl stores a
// profile that a colour description fits (sRGB, Display P3...) as that
// description, so the bytes that come back are libjxl's, not the photo's.
//
// Limits. The layers composed into the first shown frame (zero-duration
// frames before it, and the frame itself) are read from their frame headers
// before any pixel is decoded; their pixels together may cover at most eight
// times the canvas and at most twice kMaxImagePixels, else the file is
// refused as too large (kTooLarge). An animation whose first frame is shown
// costs one canvas. The decoder's steps are bounded by the file's size (a
// box costs at least its 8-byte header), so a codestream split into many
// "jxlp" parts or behind many other boxes decodes as djxl reads it.
// EncodeOptions::quality N (1-100), when set, is a distance on cjxl's scale:
// 0.1 + (100 - N) * 0.09 for N >= 30 (90 is distance 1, 100 is 0.1, not
// lossless), 53/3000 N^2 - 23/20 N + 25 below (about 24 at 1).
class JxlCodec final : public Codec {
  public:
    // `bandRows` fixes the rows of each band a picture is written in (rounded
    // up to the codec's 8-row blocks); 0 lets the picture's size choose.
    explicit JxlCodec(std::uint32_t bandRows = 0) : bandRows_(bandRows) {}

    ImageFormat Format() const override { return kFormatJxl; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override;

  private:
    std::uint32_t bandRows_;
};

// A JPEG file recompressed as JPEG XL without loss: its DCT coefficients
// coded anew (some 20 % smaller), with the data that lets djxl rebuild the
// very bytes of the JPEG. The JPEG's EXIF and XMP travel as plain Exif and
// xml boxes, where every reader finds them (libjxl compresses them into
// "brob" boxes, which many readers skip; the rebuilt JPEG takes them from
// either). The codestream's orientation is the EXIF one, as Encode sets it,
// and the pixels stay as the JPEG stores them. kCannotWrite, with `out`
// empty, for a JPEG that libjxl cannot take (CMYK, arithmetic coding...).
ImageStatus RecompressJpegAsJxl(std::span<const std::uint8_t> jpeg, std::vector<std::uint8_t>& out);

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kJxlFormat;

}  // namespace pictavor
