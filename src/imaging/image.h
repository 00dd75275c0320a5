#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "imaging/bits_per_pixel_source.h"
#include "imaging/image_format.h"
#include "imaging/metadata.h"

namespace pictavor {

// What the caller will make of a picture, asked by a decoder that can decode
// at a reduced scale: given the stored size and the metadata read so far,
// the smallest size (as stored, not turned) the picture may come out at.
// The stored size itself when it may not be reduced.
using SmallestDecodeSize = std::function<std::pair<std::int32_t, std::int32_t>(
    std::int32_t width, std::int32_t height, const ImageMetadata& metadata)>;

// A palette entry as stored: blue, green, red, alpha.
struct PaletteEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t alpha = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
static_assert(sizeof(PaletteEntry) == 4);

// Grey level of a colour: the integer weighting that grey scale,
// normalisation and the black-and-white encoders all use.
inline std::uint8_t GreyLevel(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return static_cast<std::uint8_t>((306 * red + 601 * green + 117 * blue) >> 10);
}
inline std::uint8_t GreyLevel(const PaletteEntry& c) {
    return GreyLevel(c.red, c.green, c.blue);
}

// Decoders refuse images above this many pixels (16384 x 16384): a 24-bit
// image of that size takes 768 MiB, and a small hostile file must not make
// the program allocate more. Files above kMaxFileBytes are not read.
// Fuzzing builds stop at 2048 x 2048, so that the fuzzer spends its time in
// the decoders' logic rather than in filling large pictures, and the slow
// decoders get through many inputs a second.
#ifdef PICTAVOR_FUZZING
inline constexpr std::uint64_t kMaxImagePixels = 1ULL << 22;
#else
inline constexpr std::uint64_t kMaxImagePixels = 1ULL << 28;
#endif
inline constexpr std::uint64_t kMaxFileBytes = 1ULL << 30;

// Reads a whole image file as Image::Load does: only regular files (or
// links to them), without blocking on anything else, up to kMaxFileBytes.
ImageStatus ReadImageFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out);
// Puts encoded bytes at `path` as Image::Save does (whole or not at all).
ImageStatus WriteImageFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// The same for a name that must be free: kOutputExists, and nothing written,
// when anything holds it, also a name taken by another process a moment ago.
ImageStatus CreateImageFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The device-independent bitmap of an image, as the quantizer reads it.
struct DibView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bpp = 0;
    const PaletteEntry* palette = nullptr;  // 2, 16 or 256 entries for 1, 4, 8 bits; else null
    std::uint32_t paletteSize = 0;
    const std::uint8_t* bits = nullptr;  // storage row 0 is the bottom row of the picture
    std::size_t stride = 0;              // bytes per row, a multiple of 4
};

// The image model: 1, 4, 8 or 24 bits per pixel; paletted images carry 2, 16
// or 256 BGRA entries; rows bottom-up and padded to 4 bytes; 24-bit pixels
// stored blue, green, red; an optional 8-bit alpha plane kept apart (same
// row order, one byte per pixel, no padding); a format code.
// How a picture is encoded, beyond what it carries itself (pixels, palette,
// metadata).
struct EncodeOptions {
    // 1 (smallest) to 100 (best) for the lossy encoders (JPEG, WebP, AVIF,
    // HEIC, JPEG XL); 0 leaves each format its own default. Each codec's
    // header says how it maps the value.
    std::int32_t quality = 0;
};

class Image : public BitsPerPixelSource {
  public:
    Image() = default;

    // A new image of the given size and depth with zeroed pixels. A paletted
    // image gets a palette of 2^bpp black entries. False, leaving the image
    // as it was, for a depth other than 1, 4, 8, 24, a side that is not
    // positive, or more than kMaxImagePixels.
    bool Create(std::int32_t width, std::int32_t height, std::int32_t bpp,
                std::uint32_t format = kFormatUnknown);
    void Destroy();

    // Loads with detection by content when `format` is 0, trying the decoders
    // in recognition order; the extension never matters. Only regular files
    // (or links to them) are opened. On failure the image is left empty.
    bool Load(const std::filesystem::path& path, std::uint32_t format = kFormatUnknown);
    // Decodes bytes already in memory, as Load does. With `smallest`, a
    // decoder that can decode at a reduced scale may (see SmallestDecodeSize).
    bool Decode(const std::uint8_t* data, std::size_t size, std::uint32_t format = kFormatUnknown,
                const SmallestDecodeSize* smallest = nullptr);

