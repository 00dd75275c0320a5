#include "imaging/codecs/png_codec.h"
#include "imaging/codecs/png_encoder.h"
#include "platform/display_text.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "imaging/codecs/byte_cursor.h"

namespace pictavor {

namespace {

// Ancillary chunks are small; a hostile file declaring a huge text or
// profile chunk must not make libpng allocate it.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
// libpng keeps every text chunk it reads, inflated, until the read ends.
// Only the XMP iTXt is used, so at most this many iTXt (and unknown) chunks
// are kept: together at most kMaxKeptChunks x kMaxChunkBytes.
constexpr png_uint_32 kMaxKeptChunks = 8;
// Deflate spends at least 2 bits on a run of 258 bytes, so compressed data
// inflates to at most 1032 times its size.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// Chunks read by libpng that are never used: tEXt and zTXt hold no XMP,
// sPLT only suggested palettes. They are skipped unread.
constexpr png_byte kIgnoredChunks[] = "tEXt\0zTXt\0sPLT";

// The bytes of the IDAT chunks, read from the chunk layout alone.
std::uint64_t CompressedPixelBytes(std::span<const std::uint8_t> data) {
    ByteCursor cursor(data, 8);
    std::uint64_t total = 0;
    while (cursor.Remaining() >= 12) {
        const std::uint32_t length = cursor.U32BE();
        const std::uint8_t* type = cursor.Bytes(4);
        if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (std::memcmp(type, "IDAT", 4) == 0) {
            total += std::min<std::uint64_t>(length, cursor.Remaining());
        }
        if (!cursor.Skip(length) || !cursor.Skip(4)) {
            break;
        }
    }
    return total;
}

// False when the file's compressed data is too short to inflate to the
// picture its header declares: such a file would fail once its data ran
// out, after its whole picture had been allocated.
bool DataCanHoldPicture(png_structp png, png_infop info, std::span<const std::uint8_t> data) {
    const std::uint64_t bits = std::uint64_t{png_get_image_width(png, info)} *
                               png_get_image_height(png, info) * png_get_channels(png, info) *
                               png_get_bit_depth(png, info);
    return CompressedPixelBytes(data) * kMaxInflateRatio >= bits / 8;
}

// libpng reports fatal errors through this function, which must not return:
// it jumps back to the frame that called setjmp. That frame declares every
// object with a destructor before setjmp, so nothing is skipped by the jump.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// EXIF from eXIf, the colour profile from iCCP (libpng inflates it within the
// chunk limit above) and XMP from its iTXt chunk. A block libpng refused or
// that does not hold up is left out.
void ReadMetadata(png_structp png, png_infop info, ImageMetadata& metadata) {
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0 && exif != nullptr) {
        metadata.SetExif({exif, exifLength});
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0 &&
        profile != nullptr) {
        metadata.SetIcc({profile, profileLength});
    }
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        if (texts[i].key != nullptr && std::strcmp(texts[i].key, kXmpKeyword) == 0 &&
            texts[i].text != nullptr) {
            const auto* text = reinterpret_cast<const std::uint8_t*>(texts[i].text);
            metadata.SetXmp({text, std::strlen(texts[i].text)});
            break;
        }
    }
}

struct MemoryReader {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->data.size() - reader->position) {
        png_error(png, "truncated");
    }
    std::memcpy(out, reader->data.data() + reader->position, count);
    reader->position += count;
}

// How decoded rows reach the image: straight into its storage rows, or
// through one row that is then converted.
enum class Layout {
    kDirect,      // palette or grey of 1, 4 or 8 bits, or BGR
    kTwoBit,      // 2-bit palette or grey, unpacked to one byte per pixel
    kGreyAlpha,   // grey + alpha pairs
    kColourAlpha  // BGRA
};

struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    MemoryReader reader;
    std::vector<std::uint8_t> row;  // one row as libpng lays it out, when not direct
    ~ReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

std::int32_t StoredDepth(int bitDepth) {
    return bitDepth == 1 ? 1 : (bitDepth == 8 ? 8 : 4);
}

// Grey levels of a 1-, 2-, 4- or 8-bit grey file, as palette entries.
void SetGreyLevels(Image& image, int bitDepth) {
    const unsigned levels = 1u << bitDepth;
    PaletteEntry* palette = image.GetPalette();
    for (unsigned i = 0; i < levels && i < image.GetPaletteSize(); ++i) {
        const auto level = static_cast<std::uint8_t>(i * 255 / (levels - 1));
        palette[i] = {level, level, level, 0};
    }
}

