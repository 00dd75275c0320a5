#pragma once

// JPEG through libjpeg-turbo (factory MakeJpegCodec in codecs.h). Grey files
// decode to 8 bits with the grey ramp; YCbCr and RGB to 24 bits; CMYK and
// YCCK are converted to 24-bit RGB: through the file's CMYK colour profile
// to sRGB (Little CMS, perceptual) when it carries one that Little CMS
// takes, else as ink amounts over white (what Pillow and ImageMagick do
// without a profile), also for a profile Little CMS refuses. A CMYK
// picture's profile is never kept: it describes inks the pixels no longer
// are. Rows are converted one at a time as they are decoded.
// Encoding is baseline at quality 90: 24-bit images as colour, grey-ramp
// images as grey; other paletted images are refused. EncodeOptions::quality N (1-100), when set, is
// libjpeg's quality N.
//
// Damaged and hostile files. Before any pixel memory is allocated, the scans
// are found by a walk over the markers and the file is refused when
// - it has no scan, or its scans carry no entropy-coded data, or (Huffman
//   coding) less than one bit for each 8x8 block of the declared picture,
//   which no encoder can write: "no image data" (kNoImageData);
// - it has more than 500 scans, or its scans together visit more than
//   sixteen times the blocks of the largest colour picture accepted (each
//   scan visits every block of its components once): kTooLarge.
// A file damaged past that (entropy data that stops short, corrupt Huffman
// codes) decodes as libjpeg leaves it, the missing part grey, and the image
// says it was decoded in part (Image::DecodedInPart).
#include "imaging/codecs/codecs.h"

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kJpegFormat;

}  // namespace pictavor