    // Encodes in `format` into a new file beside `path`, flushed to disk and
    // given the name only when whole, so a failed, killed or power-cut save
    // keeps any existing file and leaves nothing partial (on file systems
    // without nameless files a killed save may leave a hidden `.pictavor-`
    // file). Only a regular file is replaced, keeping its rwx permission bits
    // (never set-user-ID or set-group-ID); a new file gets 0666 less the
    // umask. A symbolic link stays a link and the regular file at the end of
    // its chain receives the content. A FIFO, device, socket or folder, a
    // link to one, a loop of links, and a dangling link (whose file, or its
    // folder, is missing) are left as they are: kNotRegularFile. A dangling
    // link is not written through: it may be stale, or planted to put the
    // image somewhere its user never chose.
    bool Save(const std::filesystem::path& path, std::uint32_t format,
              const EncodeOptions& options = {}) const;
    // Encodes into memory.
    bool Encode(std::uint32_t format, std::vector<std::uint8_t>& out,
                const EncodeOptions& options = {}) const;

    // The status of the last Load, Decode, Save or Encode on this image.
    ImageStatus LastStatus() const { return status_; }

    // True when the file was damaged and the decoder kept what it could
    // recover (a loaded image with part of its pixels missing or grey).
    bool DecodedInPart() const { return decodedInPart_; }
    void SetDecodedInPart(bool inPart) { decodedInPart_ = inPart; }

    bool IsValid() const { return !bits_.empty(); }
    std::int32_t GetWidth() const { return width_; }
    std::int32_t GetHeight() const { return height_; }
    std::int32_t GetBpp() const override { return bpp_; }
    std::uint32_t GetType() const { return type_; }
    void SetType(std::uint32_t type) { type_ = type; }

    // Pixel rows, by storage index (0 = bottom of the picture).
    std::size_t GetStride() const { return stride_; }
    std::uint8_t* GetBits(std::int32_t storageRow = 0);
    const std::uint8_t* GetBits(std::int32_t storageRow = 0) const;

    // Palette: empty for 24 bits.
    std::uint32_t GetPaletteSize() const { return static_cast<std::uint32_t>(palette_.size()); }
    PaletteEntry* GetPalette() { return palette_.empty() ? nullptr : palette_.data(); }
    const PaletteEntry* GetPalette() const { return palette_.empty() ? nullptr : palette_.data(); }
    // True when every entry i is (i, i, i); a black-and-white 1-bit palette is not.
    bool IsGrayRamp() const;
    // Sets entries 0..n-1 to the grey ramp scaled to the depth (used by decoders).
    void SetGrayPalette();

    // Colour of a pixel (x from the left, y from the top), through the palette
    // for paletted images; alpha is the palette alpha or 255 / the alpha plane.
    PaletteEntry GetPixelColor(std::int32_t x, std::int32_t y) const;
    // Palette index of a pixel of a paletted image.
    std::uint8_t GetPixelIndex(std::int32_t x, std::int32_t y) const;
    void SetPixelIndex(std::int32_t x, std::int32_t y, std::uint8_t index);
    void SetPixelColor(std::int32_t x, std::int32_t y, PaletteEntry color);  // 24-bit only

    // Alpha plane.
    bool HasAlpha() const { return !alpha_.empty(); }
    void AlphaCreate();  // opaque (255) everywhere
    void AlphaDelete() { alpha_.clear(); }
    std::uint8_t* GetAlphaRow(std::int32_t storageRow);
    const std::uint8_t* GetAlphaRow(std::int32_t storageRow) const;

    // Palette alpha: the alpha bytes of the palette entries are in use.
    bool AlphaPaletteIsValid() const;  // some entry has a non-zero alpha byte
    void AlphaPaletteEnable(bool enable) { paletteAlphaEnabled_ = enable; }
    bool AlphaPaletteIsEnabled() const { return paletteAlphaEnabled_; }

    DibView GetDIB() const;

    // EXIF, XMP and colour profile of the file the image came from; the
    // encoders that can carry them write them.
    ImageMetadata& Metadata() { return metadata_; }
    const ImageMetadata& Metadata() const { return metadata_; }

    // Pixel operations; each returns false and leaves the image unchanged
    // when it cannot apply.
    bool Resample(std::int32_t width, std::int32_t height, int mode = 1);
    bool HistogramNormalize();
    bool GrayScale();
    bool Negative();
    bool Mirror();
    bool Flip();
    // Swaps rows and columns: pixel (x, y) moves to (y, x), so the picture
    // is mirrored across its top-left to bottom-right diagonal.
    bool Transpose();
    bool IncreaseBpp(std::uint32_t bits);
    bool DecreaseBpp(std::uint32_t bits, bool errorDiffusion, const PaletteEntry* palette,
                     std::uint32_t importantColours);

  private:
    // Puts new pixels of the same depth and palette in place, after a
    // resample or a transpose.
    void TakePixels(std::int32_t width, std::int32_t height, std::size_t stride,
                    std::vector<std::uint8_t> bits, std::vector<std::uint8_t> alpha);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bpp_ = 0;
    std::uint32_t type_ = kFormatUnknown;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> bits_;
    std::vector<PaletteEntry> palette_;
    std::vector<std::uint8_t> alpha_;
    bool paletteAlphaEnabled_ = false;
    bool decodedInPart_ = false;
    ImageMetadata metadata_;
    mutable ImageStatus status_ = ImageStatus::kOk;
};

}  // namespace pictavor
