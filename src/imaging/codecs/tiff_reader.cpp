#include "imaging/codecs/tiff_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/codecs/tiff_file.h"
#include "imaging/colour_management.h"
#include "imaging/exif.h"
#include "imaging/metadata.h"

namespace pictavor::tiff {

namespace {

// libtiff allocates per strip or tile; a hostile header can declare huge
// ones. Real files stay far below these.
constexpr std::uint64_t kMaxTilePixels = std::uint64_t{1} << 24;
constexpr std::uint64_t kMaxBandBytes = std::uint64_t{1} << 28;
constexpr std::uint16_t kMaxDirectSamples = 16;

// The fields that decide how a directory is read.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t inkSet = INKSET_CMYK;
    std::uint16_t alpha = 0;  // EXTRASAMPLE_* of the first extra sample, or 0
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
};

Layout ReadLayout(TIFF* tif) {
    Layout layout;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric)) {
        layout.photometric = layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &layout.inkSet);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &layout.orientation);
    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) &&
        extraCount > 0 && extraTypes != nullptr &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA)) {
        layout.alpha = extraTypes[0];
    }
    return layout;
}

// An image of the directory's size at `bpp` bits per pixel.
bool CreateImage(const Layout& layout, std::int32_t bpp, Image& image) {
    return image.Create(static_cast<std::int32_t>(layout.width),
                        static_cast<std::int32_t>(layout.height), bpp);
}

bool IsGrey(const Layout& layout) {
    return layout.photometric == PHOTOMETRIC_MINISBLACK ||
           layout.photometric == PHOTOMETRIC_MINISWHITE;
}

bool ReadsAsPaletted(const Layout& layout) {
    const std::uint16_t bits = layout.bitsPerSample;
    return layout.planar == PLANARCONFIG_CONTIG && layout.samplesPerPixel == 1 &&
           layout.sampleFormat == SAMPLEFORMAT_UINT &&
           ((IsGrey(layout) && (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16)) ||
            (layout.photometric == PHOTOMETRIC_PALETTE &&
             (bits == 1 || bits == 2 || bits == 4 || bits == 8)));
}

// One grey sample the paletted path does not take: a depth other than 1,
// 2, 4, 8 and 16 (12 and 32 are common), or signed samples.
bool ReadsAsWideGrey(const Layout& layout) {
    const std::uint16_t bits = layout.bitsPerSample;
    const bool formatOk =
        layout.sampleFormat == SAMPLEFORMAT_UINT || layout.sampleFormat == SAMPLEFORMAT_INT;
    return layout.planar == PLANARCONFIG_CONTIG && layout.samplesPerPixel == 1 && IsGrey(layout) &&
           formatOk && bits >= 2 && bits <= 32 && !ReadsAsPaletted(layout);
}

bool ReadsAsGreyAlpha(const Layout& layout) {
    return layout.planar == PLANARCONFIG_CONTIG && layout.photometric == PHOTOMETRIC_MINISBLACK &&
           layout.sampleFormat == SAMPLEFORMAT_UINT && layout.samplesPerPixel == 2 &&
           layout.bitsPerSample == 8 && layout.alpha != 0;
}

// Colour samples of 8, 16 or 32 bits, pixel by pixel: RGB, or CMYK inks
// (libtiff's RGBA reader takes only 8-bit inks and no 32-bit samples).
bool ReadsAsColour(const Layout& layout) {
    const bool cmyk = layout.photometric == PHOTOMETRIC_SEPARATED && layout.inkSet == INKSET_CMYK &&
                      layout.samplesPerPixel >= 4;
    return layout.planar == PLANARCONFIG_CONTIG &&
           (layout.photometric == PHOTOMETRIC_RGB || cmyk) &&
           layout.sampleFormat == SAMPLEFORMAT_UINT && layout.samplesPerPixel >= 3 &&
           layout.samplesPerPixel <= kMaxDirectSamples &&
           (layout.bitsPerSample == 8 || layout.bitsPerSample == 16 || layout.bitsPerSample == 32);
}

// One grey sample of 32-bit floating point.
bool ReadsAsFloatGrey(const Layout& layout) {
    return layout.planar == PLANARCONFIG_CONTIG && layout.samplesPerPixel == 1 && IsGrey(layout) &&
           layout.sampleFormat == SAMPLEFORMAT_IEEEFP && layout.bitsPerSample == 32;
}

// A buffer for decoded samples, left unfilled: every byte is written by
// libtiff before it is read.
std::unique_ptr<std::uint8_t[]> SampleBuffer(std::uint64_t bytes) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bytes));
}

