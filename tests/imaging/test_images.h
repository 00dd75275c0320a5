#pragma once

// Small images built by the tests themselves. Coordinates are (x from the
// left, y from the top) unless a name says "storage row".

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <vector>

#include "imaging/image.h"

namespace pictavor::testing {

// A whole file's bytes, and a file made of bytes.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline PaletteEntry Bgra(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                         std::uint8_t alpha = 0) {
    return {blue, green, red, alpha};
}

inline Image MakeRgb(std::int32_t width, std::int32_t height,
                     const std::function<PaletteEntry(std::int32_t, std::int32_t)>& colourAt) {
    Image image;
    image.Create(width, height, 24);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelColor(x, y, colourAt(x, y));
        }
    }
    return image;
}

// Row-major indices, top row first.
inline Image MakeIndexed(std::int32_t bpp, std::int32_t width, std::int32_t height,
                         const std::vector<PaletteEntry>& palette,
                         const std::vector<std::uint8_t>& indices) {
    Image image;
    image.Create(width, height, bpp);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        image.GetPalette()[i] = palette[i];
    }
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelIndex(x, y, indices[static_cast<std::size_t>(y * width + x)]);
        }
    }
    return image;
}

// Row-major colours (blue, green, red; alpha 0), top row first.
inline std::vector<PaletteEntry> Colours(const Image& image) {
    std::vector<PaletteEntry> out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            PaletteEntry c = image.GetPixelColor(x, y);
            c.alpha = 0;
            out.push_back(c);
        }
    }
    return out;
}

// Row-major palette indices, top row first.
inline std::vector<std::uint8_t> Indices(const Image& image) {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            out.push_back(image.GetPixelIndex(x, y));
        }
    }
    return out;
}

// Row-major alpha plane, top row first.
inline std::vector<std::uint8_t> AlphaValues(const Image& image) {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetAlphaRow(image.GetHeight() - 1 - y);
        out.insert(out.end(), row, row + image.GetWidth());
    }
    return out;
}

inline std::vector<PaletteEntry> PaletteOf(const Image& image) {
    return {image.GetPalette(), image.GetPalette() + image.GetPaletteSize()};
}

// ---- the pictures of the codec tests, and the one comparison they use ----

// What a picture holds: its depth, palette and pixels. Paletted pictures use
// every index; colour palettes have distinct entries that are not grey.
enum class Picture {
    kBlackWhite,  // 1 bit, index 0 black, 1 white
    kWhiteBlack,  // 1 bit, index 0 white, 1 black
    kTwoColours,  // 1 bit, two colours
    kGrey4,       // 4 bits, the grey levels 0 to 15
    kPalette4,    // 4 bits, 16 colours
    kGrey,        // 8 bits, the grey ramp
    kPalette,     // 8 bits, 256 colours
    kColour,      // 24 bits
};

// The transparency added to a picture.
enum class Transparency {
    kNone,
    kPlane,         // an alpha plane: a third of the pixels clear, the rest of every level
    kPaletteEntry,  // palette entry 3 clear, the others opaque (paletted pictures only)
};

inline std::int32_t DepthOf(Picture picture) {
    switch (picture) {
        case Picture::kBlackWhite:
        case Picture::kWhiteBlack:
        case Picture::kTwoColours:
            return 1;
        case Picture::kGrey4:
        case Picture::kPalette4:
            return 4;
        case Picture::kGrey:
        case Picture::kPalette:
            return 8;
        case Picture::kColour:
            break;
    }
    return 24;
}

inline PaletteEntry PictureEntry(Picture picture, std::uint32_t i) {
    const auto v = static_cast<std::uint8_t>(i);
    switch (picture) {
        case Picture::kBlackWhite:
            return i == 0 ? PaletteEntry{0, 0, 0, 0} : PaletteEntry{255, 255, 255, 0};
        case Picture::kWhiteBlack:
            return i == 0 ? PaletteEntry{255, 255, 255, 0} : PaletteEntry{0, 0, 0, 0};
        case Picture::kGrey4:
        case Picture::kGrey:
            return {v, v, v, 0};
        default:
            return {static_cast<std::uint8_t>(255 - i * 7 % 256),
                    static_cast<std::uint8_t>(i * 13 % 256),
                    static_cast<std::uint8_t>(i * 29 % 200 + 20), 0};
    }
}

