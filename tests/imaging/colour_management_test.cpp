// Conversion to sRGB through Little CMS, checked against Little CMS's own
// transicc and ImageMagick on profiles built here and on a real CMYK one.

#include "imaging/colour_management.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "test_images.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A CMYK press profile that Debian ships with Ghostscript (libgs-common).
const fs::path kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
// The real ImageMagick; /usr/local/bin may hold something else of that name.
const std::string kConvert = "/usr/bin/convert";

// ---- profiles built with Little CMS ----

struct ProfileCloser {
    // A cmsHPROFILE is a plain void*, so the owning pointer is a unique_ptr<void> and needs this
    // deleter. unique_ptr skips the call for null, so a profile that could not be created is not
    // closed.
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct CurveFreer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using OwnedProfile = std::unique_ptr<void, ProfileCloser>;
using OwnedCurve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// Little CMS writes a profile in two passes: with a null buffer it only reports the size, then it
// fills a buffer of that size. An empty result stands for a null profile or a failed size query.
Bytes Serialised(const OwnedProfile& profile) {
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size)) {
        return {};
    }
    Bytes bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

// All three channels share one curve. It is only borrowed: the callers keep it in an OwnedCurve,
// which frees it after the profile has been turned into bytes.
Bytes RgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    return Serialised(OwnedProfile(cmsCreateRGBProfile(&d65, &primaries, curves)));
}

constexpr cmsCIExyYTRIPLE kAdobePrimaries = {
    {0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
constexpr cmsCIExyYTRIPLE kSrgbPrimaries = {
    {0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};

Bytes AdobeRgbProfile() {
    // 563/256 is 2.19921875, the Adobe RGB gamma. Written as a fraction of 256 it fits the 8.8
    // fixed-point number of an ICC gamma curve without rounding.
    const OwnedCurve gamma(cmsBuildGamma(nullptr, 563.0 / 256));
    return RgbProfile(kAdobePrimaries, gamma.get());
}

// sRGB as many cameras and editors write it: its curve as a table of 1024
// entries rather than Little CMS's formula.
Bytes TabulatedSrgbProfile() {
    std::vector<cmsUInt16Number> table(1024);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double v = static_cast<double>(i) / (table.size() - 1);
        // The sRGB decoding formula: a straight line near black, a power curve above it. With 1024
        // entries, i = 41 gives v = 0.0401 and is the last on the line; i = 1023 gives v = 1 and
        // the table value 65535.
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        table[i] = static_cast<cmsUInt16Number>(std::lround(linear * 65535));
    }
    const OwnedCurve curve(cmsBuildTabulatedToneCurve16(
        nullptr, static_cast<cmsUInt32Number>(table.size()), table.data()));
    return RgbProfile(kSrgbPrimaries, curve.get());
}

// Shares its primaries with sRGB but has a pure power curve, so it shows whether recognition looks
// at the curve as well as the primaries.
Bytes SrgbGammaProfile(double gamma) {
    const OwnedCurve curve(cmsBuildGamma(nullptr, gamma));
    return RgbProfile(kSrgbPrimaries, curve.get());
}

Bytes GreyProfile(double gamma) {
    const OwnedCurve curve(cmsBuildGamma(nullptr, gamma));
    // D50 is the white of the ICC connection space, so the grey axis needs no shift of white and
    // only the curve changes the levels.
    return Serialised(OwnedProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve.get())));
}

Bytes BuiltInSrgb() {
    return Serialised(OwnedProfile(cmsCreate_sRGBProfile()));
}

using testing::ReadBytes;
using testing::WriteBytes;

// ---- the oracles ----

bool RunTool(const std::string& command) {
    // The command goes through the shell, which is what makes redirections inside it work. A tool
    // that is missing, fails or runs past 120 seconds gives a non-zero status and so false.
    return std::system(("timeout 120 " + command + " 2>/dev/null").c_str()) == 0;
}

// Single quotes stop the shell from splitting a path at spaces or expanding characters in it.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

using Colour = std::array<int, 3>;  // red, green, blue