// Zeroes the bits of a row's last byte past its samples: decoders (CCITT's
// among them) leave them as they found the buffer, and they would reach the
// output as whatever memory held before.
void ClearPaddingBits(std::uint8_t* row, std::uint64_t rowBytes, std::uint64_t rowBits) {
    const auto spare = static_cast<unsigned>(rowBytes * 8 - rowBits);
    if (spare != 0) {
        row[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF << spare);
    }
}

// Calls `onRow(y, row)` for every image row, top first, with the row's packed
// samples as the file holds them (of sample plane `plane` alone when the
// planes are stored apart); works on strips and tiles alike. Strips are read
// a row at a time, so a strip of the whole picture is decoded once, in
// order, without a buffer of its size.
template <typename OnRow>
bool ReadRows(TIFF* tif, const Layout& layout, OnRow onRow, std::uint16_t plane = 0) {
    const std::uint64_t samplesPerRow =
        layout.planar == PLANARCONFIG_SEPARATE ? 1 : layout.samplesPerPixel;
    const std::uint64_t bitsPerPixel = std::uint64_t{layout.bitsPerSample} * samplesPerRow;
    const std::uint64_t rowBytes = (layout.width * bitsPerPixel + 7) / 8;
    if (!TIFFIsTiled(tif)) {
        const auto scanlineBytes = static_cast<std::uint64_t>(TIFFScanlineSize64(tif));
        if (scanlineBytes < rowBytes || scanlineBytes > kMaxBandBytes) {
            return false;
        }
        const auto row = SampleBuffer(scanlineBytes);
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            if (TIFFReadScanline(tif, row.get(), y, plane) < 0) {
                return false;
            }
            ClearPaddingBits(row.get(), rowBytes, layout.width * bitsPerPixel);
            onRow(y, row.get());
        }
        return true;
    }
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const std::uint64_t tileRowBytes = (tileWidth * bitsPerPixel + 7) / 8;
    const std::uint64_t tileBytes = tileRowBytes * tileHeight;
    if (tileWidth == 0 || tileHeight == 0 ||
        std::uint64_t{tileWidth} * tileHeight > kMaxTilePixels ||
        (tileWidth * bitsPerPixel) % 8 != 0 || rowBytes * tileHeight > kMaxBandBytes * 4 ||
        static_cast<std::uint64_t>(TIFFTileSize64(tif)) != tileBytes) {
        return false;
    }
    const auto tile = SampleBuffer(tileBytes);
    const auto band = SampleBuffer(rowBytes * tileHeight);
    for (std::uint32_t y = 0; y < layout.height; y += tileHeight) {
        const std::uint32_t rows = std::min(tileHeight, layout.height - y);
        for (std::uint32_t x = 0; x < layout.width; x += tileWidth) {
            if (TIFFReadTile(tif, tile.get(), x, y, 0, plane) < static_cast<tmsize_t>(tileBytes)) {
                return false;
            }
            const std::uint64_t offset = x * bitsPerPixel / 8;
            const std::uint64_t count = std::min(tileRowBytes, rowBytes - offset);
            for (std::uint32_t r = 0; r < rows; ++r) {
                std::memcpy(band.get() + r * rowBytes + offset, tile.get() + r * tileRowBytes,
                            count);
            }
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            ClearPaddingBits(band.get() + r * rowBytes, rowBytes, layout.width * bitsPerPixel);
            onRow(y + r, band.get() + r * rowBytes);
        }
    }
    return true;
}

// ReadRows for paths that fill the image a row at a time: `onRow(row,
// target, alphaRow)` gets each file row with the image row it becomes (the
// image keeps its rows bottom-up) and that row's alpha (null without a plane).
template <typename OnImageRow>
bool ReadImageRows(TIFF* tif, const Layout& layout, Image& image, OnImageRow onRow,
                   std::uint16_t plane = 0) {
    return ReadRows(
        tif, layout,
        [&](std::uint32_t y, const std::uint8_t* row) {
            const std::int32_t storageRow = image.GetHeight() - 1 - static_cast<std::int32_t>(y);
            onRow(row, image.GetBits(storageRow), image.GetAlphaRow(storageRow));
        },
        plane);
}

// The most one byte of compressed data can decode to: a PackBits run codes
// 128 bytes in two, an LZW code (9 bits at least) up to 3838 bytes (a string
// as long as its table), Deflate 258 bytes in two bits. 0 where no useful bound is known (a CCITT
// code can stand for a whole blank row, a JPEG block for 64 samples in a
// bit).
std::uint64_t MostBytesPerCodedByte(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 64;
        case COMPRESSION_LZW:
            return 3838 * 8 / 9;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;
        default:
            return 0;
    }
}