// A deterministic picture: neighbouring pixels differ and every channel
// follows its own slope, so a swapped channel, a flipped or shifted row or a
// lost column shows; the colours change slowly enough for lossy codecs.
inline Image MakePicture(Picture picture, Transparency transparency = Transparency::kNone,
                         std::int32_t width = 37, std::int32_t height = 21) {
    Image image;
    EXPECT_TRUE(image.Create(width, height, DepthOf(picture)));
    for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
        image.GetPalette()[i] = PictureEntry(picture, i);
    }
    const std::int32_t levels = picture == Picture::kColour ? 0 : 1 << DepthOf(picture);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (levels == 0) {
                image.SetPixelColor(
                    x, y,
                    {static_cast<std::uint8_t>(x * 6 + y), static_cast<std::uint8_t>(y * 11),
                     static_cast<std::uint8_t>(128 + x * 3 - y * 2), 255});
            } else {
                image.SetPixelIndex(x, y, static_cast<std::uint8_t>((x * 7 + y * 3) % levels));
            }
        }
    }
    if (transparency == Transparency::kPlane) {
        image.AlphaCreate();
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* alpha = image.GetAlphaRow(height - 1 - y);
            for (std::int32_t x = 0; x < width; ++x) {
                alpha[x] = (x + y) % 3 == 0 ? 0 : static_cast<std::uint8_t>(x * 9 + y * 5);
            }
        }
    } else if (transparency == Transparency::kPaletteEntry) {
        for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
            image.GetPalette()[i].alpha = i == 3 ? 0 : 255;
        }
        image.AlphaPaletteEnable(true);
    }
    return image;
}

// One pixel as red, green, blue and alpha.
struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Pixels top row first, with the alpha the image shows (its plane, else its
// palette's when enabled, else 255).
inline std::vector<Rgba> RgbaPixels(const Image& image) {
    std::vector<Rgba> out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            const PaletteEntry c = image.GetPixelColor(x, y);
            out.push_back({c.red, c.green, c.blue, c.alpha});
        }
    }
    return out;
}

// RGBA bytes, top row first, as Pillow's tobytes() gives them.
inline std::vector<Rgba> RgbaPixels(const std::vector<std::uint8_t>& bytes) {
    std::vector<Rgba> out;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        out.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    }
    return out;
}

// Compares every sample (alpha included) of `actual` with `expected`; fails
// where one differs by more than `tolerance`, naming the worst pixel.
inline ::testing::AssertionResult PixelsMatch(const std::vector<Rgba>& expected,
                                              const Image& actual, int tolerance = 0) {
    const std::vector<Rgba> got = RgbaPixels(actual);
    if (got.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "pixel count " << got.size() << ", expected " << expected.size();
    }
    int worst = -1;
    std::size_t at = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Rgba& g = got[i];
        const Rgba& e = expected[i];
        for (const int difference :
             {std::abs(g.r - e.r), std::abs(g.g - e.g), std::abs(g.b - e.b), std::abs(g.a - e.a)}) {
            if (difference > tolerance && difference > worst) {
                worst = difference;
                at = i;
            }
        }
    }
    if (worst < 0) {
        return ::testing::AssertionSuccess();
    }
    const Rgba& g = got[at];
    const Rgba& e = expected[at];
    const auto width = static_cast<std::size_t>(actual.GetWidth());
    return ::testing::AssertionFailure()
           << "difference " << worst << " (allowed " << tolerance << ") at (" << at % width << ","
           << at / width << "): got " << int(g.r) << "," << int(g.g) << "," << int(g.b) << ","
           << int(g.a) << ", expected " << int(e.r) << "," << int(e.g) << "," << int(e.b) << ","
           << int(e.a);
}

// What becomes of the alpha of a picture written and read back.
enum class AlphaRule {
    kNone,     // the picture has none and the decoded image gets none
    kKept,     // as a plane or in the palette, as the picture had it
    kDropped,  // the format has no alpha: every decoded pixel is opaque
};

// The same for two images, under the alpha rule of the case.
inline ::testing::AssertionResult PixelsMatch(const Image& expected, const Image& actual,
                                              int tolerance = 0,
                                              AlphaRule alpha = AlphaRule::kKept) {
    if (expected.GetWidth() != actual.GetWidth() || expected.GetHeight() != actual.GetHeight()) {
        return ::testing::AssertionFailure()
               << "size " << actual.GetWidth() << "x" << actual.GetHeight() << ", expected "
               << expected.GetWidth() << "x" << expected.GetHeight();
    }
    const bool expectedHasAlpha = expected.HasAlpha() || expected.AlphaPaletteIsEnabled();
    if (alpha == AlphaRule::kNone && expectedHasAlpha) {
        return ::testing::AssertionFailure() << "the expected image has alpha";
    }
    const bool planeWanted = alpha == AlphaRule::kKept && expected.HasAlpha();
    if (actual.HasAlpha() != planeWanted) {
        return ::testing::AssertionFailure()
               << (planeWanted ? "the alpha plane is lost" : "an alpha plane appeared");
    }
    std::vector<Rgba> want = RgbaPixels(expected);
    if (alpha == AlphaRule::kDropped) {
        for (Rgba& p : want) {
            p.a = 255;
        }
    }
    return PixelsMatch(want, actual, tolerance);
}

// The picture encoded in `format`; a refusal fails the test (and gives no
// bytes).
inline std::vector<std::uint8_t> EncodeOrFail(const Image& image, std::uint32_t format) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(image.Encode(format, out)) << Describe(image.LastStatus());
    return out;
}

}  // namespace pictavor::testing

namespace pictavor {
inline void PrintTo(const PaletteEntry& e, std::ostream* os) {
    *os << "(r" << int(e.red) << " g" << int(e.green) << " b" << int(e.blue) << " a" << int(e.alpha)
        << ")";
}
}  // namespace pictavor
