#pragma once

// TIFF through libtiff (factory MakeTiffCodec in codecs.h); only the first
// directory is read.
// Decoding, strips or tiles, any compression libtiff decodes:
// - bilevel becomes 1 bit with the palette (black, white), the bits of a
//   min-is-white file inverted so that index 1 is always white;
// - 2-, 4- and 8-bit grey and palette become 4- or 8-bit paletted (8-bit grey:
//   the grey ramp, min-is-white values inverted); 16-bit grey keeps the high
//   byte, as do other grey depths up to 32 bits (signed samples moved up by
//   half their range); 8-bit grey with alpha becomes the grey ramp plus an
//   alpha plane;
// - 32-bit floating-point grey becomes the 8-bit grey ramp: 0..1 is taken as
//   black to white, values beyond it clamped, unless the picture's own finite
//   values reach outside 0..1 (a depth or height map, say), when its lowest
//   is black and its highest white; NaN is black, -inf black, +inf white;
// - 8-, 16- and 32-bit RGB becomes 24 bits (wide samples keep their top
//   eight bits), with an alpha plane when the first extra sample is alpha
//   (associated alpha is un-premultiplied);
// - 8-, 16- and 32-bit CMYK inks, pixel by pixel, become 24 bits: through the
//   file's CMYK colour profile to sRGB (Little CMS, perceptual, from the top
//   eight bits of each ink) when it carries one that Little CMS takes, else
//   as ink amounts over white (what Pillow and ImageMagick do without a
//   profile), also for a profile Little CMS refuses;
// - everything else libtiff can render (YCbCr, planar files, CMYK of other
//   depths...) goes through its RGBA reader and becomes 24 bits (+ alpha
//   plane); its CMYK is ink amounts over white, profile or not.
// A CMYK file's profile is never kept: it describes inks the pixels no
// longer are.
// Encoding by depth: 1 bit as CCITT Group 4 (a black-and-white palette as
// min-is-white, black written as 1; any other 2-colour palette as a palette
// image); 4 bits as an LZW palette image; 8 bits LZW with horizontal
// differencing (the grey ramp as min-is-black, else a palette image); 24 bits
// as JPEG at quality 90 in YCbCr. Images with an alpha plane are written
// losslessly instead, LZW with differencing, as RGBA (or grey + alpha for
// the grey ramp) with unassociated alpha, since JPEG cannot carry the alpha.
// Palette alpha is not written.
// Metadata: the XMP packet (tag 700) and the ICC profile (tag 34675) both
// ways, the profile written only where it suits the written colours (grey and
// bilevel files take a grey profile; palette and RGB files a colour one). The
// EXIF block is read from the descriptive IFD0 tags (Make, Model,
// Orientation, DateTime, Artist, Copyright, ImageDescription, Software) and
// the EXIF and GPS sub-directories (cut to fit one JPEG segment, the maker
// note and private tags giving way first), and written back the same way: the text
// tags and the orientation in IFD0, the sub-directories appended after
// libtiff has written the file, the file taking the block's byte order. Rows
// are written as the image stores them and Orientation says how to show them,
// as a camera writes; on reading, every path hands the rows out as stored
// and the block keeps the file's orientation. The embedded thumbnail and the
// interoperability directory are not carried. BigTIFF files give no EXIF
// block.
#include "imaging/codecs/codecs.h"

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kTiffFormat;

}  // namespace pictavor