// False when the strips or tiles the file holds (their bytes that lie inside
// the file) are empty, or too short to decode to the picture the directory
// declares. Checked before the picture or any strip buffer is allocated.
bool DataCanHoldPicture(TIFF* tif, const Layout& layout, std::uint64_t fileBytes) {
    const std::uint32_t pieces =
        TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::uint64_t present = 0;
    for (std::uint32_t i = 0; i < pieces; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        if (offset < fileBytes) {
            present += std::min<std::uint64_t>(TIFFGetStrileByteCount(tif, i), fileBytes - offset);
        }
    }
    if (present == 0) {
        return false;
    }
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Subsampled colour holds fewer samples than the picture has.
    const std::uint64_t expansion =
        layout.photometric == PHOTOMETRIC_YCBCR ? 0 : MostBytesPerCodedByte(compression);
    const std::uint64_t pictureBytes = std::uint64_t{layout.width} * layout.height *
                                       layout.samplesPerPixel * layout.bitsPerSample / 8;
    return expansion == 0 || present * expansion >= pictureBytes;
}

// Palette of a palette file: 16-bit entries, or 8-bit ones from writers that
// ignore the rule (every value below 256).
void CopyColourMap(TIFF* tif, std::uint16_t bits, Image& image) {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        return;
    }
    const std::uint32_t count = 1u << bits;
    bool eightBit = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    }
    const int shift = eightBit ? 0 : 8;
    PaletteEntry* palette = image.GetPalette();
    for (std::uint32_t i = 0; i < count && i < image.GetPaletteSize(); ++i) {
        palette[i] = {static_cast<std::uint8_t>(blue[i] >> shift),
                      static_cast<std::uint8_t>(green[i] >> shift),
                      static_cast<std::uint8_t>(red[i] >> shift), 0};
    }
}

ImageStatus ReadPaletted(TIFF* tif, const Layout& layout, Image& image) {
    const std::uint16_t bits = layout.bitsPerSample;
    const std::int32_t depth = bits == 1 ? 1 : (bits == 2 || bits == 4 ? 4 : 8);
    if (!CreateImage(layout, depth, image)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t width = image.GetWidth(), height = image.GetHeight();
    const bool inverted = layout.photometric == PHOTOMETRIC_MINISWHITE;
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        CopyColourMap(tif, bits, image);
    } else {
        // Bilevel and 16-bit files use the full scale of their stored depth.
        const unsigned levels = 1u << (bits == 16 ? 8 : bits);
        for (unsigned i = 0; i < levels; ++i) {
            const auto level = static_cast<std::uint8_t>(i * 255 / (levels - 1));
            image.GetPalette()[i] = {level, level, level, 0};
        }
    }
    // Grey values of a min-is-white file are inverted, so the palette above
    // stays the ascending scale.
    const std::uint8_t flip = (inverted && layout.photometric != PHOTOMETRIC_PALETTE) ? 0xFF : 0x00;
    const std::size_t rowBytes = (layout.width * std::size_t{bits} + 7) / 8;
    const bool ok = ReadRows(tif, layout, [&](std::uint32_t y, const std::uint8_t* row) {
        std::uint8_t* target = image.GetBits(height - 1 - static_cast<std::int32_t>(y));
        switch (bits) {
            case 2:
                for (std::int32_t x = 0; x < width; ++x) {
                    const auto value =
                        static_cast<std::uint8_t>((row[x / 4] >> (6 - 2 * (x % 4))) & 3);
                    image.SetPixelIndex(x, static_cast<std::int32_t>(y), flip ? 3 - value : value);
                }
                break;
            case 16: {
                for (std::int32_t x = 0; x < width; ++x) {
                    std::uint16_t value;
                    std::memcpy(&value, row + 2 * x, 2);
                    target[x] = static_cast<std::uint8_t>((value >> 8) ^ flip);
                }
                break;
            }
            default:
                for (std::size_t i = 0; i < rowBytes; ++i) {
                    target[i] = row[i] ^ flip;
                }
                // Inverting turned the cleared padding bits on again.
                ClearPaddingBits(target, rowBytes, layout.width * std::uint64_t{bits});
                break;
        }
    });
    return ok ? ImageStatus::kOk : ImageStatus::kNotAnImage;
}

// Sample x of a row of `bits`-bit samples: whole bytes and words in the
// machine's order (libtiff has swapped them), other depths packed from the
// high bit down.
std::uint32_t SampleAt(const std::uint8_t* row, std::uint32_t x, std::uint16_t bits) {
    switch (bits) {
        case 8:
            return row[x];
        case 16: {
            std::uint16_t value;
            std::memcpy(&value, row + 2 * std::size_t{x}, 2);
            return value;
        }
        case 32: {
            std::uint32_t value;
            std::memcpy(&value, row + 4 * std::size_t{x}, 4);
            return value;
        }
        default: {
            std::uint64_t bit = std::uint64_t{x} * bits;
            std::uint32_t value = 0;
            for (std::uint16_t i = 0; i < bits; ++i, ++bit) {
                value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1);
            }
            return value;
        }
    }
}

