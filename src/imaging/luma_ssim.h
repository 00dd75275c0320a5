#pragma once

#include "imaging/image.h"

namespace pictavor {

// Mean structural similarity of the luma (0.299 R + 0.587 G + 0.114 B) of two
// pictures of the same size, over every 7 x 7 window that fits (uniform
// weights, sample variances, 8-bit range): the measure the encoders' quality
// is judged by. 1 for identical pictures; 0 when the sizes differ or the
// pictures are smaller than one window.
double LumaSsim(const Image& a, const Image& b);

}  // namespace pictavor