// transicc (perceptual, to its built-in sRGB) on each colour; grey profiles
// take one value per colour, the red one.
std::vector<Colour> Transicc(const fs::path& folder, const Bytes& profile,
                             const std::vector<Colour>& colours, bool grey) {
    WriteBytes(folder / "source.icc", profile);
    std::ostringstream input;
    for (const Colour& c : colours) {
        // One colour per line: {200, 40, 180} becomes "200 40 180", while the grey {64, 64, 64}
        // becomes just "64", because a grey profile has one channel.
        input << c[0];
        if (!grey) {
            input << ' ' << c[1] << ' ' << c[2];
        }
        input << '\n';
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before transicc reads it.
    std::ofstream(folder / "values.txt") << input.str();
    const fs::path output = folder / "transicc.txt";
    // The terse output of -n is what the reading loop below can parse. The quotes around *sRGB
    // keep the shell from treating the star as a file pattern.
    if (!RunTool("transicc -t0 -n -s -i " + Quoted(folder / "source.icc") + " -o '*sRGB' < " +
                 Quoted(folder / "values.txt") + " > " + Quoted(output))) {
        return {};
    }
    std::ifstream in(output);
    std::vector<Colour> result;
    double r = 0, g = 0, b = 0;
    // Reading stops at the first thing that is not a number, so unexpected output gives a short
    // list. The caller compares the list's size with the number of colours to notice that.
    while (in >> r >> g >> b) {
        result.push_back({static_cast<int>(std::lround(r)), static_cast<int>(std::lround(g)),
                          static_cast<int>(std::lround(b))});
    }
    return result;
}

::testing::AssertionResult Near(const Colour& expected, PaletteEntry got, int tolerance) {
    const Colour ours = {got.red, got.green, got.blue};
    // Each channel is judged alone: with a tolerance of 2, an expected 128 accepts 126 to 130.
    // Alpha is not compared.
    for (int c = 0; c < 3; ++c) {
        if (std::abs(ours[c] - expected[c]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "got (" << ours[0] << ", " << ours[1] << ", " << ours[2] << "), expected ("
                   << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- conversions against transicc ----

enum class Kind { kColourPixels, kPalette, kGreyRamp, kGreyPalette };

// The profile is given as a function, so it is built inside the test that uses it. The name ends
// up in the test's name, where GoogleTest accepts only letters, digits and underscores, and each
// name must be unique.
struct ConversionCase {
    const char* name;
    std::function<Bytes()> profile;
    Kind kind;
};
// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would dump
// the bytes of the struct.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<Colour> kColours = {{200, 40, 180}, {0, 0, 0},       {255, 255, 255},
                                      {30, 200, 90},  {128, 128, 128}, {255, 0, 0}};
// The channels are equal in every entry: Transicc passes on only the red one for grey profiles,
// and the ramp picture stores only that one as its index.
const std::vector<Colour> kGreys = {{0, 0, 0},       {10, 10, 10},    {64, 64, 64},
                                    {128, 128, 128}, {200, 200, 200}, {255, 255, 255}};

// One pixel per colour in a row; colour pictures get an alpha plane too, and
// paletted ones have their colours at odd indices.
Image Picture(Kind kind, const std::vector<Colour>& colours) {
    Image image;
    const auto width = static_cast<std::int32_t>(colours.size());
    switch (kind) {
        case Kind::kColourPixels:
            image.Create(width, 1, 24);
            image.AlphaCreate();
            for (std::int32_t x = 0; x < width; ++x) {
                const Colour& c = colours[x];
                // The colour is listed blue first, the reverse of Colour, hence c[2], c[1], c[0].
                image.SetPixelColor(
                    x, 0,
                    {static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[1]),
                     static_cast<std::uint8_t>(c[0]), 255});
                // A different alpha for each pixel, 0, 10, 20 and so on, so that a plane that was
                // cleared, filled or shifted is noticed.
                image.GetAlphaRow(0)[x] = static_cast<std::uint8_t>(10 * x);
            }
            break;
        case Kind::kPalette:
        case Kind::kGreyPalette:
            // Four bits allow indices up to 15. Six colours at odd places reach 2 * 5 + 1 = 11;
            // more than eight colours would not fit.
            image.Create(width, 1, 4);
            for (std::int32_t x = 0; x < width; ++x) {
                const Colour& c = colours[x];
                // The gaps between used entries would reveal a conversion that compacts or
                // reorders the palette, and the entry's alpha x one that overwrites the fourth
                // byte.
                image.GetPalette()[2 * x + 1] = {
                    static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[1]),
                    static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(x)};
                image.SetPixelIndex(x, 0, static_cast<std::uint8_t>(2 * x + 1));
            }
            break;
        case Kind::kGreyRamp:
            image.Create(width, 1, 8);
            // With the grey ramp as palette, a pixel's index is its grey level, so the levels are
            // written directly as indices below.
            image.SetGrayPalette();
            for (std::int32_t x = 0; x < width; ++x) {
                image.SetPixelIndex(x, 0, static_cast<std::uint8_t>(colours[x][0]));
            }
            break;
    }
    return image;
}

class ConversionToSrgb : public ::testing::TestWithParam<ConversionCase> {
  protected:
    TestFolder folder_;
};

// The same profile bytes and the same colours go to transicc and to ConvertToSrgb. Picture puts
// colour x at pixel x, so the two results can be compared by position.
TEST_P(ConversionToSrgb, AgreesWithTransiccAndDropsTheProfile) {
    const ConversionCase& c = GetParam();
    const bool grey = c.kind == Kind::kGreyRamp || c.kind == Kind::kGreyPalette;
    const std::vector<Colour>& colours = grey ? kGreys : kColours;
    const Bytes profile = c.profile();
    const std::vector<Colour> expected = Transicc(folder_.path(), profile, colours, grey);
    // This must stop the test rather than only record a failure, because the loop below indexes
    // expected by pixel.
    ASSERT_EQ(expected.size(), colours.size()) << "transicc (liblcms2-utils) gave no answer";

    Image image = Picture(c.kind, colours);
    ASSERT_TRUE(image.Metadata().SetIcc(profile));
    std::string reason;
    ASSERT_TRUE(ConvertToSrgb(image, reason)) << reason;
    EXPECT_TRUE(image.Metadata().icc.empty());
    for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
        EXPECT_TRUE(Near(expected[x], image.GetPixelColor(x, 0), 2)) << c.name << ", pixel " << x;
    }
    // What a conversion must leave alone depends on the kind of picture: the alpha plane, the
    // indices and palette alpha, or the ramp itself.
    switch (c.kind) {
        case Kind::kColourPixels:
            for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
                EXPECT_EQ(image.GetAlphaRow(0)[x], 10 * x) << "alpha of pixel " << x;
            }
            break;
        case Kind::kPalette:
        case Kind::kGreyPalette:
            for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
                EXPECT_EQ(image.GetPixelIndex(x, 0), 2 * x + 1) << "index of pixel " << x;
                EXPECT_EQ(image.GetPalette()[2 * x + 1].alpha, x) << "palette alpha " << x;
            }
            break;
        case Kind::kGreyRamp:
            // If the palette is still the ramp, the converted levels have to be in the pixel
            // indices.
            EXPECT_TRUE(image.IsGrayRamp()) << "a grey picture stays the grey ramp";
            break;
    }
    if (grey) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            // The tolerance above would let a slight tint such as (126, 128, 130) pass for 128, so
            // equality of the channels is checked exactly.
            const PaletteEntry p = image.GetPixelColor(x, 0);
            EXPECT_TRUE(p.red == p.green && p.green == p.blue) << "pixel " << x << " stays grey";
        }
    }
}