// Sample `index` of a row of 8-, 16- or 32-bit samples, as its top sixteen
// bits (8-bit samples widened, so that 255 stays the most).
std::uint16_t SampleAs16(const std::uint8_t* row, std::size_t index, std::uint16_t bits) {
    const auto x = static_cast<std::uint32_t>(index);
    switch (bits) {
        case 8:
            return static_cast<std::uint16_t>(row[index] * 257);
        case 16:
            return static_cast<std::uint16_t>(SampleAt(row, x, 16));
        default:
            return static_cast<std::uint16_t>(SampleAt(row, x, 32) >> 16);
    }
}

// Grey samples of any depth, signed or not, keep their top eight bits;
// signed ones are first moved up by half their range, so the most negative
// value is black.
ImageStatus ReadWideGrey(TIFF* tif, const Layout& layout, Image& image) {
    const std::uint16_t bits = layout.bitsPerSample;
    if (!CreateImage(layout, 8, image)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t width = image.GetWidth(), height = image.GetHeight();
    image.SetGrayPalette();
    const std::uint64_t half = std::uint64_t{1} << (bits - 1);
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    const bool isSigned = layout.sampleFormat == SAMPLEFORMAT_INT;
    const bool inverted = layout.photometric == PHOTOMETRIC_MINISWHITE;
    const bool ok = ReadRows(tif, layout, [&](std::uint32_t y, const std::uint8_t* row) {
        std::uint8_t* target = image.GetBits(height - 1 - static_cast<std::int32_t>(y));
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint64_t value = SampleAt(row, static_cast<std::uint32_t>(x), bits);
            if (isSigned) {
                value = (value + half) & mask;  // two's complement to offset binary
            }
            auto level =
                static_cast<std::uint8_t>(bits > 8 ? value >> (bits - 8) : value * 255 / mask);
            target[x] = inverted ? static_cast<std::uint8_t>(255 - level) : level;
        }
    });
    return ok ? ImageStatus::kOk : ImageStatus::kNotAnImage;
}

// ---- floating-point grey ----

// The finite values of a floating-point picture, lowest and highest.
struct FloatRange {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    void Take(float value) {
        if (std::isfinite(value)) {
            low = std::min<double>(low, value);
            high = std::max<double>(high, value);
        }
    }
    bool WithinUnit() const { return low >= 0 && high <= 1; }
};

// Maps samples linearly from [low, high] to 0..255, clamping beyond; NaN is
// black, and the infinities are the ends.
class FloatToGrey {
  public:
    FloatToGrey(double low, double high) : low_(low), scale_(255 / (high - low)) {}

    // 0..1 is the range of floating-point pictures; one whose finite values
    // reach outside it is mapped from its own lowest to its highest (a flat
    // one stays on 0..1).
    static bool NeedsOwnRange(const FloatRange& range) {
        return !range.WithinUnit() && range.high > range.low;
    }

    std::uint8_t operator()(float value) const {
        if (std::isnan(value)) {
            return 0;
        }
        const double level = (value - low_) * scale_;
        return static_cast<std::uint8_t>(std::lround(std::clamp(level, 0.0, 255.0)));
    }

  private:
    double low_;
    double scale_;
};

float FloatSampleAt(const std::uint8_t* row, std::int32_t x) {
    float value;
    std::memcpy(&value, row + 4 * static_cast<std::size_t>(x), 4);
    return value;
}

