#pragma once

#include <optional>
#include <string_view>

#include "imaging/image.h"

namespace pictavor {

// True when the picture has transparent parts: an alpha plane, or palette
// alpha that is switched on and says something.
bool HasTransparency(const Image& image);

// Puts the picture on an opaque background: each pixel becomes its colour
// over `background` by its alpha, and the alpha goes. A paletted picture
// keeps its depth where it can: its palette entries are blended (grey
// pictures on a grey background keep the grey ramp); a grey picture on a
// coloured background becomes 24-bit. Pictures without transparency are
// left alone.
void FlattenOnto(Image& image, PaletteEntry background);

// "#rrggbb", "#rgb" or a colour name (white, black, grey or gray, silver,
// red, green, lime, blue, navy, yellow, cyan, magenta, orange, ...), in any
// letter case. Empty for anything else.
std::optional<PaletteEntry> ParseColour(std::string_view text);

}  // namespace pictavor
