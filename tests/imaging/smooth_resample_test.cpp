// The smooth (Lanczos 3) resampler: fine detail averaged away, agreement
// with Pillow's Lanczos, premultiplied alpha, the depth of paletted and grey
// pictures, degenerate sizes and refusals, and a result that does not depend
// on the number of threads.

#include "imaging/smooth_resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.h"
#include "imaging/test_images.h"
#include "imaging/work_pool.h"
#include "jobs/test_folder.h"
#include "pillow_harness.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using testing::Bgra;
using testing::MakeRgb;

// Every pixel's colour and alpha, top row first.
std::vector<PaletteEntry> Pixels(const Image& image) {
    // Colours are read through GetPixelColor and not from raw rows, so the lists of a paletted and
    // a 24-bit picture can be compared directly. The depth test relies on this.
    std::vector<PaletteEntry> out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            out.push_back(image.GetPixelColor(x, y));
        }
    }
    return out;
}

// Builds a paletted picture from two functions: `entry` gives the colour of each palette index,
// `indexAt` the index of each pixel. Palette alpha is not switched on here; a caller that wants it
// to count calls AlphaPaletteEnable afterwards.
Image Paletted(std::int32_t bpp, std::int32_t width, std::int32_t height,
               const std::function<PaletteEntry(std::uint32_t)>& entry,
               const std::function<std::uint8_t(std::int32_t, std::int32_t)>& indexAt) {
    Image image;
    image.Create(width, height, bpp);
    for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
        image.GetPalette()[i] = entry(i);
    }
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelIndex(x, y, indexAt(x, y));
        }
    }
    return image;
}

// Entry i is the grey level i, so over 256 entries this makes a full grey ramp. The alpha of 0
// does not make the picture transparent as long as palette alpha is not enabled.
PaletteEntry GreyEntry(std::uint32_t i) {
    const auto v = static_cast<std::uint8_t>(i);
    return {v, v, v, 0};
}

// ---- one-pixel stripes average to mid grey ----

struct StripesCase {
    const char* name;
    std::function<Image()> make;
    std::int32_t width, height;  // about 30 % of the source
};
void PrintTo(const StripesCase& c, std::ostream* os) {
    *os << c.name;
}

// Even columns (or rows, when `columns` is false) are black and odd ones white, the finest detail
// a picture can hold.
Image Stripes24(std::int32_t width, std::int32_t height, bool columns) {
    return MakeRgb(width, height, [columns](std::int32_t x, std::int32_t y) {
        const std::uint8_t v = ((columns ? x : y) & 1) ? 255 : 0;
        return Bgra(v, v, v);
    });
}

// The pictures shrink from 100 to 30, about 3.3 source pixels for each result pixel. A Lanczos 3
// kernel widened by that factor reaches some 10 pixels to either side, so away from the border it
// covers about as many black stripes as white ones.
const StripesCase kStripes[] = {
    {"columns_24bit", [] { return Stripes24(100, 40, true); }, 30, 12},
    {"rows_24bit", [] { return Stripes24(40, 100, false); }, 12, 30},
    {"checker_grey_ramp",
     [] {
         // The index is 0 or 255, which the grey ramp turns into black or white. This case takes
         // the 8-bit grey path, unlike the other three.
         return Paletted(8, 100, 100, GreyEntry,
                         [](auto x, auto y) { return ((x + y) & 1) * 255; });
     },
     30, 30},
    {"columns_1bit",
     [] {
         // A 1-bit palette has entries 0 and 1, and multiplying by 255 makes them black and white
         // instead of levels 0 and 1.
         return Paletted(
             1, 100, 40, [](std::uint32_t i) { return GreyEntry(i * 255); },
             [](auto x, auto) { return x & 1; });
     },
     30, 12},
};

class SmoothResampleStripes : public ::testing::TestWithParam<StripesCase> {};