// 32-bit floating-point grey becomes the 8-bit grey ramp (see the header for
// the range). The samples are decoded once more only when they reach outside
// 0..1, so that no floating-point copy of the picture is held.
ImageStatus ReadFloatGrey(TIFF* tif, const Layout& layout, Image& image) {
    if (!CreateImage(layout, 8, image)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t width = image.GetWidth(), height = image.GetHeight();
    image.SetGrayPalette();
    const bool inverted = layout.photometric == PHOTOMETRIC_MINISWHITE;
    FloatRange range;
    const auto mapRows = [&](const FloatToGrey& toGrey) {
        return ReadRows(tif, layout, [&](std::uint32_t y, const std::uint8_t* row) {
            std::uint8_t* target = image.GetBits(height - 1 - static_cast<std::int32_t>(y));
            for (std::int32_t x = 0; x < width; ++x) {
                const float value = FloatSampleAt(row, x);
                range.Take(value);
                const std::uint8_t level = toGrey(value);
                target[x] = inverted ? static_cast<std::uint8_t>(255 - level) : level;
            }
        });
    };
    if (!mapRows(FloatToGrey(0, 1))) {
        return ImageStatus::kNotAnImage;
    }
    if (!FloatToGrey::NeedsOwnRange(range)) {
        return ImageStatus::kOk;
    }
    const FloatToGrey own(range.low, range.high);
    return mapRows(own) ? ImageStatus::kOk : ImageStatus::kNotAnImage;
}

std::uint8_t Unpremultiply(unsigned colour, unsigned alpha) {
    return alpha == 0
               ? 0
               : static_cast<std::uint8_t>(std::min(255u, (colour * 255 + alpha / 2) / alpha));
}

// The printed colour of cyan, magenta, yellow and black ink amounts, as
// libtiff's RGBA reader works it out for 8-bit inks.
void InksToRgb(unsigned (&value)[4]) {
    const unsigned white = 255 - value[3];
    for (int c = 0; c < 3; ++c) {
        value[c] = white * (255 - value[c]) / 255;
    }
    value[3] = 255;
}

// ---- CIE L*a*b* ----

// 8-bit L*a*b* samples, pixel by pixel: L* scaled to 0..255, a* and b* signed.
bool ReadsAsLab(const Layout& layout) {
    return layout.planar == PLANARCONFIG_CONTIG && layout.photometric == PHOTOMETRIC_CIELAB &&
           layout.bitsPerSample == 8 && layout.samplesPerPixel >= 3 &&
           layout.samplesPerPixel <= kMaxDirectSamples && layout.alpha != EXTRASAMPLE_ASSOCALPHA;
}

std::uint8_t EncodeSrgb(double linear) {
    const double v =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// L*a*b* relative to D50, the white of the format, to sRGB. libtiff's own
// conversion maps XYZ straight to a display without adapting the white, so
// white turns yellowish; here XYZ is adapted to D65 (Bradford) on its way to
// linear sRGB.
void LabToSrgb(std::uint8_t lightness, std::int8_t a, std::int8_t b, std::uint8_t (&rgb)[3]) {
    constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};  // D50
    const double fy = (lightness * 100.0 / 255 + 16) / 116;
    const double f[3] = {fy + a / 500.0, fy, fy - b / 200.0};
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
        const double cube = f[i] * f[i] * f[i];
        xyz[i] = kWhite[i] * (cube > 216.0 / 24389 ? cube : (116 * f[i] - 16) * 27 / 24389);
    }
    // XYZ (D50) to linear sRGB, with the Bradford adaptation to D65 folded in.
    constexpr double kToSrgb[3][3] = {{3.1338561, -1.6168667, -0.4906146},
                                      {-0.9787684, 1.9161415, 0.0334540},
                                      {0.0719453, -0.2289914, 1.4052427}};
    for (int c = 0; c < 3; ++c) {
        rgb[c] =
            EncodeSrgb(kToSrgb[c][0] * xyz[0] + kToSrgb[c][1] * xyz[1] + kToSrgb[c][2] * xyz[2]);
    }
}

ImageStatus ReadLab(TIFF* tif, const Layout& layout, Image& image) {
    if (!CreateImage(layout, 24, image)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t width = image.GetWidth();
    const bool alpha = layout.alpha != 0 && layout.samplesPerPixel >= 4;
    if (alpha) {
        image.AlphaCreate();
    }
    const std::size_t samples = layout.samplesPerPixel;
    const bool ok =
        ReadImageRows(tif, layout, image,
                      [&](const std::uint8_t* row, std::uint8_t* target, std::uint8_t* alphaRow) {
                          for (std::int32_t x = 0; x < width; ++x) {
                              const std::uint8_t* p = row + static_cast<std::size_t>(x) * samples;
                              std::uint8_t rgb[3];
                              LabToSrgb(p[0], static_cast<std::int8_t>(p[1]),
                                        static_cast<std::int8_t>(p[2]), rgb);
                              target[3 * x] = rgb[2];
                              target[3 * x + 1] = rgb[1];
                              target[3 * x + 2] = rgb[0];
                              if (alpha) {
                                  alphaRow[x] = p[3];
                              }
                          }
                      });
    return ok ? ImageStatus::kOk : ImageStatus::kNotAnImage;
}

bool HoldsInks(const Layout& layout) {
    return layout.photometric == PHOTOMETRIC_SEPARATED;
}

// The transform of a CMYK file's 16-bit inks through its own profile; not ready
// when the file has no sound CMYK profile or Little CMS refuses it.
CmykToSrgb InksThroughProfile(TIFF* tif) {
    CmykToSrgb inks;
    std::uint32_t bytes = 0;
    const std::uint8_t* profile = nullptr;
    ImageMetadata vetted;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &bytes, &profile) && profile != nullptr &&
        vetted.SetIcc({profile, bytes}) && ColourSpaceOf(vetted.icc) == IccColourSpace::kCmyk) {
        inks.Prepare(vetted.icc, false, true);
    }
    return inks;
}

