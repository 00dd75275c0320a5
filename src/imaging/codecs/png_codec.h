#pragma once

// PNG through libpng (factory MakePngCodec in codecs.h).
// Decoding: palette files keep their palette (1, 4 or 8 bits; 2-bit files are
// widened to 4 bits) and a tRNS chunk becomes palette alpha; grey files of 1,
// 2, 4 or 8 bits become paletted with a grey palette (8 bits: the grey ramp);
// grey with alpha (or with a tRNS colour key) becomes the 8-bit grey ramp
// plus an alpha plane, so it stays grey; RGB becomes 24 bits, RGBA (or RGB
// with a tRNS colour key) 24 bits plus an alpha plane; 16-bit samples keep
// their high byte. Interlaced files are supported.
// Limits: a file whose IDAT data could not inflate to its declared picture
// (deflate inflates at most 1032-fold) is refused before the picture is
// allocated; any one ancillary chunk is limited to 8 MiB; tEXt, zTXt and
// sPLT chunks are skipped unread, and of iTXt and unknown chunks only the
// first six are kept (libpng keeps each one inflated until the read ends).
// Encoding: our own stream writer around zlib, filtering and compressing in
// stripes on all cores (png_encoder.h says which forms it writes).
#include "imaging/codecs/codecs.h"

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kPngFormat;

}  // namespace pictavor
