#pragma once

// Each sample the wavelet keeps at a lower resolution level stands for the
// first full-resolution pixel of the square it covers (at level n, of
// 2^n x 2^n pixels), not for the square's centre: read as a picture of
// ordinary pixels, a reduced picture lies shifted by (1 - 2^-n) / 2 of its
// pixels towards the bottom right, which costs a reduction to the target
// size visibly (luma SSIM 0.91 instead of 0.97 on a photograph).
#include <cstdint>

#include "imaging/image.h"

namespace pictavor::jpeg2000 {

// Moves the picture decoded with `levels` levels left out back by that
// shift: each pixel becomes a blend of itself and its right and lower
// neighbours (the last column and row repeat themselves). Colour is blended
// premultiplied by the alpha plane, so what transparent pixels hide never
// bleeds into visible ones. Takes the pictures the decoder makes: 24-bit
// and 8-bit grey, with or without alpha.
void CentreReducedSamples(Image& image, std::uint32_t levels);

}  // namespace pictavor::jpeg2000