// CMYK inks of 8, 16 or 32 bits through the file's profile, gathered a row
// at a time as 16-bit C, M, Y, K so that wide files keep their precision.
ImageStatus ReadInksThroughProfile(TIFF* tif, const Layout& layout, const CmykToSrgb& profile,
                                   Image& image) {
    if (!CreateImage(layout, 24, image)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t height = image.GetHeight();
    std::vector<std::uint16_t> inkRow(layout.width * std::size_t{4});
    const std::size_t samples = layout.samplesPerPixel;
    const bool ok = ReadRows(tif, layout, [&](std::uint32_t y, const std::uint8_t* row) {
        for (std::size_t x = 0; x < layout.width; ++x) {
            for (std::size_t ink = 0; ink < 4; ++ink) {
                inkRow[4 * x + ink] = SampleAs16(row, x * samples + ink, layout.bitsPerSample);
            }
        }
        profile.ConvertRow(inkRow.data(), image.GetBits(height - 1 - static_cast<std::int32_t>(y)),
                           layout.width);
    });
    return ok ? ImageStatus::kOk : ImageStatus::kNotAnImage;
}

ImageStatus ReadColour(TIFF* tif, const Layout& layout, Image& image) {
    if (HoldsInks(layout)) {
        if (const CmykToSrgb profile = InksThroughProfile(tif); profile.Ready()) {
            return ReadInksThroughProfile(tif, layout, profile, image);
        }
    }
    if (!CreateImage(layout, 24, image)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t width = image.GetWidth();
    const bool inks = HoldsInks(layout);
    const bool alpha = !inks && layout.alpha != 0 && layout.samplesPerPixel >= 4;
    if (alpha) {
        image.AlphaCreate();
    }
    const bool associated = layout.alpha == EXTRASAMPLE_ASSOCALPHA;
    const std::size_t samples = layout.samplesPerPixel;
    const bool ok = ReadImageRows(
        tif, layout, image,
        [&](const std::uint8_t* row, std::uint8_t* target, std::uint8_t* alphaRow) {
            for (std::int32_t x = 0; x < width; ++x) {
                unsigned value[4] = {0, 0, 0, 255};
                for (std::size_t s = 0; s < (alpha || inks ? 4u : 3u); ++s) {
                    const std::size_t index = static_cast<std::size_t>(x) * samples + s;
                    // Wide samples keep their top eight bits.
                    value[s] = SampleAs16(row, index, layout.bitsPerSample) >> 8;
                }
                if (inks) {
                    InksToRgb(value);
                } else if (associated) {
                    for (int c = 0; c < 3; ++c) {
                        value[c] = Unpremultiply(value[c], value[3]);
                    }
                }
                target[3 * x] = static_cast<std::uint8_t>(value[2]);
                target[3 * x + 1] = static_cast<std::uint8_t>(value[1]);
                target[3 * x + 2] = static_cast<std::uint8_t>(value[0]);
                if (alpha) {
                    alphaRow[x] = static_cast<std::uint8_t>(value[3]);
                }
            }
        });
    return ok ? ImageStatus::kOk : ImageStatus::kNotAnImage;
}

// RGB of 8 or 16 bits whose samples are stored plane after plane.
bool ReadsAsPlanarColour(const Layout& layout) {
    return layout.planar == PLANARCONFIG_SEPARATE && layout.photometric == PHOTOMETRIC_RGB &&
           layout.sampleFormat == SAMPLEFORMAT_UINT && layout.samplesPerPixel >= 3 &&
           layout.samplesPerPixel <= kMaxDirectSamples &&
           (layout.bitsPerSample == 8 || layout.bitsPerSample == 16);
}

// Each plane is read once, in order, straight into its channel of the
// picture: alpha first, so that associated colours can be divided by it.
ImageStatus ReadPlanarColour(TIFF* tif, const Layout& layout, Image& image) {
    if (!CreateImage(layout, 24, image)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t width = image.GetWidth(), height = image.GetHeight();
    const bool alpha = layout.alpha != 0 && layout.samplesPerPixel >= 4;
    const bool associated = alpha && layout.alpha == EXTRASAMPLE_ASSOCALPHA;
    if (alpha) {
        image.AlphaCreate();
        const bool ok = ReadRows(
            tif, layout,
            [&](std::uint32_t y, const std::uint8_t* row) {
                std::uint8_t* target = image.GetAlphaRow(height - 1 - static_cast<std::int32_t>(y));
                for (std::int32_t x = 0; x < width; ++x) {
                    target[x] = static_cast<std::uint8_t>(
                        SampleAs16(row, static_cast<std::size_t>(x), layout.bitsPerSample) >> 8);
                }
            },
            3);
        if (!ok) {
            return ImageStatus::kNotAnImage;
        }
    }
    for (std::uint16_t plane = 0; plane < 3; ++plane) {
        const std::size_t channel = 2 - plane;  // the model keeps blue, green, red
        const bool ok = ReadImageRows(
            tif, layout, image,
            [&](const std::uint8_t* row, std::uint8_t* target, const std::uint8_t* alphaRow) {
                for (std::int32_t x = 0; x < width; ++x) {
                    const unsigned value =
                        SampleAs16(row, static_cast<std::size_t>(x), layout.bitsPerSample) >> 8;
                    target[3 * x + channel] = associated ? Unpremultiply(value, alphaRow[x])
                                                         : static_cast<std::uint8_t>(value);
                }
            },
            plane);
        if (!ok) {
            return ImageStatus::kNotAnImage;
        }
    }
    return ImageStatus::kOk;
}

// Grey with alpha stays grey: the 8-bit grey ramp and an alpha plane.
ImageStatus ReadGreyAlpha(TIFF* tif, const Layout& layout, Image& image) {
    if (!CreateImage(layout, 8, image)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t width = image.GetWidth();
    image.SetGrayPalette();
    image.AlphaCreate();
    const bool associated = layout.alpha == EXTRASAMPLE_ASSOCALPHA;
    const bool ok = ReadImageRows(
        tif, layout, image,
        [&](const std::uint8_t* row, std::uint8_t* target, std::uint8_t* alphaRow) {
            for (std::int32_t x = 0; x < width; ++x) {
                target[x] = associated ? Unpremultiply(row[2 * x], row[2 * x + 1]) : row[2 * x];
                alphaRow[x] = row[2 * x + 1];
            }
        });
    return ok ? ImageStatus::kOk : ImageStatus::kNotAnImage;
}

// The EXIF block of a TIFF file: the descriptive IFD0 tags, the EXIF and
// the GPS sub-directories, copied from the file's own bytes with every
// offset checked, into a compact structure of the file's byte order that
// fits one JPEG segment. Its orientation is that of the decoded rows.
void ReadExif(std::span<const std::uint8_t> file, std::uint16_t orientation,
              ImageMetadata& metadata) {
    // The values read are bounded, since a hostile file may point a thousand
    // entries at the same megabytes; the EXIF directory may bring several
    // blocks' worth, as a maker note can fill one by itself and is the first
    // thing left out.
    constexpr std::size_t kBlock = ImageMetadata::kMaxExifBytes;
    const std::vector<exif::Entry> ifd0 =
        exif::ReadEntries(file, exif::Directory::kIfd0, kBlock, kDescriptiveTags);
    const std::vector<exif::Entry> exifIfd =
        exif::ReadEntries(file, exif::Directory::kExif, 4 * kBlock);
    const std::vector<exif::Entry> gpsIfd = exif::ReadEntries(file, exif::Directory::kGps, kBlock);
    const bool onlyOrientation =
        ifd0.empty() || (ifd0.size() == 1 && ifd0[0].tag == exif::kTagOrientation);
    if (exifIfd.empty() && gpsIfd.empty() && onlyOrientation && orientation == 1) {
        return;  // nothing beyond what every TIFF file says of itself
    }
    std::vector<std::uint8_t> block =
        exif::BuildBlockWithin(exif::IsBigEndian(file), ifd0, exifIfd, gpsIfd, kBlock);
    exif::SetOrientation(block, orientation);
    metadata.SetExif(block);
}

void ReadMetadata(TIFF* tif, std::span<const std::uint8_t> file, std::uint16_t orientation,
                  ImageMetadata& metadata) {
    std::uint32_t bytes = 0;
    const std::uint8_t* packet = nullptr;
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &bytes, &packet) && packet != nullptr) {
        metadata.SetXmp({packet, bytes});
    }
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &bytes, &packet) && packet != nullptr) {
        metadata.SetIcc({packet, bytes});
    }
    ReadExif(file, orientation, metadata);
}