TEST_P(SmoothResampleStripes, AverageToMidGreyWhereNearestNeighbourStaysBlackAndWhite) {
    Image image = GetParam().make();
    // Both resamplers change the picture in place, so nearest neighbour works on a copy.
    Image nearest = image;
    ASSERT_TRUE(nearest.Resample(GetParam().width, GetParam().height));
    // Nearest neighbour copies source pixels, so each of its results must be pure black or white.
    // This proves that the source has full contrast; a picture that was already mid grey would
    // pass the check below with no filtering at all. Red alone is enough because the stripes are
    // grey.
    const auto extremes = std::ranges::count_if(
        Pixels(nearest), [](const PaletteEntry& c) { return c.red == 0 || c.red == 255; });
    EXPECT_EQ(extremes, GetParam().width * GetParam().height) << "the picture tells filters apart";

    const std::int32_t width = GetParam().width;
    const std::int32_t height = GetParam().height;
    ASSERT_TRUE(ResampleSmooth(image, width, height));
    ASSERT_EQ(image.GetWidth(), width);
    ASSERT_EQ(image.GetHeight(), height);
    // The border pixels lose the taps beyond the picture, so their share of
    // black and white is uneven (Pillow's are 115 and 140 on these stripes).
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const PaletteEntry c = image.GetPixelColor(x, y);
            for (const int level : {c.red, c.green, c.blue}) {
                // 127.5 is the mean of 0 and 255. Inner pixels may lie from 125 to 130, those of
                // the outermost ring from 112 to 143.
                EXPECT_NEAR(level, 127.5, border ? 16.0 : 3.0) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothResampleStripes, ::testing::ValuesIn(kStripes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- geometry: a linear ramp lands where the pixel centres say ----

TEST(SmoothResample, KeepsARampInPlaceWhenReducingAndEnlarging) {
    // Four levels a pixel: half a pixel off would be two levels off.
    const Image ramp = MakeRgb(60, 3, [](std::int32_t x, std::int32_t) {
        // The levels run from 8 to 8 + 4 * 59 = 244, so the ramp never reaches the limits of a
        // byte, where clamping would bend it.
        const auto v = static_cast<std::uint8_t>(8 + 4 * x);
        return Bgra(v, v, v);
    });
    // 15 reduces the width by a factor of 4 and 150 enlarges it by 2.5. The height stays at 3, and
    // the middle row is the one checked.
    for (const std::int32_t width : {15, 150}) {
        SCOPED_TRACE(width);
        Image image = ramp;
        ASSERT_TRUE(ResampleSmooth(image, width, 3));
        // Source pixels for each result pixel: 4 at width 15 and 0.4 at width 150.
        const double scale = 60.0 / width;
        // A reduction stretches the kernel with the scale, to 12 source pixels here; an
        // enlargement leaves it at 3.
        const double reach = 3.0 * std::max(scale, 1.0);  // the kernel's half width
        int checked = 0;
        for (std::int32_t x = 0; x < width; ++x) {
            // The centre of result pixel x in source coordinates, where whole numbers are pixel
            // centres. At width 15, x = 7 gives 7.5 * 4 - 0.5 = 29.5, so the expected level is 8 +
            // 4 * 29.5 = 126.
            const double centre = (x + 0.5) * scale - 0.5;
            // Only pixels whose whole kernel lies on the source are compared. Nearer the border
            // the missing taps pull the result off the straight line even when the geometry is
            // right.
            if (centre - reach >= 0 && centre + reach <= 59) {
                EXPECT_NEAR(image.GetPixelColor(x, 1).green, 8 + 4 * centre, 1.0) << "x " << x;
                ++checked;
            }
        }
        // Guards against a loop that checks nothing: x = 3 to 11 qualify at width 15, which is 9
        // pixels, and 132 qualify at width 150.
        EXPECT_GE(checked, 8);
    }
}

// ---- against Pillow's Lanczos ----

// Photo-like: smooth shading, hard-edged shapes, fine texture and noise, so
// that a filter that is not Lanczos (or no filter) shows.
Image PhotoLike(std::int32_t width, std::int32_t height, bool alpha) {
    // The fixed seed repeats the same noise in every run. It advances once for each call of the
    // lambda, before any early return, so the disc and the bar do not shift the noise of other
    // pixels.
    std::uint32_t seed = 99;
    Image image = MakeRgb(width, height, [&](std::int32_t x, std::int32_t y) {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits give 0 to 15, so the noise lies between -7.5 and 7.5 and has no bias.
        const double noise = static_cast<double>(seed >> 28) - 7.5;
        const double shade = 50.0 * std::sin(x / 23.0) * std::cos(y / 17.0);
        const double texture = 40.0 * std::sin(x * 1.9) * std::sin(y * 2.3);
        // At 240 x 180 the disc is centred on (80, 90) with a radius of 45, and the bar below
        // covers x = 161 to 166.
        const bool disc = (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                          (height / 4) * (height / 4);
        const bool bar = x > width * 2 / 3 && x < width * 2 / 3 + 7;
        const auto level = [&](double base) {
            // The clamp has to come before the cast, since converting a double outside the range
            // of a byte is undefined. The base of 210 can reach 307.5 with the other terms added.
            return static_cast<std::uint8_t>(
                std::clamp(base + shade + texture + noise, 0.0, 255.0));
        };
        if (disc) {
            return Bgra(level(210), level(60), level(40));
        }
        if (bar) {
            return Bgra(10, 10, 10);
        }
        return Bgra(level(90 + x * 0.3), level(120), level(160 - y * 0.4));
    });
    if (alpha) {
        image.AlphaCreate();
        for (std::int32_t y = 0; y < height; ++y) {
            // Alpha rows count from the bottom, while y counts from the top as in the lambda
            // above.
            std::uint8_t* row = image.GetAlphaRow(height - 1 - y);
            for (std::int32_t x = 0; x < width; ++x) {
                // The leftmost fifth is fully transparent but keeps its colours, so a filter that
                // ignores alpha would let them bleed out. Elsewhere alpha starts at 40 in the top
                // row, grows by 3 a row and is held at 255 from y = 72.
                row[x] = x < width / 5 ? 0 : static_cast<std::uint8_t>(std::min(255, 40 + 3 * y));
            }
        }
    }
    return image;
}

// Luma of the colour over black (so hidden colour does not count), and alpha.
struct Planes {
    std::int32_t width = 0, height = 0;
    std::vector<double> luma, alpha;
};

Planes PlanesOf(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& rgba) {
    Planes planes{width, height, {}, {}};
    // Written as i + 3 < size, the test is also right for an empty vector, where size - 3 would
    // wrap around. An empty input gives empty planes.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const double a = rgba[i + 3] / 255.0;
        // The weights add up to 1, so luma stays within 0 to 255. An opaque (200, 100, 50) gives
        // 59.8 + 58.7 + 5.7 = 124.2, and any colour at alpha 0 gives 0.
        planes.luma.push_back(a * (0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2]));
        planes.alpha.push_back(rgba[i + 3]);
    }
    return planes;
}

std::vector<std::uint8_t> Rgba(const Image& image) {
    std::vector<std::uint8_t> out;
    for (const PaletteEntry& c : Pixels(image)) {
        // Red, green, blue, alpha is the order that PlanesOf reads and that the Pillow script
        // names as "RGBA".
        out.insert(out.end(), {c.red, c.green, c.blue, c.alpha});
    }
    return out;
}

// Mean SSIM over 7 x 7 windows (uniform weights), as scikit-image computes
// it by default on 8-bit data.
double Ssim(const std::vector<double>& a, const std::vector<double>& b, std::int32_t width,
            std::int32_t height) {
    constexpr int kWindow = 7;
    // The two constants, about 6.5 and 58.5, keep the quotient defined where a window is black or
    // flat. Two identical black windows give 1 instead of 0 / 0.
    constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
    constexpr double kC2 = (0.03 * 255) * (0.03 * 255);
    constexpr double kN = kWindow * kWindow;
    double total = 0;
    int windows = 0;
    // The window moves one pixel at a time and never crosses the border, so a 60 x 45 picture has
    // 54 * 39 = 2106 windows.
    for (std::int32_t top = 0; top + kWindow <= height; ++top) {
        for (std::int32_t left = 0; left + kWindow <= width; ++left) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int y = top; y < top + kWindow; ++y) {
                for (int x = left; x < left + kWindow; ++x) {
                    const double va = a[static_cast<std::size_t>(y * width + x)];
                    const double vb = b[static_cast<std::size_t>(y * width + x)];
                    sa += va, sb += vb, saa += va * va, sbb += vb * vb, sab += va * vb;
                }
            }
            const double ma = sa / kN, mb = sb / kN;
            // Dividing by 48 instead of 49 gives the sample variance; the covariance uses the same
            // divisor, so two equal windows score exactly 1 apart from rounding.
            const double va = (saa - sa * ma) / (kN - 1), vb = (sbb - sb * mb) / (kN - 1);
            const double cov = (sab - sa * mb) / (kN - 1);
            total += (2 * ma * mb + kC1) * (2 * cov + kC2) /
                     ((ma * ma + mb * mb + kC1) * (va + vb + kC2));
            ++windows;
        }
    }
    // A picture with a side below 7 has no window at all and scores 0, which fails a lower limit
    // instead of dividing by zero.
    return windows ? total / windows : 0.0;
}

