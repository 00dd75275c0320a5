#include "imaging/metafile/metafile_dib.h"

#include <algorithm>
#include <array>

#include "imaging/codecs/dib_reader.h"

namespace pictavor::metafile {

namespace {

// Runs may skip whole regions, so the data does not bound the picture; a
// ratio no real bitmap reaches keeps a few hostile bytes from claiming a
// gigabyte.
constexpr std::uint64_t kMaxRlePixelsPerByte = 1024;

constexpr std::uint32_t Opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The colours of a paletted bitmap. With `paletteIndices` the table holds
// 16-bit indices into a logical palette we do not keep, drawn as grey levels;
// entries the header does not declare stay transparent.
std::array<std::uint32_t, 256> ColourTable(ByteView info, const Image& image,
                                           const DibLayout& layout, bool paletteIndices) {
    std::array<std::uint32_t, 256> table{};
    const PaletteEntry* palette = image.GetPalette();
    const std::uint32_t entries = std::min(layout.colourEntries, image.GetPaletteSize());
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (paletteIndices) {
            const std::uint32_t level = info.U8(layout.colourTableOffset + i * 2);
            table[i] = Opaque(level, level, level);
        } else {
            table[i] = Opaque(palette[i].red, palette[i].green, palette[i].blue);
        }
    }
    return table;
}

void CopyIndexed(const Image& image, const std::array<std::uint32_t, 256>& table,
                 std::vector<std::uint32_t>& argb) {
    const std::int32_t width = image.GetWidth();
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        std::uint32_t* target = argb.data() + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            target[x] = table[image.GetPixelIndex(x, y)];
        }
    }
}

// With `keepAlpha` the stored alpha is taken as premultiplied, as alpha
// blending expects; colour above alpha is not premultiplied data, so it is
// capped.
void CopyTrueColour(const Image& image, bool keepAlpha, std::vector<std::uint32_t>& argb) {
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    const bool alpha = keepAlpha && image.HasAlpha();
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* bgr = image.GetBits(height - 1 - y);
        const std::uint8_t* alphaRow = alpha ? image.GetAlphaRow(height - 1 - y) : nullptr;
        std::uint32_t* target = argb.data() + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x, bgr += 3) {
            if (!alphaRow) {
                target[x] = Opaque(bgr[2], bgr[1], bgr[0]);
                continue;
            }
            const std::uint32_t a = alphaRow[x];
            target[x] = (a << 24) | (std::min<std::uint32_t>(a, bgr[2]) << 16) |
                        (std::min<std::uint32_t>(a, bgr[1]) << 8) |
                        std::min<std::uint32_t>(a, bgr[0]);
        }
    }
}

}  // namespace

bool DecodeDib(ByteView info, ByteView bits, bool paletteIndices, std::uint64_t maxPixels,
               DibPixels& out, bool keepAlpha) {
    DibLayout layout;
    if (!ReadDibLayout(info.Bytes(), layout)) {
        return false;
    }
    DibOptions options;
    options.maxPixels = maxPixels;
    options.keepStoredAlpha = keepAlpha;
    options.maxRlePixelsPerByte = kMaxRlePixelsPerByte;
    Image image;
    if (DecodeDibImage(info.Bytes(), bits.Bytes(), options, image) != ImageStatus::kOk) {
        return false;
    }
    out.width = image.GetWidth();
    out.height = image.GetHeight();
    out.bottomUp = !layout.topDown;
    out.argb.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    if (image.GetBpp() <= 8) {
        CopyIndexed(image, ColourTable(info, image, layout, paletteIndices), out.argb);
    } else {
        CopyTrueColour(image, keepAlpha, out.argb);
    }
    return true;
}

bool DecodePackedDib(ByteView packed, bool paletteIndices, std::uint64_t maxPixels,
                     DibPixels& out) {
    DibLayout layout;
    if (!ReadDibLayout(packed.Bytes(), layout)) {
        return false;
    }
    const std::uint64_t entryBytes = paletteIndices ? 2 : layout.colourEntryBytes;
    const std::uint64_t bitsOffset =
        layout.colourTableOffset + static_cast<std::uint64_t>(layout.colourEntries) * entryBytes;
    if (bitsOffset > packed.Size()) {
        return false;
    }
    return DecodeDib(packed, packed.From(static_cast<std::size_t>(bitsOffset)), paletteIndices,
                     maxPixels, out);
}

}  // namespace pictavor::metafile
