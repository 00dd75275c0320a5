#pragma once

// GIF through giflib (factory MakeGifCodec in codecs.h).
// Decoding reads the first frame only (later frames of an animation are not
// read at all): the picture has the logical screen's size, the frame is
// placed at its offset and the rest is filled with the transparent index when
// there is one, else the background index. The frame's local colour map, or
// else the global one, becomes the palette; the depth is the smallest of 1, 4
// and 8 bits that holds the map; pixel values beyond the map become index 0.
// A transparent index becomes palette alpha (0 for that entry, 255 for the
// others). Interlaced frames are de-interlaced.
// giflib decodes the frames, except those whose LZW minimum code size lies
// above 8 (9 to 11), which the format does not allow and giflib refuses but
// Pillow and ImageMagick read: the code size only sets the literal codes and
// the first code width, so those frames go through an LZW decoder of our own
// (literals beyond the colour map become index 0, as ever), and a frame
// larger than its data could make is refused before its pixels are
// allocated. A code size of 12 or more leaves no room for any code and is
// refused.
// Encoding: paletted images are written with their palette (2, 16 or 256
// entries) and, when palette alpha is enabled and valid, the first entry of
// alpha 0 as the transparent index; 24-bit images are reduced to 8 bits on a
// copy first. An alpha plane is not written.
#include "imaging/codecs/codecs.h"

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kGifFormat;

}  // namespace pictavor