void CopyPalette(png_structp png, png_infop info, Image& image) {
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) == 0) {
        return;
    }
    PaletteEntry* palette = image.GetPalette();
    for (int i = 0; i < count && static_cast<std::uint32_t>(i) < image.GetPaletteSize(); ++i) {
        palette[i] = {colours[i].blue, colours[i].green, colours[i].red, 0};
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr) {
        for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
            palette[i].alpha = i < static_cast<std::uint32_t>(alphaCount) ? alpha[i] : 255;
        }
        image.AlphaPaletteEnable(true);
    }
}

// Stores one row as libpng laid it out into row `y` (top first) of the image.
void StoreRow(const std::uint8_t* source, std::int32_t y, Layout layout, Image& image) {
    const std::int32_t width = image.GetWidth();
    const std::int32_t storageRow = image.GetHeight() - 1 - y;
    std::uint8_t* target = image.GetBits(storageRow);
    std::uint8_t* alpha = image.GetAlphaRow(storageRow);
    for (std::int32_t x = 0; x < width; ++x) {
        switch (layout) {
            case Layout::kTwoBit:
                image.SetPixelIndex(x, y, source[x]);
                break;
            case Layout::kGreyAlpha:
                target[x] = source[2 * x];
                alpha[x] = source[2 * x + 1];
                break;
            case Layout::kColourAlpha:
                std::memcpy(target + 3 * x, source + 4 * x, 3);
                alpha[x] = source[4 * x + 3];
                break;
            case Layout::kDirect:
                break;
        }
    }
}

// The inverse: row `y` of the image as libpng lays it out, so that a later
// pass of an interlaced file can add its pixels to those already decoded.
void LoadRow(const Image& image, std::int32_t y, Layout layout, std::uint8_t* target) {
    const std::int32_t width = image.GetWidth();
    const std::int32_t storageRow = image.GetHeight() - 1 - y;
    const std::uint8_t* source = image.GetBits(storageRow);
    const std::uint8_t* alpha = image.GetAlphaRow(storageRow);
    for (std::int32_t x = 0; x < width; ++x) {
        switch (layout) {
            case Layout::kTwoBit:
                target[x] = image.GetPixelIndex(x, y);
                break;
            case Layout::kGreyAlpha:
                target[2 * x] = source[x];
                target[2 * x + 1] = alpha[x];
                break;
            case Layout::kColourAlpha:
                std::memcpy(target + 4 * x, source + 3 * x, 3);
                target[4 * x + 3] = alpha[x];
                break;
            case Layout::kDirect:
                break;
        }
    }
}

// True when pass `pass` of an interlaced picture of this width brings
// pixels of row `y`.
bool PassReachesRow(std::uint32_t width, int pass, std::int32_t y) {
    return PNG_ROW_IN_INTERLACE_PASS(static_cast<png_uint_32>(y), pass) != 0 &&
           PNG_PASS_COLS(width, pass) != 0;
}

// Reads the pixels row by row straight into the image, so the picture is
// held once. Rows in another layout go through one row of libpng's layout;
// each pass of an interlaced file adds its pixels to the rows decoded so
// far (libpng combines a pass's pixels into the row it is given).
void ReadRows(ReadState& state, Layout layout, int passes, Image& image) {
    const std::int32_t height = image.GetHeight();
    const auto width = static_cast<std::uint32_t>(image.GetWidth());
    if (layout != Layout::kDirect) {
        state.row.resize(png_get_rowbytes(state.png, state.info));
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (std::int32_t y = 0; y < height; ++y) {
            if (passes > 1 && !PassReachesRow(width, pass, y)) {
                png_read_row(state.png, nullptr, nullptr);  // libpng only counts the row
            } else if (layout == Layout::kDirect) {
                png_read_row(state.png, image.GetBits(height - 1 - y), nullptr);
            } else {
                if (passes > 1) {
                    LoadRow(image, y, layout, state.row.data());
                }
                png_read_row(state.png, state.row.data(), nullptr);
                StoreRow(state.row.data(), y, layout, image);
            }
        }
    }
}