// JPEG-compressed YCbCr is handed out as RGB by libtiff's JPEG codec, so it
// is read as RGB, a row at a time, like other colour files.
void DecodeJpegToRgb(TIFF* tif, Layout& layout) {
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_JPEG && layout.photometric == PHOTOMETRIC_YCBCR &&
        layout.bitsPerSample == 8 && TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) {
        layout.photometric = PHOTOMETRIC_RGB;
    }
}

// Everything else goes through libtiff's RGBA reader, a band of rows at a
// time so that no second full-size buffer is needed. Its colour output is
// premultiplied whenever the file has alpha, except for grey files.
ImageStatus ReadThroughRgba(TIFF* tif, const Layout& layout, Image& image) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        return ImageStatus::kNotAnImage;
    }
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, tif, 0, message)) {
        return ImageStatus::kNotAnImage;
    }
    struct EndReader {
        TIFFRGBAImage* reader;
        ~EndReader() { TIFFRGBAImageEnd(reader); }
    } end{&reader};
    if (!CreateImage(layout, 24, image)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t width = image.GetWidth(), height = image.GetHeight();
    const bool alpha = reader.alpha != 0;
    if (alpha) {
        image.AlphaCreate();
    }
    const bool premultiplied = alpha && !IsGrey(layout);
    // Rows come as stored, as on every other path, and the orientation goes
    // on in the EXIF block. Asked to turn a bottom-up picture upright, libtiff
    // flips each band of rows on its own, leaving the bands in stored order;
    // and it cannot transpose at all (orientations 5 to 8).
    reader.req_orientation = reader.orientation;
    // Bands of about 4 MiB that start on a multiple of 16 rows: libtiff hands
    // out old-style JPEG as raw subsampled YCbCr, and a band that began inside
    // a block of subsampled rows would come out garbled.
    constexpr std::uint64_t kBandAlignment = 16;
    const std::uint64_t fitting = (std::uint64_t{4} << 20) / (std::uint64_t{layout.width} * 4);
    const auto bandRows = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::max(fitting - fitting % kBandAlignment, kBandAlignment), layout.height));
    std::vector<std::uint32_t> band(static_cast<std::size_t>(layout.width) * bandRows);
    for (std::uint32_t y = 0; y < layout.height; y += bandRows) {
        const std::uint32_t rows = std::min(bandRows, layout.height - y);
        reader.row_offset = static_cast<int>(y);
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, band.data(), layout.width, rows)) {
            image.Destroy();
            return ImageStatus::kNotAnImage;
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::int32_t storageRow = height - 1 - static_cast<std::int32_t>(y + r);
            std::uint8_t* target = image.GetBits(storageRow);
            std::uint8_t* alphaRow = image.GetAlphaRow(storageRow);
            const std::uint32_t* source = band.data() + static_cast<std::size_t>(r) * layout.width;
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint32_t pixel = source[x];
                const unsigned a = TIFFGetA(pixel);
                const bool keep = !premultiplied;
                target[3 * x] = keep ? TIFFGetB(pixel) : Unpremultiply(TIFFGetB(pixel), a);
                target[3 * x + 1] = keep ? TIFFGetG(pixel) : Unpremultiply(TIFFGetG(pixel), a);
                target[3 * x + 2] = keep ? TIFFGetR(pixel) : Unpremultiply(TIFFGetR(pixel), a);
                if (alpha) {
                    alphaRow[x] = static_cast<std::uint8_t>(a);
                }
            }
        }
    }
    return ImageStatus::kOk;
}