// The length of `a` sets the loop, so `b` must be at least as long. The Pillow test makes sure of
// that by checking the byte count first.
double MeanDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        total += std::abs(a[i] - b[i]);
    }
    return a.empty() ? 0.0 : total / static_cast<double>(a.size());
}

// Resizes "<in>" (a line "width height", then RGBA bytes) to WIDTH x HEIGHT
// with Lanczos and writes "<out>" the same way.
constexpr const char* kPillowResize = R"PY(
import sys
from PIL import Image
source, target, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with open(source, "rb") as f:
    w, h = map(int, f.readline().split())
    image = Image.frombytes("RGBA", (w, h), f.read())
lanczos = getattr(Image, "Resampling", Image).LANCZOS
resized = image.resize((width, height), lanczos)
with open(target, "wb") as f:
    f.write(b"%d %d\n" % resized.size)
    f.write(resized.tobytes())
)PY";

struct PillowCase {
    const char* name;
    std::int32_t sourceWidth, sourceHeight, width, height;
    bool alpha;
};
void PrintTo(const PillowCase& c, std::ostream* os) {
    *os << c.name;
}

// The rows cover an exact factor of 4, two different factors in one picture (about 2.47 across and
// 1.37 down), an enlargement by about 2.6, and the factor of 4 again with an alpha plane.
const PillowCase kPillowCases[] = {
    {"quarter", 240, 180, 60, 45, false},
    {"odd_ratio_and_mixed", 240, 180, 97, 131, false},  // width reduced, height enlarged
    {"enlargement", 90, 70, 233, 181, false},
    {"quarter_with_alpha", 240, 180, 60, 45, true},
};