// Chooses the transforms for the file's colour type and creates the image.
// Returns the layout in which rows will arrive.
Layout PrepareImage(png_structp png, png_infop info, Image& image) {
    const auto width = static_cast<std::int32_t>(png_get_image_width(png, info));
    const auto height = static_cast<std::int32_t>(png_get_image_height(png, info));
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool colourKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    Layout layout = Layout::kDirect;
    std::int32_t bpp = 24;
    switch (colourType) {
        case PNG_COLOR_TYPE_PALETTE:
        case PNG_COLOR_TYPE_GRAY:
            if (colourType == PNG_COLOR_TYPE_GRAY && colourKey) {
                png_set_tRNS_to_alpha(png);
                png_set_expand_gray_1_2_4_to_8(png);
                layout = Layout::kGreyAlpha;
                bpp = 8;
                break;
            }
            bpp = StoredDepth(bitDepth > 8 ? 8 : bitDepth);
            if (bitDepth == 2) {
                png_set_packing(png);
                layout = Layout::kTwoBit;
            }
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            layout = Layout::kGreyAlpha;
            bpp = 8;
            break;
        case PNG_COLOR_TYPE_RGB:
            png_set_bgr(png);
            if (colourKey) {
                png_set_tRNS_to_alpha(png);
                layout = Layout::kColourAlpha;
            }
            break;
        default:  // RGBA
            png_set_bgr(png);
            layout = Layout::kColourAlpha;
            break;
    }
    if (!image.Create(width, height, bpp)) {
        png_error(png, "size");
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        CopyPalette(png, info, image);
    } else if (bpp != 24) {
        if (layout == Layout::kGreyAlpha) {
            image.SetGrayPalette();
        } else {
            SetGreyLevels(image, bitDepth > 8 ? 8 : bitDepth);
        }
    }
    if (layout == Layout::kGreyAlpha || layout == Layout::kColourAlpha) {
        image.AlphaCreate();
    }
    return layout;
}

class PngCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatPng; }

    bool Probe(std::span<const std::uint8_t> data) const override {
        return StartsWithPngSignature(data);
    }

    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override {
        auto state = std::make_unique<ReadState>();
        state->reader.data = data;
        state->png =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
        if (state->png == nullptr ||
            (state->info = png_create_info_struct(state->png)) == nullptr) {
            return ImageStatus::kNotAnImage;
        }
        png_structp png = state->png;
        png_infop info = state->info;
        if (setjmp(png_jmpbuf(png))) {
            image.Destroy();
            return ImageStatus::kNotAnImage;
        }
        // Size is checked below against our own limit instead of libpng's.
        png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
        png_set_chunk_malloc_max(png, kMaxChunkBytes);
        png_set_chunk_cache_max(png, kMaxKeptChunks);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                    static_cast<int>(sizeof kIgnoredChunks / 5));
        png_set_read_fn(png, &state->reader, ReadFromMemory);
        png_read_info(png, info);
        if (static_cast<std::uint64_t>(png_get_image_width(png, info)) *
                png_get_image_height(png, info) >
            kMaxImagePixels) {
            return ImageStatus::kTooLarge;
        }
        if (!DataCanHoldPicture(png, info, data)) {
            return ImageStatus::kNotAnImage;
        }
        const Layout layout = PrepareImage(png, info, image);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        ReadRows(*state, layout, passes, image);
        // Chunks after the pixels may carry metadata; a file that ends
        // without them (or without its end chunk) still gives its picture.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_read_end(png, info);
        }
        ReadMetadata(png, info, image.Metadata());
        return ImageStatus::kOk;
    }

    ImageStatus Encode(const Image& image, const EncodeOptions&,
                       std::vector<std::uint8_t>& out) const override {
        return EncodePng(image, out);
    }
};

}  // namespace

std::unique_ptr<Codec> MakePngCodec() {
    return std::make_unique<PngCodec>();
}

}  // namespace pictavor

namespace pictavor {

// PNG.
constinit const FormatDescriptor kPngFormat{
    .format = kFormatPng,
    .row = 4,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "PNG files"),
    .extension = u".png",
    .patterns = u"*.png",
    .commandLineName = "png",
    .fuzzName = "png",
    .hasEncoder = true,
    .options = kKeepsAlpha | kKeepsProfile | kKeepsExif,
    .makeCodec = MakePngCodec,
};

}  // namespace pictavor
