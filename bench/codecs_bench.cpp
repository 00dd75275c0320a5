// Decode and encode in every codec that has an encoder, each on the picture
// it is meant for: the 12-megapixel photo for the photo formats, a
// 3-megapixel one for the slower or simpler ones, the largest picture the
// icon and wireless bitmap encoders take, and grey or paletted copies where a
// format carries only those.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "conversion/color_depth.h"
#include "imaging/image.h"
#include "photo_like.h"

namespace {

using pictavor::Image;
using pictavor::bench::PhotoLikeImage;
using pictavor::bench::TwelveMegapixelPhoto;

// GIF carries 256 colours: its input is the photo reduced once, so that the
// figures are those of the codec, not of the quantizer.
Image Paletted(Image image) {
    pictavor::ChangeColorDepth(image, 8);
    return image;
}

Image Grey(Image image) {
    image.GrayScale();
    return image;
}

Image Checkerboard1Bit(std::int32_t side) {
    Image image;
    image.Create(side, side, 1);
    image.GetPalette()[1] = {255, 255, 255, 0};
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; ++x) {
            image.SetPixelIndex(x, y, ((x / 8 + y / 8) % 2) != 0);
        }
    }
    return image;
}

const Image& InputFor(std::uint32_t format) {
    static const Image paletted = Paletted(TwelveMegapixelPhoto());
    static const Image medium = PhotoLikeImage(2000, 1500);
    static const Image mediumGrey = Grey(PhotoLikeImage(2000, 1500));
    static const Image icon = PhotoLikeImage(255, 255);
    static const Image bits = Checkerboard1Bit(255);
    switch (format) {
        case pictavor::kFormatGif:
            return paletted;
        case pictavor::kFormatIco:
            return icon;
        case pictavor::kFormatWbmp:
            return bits;
        case pictavor::kFormatPgx:
            return mediumGrey;
        case pictavor::kFormatTga:
        case pictavor::kFormatPcx:
        case pictavor::kFormatJp2:
        case pictavor::kFormatJpc:
        case pictavor::kFormatPnm:
        case pictavor::kFormatRas:
            return medium;
        default:
            return TwelveMegapixelPhoto();
    }
}

void Encode(benchmark::State& state, std::uint32_t format) {
    const Image& image = InputFor(format);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (!image.Encode(format, out)) {
            state.SkipWithError("encode failed");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

void Decode(benchmark::State& state, std::uint32_t format) {
    std::vector<std::uint8_t> encoded;
    if (!InputFor(format).Encode(format, encoded)) {
        state.SkipWithError("encode failed");
        return;
    }
    for (auto _ : state) {
        Image image;
        if (!image.Decode(encoded.data(), encoded.size(), format)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(image.GetBits());
    }
}

#define PICTAVOR_CODEC_BENCH(name, format)                                                \
    BENCHMARK_CAPTURE(Encode, name, format)->Unit(benchmark::kMillisecond)->MinTime(1.0); \
    BENCHMARK_CAPTURE(Decode, name, format)->Unit(benchmark::kMillisecond)->MinTime(1.0)

PICTAVOR_CODEC_BENCH(Jpeg, pictavor::kFormatJpg);
PICTAVOR_CODEC_BENCH(Png, pictavor::kFormatPng);
PICTAVOR_CODEC_BENCH(Gif, pictavor::kFormatGif);
PICTAVOR_CODEC_BENCH(Tiff, pictavor::kFormatTif);
PICTAVOR_CODEC_BENCH(Bmp, pictavor::kFormatBmp);
PICTAVOR_CODEC_BENCH(Ico255, pictavor::kFormatIco);
PICTAVOR_CODEC_BENCH(Tga3MP, pictavor::kFormatTga);
PICTAVOR_CODEC_BENCH(Pcx3MP, pictavor::kFormatPcx);
PICTAVOR_CODEC_BENCH(Wbmp255, pictavor::kFormatWbmp);
PICTAVOR_CODEC_BENCH(Jp2_3MP, pictavor::kFormatJp2);
PICTAVOR_CODEC_BENCH(Jpc3MP, pictavor::kFormatJpc);
PICTAVOR_CODEC_BENCH(PgxGrey3MP, pictavor::kFormatPgx);
PICTAVOR_CODEC_BENCH(Pnm3MP, pictavor::kFormatPnm);
PICTAVOR_CODEC_BENCH(Ras3MP, pictavor::kFormatRas);

}  // namespace
