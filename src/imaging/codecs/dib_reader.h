#pragma once

// Device-independent bitmaps as BMP files, icons and metafile records hold
// them: an info header, its masks and colour table, and the pixel rows.
// One reader serves them all; what a container does differently is named in
// its DibRules.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/image.h"
#include "imaging/image_format.h"

namespace pictavor {

namespace dib {

constexpr std::uint32_t kCoreHeaderSize = 12;  // OS/2 1.x
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

}  // namespace dib

// The header sizes BMP files use: OS/2 1.x and 2.x, and the Windows family.
bool IsKnownDibHeaderSize(std::uint32_t size);

bool IsDibDepth(std::uint32_t bpp);

// Bytes of one stored row: rows are padded to four bytes.
std::size_t DibRowStride(std::int32_t width, std::uint32_t bpp);

// What a container's DIBs do differently from a BMP file's. Icons keep the
// reading they have always had, so that every icon that loads keeps loading
// and its outputs keep their bytes.
struct DibRules {
    // Any info header of 40 bytes or more is taken and read by its first 40
    // bytes (icon writers use sizes no BMP has); otherwise only the sizes BMP
    // files use.
    bool anyHeaderFrom40 = false;
    // The padding bytes of 1-, 4- and 8-bit rows are kept in the image, so
    // that an icon written back carries them.
    bool keepRowPadding = false;
    // The stored height counts the AND mask's rows below the colour rows:
    // the picture is half of it, and bottom-up.
    bool heightCountsMask = false;
    // Only uncompressed 1, 4, 8, 24 and 32 bits, with at most 256 colours
    // declared.
    bool iconPixelsOnly = false;
    // A 32-bit alpha that is 255 everywhere is kept as a plane; only one that
    // is 0 everywhere counts as unused.
    bool keepOpaqueAlpha = false;
};

inline constexpr DibRules kBmpDibRules{};
inline constexpr DibRules kIconDibRules{
    .anyHeaderFrom40 = true,
    .keepRowPadding = true,
    .heightCountsMask = true,
    .iconPixelsOnly = true,
    .keepOpaqueAlpha = true,
};

// A parsed info header.
struct DibHeader {
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;  // always positive; topDown tells the row order
    bool topDown = false;
    std::uint32_t bpp = 0;
    std::uint32_t compression = dib::kRgb;
    std::uint32_t coloursUsed = 0;
    std::uint32_t masks[4] = {};    // red, green, blue, alpha
    std::size_t paletteOffset = 0;  // from the start of the info header
    std::uint32_t paletteEntryBytes = 4;
};

// Reads and checks an info header and the masks that may follow it; every
// offset it yields lies inside `info`. kTooLarge above `maxPixels`.
ImageStatus ParseDibHeader(std::span<const std::uint8_t> info, std::uint64_t maxPixels,
                           const DibRules& rules, DibHeader& h);

// The colours the header declares, at most 2^bpp (none above 8 bits).
std::uint32_t DeclaredDibColours(const DibHeader& h);

struct DibOptions;

// Decodes the pixels behind a parsed header; `table` runs from the colour
// table's start to the pixel data (or to the end of the header run).
ImageStatus DecodeDibPixels(std::span<const std::uint8_t> table,
                            std::span<const std::uint8_t> pixels, const DibHeader& h,
                            const DibOptions& options, Image& image);

// A device-independent bitmap whose parts are kept apart, as in metafile
// records and icons: an info header followed by its masks and colour table,
// and the pixel bits somewhere else.
struct DibOptions {
    std::uint64_t maxPixels = kMaxImagePixels;
    // Keep the alpha plane as stored, even when it is all 0 or all 255; 32-bit
    // pixels then take their fourth byte as alpha whatever the masks say.
    bool keepStoredAlpha = false;
    // Runs may skip whole regions, so run-length data does not bound the
    // picture; a cap on pixels per data byte keeps a few hostile bytes from
    // claiming a gigabyte (0: no cap).
    std::uint64_t maxRlePixelsPerByte = 0;
    DibRules rules = kBmpDibRules;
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
