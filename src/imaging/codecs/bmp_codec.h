#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imaging/codec.h"
#include "imaging/image.h"

namespace pictavor {

// Windows and OS/2 bitmaps. Decodes 1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed, RLE8, RLE4 and bit fields, bottom-up or top-down; 16 and 32
// bits become 24-bit images. Encodes at the image's own depth.
std::unique_ptr<Codec> MakeBmpCodec();

// Bare DIBs, without the file header (clipboard ".dib" files): a 40-, 108-
// or 124-byte info header, its masks and colour table, then the pixels,
// decoded as above and reported as BMP. Recognised only when the header
// agrees with itself and the pixels end exactly at the end of the file (an
// embedded colour profile behind them is not taken); last in the
// recognition order. No encoder: BMP files are written with their header.
std::unique_ptr<Codec> MakeBareDibCodec();

// A device-independent bitmap whose parts are kept apart, as in metafile
// records: an info header followed by its masks and colour table, and the
// pixel bits somewhere else.
struct DibOptions {
    std::uint64_t maxPixels = kMaxImagePixels;
    // Keep the alpha plane as stored, even when it is all 0 or all 255; 32-bit
    // pixels then take their fourth byte as alpha whatever the masks say.
    bool keepStoredAlpha = false;
    // Runs may skip whole regions, so run-length data does not bound the
    // picture; a cap on pixels per data byte keeps a few hostile bytes from
    // claiming a gigabyte (0: no cap).
    std::uint64_t maxRlePixelsPerByte = 0;
};

// Where the parts of the header run lie, for callers that read the colour
// table themselves or find the bits behind it.
struct DibLayout {
    bool topDown = false;
    std::uint32_t bitCount = 0;
    std::size_t colourTableOffset = 0;  // after the header and the masks that follow it
    std::uint32_t colourEntries = 0;    // entries the header declares (0 above 8 bits)
    std::uint32_t colourEntryBytes = 4;
};

// Reads the header at the start of `info`; false when it is not one we decode.
bool ReadDibLayout(std::span<const std::uint8_t> info, DibLayout& layout);

// Decodes the bitmap into `image` as the BMP decoder does (paletted depths stay
// paletted, 16 and 32 bits become 24 bits with an optional alpha plane).
ImageStatus DecodeDibImage(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                           const DibOptions& options, Image& image);

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kBmpFormat;

}  // namespace pictavor