// GreyProfile needs a gamma but the case's function takes no argument, so lambdas fix it at 1.8.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ConversionToSrgb,
    ::testing::Values(
        ConversionCase{"AdobeRgbColourPixels", AdobeRgbProfile, Kind::kColourPixels},
        ConversionCase{"AdobeRgbPalette", AdobeRgbProfile, Kind::kPalette},
        ConversionCase{"Gamma18GreyRamp", [] { return GreyProfile(1.8); }, Kind::kGreyRamp},
        ConversionCase{"Gamma18GreyPalette", [] { return GreyProfile(1.8); }, Kind::kGreyPalette}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
        return std::string(info.param.name);
    });

// ---- sRGB recognised ----

TEST(SrgbProfile, IsRecognisedAndLeftAlone) {
    EXPECT_TRUE(IsSrgbProfile(BuiltInSrgb()));
    EXPECT_TRUE(IsSrgbProfile(TabulatedSrgbProfile()));
    EXPECT_FALSE(IsSrgbProfile(AdobeRgbProfile()));
    // A 2.2 power curve lies close to the sRGB one, which makes this the nearest miss of the
    // profiles tried here.
    EXPECT_FALSE(IsSrgbProfile(SrgbGammaProfile(2.2))) << "sRGB's primaries, another curve";
    EXPECT_FALSE(IsSrgbProfile(GreyProfile(2.2)));
    EXPECT_FALSE(IsSrgbProfile(Bytes(200, 0x41)));

    Image image = Picture(Kind::kColourPixels, kColours);
    const Bytes profile = TabulatedSrgbProfile();
    ASSERT_TRUE(image.Metadata().SetIcc(profile));
    // The picture is one row high, so a single stride from row 0 covers all its pixels.
    const Bytes pixels(image.GetBits(0), image.GetBits(0) + image.GetStride());
    std::string reason;
    // True means that the pixels are sRGB afterwards, and therefore also covers the case where
    // nothing had to be converted.
    EXPECT_TRUE(ConvertToSrgb(image, reason));
    EXPECT_EQ(Bytes(image.GetBits(0), image.GetBits(0) + image.GetStride()), pixels);
    EXPECT_EQ(image.Metadata().icc, profile) << "an sRGB profile stays with its pixels";
}

