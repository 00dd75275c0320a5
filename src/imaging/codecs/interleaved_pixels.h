#pragma once

// The meeting point of the image model and the libraries that think in
// interleaved 8-bit samples (WebP, AVIF, HEIF, JPEG XL): rows top first, one
// byte per channel, channels grey / grey+alpha / RGB / RGBA.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "imaging/image.h"

namespace pictavor {

// Borrowed interleaved pixels: `channels` is 1 (grey), 2 (grey, alpha),
// 3 (red, green, blue) or 4 (red, green, blue, alpha).
struct PixelView {
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0;  // bytes from one row to the next
    std::int32_t width = 0;
    std::int32_t height = 0;
    int channels = 0;
};

// Leaves the elements a vector grows by uninitialised. Whoever allocates
// sample buffers writes every byte, and a zero-fill would touch the whole
// picture before the stream has shown that it holds one.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Owned interleaved pixels, packed (stride = width * channels).
struct InterleavedPixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int channels = 0;
    std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> bytes;

    std::size_t Stride() const { return static_cast<std::size_t>(width) * channels; }
    PixelView View() const { return {bytes.data(), Stride(), width, height, channels}; }
    bool HasAlpha() const { return channels == 2 || channels == 4; }
};

// Buffer of `channels` samples per pixel for a decoder to fill, refused
// (false) above kMaxImagePixels before anything is allocated. Its bytes are
// left as the allocator gives them: the caller writes every one.
bool AllocateInterleaved(std::int32_t width, std::int32_t height, int channels,
                         InterleavedPixels& pixels);

// True for a paletted image whose every entry is grey (the grey ramp, a grey
// file's levels, black and white): formats with a grey form keep it grey.
bool IsGreyPicture(const Image& image);

// The image's pixels for an encoder: paletted and 1-bit images are expanded;
// alpha comes from the alpha plane or from palette alpha in use. When
// `greyAllowed`, a paletted image whose every entry is grey becomes grey
// samples, otherwise everything becomes RGB.
InterleavedPixels InterleaveForEncoding(const Image& image, bool greyAllowed);

// The same for picture rows [top, top + rows) alone (rows counted from the
// top of the picture); empty when they are not all inside it.
InterleavedPixels InterleaveRowsForEncoding(const Image& image, bool greyAllowed, std::int32_t top,
                                            std::int32_t rows);

// Replaces `image` with the pixels: grey samples give the 8-bit grey ramp,
// colour samples 24 bits; an alpha channel gives an alpha plane. With
// `greyPicture`, colour samples known to be grey (a monochrome file the
// library returns as RGB) are stored as the grey ramp from their red.
ImageStatus StoreInterleaved(const PixelView& pixels, Image& image, bool greyPicture = false);

// The pixels turned anti-clockwise by `quarterTurns` quarter turns (0..3).
InterleavedPixels RotateAntiClockwise(const PixelView& pixels, int quarterTurns);

}  // namespace pictavor
