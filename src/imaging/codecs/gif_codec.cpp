#include "imaging/codecs/gif_codec.h"

#include <gif_lib.h>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/quantizer.h"
#include "platform/display_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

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

// ---- frames whose LZW minimum code size is above 8 ----

constexpr int kMaxGiflibCodeSize = 8;
constexpr int kMaxCodeSize = 11;  // its first codes are 12 bits, the most LZW has
constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

// The bytes of a frame's data sub-blocks, one at a time, up to the empty
// block that ends them or the end of the file.
class SubBlockBytes {
  public:
    SubBlockBytes(std::span<const std::uint8_t> data, std::size_t at) : data_(data), at_(at) {}

    bool Next(std::uint8_t& byte) {
        while (left_ == 0) {
            if (ended_ || at_ >= data_.size() || data_[at_] == 0) {
                ended_ = true;
                return false;
            }
            left_ = data_[at_++];
        }
        if (at_ >= data_.size()) {
            ended_ = true;
            return false;
        }
        --left_;
        byte = data_[at_++];
        return true;
    }

    // How many data bytes the blocks hold, as far as the file goes.
    std::uint64_t Count() const {
        std::uint64_t count = 0;
        for (std::size_t at = at_; at < data_.size() && data_[at] != 0; at += 1 + data_[at]) {
            count += std::min<std::size_t>(data_[at], data_.size() - at - 1);
        }
        return count;
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t at_;
    std::size_t left_ = 0;
    bool ended_ = false;
};

// A GIF LZW decoder for any minimum code size up to 11: the code size only
// sets the literal codes and the first code width, which grows to 12 bits as
// the table fills; a full table stays as it is until a clear code. Holds its
// table and one string, never the frame.
class LzwDecoder {
  public:
    LzwDecoder(SubBlockBytes bytes, int minCodeSize)
        : bytes_(bytes), minCodeSize_(minCodeSize), clear_(1 << minCodeSize), end_(clear_ + 1) {
        Reset();
    }

    // Fills `out` with the next pixels; false when the data ends first or
    // holds a code that is not in the table.
    bool Read(std::span<std::uint16_t> out) {
        for (std::uint16_t& pixel : out) {
            if (pending_ == 0 && !DecodeString()) {
                return false;
            }
            pixel = stack_[--pending_];
        }
        return true;
    }

  private:
    void Reset() {
        width_ = minCodeSize_ + 1;
        next_ = end_ + 1;
        previous_ = -1;
    }

    bool NextCode(int& code) {
        while (bitCount_ < width_) {
            std::uint8_t byte = 0;
            if (!bytes_.Next(byte)) {
                return false;
            }
            bits_ |= std::uint32_t{byte} << bitCount_;
            bitCount_ += 8;
        }
        code = static_cast<int>(bits_ & ((1u << width_) - 1));
        bits_ >>= width_;
        bitCount_ -= width_;
        return true;
    }

    // Pushes the string of `code` onto the stack, last pixel first, and
    // returns its first pixel.
    int PushString(int code) {
        while (code > end_) {
            stack_[pending_++] = suffix_[code];
            code = prefix_[code];
        }
        stack_[pending_++] = static_cast<std::uint16_t>(code);
        return code;
    }

    void AddEntry(int first) {
        if (next_ >= kTableSize) {
            return;
        }
        prefix_[next_] = static_cast<std::uint16_t>(previous_);
        suffix_[next_] = static_cast<std::uint16_t>(first);
        ++next_;
        if (next_ == 1 << width_ && width_ < kMaxCodeBits) {
            ++width_;
        }
    }

    // Decodes codes until one yields pixels onto the stack.
    bool DecodeString() {
        for (;;) {
            int code = 0;
            if (!NextCode(code) || code == end_) {
                return false;
            }
            if (code == clear_) {
                Reset();
                continue;
            }
            if (previous_ < 0) {
                if (code > clear_) {
                    return false;  // a string before any was defined
                }
                previous_ = code;
                PushString(code);
                return true;
            }
            if (code > next_ || (code == next_ && next_ >= kTableSize)) {
                return false;
            }
            int first;
            if (code == next_) {
                // The previous string and its own first pixel: the stack is
                // empty here, so that pixel goes to its bottom once known.
                stack_[pending_++] = 0;
                first = PushString(previous_);
                stack_[0] = static_cast<std::uint16_t>(first);
            } else {
                first = PushString(code);
            }
            AddEntry(first);
            previous_ = code;
            return true;
        }
    }