TEST(SrgbProfile, NothingToDoWithoutAProfile) {
    Image image = Picture(Kind::kColourPixels, kColours);
    const Bytes pixels(image.GetBits(0), image.GetBits(0) + image.GetStride());
    std::string reason;
    EXPECT_TRUE(ConvertToSrgb(image, reason));
    EXPECT_EQ(Bytes(image.GetBits(0), image.GetBits(0) + image.GetStride()), pixels);
}

// ---- refused profiles ----

Bytes CutShort(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    // ICC files store numbers with the highest byte first. Each byte is widened before the shift,
    // since an int could overflow for a top byte of 128 or more. The bytes 0, 0, 1, 244 give 500.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// The Adobe RGB profile with the type of its red colourant tag made unknown
// to any reader.
Bytes AdobeRgbWithDamagedColourant() {
    Bytes profile = AdobeRgbProfile();
    for (std::uint32_t i = 0; i < BigEndian32(profile.data() + 128); ++i) {
        // The 128-byte ICC header is followed by a 4-byte tag count, then by 12-byte entries of
        // signature, offset and size. Entry 2 thus starts at 132 + 24 = 156.
        const std::uint8_t* entry = profile.data() + 128 + 4 + 12 * i;
        if (std::memcmp(entry, "rXYZ", 4) == 0) {
            // The second field of the entry is the offset of the tag's data, whose first four
            // bytes name its type. Only these change, so the tag table still lists the tag but its
            // content cannot be interpreted.
            std::memset(profile.data() + BigEndian32(entry + 4), 'Z', 4);
        }
    }
    return profile;
}

// The Adobe RGB profile with every curve tag renamed to a private one, so
// that its colours cannot be computed.
Bytes AdobeRgbWithoutCurves() {
    Bytes profile = AdobeRgbProfile();
    for (std::uint32_t i = 0; i < BigEndian32(profile.data() + 128); ++i) {
        std::uint8_t* signature = profile.data() + 128 + 4 + 12 * i;
        // Comparing from the second letter matches rTRC, gTRC and bTRC alike. Replacing the first
        // letter is then enough: the tag at index 5 becomes xTRC, as 5 % 4 is 1.
        if (std::memcmp(signature + 1, "TRC", 3) == 0) {
            signature[0] = static_cast<std::uint8_t>('w' + i % 4);  // private, and each its own
        }
    }
    return profile;
}

struct RefusedCase {
    const char* name;
    std::function<Bytes()> profile;
    Kind kind;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedProfile : public ::testing::TestWithParam<RefusedCase> {};

// A refusal must change nothing: the function returns false, explains itself in reason, prints
// nothing, and leaves both profile and pixels as they were.
TEST_P(RefusedProfile, LeavesPixelsAndProfileAndSaysWhy) {
    const RefusedCase& c = GetParam();
    Image image = Picture(c.kind, c.kind == Kind::kGreyRamp ? kGreys : kColours);
    // Set as it stands: some of these would not pass the decoders' checks.
    image.Metadata().icc = c.profile();
    // Copied after the profile is set and before the conversion, so it records both for the
    // comparisons below.
    const Image before = image;
    std::string reason;
    ::testing::internal::CaptureStderr();
    const bool converted = ConvertToSrgb(image, reason);
    // This also ends the capture and gives stderr back. The text has to be empty because the
    // explanation belongs in reason.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(converted);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix. The next check demands some text after it.
    EXPECT_EQ(reason.rfind("colour profile refused: ", 0), 0u) << reason;
    EXPECT_GT(reason.size(), std::string("colour profile refused: ").size());
    EXPECT_EQ(printed, "");
    EXPECT_EQ(image.Metadata().icc, before.Metadata().icc);
    for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
        EXPECT_EQ(image.GetPixelColor(x, 0), before.GetPixelColor(x, 0)) << "pixel " << x;
    }
    std::cout << c.name << ": " << reason << "\n";
}

// The cases cover bytes that are no complete profile, profiles with unusable tags, and sound
// profiles for another colour space than the pixels'. Cutting at 200 bytes leaves the header, the
// tag count and five whole table entries.
INSTANTIATE_TEST_SUITE_P(
    Profiles, RefusedProfile,
    ::testing::Values(
        RefusedCase{"NotAProfile", [] { return Bytes(300, 0x41); }, Kind::kColourPixels},
        RefusedCase{"CutShort", [] { return CutShort(AdobeRgbProfile(), 200); },
                    Kind::kColourPixels},
        RefusedCase{"DamagedColourantTag", AdobeRgbWithDamagedColourant, Kind::kColourPixels},
        RefusedCase{"WithoutCurves", AdobeRgbWithoutCurves, Kind::kPalette},
        RefusedCase{"GreyProfileOnColourPixels", [] { return GreyProfile(1.8); },
                    Kind::kColourPixels},
        RefusedCase{"GreyProfileOnAColourPalette", [] { return GreyProfile(1.8); }, Kind::kPalette},
        RefusedCase{"CmykProfileOnColourPixels", [] { return ReadBytes(kCmykProfile); },
                    Kind::kColourPixels}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---- CMYK files through their profile ----

// Eight flat patches of 8 x 16 pixels: flat, so that JPEG keeps them close.
const std::vector<Colour> kPatches = {{200, 40, 180}, {30, 200, 90},   {250, 220, 30},
                                      {20, 60, 160},  {128, 128, 128}, {240, 240, 240},
                                      {10, 10, 10},   {255, 0, 0}};

void WritePatchesPpm(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n64 16\n255\n";
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Every 8 columns take the next patch, so x = 17 falls in patch 2. The edges lie
                // on JPEG's 8 x 8 block boundaries, so no block mixes two colours.
                out.put(static_cast<char>(kPatches[x / 8][c]));
            }
        }
    }
}

