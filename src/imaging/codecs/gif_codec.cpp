#include "imaging/codecs/gif_codec.h"

#include <gif_lib.h>

#include "imaging/quantizer.h"

#include <algorithm>
#include <cstring>

namespace pictavor {

namespace {

// Extension blocks before the first image are skipped one sub-block at a
// time; a hostile file could otherwise keep the decoder busy for long.
constexpr int kMaxBlocksBeforeImage = 1 << 16;

struct MemoryReader {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t available = reader->data.size() - reader->position;
    const std::size_t n = std::min(available, static_cast<std::size_t>(std::max(count, 0)));
    std::memcpy(out, reader->data.data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

int AppendToVector(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

struct DecoderCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
struct EncoderCloser {
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
struct MapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using Decoder = std::unique_ptr<GifFileType, DecoderCloser>;
using Encoder = std::unique_ptr<GifFileType, EncoderCloser>;
using ColourMap = std::unique_ptr<ColorMapObject, MapFreer>;

std::int32_t DepthForColours(int count) {
    return count <= 2 ? 1 : (count <= 16 ? 4 : 8);
}

// Reads the extension blocks and returns at the first image descriptor.
// Remembers the transparent index of a graphic control extension.
bool SkipToFirstImage(GifFileType* gif, int& transparent) {
    transparent = NO_TRANSPARENT_COLOR;
    int blocks = 0;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            return false;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            return true;
        }
        if (record != EXTENSION_RECORD_TYPE) {
            return false;  // trailer, or garbage, before any image
        }
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
            return false;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                transparent = control.TransparentColor;
            }
        }
        while (block != nullptr) {
            if (++blocks > kMaxBlocksBeforeImage ||
                DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                return false;
            }
        }
    }
}

// The LZW code size byte follows the image descriptor; giflib refuses sizes
// above 8, which the format does not allow but some writers use. When the
// descriptor could not be set up, that byte is the last one read.
bool HasWideCodeSize(const MemoryReader& reader) {
    constexpr std::uint8_t kMaxCodeSize = 8;
    constexpr std::uint8_t kMaxLzwBits = 12;
    if (reader.position == 0 || reader.position > reader.data.size()) {
        return false;
    }
    const std::uint8_t codeSize = reader.data[reader.position - 1];
    return codeSize > kMaxCodeSize && codeSize < kMaxLzwBits;
}

// Interlaced frames store rows 0, 8, 16..., then 4, 12..., then 2, 6...,
// then the odd rows.
std::vector<int> FrameRowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            order.push_back(y);
        }
        return order;
    }
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) {
            order.push_back(y);
        }
    }
    return order;
}

// Fills every pixel with one index, a row of bytes at a time.
void FillImage(Image& image, std::uint8_t index) {
    std::uint8_t pattern = index;
    if (image.GetBpp() == 4) {
        pattern = static_cast<std::uint8_t>(index * 0x11);
    } else if (image.GetBpp() == 1) {
        pattern = index ? 0xFF : 0x00;
    }
    for (std::int32_t row = 0; row < image.GetHeight(); ++row) {
        std::memset(image.GetBits(row), pattern, image.GetStride());
    }
}

class GifCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatGif; }

    bool Probe(std::span<const std::uint8_t> data) const override {
        return data.size() >= 6 && (std::memcmp(data.data(), "GIF87a", 6) == 0 ||
                                    std::memcmp(data.data(), "GIF89a", 6) == 0);
    }

    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override {
        MemoryReader reader{data, 0};
        int error = 0;
        Decoder gif(DGifOpen(&reader, ReadFromMemory, &error));
        if (!gif) {
            return ImageStatus::kNotAnImage;
        }
        int transparent = NO_TRANSPARENT_COLOR;
        if (!SkipToFirstImage(gif.get(), transparent)) {
            return ImageStatus::kNotAnImage;
        }
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            return HasWideCodeSize(reader) ? ImageStatus::kUnsupported : ImageStatus::kNotAnImage;
        }
        const GifImageDesc& frame = gif->Image;
        std::int64_t width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
        std::int64_t height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
        if (frame.Width <= 0 || frame.Height <= 0 || width <= 0 || height <= 0) {
            return ImageStatus::kNotAnImage;
        }
        if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
                kMaxImagePixels ||
            static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height) >
                kMaxImagePixels) {
            return ImageStatus::kTooLarge;
        }
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        const int colours = map ? std::clamp(map->ColorCount, 0, 256) : 256;
        if (!image.Create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                          DepthForColours(colours))) {
            return ImageStatus::kNotAnImage;
        }
        PaletteEntry* palette = image.GetPalette();
        if (map) {
            for (int i = 0; i < colours && static_cast<std::uint32_t>(i) < image.GetPaletteSize();
                 ++i) {
                const GifColorType& c = map->Colors[i];
                palette[i] = {c.Blue, c.Green, c.Red, 0};
            }
        } else {
            image.SetGrayPalette();  // no colour map at all: show the indices as grey
        }
        const bool hasTransparency = transparent >= 0 && transparent < colours;
        if (hasTransparency) {
            for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
                palette[i].alpha = static_cast<int>(i) == transparent ? 0 : 255;
            }
            image.AlphaPaletteEnable(true);
        }
        const int background = hasTransparency ? transparent : gif->SBackGroundColor;
        if (background > 0 && background < colours) {
            FillImage(image, static_cast<std::uint8_t>(background));
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
        for (const int frameRow : FrameRowOrder(frame.Height, frame.Interlace)) {
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
                image.Destroy();
                return ImageStatus::kNotAnImage;
            }
            const std::int64_t y = frame.Top + static_cast<std::int64_t>(frameRow);
            if (y < 0 || y >= height) {
                continue;
            }
            for (int x = 0; x < frame.Width; ++x) {
                const std::int64_t column = frame.Left + static_cast<std::int64_t>(x);
                if (column >= width) {
                    break;
                }
                const GifPixelType value = line[static_cast<std::size_t>(x)];
                image.SetPixelIndex(static_cast<std::int32_t>(column), static_cast<std::int32_t>(y),
                                    value < colours ? value : 0);
            }
        }
        return ImageStatus::kOk;
    }

    ImageStatus Encode(const Image& image, std::vector<std::uint8_t>& out) const override {
        out.clear();
        if (image.GetWidth() > 0xFFFF || image.GetHeight() > 0xFFFF) {
            return ImageStatus::kRefused;  // GIF sizes are 16-bit
        }
        ImageStatus status;
        if (image.GetBpp() == 24) {
            // GIF holds at most 256 colours: a copy is reduced, the caller's
            // image stays as it is.
            Image reduced = image;
            LowerColorDepth(reduced, 8);
            status = reduced.GetBpp() == 8 ? EncodePaletted(reduced, out) : ImageStatus::kRefused;
        } else {
            status = EncodePaletted(image, out);
        }
        if (status != ImageStatus::kOk) {
            out.clear();
        }
        return status;
    }

  private:
    static ImageStatus EncodePaletted(const Image& image, std::vector<std::uint8_t>& out) {
        const int count = static_cast<int>(image.GetPaletteSize());
        std::vector<GifColorType> colours(static_cast<std::size_t>(count));
        int transparent = NO_TRANSPARENT_COLOR;
        const bool paletteAlpha = image.AlphaPaletteIsEnabled() && image.AlphaPaletteIsValid();
        for (int i = 0; i < count; ++i) {
            const PaletteEntry& entry = image.GetPalette()[i];
            colours[static_cast<std::size_t>(i)] = {entry.red, entry.green, entry.blue};
            if (paletteAlpha && transparent == NO_TRANSPARENT_COLOR && entry.alpha == 0) {
                transparent = i;
            }
        }
        ColourMap map(GifMakeMapObject(count, colours.data()));
        int error = 0;
        Encoder gif(EGifOpen(&out, AppendToVector, &error));
        if (!map || !gif) {
            return ImageStatus::kCannotWrite;
        }
        const int width = image.GetWidth();
        const int height = image.GetHeight();
        EGifSetGifVersion(gif.get(), transparent != NO_TRANSPARENT_COLOR);
        if (EGifPutScreenDesc(gif.get(), width, height, image.GetBpp(), 0, map.get()) ==
            GIF_ERROR) {
            return ImageStatus::kCannotWrite;
        }
        if (transparent != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSAL_UNSPECIFIED;
            control.DelayTime = 0;
            control.TransparentColor = transparent;
            GifByteType extension[4];
            const auto length = EGifGCBToExtension(&control, extension);
            if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                                 extension) == GIF_ERROR) {
                return ImageStatus::kCannotWrite;
            }
        }
        if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR) {
            return ImageStatus::kCannotWrite;
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                line[static_cast<std::size_t>(x)] = image.GetPixelIndex(x, y);
            }
            if (EGifPutLine(gif.get(), line.data(), width) == GIF_ERROR) {
                return ImageStatus::kCannotWrite;
            }
        }
        // Closing writes the trailer; only then is the file complete.
        int closeError = 0;
        if (EGifCloseFile(gif.release(), &closeError) == GIF_ERROR) {
            out.clear();
            return ImageStatus::kCannotWrite;
        }
        return ImageStatus::kOk;
    }
};

}  // namespace

std::unique_ptr<Codec> MakeGifCodec() {
    return std::make_unique<GifCodec>();
}

}  // namespace pictavor