// Passes pictures to Pillow and back through files in a folder that belongs to the single test, so
// tests running side by side do not overwrite each other's files.
class SmoothResamplePillow : public ::testing::TestWithParam<PillowCase> {
  protected:
    // A skip in SetUp keeps the test body from running, so PillowResize can take the interpreter
    // for granted.
    void SetUp() override {
        if (testing::PillowPython().empty()) {
            GTEST_SKIP() << "python3 with PIL is not installed";
        }
    }

    // Pillow's Lanczos resize of `image`.
    std::vector<std::uint8_t> PillowResize(const Image& image, std::int32_t width,
                                           std::int32_t height) {
        const fs::path in = folder_.path() / "in.rgba";
        const fs::path out = folder_.path() / "out.rgba";
        {
            // The braces close the stream, which flushes it, before the script opens the file.
            // Left open, the end of the picture could still be in the buffer.
            std::ofstream file(in, std::ios::binary);
            file << image.GetWidth() << " " << image.GetHeight() << "\n";
            const std::vector<std::uint8_t> bytes = Rgba(image);
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        // RunPillowScript hands the arguments to the shell as they are, so the paths are quoted
        // here; the two sizes are plain numbers and need no quotes.
        const std::string arguments = "'" + in.string() + "' '" + out.string() + "' " +
                                      std::to_string(width) + " " + std::to_string(height);
        if (!testing::RunPillowScript(folder_.path(), kPillowResize, arguments)) {
            return {};
        }
        std::ifstream file(out, std::ios::binary);
        std::int32_t w = 0, h = 0;
        file >> w >> h;
        // Reading the height stops in front of the line end. Without this call the newline would
        // become the first sample and shift all the others by one byte.
        file.get();
        // The stream buffer iterator takes every byte as it is; an istream_iterator would drop
        // samples that look like white space.
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        // A result of another size is treated like a failed script: the empty vector then fails
        // the caller's size check.
        return w == width && h == height ? bytes : std::vector<std::uint8_t>{};
    }

    TestFolder folder_;
};

TEST_P(SmoothResamplePillow, MatchesPillowsLanczos) {
    const PillowCase& c = GetParam();
    const Image source = PhotoLike(c.sourceWidth, c.sourceHeight, c.alpha);
    const std::vector<std::uint8_t> expectedBytes = PillowResize(source, c.width, c.height);
    // Catches a failed script or a short file, and guarantees planes of equal length for the index
    // arithmetic in Ssim. The 60 x 45 case needs 10800 bytes.
    ASSERT_EQ(expectedBytes.size(), static_cast<std::size_t>(c.width * c.height * 4));
    const Planes expected = PlanesOf(c.width, c.height, expectedBytes);

    Image smooth = source;
    ASSERT_TRUE(ResampleSmooth(smooth, c.width, c.height));
    const Planes ours = PlanesOf(c.width, c.height, Rgba(smooth));
    // Both are Lanczos 3 with the same pixel centres: only rounding differs
    // (Pillow keeps 8 bits between its passes).
    EXPECT_GE(Ssim(expected.luma, ours.luma, c.width, c.height), 0.995);
    // SSIM hardly notices a small uniform shift in brightness: means of 120 and 122 lower its
    // brightness term by only about 0.0001. The mean difference catches that.
    EXPECT_LE(MeanDifference(expected.luma, ours.luma), 0.5);
    if (c.alpha) {
        EXPECT_GE(Ssim(expected.alpha, ours.alpha, c.width, c.height), 0.995);
    }

    // The bar: nearest neighbour on the same picture falls clearly short.
    Image nearest = source;
    ASSERT_TRUE(nearest.Resample(c.width, c.height));
    const Planes coarse = PlanesOf(c.width, c.height, Rgba(nearest));
    EXPECT_LT(Ssim(expected.luma, coarse.luma, c.width, c.height), 0.95);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothResamplePillow, ::testing::ValuesIn(kPillowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- premultiplied alpha: hidden red never shows ----

struct HiddenColourCase {
    const char* name;
    std::function<Image()> make;
    std::int32_t width, height;
};
void PrintTo(const HiddenColourCase& c, std::ostream* os) {
    *os << c.name;
}

// Left half clear red, right half opaque blue.
Image HiddenRedPlane(std::int32_t width, std::int32_t height) {
    Image image = MakeRgb(width, height, [width](std::int32_t x, std::int32_t) {
        return x < width / 2 ? Bgra(255, 0, 0) : Bgra(0, 0, 255);
    });
    // Alpha is added after the colours, so the red stays in the picture under its transparent
    // half. Only that half is written below; the right half relies on a new alpha plane being
    // opaque.
    image.AlphaCreate();
    for (std::int32_t row = 0; row < height; ++row) {
        std::fill_n(image.GetAlphaRow(row), width / 2, 0);
    }
    return image;
}

const HiddenColourCase kHiddenColour[] = {
    {"plane_reduced", [] { return HiddenRedPlane(60, 40); }, 23, 15},
    {"plane_enlarged", [] { return HiddenRedPlane(12, 8); }, 37, 29},
    {"palette_alpha_reduced",
     [] {
         // Index 0 is clear red and every other entry opaque blue. The same hidden edge is reached
         // through palette alpha instead of an alpha plane.
         Image image = Paletted(
             8, 60, 40,
             [](std::uint32_t i) { return i == 0 ? Bgra(255, 0, 0, 0) : Bgra(0, 0, 255, 255); },
             [](auto x, auto) { return x < 30 ? 0 : 1; });
         image.AlphaPaletteEnable(true);
         return image;
     },
     23, 15},
};

class SmoothResampleHiddenColour : public ::testing::TestWithParam<HiddenColourCase> {};

TEST_P(SmoothResampleHiddenColour, KeepsTransparentColourOutOfVisiblePixels) {
    Image image = GetParam().make();
    ASSERT_TRUE(ResampleSmooth(image, GetParam().width, GetParam().height));
    ASSERT_TRUE(image.HasAlpha());
    int edge = 0;
    for (const PaletteEntry& c : Pixels(image)) {
        // The colour of a fully transparent pixel is not visible, so nothing is required of it.
        if (c.alpha == 0) {
            continue;
        }
        edge += c.alpha < 255;
        // Averaging the colours without regard to alpha would give a half covered pixel about 127
        // red and 127 blue. Weighted by alpha, the red counts for nothing and the blue stays at
        // 255; one level is left for rounding.
        EXPECT_LE(c.red, 1) << "alpha " << int{c.alpha};
        EXPECT_GE(c.blue, 254) << "alpha " << int{c.alpha};
    }
    // Without a partly transparent pixel the loop above would have seen only clear or plain blue
    // ones and shown nothing about mixing.
    EXPECT_GT(edge, 0) << "some pixels are partly transparent";
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothResampleHiddenColour, ::testing::ValuesIn(kHiddenColour),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- depth of paletted and grey pictures ----

struct DepthCase {
    const char* name;
    std::int32_t bpp;
    std::function<PaletteEntry(std::uint32_t)> entry;
    bool paletteAlphaEnabled;
    std::int32_t expectedBpp;
    // Whether the result has alpha; the reference picture widened by IncreaseBpp must agree with
    // it too.
    bool expectedAlphaPlane;
};
void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.name;
}

// The products wrap modulo 256, so neighbouring entries have unrelated colours: red is 222 for
// entry 6 and 3 for entry 7. Alpha varies as well, which matters in the rows that leave palette
// alpha disabled, since it must then have no effect.
PaletteEntry ColourEntry(std::uint32_t i) {
    return Bgra(static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11),
                static_cast<std::uint8_t>(i * 5 + 3), static_cast<std::uint8_t>(i * 67));
}

// Alpha falls as the level rises, from opaque black to clear white, so mixing up the two channels
// would show.
PaletteEntry GreyWithAlpha(std::uint32_t i) {
    PaletteEntry e = GreyEntry(i);
    e.alpha = static_cast<std::uint8_t>(255 - i);
    return e;
}

// Only the 8-bit grey ramps keep their depth; black and white at 1 bit goes to 24 like the colour
// palettes. The last row stores alpha in its palette without enabling it and expects no alpha
// plane.
const DepthCase kDepths[] = {
    {"1bit_black_white", 1, [](std::uint32_t i) { return GreyEntry(i * 255); }, false, 24, false},
    {"4bit_colour", 4, ColourEntry, false, 24, false},
    {"8bit_colour", 8, ColourEntry, false, 24, false},
    {"8bit_grey_ramp_stays_grey", 8, GreyEntry, false, 8, false},
    {"1bit_colour_palette_alpha", 1, ColourEntry, true, 24, true},
    {"8bit_colour_palette_alpha", 8, ColourEntry, true, 24, true},
    {"8bit_grey_palette_alpha", 8, GreyWithAlpha, true, 8, true},
    {"8bit_palette_alpha_not_enabled", 8, ColourEntry, false, 24, false},
};

class SmoothResampleDepth : public ::testing::TestWithParam<DepthCase> {};

// The colours (and alpha) must be those of the same picture widened to 24
// bits first, with palette alpha as a plane only when it is enabled.
TEST_P(SmoothResampleDepth, GivesTheDocumentedDepthAndTheColoursOfThePictureWidened) {
    const DepthCase& c = GetParam();
    const std::uint32_t entries = 1u << c.bpp;
    // Odd sizes and an index pattern that changes within each byte.
    Image image = Paletted(c.bpp, 37, 23, c.entry, [entries](auto x, auto y) {
        // The remainder keeps the index inside the palette at each depth: at 4 bits, x = 5 and y =
        // 2 give 41 % 16 = 9.
        return static_cast<std::uint8_t>((x * 7 + y * 3) % entries);
    });
    image.AlphaPaletteEnable(c.paletteAlphaEnabled);
    Image widened = image;
    // The reference must not carry over alpha bytes that are stored but not enabled, because the
    // comparison at the end includes alpha. They are cleared in the copy only; `image` keeps them,
    // so ResampleSmooth has to ignore them itself.
    if (!c.paletteAlphaEnabled) {
        for (std::uint32_t i = 0; i < entries; ++i) {
            widened.GetPalette()[i].alpha = 0;
        }
    }
    ASSERT_TRUE(widened.IncreaseBpp(24));
    // Checks the reference before it is used, so a wrong widening is not mistaken for a fault of
    // the resampler.
    ASSERT_EQ(widened.HasAlpha(), c.expectedAlphaPlane);

    // Both pictures go through the same filter to the same size, so the pixels can be compared for
    // equality instead of closeness.
    ASSERT_TRUE(ResampleSmooth(image, 14, 9));
    ASSERT_TRUE(ResampleSmooth(widened, 14, 9));
    EXPECT_EQ(image.GetBpp(), c.expectedBpp);
    EXPECT_EQ(image.HasAlpha(), c.expectedAlphaPlane);
    if (c.expectedBpp == 8) {
        EXPECT_TRUE(image.IsGrayRamp());
        EXPECT_FALSE(image.AlphaPaletteIsEnabled() && image.HasAlpha())
            << "the plane replaces the palette alpha";
    }
    EXPECT_EQ(Pixels(image), Pixels(widened));
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothResampleDepth, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- sizes: thin pictures, one pixel, and what is refused ----

struct ShapeCase {
    const char* name;
    std::int32_t sourceWidth, sourceHeight, width, height;
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

// A side of one pixel leaves the kernel a single source pixel, with all its other taps outside the
// picture. "row_to_column" reduces one side by 40 and enlarges the other by 40 in the same call.
const ShapeCase kShapes[] = {
    {"column_reduced", 1, 40, 1, 13},   {"row_reduced", 40, 1, 13, 1},
    {"column_widened", 1, 40, 5, 90},   {"row_to_column", 40, 1, 1, 40},
    {"one_pixel_enlarged", 1, 1, 7, 5}, {"to_one_pixel", 33, 21, 1, 1},
};

class SmoothResampleShape : public ::testing::TestWithParam<ShapeCase> {};

// Weights summing to exactly one keep a flat picture exactly flat, alpha
// and colour, whatever the shape.
TEST_P(SmoothResampleShape, KeepsAFlatTranslucentPictureExactly) {
    const ShapeCase& c = GetParam();
    Image image = MakeRgb(c.sourceWidth, c.sourceHeight,
                          [](std::int32_t, std::int32_t) { return Bgra(200, 30, 90); });
    image.AlphaCreate();
    for (std::int32_t row = 0; row < c.sourceHeight; ++row) {
        // Alpha 180 is neither clear nor opaque, so the colour really has to be multiplied by
        // alpha and divided by it again.
        std::fill_n(image.GetAlphaRow(row), c.sourceWidth, 180);
    }
    ASSERT_TRUE(ResampleSmooth(image, c.width, c.height));
    ASSERT_EQ(image.GetWidth(), c.width);
    ASSERT_EQ(image.GetHeight(), c.height);
    const std::vector<PaletteEntry> pixels = Pixels(image);
    // The match is exact, which leaves no room for coarse steps in between: blue 90 at alpha 180
    // is 63.5 when premultiplied, and rounding that to 64 would come back as 91.
    EXPECT_EQ(std::ranges::count(pixels, Bgra(200, 30, 90, 180)), c.width * c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothResampleShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SmoothResample, RefusesSidesThatAreNotPositiveAndResultsAboveTheLimit) {
    const Image original = PhotoLike(9, 7, true);
    // The product is 2 to the power of 30, which still fits in 32 bits, so this case tests the
    // pixel limit and not an overflow.
    const std::int32_t huge = 1 << 15;  // huge x huge is four times kMaxImagePixels
    for (const auto& [width, height] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {0, 5}, {5, 0}, {-3, 5}, {5, -1}, {huge, huge}}) {
        Image image = original;
        EXPECT_FALSE(ResampleSmooth(image, width, height)) << width << "x" << height;
        // A refusal must leave the picture as it was, so a caller can go on using it after a false
        // result.
        EXPECT_EQ(Pixels(image), Pixels(original));
    }
    // A picture that was never created has no pixels to sample and is refused even though the
    // requested size is valid.
    Image empty;
    EXPECT_FALSE(ResampleSmooth(empty, 4, 4));
    // Asking for the present size counts as success and must return the very same pixels, alpha
    // included.
    Image same = original;
    EXPECT_TRUE(ResampleSmooth(same, 9, 7));
    EXPECT_EQ(Pixels(same), Pixels(original));
}

// ResampleSmooth replaces the pixels of the object it is given; this checks that the type, the
// flag and the metadata come through that replacement.
TEST(SmoothResample, KeepsFormatMetadataAndTheDecodedInPartFlag) {
    Image image = PhotoLike(30, 20, false);
    image.SetType(kFormatPng);
    image.SetDecodedInPart(true);
    image.Metadata().xmp = {'<', 'x', '/', '>'};
    ASSERT_TRUE(ResampleSmooth(image, 11, 8));
    EXPECT_EQ(image.GetType(), static_cast<std::uint32_t>(kFormatPng));
    EXPECT_TRUE(image.DecodedInPart());
    EXPECT_EQ(image.Metadata().xmp, (std::vector<std::uint8_t>{'<', 'x', '/', '>'}));
}

// ---- threads ----

TEST(SmoothResample, GivesTheSameResultOnOneThreadAsOnThePool) {
    // With one core the pooled run would itself use one thread, and comparing it with the second
    // run would prove nothing.
    const std::size_t cores = CoresThisProcessMayUse();
    if (cores < 2) {
        GTEST_SKIP() << "one core: the pool has no helpers";
    }
    const Image source = PhotoLike(301, 203, true);
    // From 301 x 203 the three sizes reduce both sides, enlarge both, and enlarge the width while
    // reducing the height.
    for (const auto& [width, height] :
         std::vector<std::pair<std::int32_t, std::int32_t>>{{97, 61}, {450, 390}, {1000, 50}}) {
        Image pooled = source;
        ASSERT_TRUE(ResampleSmooth(pooled, width, height));
        Image alone = source;
        {
            // Every core busy with a file of its own leaves this one thread.
            std::vector<std::unique_ptr<FileInFlight>> files;
            // The objects count as files in work for as long as they live. The block ends their
            // lives before the next size, whose first run is meant to have the pool again.
            for (std::size_t i = 0; i < cores; ++i) {
                files.push_back(std::make_unique<FileInFlight>());
            }
            // Makes sure that the load had its effect; otherwise both runs could use several
            // threads and the comparison would be empty.
            ASSERT_EQ(ThreadsForOneFile(), 1u);
            ASSERT_TRUE(ResampleSmooth(alone, width, height));
        }
        // Equality is exact, so the way the work is divided among threads must not influence any
        // rounding.
        EXPECT_EQ(Pixels(pooled), Pixels(alone)) << width << "x" << height;
    }
}

}  // namespace
}  // namespace pictavor