// A failed decode is not reported here; the comparison with ImageMagick asks IsValid of the
// pictures it gets back.
Image Decoded(const fs::path& path) {
    Image image;
    const Bytes bytes = ReadBytes(path);
    image.Decode(bytes.data(), bytes.size());
    return image;
}

// The largest difference of any sample between two pictures of one size.
int LargestDifference(const Image& a, const Image& b) {
    // Stays 0 if the first picture has no pixels. Its size alone drives the loops, so the second
    // must be at least as large. Alpha is not counted.
    int largest = 0;
    for (std::int32_t y = 0; y < a.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < a.GetWidth(); ++x) {
            const PaletteEntry p = a.GetPixelColor(x, y);
            const PaletteEntry q = b.GetPixelColor(x, y);
            largest = std::max({largest, std::abs(p.red - q.red), std::abs(p.green - q.green),
                                std::abs(p.blue - q.blue)});
        }
    }
    return largest;
}

// withProfile steers both how Write makes the inks and how Reference turns them back, so the two
// must be given the same value.
struct CmykCase {
    const char* name;
    const char* extension;
    const char* options;  // how ImageMagick writes the file
    bool withProfile;
};
void PrintTo(const CmykCase& c, std::ostream* os) {
    *os << c.name;
}

class CmykFile : public ::testing::TestWithParam<CmykCase> {
  protected:
    // A failed assertion here keeps the test body from running. The two files written are inputs
    // of Write and Reference, which expect them in the folder.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kCmykProfile)) << kCmykProfile << " (libgs-common) is missing";
        WritePatchesPpm(dir_ / "patches.ppm");
        WriteBytes(dir_ / "srgb.icc", BuiltInSrgb());
    }
    // Our patches as CMYK, through the CMYK profile (kept in the file) or
    // as plain ink amounts.
    fs::path Write(const CmykCase& c) {
        const fs::path file = dir_ / (std::string("cmyk.") + c.extension);
        // ImageMagick applies options in order. The PPM carries no profile, so the first -profile
        // declares its pixels sRGB and the second converts them to CMYK and stays in the file.
        // Swapped, they would declare the pixels CMYK.
        const std::string inks = c.withProfile ? "-profile " + Quoted(dir_ / "srgb.icc") +
                                                     " -profile " + Quoted(kCmykProfile)
                                               : std::string("-colorspace CMYK");
        EXPECT_TRUE(RunTool(kConvert + " " + Quoted(dir_ / "patches.ppm") + " " + inks + " " +
                            c.options + " " + Quoted(file)))
            << "ImageMagick could not write " << file;
        return file;
    }
    // What ImageMagick shows: through the file's profile to sRGB, or the
    // plain conversion when it has none.
    Image Reference(const fs::path& file, bool withProfile) {
        const fs::path out = dir_ / "reference.ppm";
        // One -profile is enough here, because the file already carries its source profile. The
        // intent comes first since the conversion happens when -profile is reached.
        const std::string toSrgb =
            withProfile ? "-intent Perceptual -profile " + Quoted(dir_ / "srgb.icc") : "";
        EXPECT_TRUE(RunTool(kConvert + " " + Quoted(file) + " " + toSrgb + " " + Quoted(out)));
        return Decoded(out);
    }

    TestFolder folder_;
    // Declared after folder_ because members are initialised in the order of declaration and this
    // one calls into folder_.
    const fs::path& dir_ = folder_.path();
};

