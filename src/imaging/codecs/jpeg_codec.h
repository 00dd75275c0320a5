#pragma once

// JPEG through libjpeg-turbo (factory MakeJpegCodec in codecs.h). Grey files
// decode to 8 bits with the grey ramp; YCbCr and RGB to 24 bits; CMYK and
// YCCK are converted to 24-bit RGB. Encoding is baseline at quality 90: 24-bit
// images as colour, grey-ramp images as grey; other paletted images are
// refused.
#include "imaging/codecs/codecs.h"
