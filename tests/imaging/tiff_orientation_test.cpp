// Every path that decodes a TIFF hands out the rows as the file stores them,
// whatever its orientation, and the EXIF block keeps that orientation: the
// pictures here are taller than one band of libtiff's RGBA reader, so a
// reader that turned each band upright on its own would scramble them.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/exif.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"

namespace pictavor {
namespace {

// Wide and short: the RGBA reader takes bands of 64 rows at this width, so
// the picture spans three of them. Red counts the rows, green the columns in
// steps of 64; both vary slowly enough for JPEG to keep them within a level
// or two.
constexpr std::uint32_t kWidth = 16384;
constexpr std::uint32_t kHeight = 150;
constexpr std::uint32_t kStripRows = 16;
constexpr std::uint32_t kTileSide = 64;

std::uint8_t RedAt(std::uint32_t, std::uint32_t y) {
    return static_cast<std::uint8_t>(y);
}
std::uint8_t GreenAt(std::uint32_t x, std::uint32_t) {
    return static_cast<std::uint8_t>(x / 64);
}
constexpr std::uint8_t kBlue = 128;

struct TiffForm {
    const char* name;
    bool tiled;
    bool planar;
    bool jpeg;  // YCbCr, JPEG-compressed
    int tolerance;
};

// The stored picture, one sample plane (planar files) or all samples pixel by
// pixel, for the rows [y0, y0 + rows) and the columns [x0, x0 + columns).
std::vector<std::uint8_t> Samples(const TiffForm& form, int plane, std::uint32_t x0,
                                  std::uint32_t y0, std::uint32_t columns, std::uint32_t rows) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = y0; y < y0 + rows; ++y) {
        for (std::uint32_t x = x0; x < x0 + columns; ++x) {
            const std::uint8_t rgb[3] = {RedAt(x, y), GreenAt(x, y), kBlue};
            if (form.planar) {
                out.push_back(rgb[plane]);
            } else {
                out.insert(out.end(), std::begin(rgb), std::end(rgb));
            }
        }
    }
    return out;
}

bool WriteTiff(const std::filesystem::path& path, const TiffForm& form, std::uint16_t orientation) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 form.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (form.jpeg) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
    } else {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    bool ok = true;
    const int planes = form.planar ? 3 : 1;
    if (form.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTileSide);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTileSide);
        for (int plane = 0; plane < planes; ++plane) {
            for (std::uint32_t y = 0; y < kHeight; y += kTileSide) {
                for (std::uint32_t x = 0; x < kWidth; x += kTileSide) {
                    // Rows past the picture's end repeat nothing; zeros do.
                    std::vector<std::uint8_t> tile =
                        Samples(form, plane, x, y, kTileSide, std::min(kTileSide, kHeight - y));
                    tile.resize(static_cast<std::size_t>(kTileSide) * kTileSide *
                                (form.planar ? 1 : 3));
                    ok = ok && TIFFWriteTile(tif, tile.data(), x, y, 0,
                                             static_cast<std::uint16_t>(plane)) >= 0;
                }
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kStripRows);
        for (int plane = 0; plane < planes; ++plane) {
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                std::vector<std::uint8_t> row = Samples(form, plane, 0, y, kWidth, 1);
                ok = ok &&
                     TIFFWriteScanline(tif, row.data(), y, static_cast<std::uint16_t>(plane)) >= 0;
            }
        }
    }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

// The largest distance, over the rows, between a decoded row and the stored
// one (the mean of the red and green differences along the row).
double WorstRowError(const Image& image) {
    double worst = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        long total = 0;
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const PaletteEntry pixel =
                image.GetPixelColor(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            total += std::abs(pixel.red - RedAt(x, y)) + std::abs(pixel.green - GreenAt(x, y));
        }
        worst = std::max(worst, static_cast<double>(total) / (2.0 * kWidth));
    }
    return worst;
}

TEST(TiffOrientationTest, EveryPathHandsOutTheStoredRowsAndKeepsTheOrientation) {
    const TiffForm forms[] = {
        {"contiguous strips", false, false, false, 0},
        {"contiguous tiles", true, false, false, 0},
        {"planar strips (RGBA reader)", false, true, false, 0},
        {"planar tiles (RGBA reader)", true, true, false, 0},
        {"YCbCr JPEG strips (RGBA reader)", false, false, true, 2},
    };
    TestFolder folder;
    for (const TiffForm& form : forms) {
        for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(form.name) + ", orientation " + std::to_string(orientation));
            const auto path = folder.path() / "picture.tif";
            ASSERT_TRUE(WriteTiff(path, form, orientation));
            Image image;
            ASSERT_TRUE(image.Load(path));
            ASSERT_EQ(image.GetWidth(), static_cast<std::int32_t>(kWidth));
            ASSERT_EQ(image.GetHeight(), static_cast<std::int32_t>(kHeight));
            EXPECT_LE(WorstRowError(image), form.tolerance);
            EXPECT_EQ(exif::OrientationOf(image.Metadata().exif), orientation);
        }
    }
}

}  // namespace
}  // namespace pictavor