// The same file is read twice, once converted by ImageMagick and once by our decoder alone, so any
// loss from writing it affects both sides.
TEST_P(CmykFile, DecodesAsImageMagickShowsIt) {
    const CmykCase& c = GetParam();
    const fs::path file = Write(c);
    const Image reference = Reference(file, c.withProfile);
    ASSERT_TRUE(reference.IsValid());
    const Image ours = Decoded(file);
    ASSERT_TRUE(ours.IsValid());
    // The four ink channels, of 8 or 16 bits, must come out as three colour channels of 8 bits.
    ASSERT_EQ(ours.GetBpp(), 24);
    ASSERT_EQ(ours.GetWidth(), reference.GetWidth());
    // Both sides interpolate in tables Little CMS precalculates from the
    // profile, ImageMagick's finer than ours: a few levels apart in dark inks.
    EXPECT_LE(LargestDifference(ours, reference), 4);
    EXPECT_TRUE(ours.Metadata().icc.empty()) << "the pixels are sRGB, the profile is gone";
}

// JPEG is written at quality 100 to keep its loss small against the few levels allowed. The 16-bit
// case adds deeper samples and LZW compression to the TIFF path.
INSTANTIATE_TEST_SUITE_P(
    Files, CmykFile,
    ::testing::Values(CmykCase{"JpegWithProfile", "jpg", "-quality 100", true},
                      CmykCase{"TiffWithProfile", "tif", "-compress none", true},
                      CmykCase{"Tiff16WithProfile", "tif", "-depth 16 -compress lzw", true},
                      CmykCase{"JpegWithoutProfile", "jpg", "-quality 100", false},
                      CmykCase{"TiffWithoutProfile", "tif", "-compress none", false}),
    [](const ::testing::TestParamInfo<CmykCase>& info) { return std::string(info.param.name); });

// The profile matters: the same inks without it come out far from what it
// says they look like.
TEST_F(CmykFile, ProfileChangesTheColours) {
    // The name stays empty because this case is not a test parameter. GetParam has no value in a
    // TEST_F, which is why the case is passed to Write directly.
    const CmykCase withProfile{"", "tif", "-compress none", true};
    const fs::path file = Write(withProfile);
    const fs::path stripped = dir_ / "stripped.tif";
    // +profile with a star removes every profile without converting the pixels, so the inks stay
    // the same. The quotes keep the star from the shell.
    ASSERT_TRUE(RunTool(kConvert + " " + Quoted(file) + " +profile '*' -compress none " +
                        Quoted(stripped)));
    // The limit of 20 is well above the 4 levels allowed against ImageMagick, so ordinary
    // differences of rounding or interpolation cannot satisfy it.
    EXPECT_GT(LargestDifference(Decoded(file), Decoded(stripped)), 20);
}

}  // namespace
}  // namespace pictavor