    SubBlockBytes bytes_;
    const int minCodeSize_;
    const int clear_;
    const int end_;
    int width_ = 0;
    int next_ = 0;
    int previous_ = -1;
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
    std::array<std::uint16_t, kTableSize> prefix_{};
    std::array<std::uint16_t, kTableSize> suffix_{};
    std::array<std::uint16_t, kTableSize + 1> stack_{};  // a string is at most the table long
    std::size_t pending_ = 0;
};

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

// The logical screen and what fills it outside the frame.
struct Screen {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int background = 0;
    int transparent = NO_TRANSPARENT_COLOR;
};

// The first frame: where it lies and its colours (the local map, else the
// global one; none when the file has neither).
struct Frame {
    std::int64_t left = 0;
    std::int64_t top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool hasMap = false;
    std::vector<PaletteEntry> colours;
};

void TakeColourMap(const ColorMapObject* map, Frame& frame) {
    frame.hasMap = map != nullptr;
    if (map != nullptr) {
        const int count = std::clamp(map->ColorCount, 0, 256);
        for (int i = 0; i < count; ++i) {
            const GifColorType& c = map->Colors[i];
            frame.colours.push_back({c.Blue, c.Green, c.Red, 0});
        }
    }
}

Frame FrameOf(const GifImageDesc& desc, const ColorMapObject* global) {
    Frame frame{desc.Left, desc.Top, desc.Width, desc.Height, desc.Interlace, false, {}};
    TakeColourMap(desc.ColorMap ? desc.ColorMap : global, frame);
    return frame;
}

// Lays the first frame on the screen, its rows read top first by
// `readLine(std::span<std::uint16_t>)` in the order the file stores them.
template <typename ReadLine>
ImageStatus DecodeFrame(const Screen& screen, const Frame& frame, ReadLine readLine, Image& image) {
    const std::int64_t width = screen.width > 0 ? screen.width : frame.width;
    const std::int64_t height = screen.height > 0 ? screen.height : frame.height;
    if (frame.width <= 0 || frame.height <= 0 || width <= 0 || height <= 0) {
        return ImageStatus::kNotAnImage;
    }
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels ||
        static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height) >
            kMaxImagePixels) {
        return ImageStatus::kTooLarge;
    }
    const int colours = frame.hasMap ? static_cast<int>(frame.colours.size()) : 256;
    if (!image.Create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                      DepthForColours(colours))) {
        return ImageStatus::kNotAnImage;
    }
    PaletteEntry* palette = image.GetPalette();
    if (frame.hasMap) {
        const auto count = std::min<std::size_t>(frame.colours.size(), image.GetPaletteSize());
        std::copy_n(frame.colours.begin(), count, palette);
    } else {
        image.SetGrayPalette();  // no colour map at all: show the indices as grey
    }
    const int transparent = screen.transparent;
    const bool hasTransparency = transparent >= 0 && transparent < colours;
    if (hasTransparency) {
        for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
            palette[i].alpha = static_cast<int>(i) == transparent ? 0 : 255;
        }
        image.AlphaPaletteEnable(true);
    }
    const int background = hasTransparency ? transparent : screen.background;
    if (background > 0 && background < colours) {
        FillImage(image, static_cast<std::uint8_t>(background));
    }
    std::vector<std::uint16_t> line(static_cast<std::size_t>(frame.width));
    for (const int frameRow : FrameRowOrder(frame.height, frame.interlaced)) {
        if (!readLine(std::span<std::uint16_t>(line))) {
            image.Destroy();
            return ImageStatus::kNotAnImage;
        }
        const std::int64_t y = frame.top + static_cast<std::int64_t>(frameRow);
        if (y < 0 || y >= height) {
            continue;
        }
        for (int x = 0; x < frame.width; ++x) {
            const std::int64_t column = frame.left + static_cast<std::int64_t>(x);
            if (column >= width) {
                break;
            }
            const std::uint16_t value = line[static_cast<std::size_t>(x)];
            image.SetPixelIndex(static_cast<std::int32_t>(column), static_cast<std::int32_t>(y),
                                value < colours ? value : 0);
        }
    }
    return ImageStatus::kOk;
}

