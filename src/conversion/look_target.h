#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace pictavor {

// WebP, AVIF, HEIC and JPEG XL left at their own default choose their
// setting per picture: the lowest that keeps the look of our JPEG at the
// quality the run gives JPEG. A fixed setting is either too generous on
// smooth pictures or too tight on detailed ones; the look (luma SSIM) of a
// JPEG at a given quality is what users know.
bool ChoosesQualityByLook(std::uint32_t format);

// The quality (1-100, the common scale of EncodeOptions) at which `format`
// reaches on `image` the luma SSIM of a JPEG at `jpegQuality`, less a small
// margin. Measured on a mosaic of tiles taken at full scale across the
// picture (up to 384 x 256 pixels, the whole picture when it is not much
// larger), by trial encodes bisecting the format's useful range; the same
// picture always gets the same answer. 0 (the format's own default) when the
// trials cannot be made.
std::int32_t QualityForLook(const Image& image, std::uint32_t format, std::int32_t jpegQuality);
// How far below the JPEG's SSIM on the tiles QualityForLook aims, so that
// the whole picture stays within 0.003 of the JPEG's.
inline constexpr double kLookMargin = 0.0015;
// The luma SSIM QualityForLook aims at on `sample` (a LookSample): that of
// a JPEG at `jpegQuality` written off the source's 8 x 8 grid (a JPEG source
// written again on its own grid loses almost nothing, a look no other format
// reaches at a sensible size), less kLookMargin. 0 when it cannot be made.
double LookTarget(const Image& sample, std::int32_t jpegQuality);

struct OutputOptions;

// The encoder's options for `image` saved as `format`: the quality the run
// gives the format or, where none is given and the format chooses by look,
// the one QualityForLook finds for the run's JPEG quality (90 by default).
EncodeOptions EncodingForPicture(const OutputOptions& output, std::uint32_t format,
                                 const Image& image);

// The tiles QualityForLook measures on, exposed for tests: 24 bits, no alpha.
Image LookSample(const Image& image);

}  // namespace pictavor
