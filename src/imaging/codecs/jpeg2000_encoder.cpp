/*
 * Copies a 24-bit or grey-ramp image into an OpenJPEG image, one plane of samples per component,
 * and compresses it losslessly into the caller's vector. EncodeLossless checks the image kind, has
 * the planes built, sets the coding parameters and then drives the library's start, encode and end
 * calls over a memory stream. A failure at any of these steps gives kRefused.
 */
#include "imaging/codecs/jpeg2000_encoder.h"

#include <algorithm>
#include <cstring>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/jpeg2000_samples.h"
#include "imaging/codecs/jpeg2000_stream.h"

namespace pictavor::jpeg2000 {

namespace {

constexpr int kMaxResolutions = 6;

// The count includes the full size, so 1 means no halving at all. The shorter side decides: for
// 300 by 5 it goes 5, 2, 1 and the result is 3; from 32 pixels on the cap of 6 applies.
int ResolutionsFor(std::int32_t width, std::int32_t height) {
    // Each level halves the picture; the smallest must keep a pixel.
    int levels = 1;
    std::int32_t side = std::min(width, height);
    while (levels < kMaxResolutions && side >= 2) {
        side /= 2;
        ++levels;
    }
    return levels;
}

// Returns null when the library cannot create the image, which the caller must check. Alpha, when
// present, is the last component: index 1 after grey, 3 after colour.
OpjImagePtr MakeOpjImage(const Image& image) {
    const bool colour = image.GetBpp() == 24;
    const bool withAlpha = image.HasAlpha();
    const OPJ_UINT32 count = (colour ? 3 : 1) + (withAlpha ? 1 : 0);
    const auto width = static_cast<OPJ_UINT32>(image.GetWidth());
    const auto height = static_cast<OPJ_UINT32>(image.GetHeight());
    opj_image_cmptparm_t params[kMaxComponents];
    // The loop below leaves the component origins unset; zeroing puts them at the grid's origin.
    std::memset(params, 0, sizeof(params));
    for (OPJ_UINT32 i = 0; i < count; ++i) {
        params[i].dx = 1;
        params[i].dy = 1;
        params[i].w = width;
        params[i].h = height;
        params[i].prec = 8;
        params[i].sgnd = 0;
    }
    OpjImagePtr target(opj_image_create(count, params, colour ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!target) {
        return target;
    }
    // The picture's extent on the reference grid is set apart from the component sizes. With dx
    // and dy of 1, one grid unit is one pixel.
    target->x0 = 0;
    target->y0 = 0;
    target->x1 = width;
    target->y1 = height;
    if (withAlpha) {
        target->comps[count - 1].alpha = 1;
    }
    const PaletteEntry* palette = image.GetPalette();
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        const auto storage = StorageRow(image, static_cast<std::int32_t>(y));
        const std::uint8_t* row = image.GetBits(storage);
        const std::uint8_t* alpha = image.GetAlphaRow(storage);
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (colour) {
                // Our rows hold blue, green, red; the components must run red, green, blue for the
                // sRGB colour space and the colour transform.
                target->comps[0].data[at] = row[3 * x + 2];
                target->comps[1].data[at] = row[3 * x + 1];
                target->comps[2].data[at] = row[3 * x];
            } else {
                // The palette is applied because a ramp's index need not be its grey level; red
                // stands for all three equal channels.
                target->comps[0].data[at] =
                    palette[image.GetPixelIndex(static_cast<std::int32_t>(x),
                                                static_cast<std::int32_t>(y))]
                        .red;
            }
            if (withAlpha) {
                target->comps[count - 1].data[at] = alpha[x];
            }
        }
    }
    return target;
}

}  // namespace

ImageStatus EncodeLossless(const Image& image, OPJ_CODEC_FORMAT format,
                           std::vector<std::uint8_t>& out) {
    // Must come before the copy, which takes only the red of a palette entry and would lose a
    // colour palette's other channels.
    if (image.GetBpp() != 24 && !image.IsGrayRamp()) {
        return ImageStatus::kRefused;
    }
    OpjImagePtr source = MakeOpjImage(image);
    CodecPtr codec(opj_create_compress(format));
    if (!source || !codec) {
        return ImageStatus::kRefused;
    }
    SilenceMessages(codec.get());
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.irreversible = 0;
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;  // no rate target: lossless
    params.cp_disto_alloc = 1;
    params.numresolution = ResolutionsFor(image.GetWidth(), image.GetHeight());
    // The colour transform works on the first three components, so grey must go without it and
    // alpha is left as it is.
    params.tcp_mct = image.GetBpp() == 24 ? 1 : 0;
    if (!opj_setup_encoder(codec.get(), &params, source.get())) {
        return ImageStatus::kRefused;
    }
    // The stream keeps a pointer to this buffer, so the buffer is declared first and outlives it.
    WriteBuffer buffer{out, 0};
    StreamPtr stream = MakeWriteStream(buffer);
    if (!stream) {
        return ImageStatus::kRefused;
    }
    const bool written = opj_start_compress(codec.get(), source.get(), stream.get()) &&
                         opj_encode(codec.get(), stream.get()) &&
                         opj_end_compress(codec.get(), stream.get());
    if (!written) {
        // A failed run may have written part of a file already; the caller gets none of it.
        out.clear();
        return ImageStatus::kRefused;
    }
    return ImageStatus::kOk;
}

}  // namespace pictavor::jpeg2000
