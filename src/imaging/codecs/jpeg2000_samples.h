#pragma once

// The samples OpenJPEG decodes, turned into our image: grey becomes an 8-bit
// grey-ramp image, colour 24 bits, a second (grey) or fourth (colour)
// component the alpha plane; subsampled components are upsampled by
// repetition and samples scaled to 8 bits.
#include <openjpeg.h>

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace pictavor::jpeg2000 {

// Decoded images with more components than grey/RGB plus alpha are refused.
constexpr OPJ_UINT32 kMaxComponents = 4;

// True when every component has samples we can convert.
bool ComponentsUsable(const opj_image_t& image);

// What the samples decoded into: every band must give the same.
struct SampleLayout {
    int colourSpace = 0;
    std::vector<std::array<OPJ_UINT32, 4>> components;  // dx, dy, precision, signed

    bool operator==(const SampleLayout&) const = default;
};

// The layout of a decoded band.
SampleLayout LayoutOf(const opj_image_t& image);

// Creates an image of the picture's size and the decoded components' kind.
bool CreateFor(const opj_image_t& decoded, std::int32_t width, std::int32_t height, Image& image);

// Converts the band the library holds into picture rows [firstRow,
// firstRow + rows).
void FillRows(const opj_image_t& source, std::int32_t firstRow, std::int32_t rows, Image& image);

}  // namespace pictavor::jpeg2000
