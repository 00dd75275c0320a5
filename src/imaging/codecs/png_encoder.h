#pragma once

// The PNG encoder: writes the stream itself (signature, IHDR, PLTE and tRNS
// where they apply, IDAT, IEND) around rows filtered and deflated in stripes
// on the cores of the work pool (zlib_stripes.h). The image's metadata goes
// into iCCP (only a profile of the written colour model: grey or RGB), eXIf
// and a compressed iTXt chunk of XMP, all before the pixels.
//
// Forms: 24 bits as RGB, or RGBA with an alpha plane; the 8-bit grey ramp as
// grey, or grey+alpha with an alpha plane; other paletted images as a
// palette file at their own depth (tRNS from the palette alpha when it is
// enabled and valid, cut after the last entry that is not opaque), or as
// RGBA when they carry an alpha plane. The rows of each stripe of 8-bit
// samples take the filter (the adaptive choice, Up or Average) and the
// deflate coding whose trial on a sample of them is smallest; palette rows
// are not filtered.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/codecs/png_signature.h"
#include "imaging/image.h"

namespace pictavor {

// The keyword under which XMP travels in an iTXt chunk.
inline constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

struct PngEncoderOptions {
    // Filtered bytes a stripe aims at; a stripe holds at least one row.
    std::size_t stripeBytes = std::size_t{1} << 20;
};

ImageStatus EncodePng(const Image& image, std::vector<std::uint8_t>& out,
                      const PngEncoderOptions& options = {});

}  // namespace pictavor
