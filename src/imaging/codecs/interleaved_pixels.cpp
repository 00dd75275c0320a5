/*
 * Converts between the image model, with its palettes, blue-first 24-bit rows and separate alpha
 * plane, and packed samples with red first and the top row first. Towards an encoder, the palette
 * and alpha state fix the channel count, then a buffer is allocated and filled row by row. Towards
 * the image, the picture is created first, then given its grey palette or alpha plane, then
 * filled. Rotation works on the interleaved form alone.
 */
#include "imaging/codecs/interleaved_pixels.h"

#include <cstring>

#include "imaging/codecs/byte_cursor.h"

namespace pictavor {

namespace {

// Palette alpha counts only below 24 bits and when both enabled and valid; an alpha plane counts
// at every depth.
bool CarriesAlpha(const Image& image) {
    return image.HasAlpha() ||
           (image.GetBpp() != 24 && image.AlphaPaletteIsEnabled() && image.AlphaPaletteIsValid());
}

void InterleaveRow(const Image& image, std::int32_t y, int channels, std::uint8_t* out) {
    const bool alpha = channels == 2 || channels == 4;
    const std::uint8_t* bits = image.GetBits(StorageRow(image, y));
    for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
        // 24-bit rows are read directly; the per-pixel accessor serves the
        // paletted depths and the alpha sources.
        const PaletteEntry c =
            image.GetBpp() == 24 && !alpha
                ? PaletteEntry{bits[3 * x], bits[3 * x + 1], bits[3 * x + 2], 255}
                : image.GetPixelColor(x, y);
        std::uint8_t* p = out + static_cast<std::size_t>(x) * channels;
        if (channels <= 2) {
            p[0] = c.red;
        } else {
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
        }
        // Alpha is the last channel: index 1 after grey, 3 after colour.
        if (alpha) {
            p[channels - 1] = c.alpha;
        }
    }
}

}  // namespace

bool IsGreyPicture(const Image& image) {
    const PaletteEntry* palette = image.GetPalette();
    for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
        if (palette[i].red != palette[i].green || palette[i].green != palette[i].blue) {
            return false;
        }
    }
    // Without a palette the loop may have had nothing to reject, so this test keeps such an image
    // from passing as grey.
    return palette != nullptr;
}

bool AllocateInterleaved(std::int32_t width, std::int32_t height, int channels,
                         InterleavedPixels& pixels) {
    // The sign tests come before the casts, which would turn -1 into 2^64 - 1. A refusal leaves
    // `pixels` as it was.
    if (width <= 0 || height <= 0 ||
        !WithinPixelLimit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        return false;
    }
    pixels.width = width;
    pixels.height = height;
    pixels.channels = channels;
    pixels.bytes.resize(pixels.Stride() * static_cast<std::size_t>(height));
    return true;
}

InterleavedPixels InterleaveForEncoding(const Image& image, bool greyAllowed) {
    return InterleaveRowsForEncoding(image, greyAllowed, 0, image.GetHeight());
}

InterleavedPixels InterleaveRowsForEncoding(const Image& image, bool greyAllowed, std::int32_t top,
                                            std::int32_t rows) {
    // The whole palette decides, not the rows asked for, so all bands of one picture get the same
    // channel count.
    const bool grey = greyAllowed && IsGreyPicture(image);
    const int channels = (grey ? 1 : 3) + (CarriesAlpha(image) ? 1 : 0);
    InterleavedPixels pixels;
    // Subtracting avoids the overflow that top + rows could cause: with height 100 and top 90, 20
    // rows exceed the 10 left and the result is empty.
    if (top < 0 || rows <= 0 || rows > image.GetHeight() - top) {
        return pixels;
    }
    // When the size is refused, `pixels.height` stays 0, so the loop is skipped and the result is
    // empty.
    AllocateInterleaved(image.GetWidth(), rows, channels, pixels);
    for (std::int32_t y = 0; y < pixels.height; ++y) {
        InterleaveRow(image, top + y, channels, pixels.bytes.data() + pixels.Stride() * y);
    }
    return pixels;
}

ImageStatus StoreInterleaved(const PixelView& pixels, Image& image, bool greyPicture) {
    const bool grey = pixels.channels <= 2 || greyPicture;
    const bool alpha = pixels.channels == 2 || pixels.channels == 4;
    if (!image.Create(pixels.width, pixels.height, grey ? 8 : 24)) {
        return ImageStatus::kTooLarge;
    }
    if (grey) {
        image.SetGrayPalette();
    }
    if (alpha) {
        image.AlphaCreate();
    }
    // Index of the alpha sample. It follows the source's channels, not `grey`: RGBA stored as grey
    // still has its alpha at p[3].
    const int colours = pixels.channels <= 2 ? 1 : 3;
    for (std::int32_t y = 0; y < pixels.height; ++y) {
        const std::uint8_t* source = pixels.data + pixels.stride * static_cast<std::size_t>(y);
        std::uint8_t* target = image.GetBits(StorageRow(image, y));
        std::uint8_t* alphaRow = alpha ? image.GetAlphaRow(StorageRow(image, y)) : nullptr;
        for (std::int32_t x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = source + static_cast<std::size_t>(x) * pixels.channels;
            if (grey) {
                target[x] = p[0];
            } else {
                target[3 * x] = p[2];
                target[3 * x + 1] = p[1];
                target[3 * x + 2] = p[0];
            }
            if (alpha) {
                alphaRow[x] = p[colours];
            }
        }
    }
    return ImageStatus::kOk;
}

InterleavedPixels RotateAntiClockwise(const PixelView& pixels, int quarterTurns) {
    // Keeps the turn count in 0..3, so 5 turns act as 1.
    quarterTurns &= 3;
    const bool sideways = quarterTurns % 2 == 1;
    InterleavedPixels rotated;
    AllocateInterleaved(sideways ? pixels.height : pixels.width,
                        sideways ? pixels.width : pixels.height, pixels.channels, rotated);
    const std::int32_t w = pixels.width;
    const std::int32_t h = pixels.height;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::int32_t tx = x;
            std::int32_t ty = y;
            switch (quarterTurns) {
                // In a 3 x 2 picture the top right pixel (2, 0) goes to (0, 0) and the top left
                // one to (0, 2) of a 2 x 3 result.
                case 1:  // the right edge becomes the top
                    tx = y;
                    ty = w - 1 - x;
                    break;
                case 2:
                    tx = w - 1 - x;
                    ty = h - 1 - y;
                    break;
                case 3:  // the left edge becomes the top
                    tx = h - 1 - y;
                    ty = x;
                    break;
                default:
                    break;
            }
            // The source advances by its own stride, which may include padding, while the result
            // is packed.
            std::memcpy(
                rotated.bytes.data() + rotated.Stride() * ty +
                    static_cast<std::size_t>(tx) * pixels.channels,
                pixels.data + pixels.stride * y + static_cast<std::size_t>(x) * pixels.channels,
                static_cast<std::size_t>(pixels.channels));
        }
    }
    return rotated;
}

}  // namespace pictavor