// The read paths, each with the layouts it takes, tried in this order;
// libtiff's RGBA reader takes what none of them does.
struct ReadPath {
    bool (*takes)(const Layout&);
    ImageStatus (*read)(TIFF*, const Layout&, Image&);
};
constexpr ReadPath kReadPaths[] = {
    {ReadsAsPaletted, ReadPaletted},
    {ReadsAsFloatGrey, ReadFloatGrey},
    {ReadsAsWideGrey, ReadWideGrey},
    {ReadsAsGreyAlpha, ReadGreyAlpha},
    {ReadsAsLab, ReadLab},
    {ReadsAsColour, ReadColour},
    {ReadsAsPlanarColour, ReadPlanarColour},
};

ImageStatus ReadPixels(TIFF* tif, const Layout& layout, Image& image) {
    for (const ReadPath& path : kReadPaths) {
        if (path.takes(layout)) {
            return path.read(tif, layout, image);
        }
    }
    return ReadThroughRgba(tif, layout, image);
}

}  // namespace

ImageStatus ReadTiff(std::span<const std::uint8_t> data, Image& image) {
    MemoryFile file{data.data(), data.size(), nullptr, 0};
    TiffFile tif = OpenMemory(file, "rm");
    if (!tif) {
        return ImageStatus::kNotAnImage;
    }
    Layout layout = ReadLayout(tif.get());
    if (layout.width == 0 || layout.height == 0 || layout.bitsPerSample == 0 ||
        layout.samplesPerPixel == 0) {
        return ImageStatus::kNotAnImage;
    }
    if (std::uint64_t{layout.width} * layout.height > kMaxImagePixels) {
        return ImageStatus::kTooLarge;
    }
    if (!DataCanHoldPicture(tif.get(), layout, data.size())) {
        return ImageStatus::kNoImageData;
    }
    DecodeJpegToRgb(tif.get(), layout);
    const ImageStatus status = ReadPixels(tif.get(), layout, image);
    if (status != ImageStatus::kOk) {
        image.Destroy();
        return status;
    }
    ReadMetadata(tif.get(), data, layout.orientation, image.Metadata());
    if (HoldsInks(layout)) {
        // It describes inks, which the pixels no longer are.
        image.Metadata().icc.clear();
    }
    return status;
}

}  // namespace pictavor::tiff
