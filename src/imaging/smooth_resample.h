#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace pictavor {

// Resamples `image` to width x height with a Lanczos 3 filter, in both
// directions: for a reduction the kernel is widened by the scale, so every
// source pixel counts; an enlargement uses the plain Lanczos 3 kernel. The
// two directions are separate passes, in whichever order costs less (the
// order never changes which pixels are computed, only how fast). Taps that
// fall outside the picture are left out and the rest renormalised, as
// Pillow does. Sums are fixed point (weights of 14 fraction bits, 16-bit
// samples of 6 fraction bits between the passes); results are rounded and
// clamped to 0..255.
//
// Colour and depth:
//  - 24 bits stays 24 bits.
//  - An 8-bit image with the grey ramp palette stays 8-bit grey with the
//    same palette: its single channel is resampled.
//  - Every other paletted image (1, 4 or 8 bits, grey 1- and 4-bit palettes
//    included) becomes 24 bits; the caller's depth step reduces it again.
//  - An alpha plane is kept. Without one, palette alpha that is enabled and
//    valid becomes the alpha plane of the result (and a grey result's
//    palette alpha is disabled). Wherever there is alpha the filter works
//    on premultiplied colour, so what transparent pixels hide never bleeds
//    into visible ones; a pixel that ends up fully transparent is black.
//
// The format code, the metadata, the decoded-in-part flag and the encode
// quality are kept. False, leaving the image unchanged, for an empty image,
// a side that is not positive or a result above kMaxImagePixels (or when
// memory runs out); true and unchanged when the size is already width x
// height. Memory: the source, one intermediate of 16-bit samples no larger
// in pixels than the larger of source and result, and the result.
// The work is shared over WorkPool::Shared() in bands of rows, within
// ThreadsForOneFile(); every pixel is computed the same way whatever the
// bands, so the result does not depend on the number of threads.
bool ResampleSmooth(Image& image, std::int32_t width, std::int32_t height);

}  // namespace pictavor