// The image descriptor at `at` (behind its separator) and its local colour
// map; `codeSizeAt` is where the LZW code size byte follows them.
bool ReadDescriptor(std::span<const std::uint8_t> data, std::size_t at,
                    const ColorMapObject* global, Frame& frame, std::size_t& codeSizeAt) {
    constexpr std::uint8_t kLocalMap = 0x80;
    constexpr std::uint8_t kInterlaced = 0x40;
    ByteCursor cursor(data, at);
    frame.left = cursor.U16LE();
    frame.top = cursor.U16LE();
    frame.width = cursor.U16LE();
    frame.height = cursor.U16LE();
    const std::uint8_t flags = cursor.U8();
    frame.interlaced = (flags & kInterlaced) != 0;
    if ((flags & kLocalMap) == 0) {
        TakeColourMap(global, frame);
    } else {
        const int count = 2 << (flags & 7);
        const std::uint8_t* map = cursor.Bytes(3 * static_cast<std::size_t>(count));
        frame.hasMap = map != nullptr;
        for (int i = 0; map != nullptr && i < count; ++i, map += 3) {
            frame.colours.push_back({map[2], map[1], map[0], 0});
        }
    }
    codeSizeAt = cursor.Position();
    return cursor.Ok() && codeSizeAt < data.size();
}

// giflib refuses frames whose LZW minimum code size is above 8, which the
// format does not allow but some writers use; other readers take them, and
// so do we, with our own LZW decoder. `giflibStop` is where giflib stopped.
ImageStatus DecodeWideCodeFrame(std::span<const std::uint8_t> data, std::size_t descriptorAt,
                                std::size_t giflibStop, const ColorMapObject* global,
                                const Screen& screen, Image& image) {
    Frame frame;
    std::size_t codeSizeAt = 0;
    if (!ReadDescriptor(data, descriptorAt, global, frame, codeSizeAt) ||
        codeSizeAt + 1 != giflibStop) {
        return ImageStatus::kNotAnImage;  // giflib failed for some other reason
    }
    const int codeSize = data[codeSizeAt];
    if (codeSize <= kMaxGiflibCodeSize || codeSize > kMaxCodeSize) {
        return ImageStatus::kNotAnImage;
    }
    // No code yields more pixels than the table holds, so a frame larger
    // than its data could make is refused before its pixels are allocated.
    SubBlockBytes bytes(data, codeSizeAt + 1);
    const std::uint64_t codes = bytes.Count() * 8 / static_cast<std::uint64_t>(codeSize + 1);
    if (static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height) >
        codes * kTableSize) {
        return ImageStatus::kNoImageData;
    }
    auto lzw = std::make_unique<LzwDecoder>(bytes, codeSize);
    return DecodeFrame(
        screen, frame, [&](std::span<std::uint16_t> line) { return lzw->Read(line); }, image);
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
        Screen screen{gif->SWidth, gif->SHeight, gif->SBackGroundColor, NO_TRANSPARENT_COLOR};
        if (!SkipToFirstImage(gif.get(), screen.transparent)) {
            return ImageStatus::kNotAnImage;
        }
        const std::size_t descriptorAt = reader.position;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            // giflib stops at the code size byte, the last one it read.
            return DecodeWideCodeFrame(data, descriptorAt, reader.position, gif->SColorMap, screen,
                                       image);
        }
        const Frame frame = FrameOf(gif->Image, gif->SColorMap);
        std::vector<GifPixelType> bytes(static_cast<std::size_t>(frame.width));
        return DecodeFrame(
            screen, frame,
            [&](std::span<std::uint16_t> line) {
                if (DGifGetLine(gif.get(), bytes.data(), frame.width) == GIF_ERROR) {
                    return false;
                }
                std::copy(bytes.begin(), bytes.end(), line.begin());
                return true;
            },
            image);
    }

    ImageStatus Encode(const Image& image, const EncodeOptions&,
                       std::vector<std::uint8_t>& out) const override {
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

namespace pictavor {

// GIF.
constinit const FormatDescriptor kGifFormat{
    .format = kFormatGif,
    .row = 2,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "GIF files"),
    .extension = u".gif",
    .patterns = u"*.gif",
    .commandLineName = "gif",
    .fuzzName = "gif",
    .hasEncoder = true,
    .options = kKeepsAlpha | kReadsAnimation,
    .makeCodec = MakeGifCodec,
};

}  // namespace pictavor
