/*
 * Blends transparent pictures onto an opaque background, and turns colour text into a palette
 * entry. FlattenOnto chooses a helper by where the alpha is held and by whether the result can
 * stay a grey ramp: pixels are blended through the alpha plane, grey indices through the palette's
 * alpha, or the palette entries themselves. The alpha is dropped or switched off only after the
 * blending has read it.
 */
#include "imaging/transparency.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace pictavor {

namespace {

std::uint8_t Over(std::uint8_t colour, std::uint8_t back, std::uint8_t alpha) {
    // The weights add up to 255, so the result stays within a byte, and 127 rounds to nearest.
    // Colour 200 over 100 at alpha 128 is (25600 + 12700 + 127) / 255 = 150.
    return static_cast<std::uint8_t>((colour * alpha + back * (255 - alpha) + 127) / 255);
}

bool PaletteAlphaInUse(const Image& image) {
    return image.GetBpp() != 24 && image.AlphaPaletteIsEnabled() && image.AlphaPaletteIsValid();
}

bool IsGrey(PaletteEntry colour) {
    return colour.red == colour.green && colour.green == colour.blue;
}

// Needs an alpha plane and either 24-bit pixels, stored blue, green, red, or an 8-bit grey ramp.
void FlattenPlane(Image& image, PaletteEntry background) {
    for (std::int32_t row = 0; row < image.GetHeight(); ++row) {
        std::uint8_t* pixel = image.GetBits(row);
        const std::uint8_t* alpha = image.GetAlphaRow(row);
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            if (image.GetBpp() == 24) {
                pixel[3 * x] = Over(pixel[3 * x], background.blue, alpha[x]);
                pixel[3 * x + 1] = Over(pixel[3 * x + 1], background.green, alpha[x]);
                pixel[3 * x + 2] = Over(pixel[3 * x + 2], background.red, alpha[x]);
            } else {  // 8-bit grey ramp on a grey background
                // On the ramp the index is the grey value itself, so it can be blended directly;
                // the background is grey here, so any of its channels would serve.
                pixel[x] = Over(pixel[x], background.red, alpha[x]);
            }
        }
    }
    image.AlphaDelete();
}

// Each entry over the background by its own alpha; the pixels keep their
// indices.
void FlattenPalette(Image& image, PaletteEntry background) {
    PaletteEntry* palette = image.GetPalette();
    for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
        PaletteEntry& entry = palette[i];
        // The right-hand side is worked out in full before it is assigned, so all three blends
        // still see the entry's old alpha.
        entry = {Over(entry.blue, background.blue, entry.alpha),
                 Over(entry.green, background.green, entry.alpha),
                 Over(entry.red, background.red, entry.alpha), 0};
    }
    image.AlphaPaletteEnable(false);
}

// A grey-ramp picture with palette alpha on a grey background: the pixels
// take the grey they show, so the palette stays the ramp.
void FlattenGreyIndices(Image& image, std::uint8_t back) {
    const PaletteEntry* palette = image.GetPalette();
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            const std::uint8_t index = image.GetPixelIndex(x, y);
            // Index 100 with alpha 0 on a back of 255 becomes index 255, which the ramp shows as
            // white.
            image.SetPixelIndex(x, y, Over(index, back, palette[index].alpha));
        }
    }
    // The alphas are cleared only after the last pixel, because the loop above looks them up for
    // each one.
    for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
        image.GetPalette()[i].alpha = 0;
    }
    image.AlphaPaletteEnable(false);
}

}  // namespace

bool HasTransparency(const Image& image) {
    return image.HasAlpha() || PaletteAlphaInUse(image);
}

void FlattenOnto(Image& image, PaletteEntry background) {
    if (!image.IsValid() || !HasTransparency(image)) {
        return;
    }
    // Decided before any depth change, since IncreaseBpp alters what GetBpp reports.
    const bool greyKept = image.GetBpp() == 8 && image.IsGrayRamp() && IsGrey(background);
    if (image.HasAlpha()) {
        if (image.GetBpp() != 24 && !greyKept) {
            // FlattenPlane treats anything but 24 bits as a grey ramp, so other indices must
            // become colours first.
            image.IncreaseBpp(24);
        }
        FlattenPlane(image, background);
        // The plane takes precedence over palette alpha, which is switched off too so that
        // HasTransparency does not still find it.
        image.AlphaPaletteEnable(false);
    } else if (greyKept) {
        FlattenGreyIndices(image, background.red);
    } else if (image.IsGrayRamp()) {
        // Blended entries would leave the ramp, which grey-only writers need.
        image.IncreaseBpp(24);
        // Relies on IncreaseBpp having turned the palette alpha into an alpha plane, which is read
        // row by row here.
        FlattenPlane(image, background);
        image.AlphaPaletteEnable(false);
    } else {
        FlattenPalette(image, background);
    }
}

std::optional<PaletteEntry> ParseColour(std::string_view text) {
    std::string lower(text);
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    if (!lower.empty() && lower[0] == '#' && (lower.size() == 7 || lower.size() == 4)) {
        const bool shortForm = lower.size() == 4;
        std::array<int, 3> channel{};
        for (std::size_t i = 0; i < 3; ++i) {
            // The short form uses each digit twice: "#f80" gives 255, 136, 0. The long form reads
            // pairs: "#ff8000" gives 255, 128, 0.
            const int high = hexDigit(lower[shortForm ? 1 + i : 1 + 2 * i]);
            const int low = hexDigit(lower[shortForm ? 1 + i : 2 + 2 * i]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            channel[i] = high * 16 + low;
        }
        // PaletteEntry starts with blue, so the channels, parsed red first, go in reversed.
        return PaletteEntry{static_cast<std::uint8_t>(channel[2]),
                            static_cast<std::uint8_t>(channel[1]),
                            static_cast<std::uint8_t>(channel[0]), 0};
    }
    struct Named {
        std::string_view name;
        std::uint8_t red, green, blue;
    };
    // Names must be lower case here, as they are compared whole with the lowered text; surrounding
    // spaces are not trimmed and prevent a match.
    static constexpr Named kNames[] = {
        {"white", 255, 255, 255}, {"black", 0, 0, 0},        {"grey", 128, 128, 128},
        {"gray", 128, 128, 128},  {"silver", 192, 192, 192}, {"red", 255, 0, 0},
        {"green", 0, 128, 0},     {"lime", 0, 255, 0},       {"blue", 0, 0, 255},
        {"navy", 0, 0, 128},      {"yellow", 255, 255, 0},   {"cyan", 0, 255, 255},
        {"aqua", 0, 255, 255},    {"magenta", 255, 0, 255},  {"fuchsia", 255, 0, 255},
        {"maroon", 128, 0, 0},    {"olive", 128, 128, 0},    {"purple", 128, 0, 128},
        {"teal", 0, 128, 128},    {"orange", 255, 165, 0},
    };
    for (const Named& named : kNames) {
        if (named.name == lower) {
            return PaletteEntry{named.blue, named.green, named.red, 0};
        }
    }
    return std::nullopt;
}

}  // namespace pictavor
