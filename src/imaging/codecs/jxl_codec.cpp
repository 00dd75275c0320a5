#include "imaging/codecs/jxl_codec.h"

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/version.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/interleaved_pixels.h"
#include "imaging/exif.h"
#include "imaging/metadata.h"
#include "imaging/work_pool.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

// Chosen on photographs against our JPEG at quality 90 (see the header).
constexpr float kDistance = 0.95f;
constexpr std::int64_t kEffort = 5;
// A quality of 1-100 as a distance, on cjxl's scale: linear from 0.1 at 100
// to 6.4 at 30 (90 is distance 1), a parabola up to 25 below; 0 keeps
// kDistance.
float DistanceFor(std::int32_t quality) {
    if (quality <= 0) {
        return kDistance;
    }
    if (quality >= 30) {
        return 0.1f + static_cast<float>(100 - quality) * 0.09f;
    }
    const float q = static_cast<float>(quality);
    return 53.0f / 3000.0f * q * q - 23.0f / 20.0f * q + 25.0f;
}

constexpr std::size_t kFirstOutputChunk = 64 * 1024;
// libjxl 0.7 takes a frame only whole and holds some 60 to 80 bytes a pixel
// of it while coding (effort 5, more with more threads), beside a floor of
// about 10 MB. A taller picture is therefore written as horizontal bands,
// each a layer at its place on the canvas that replaces what lies under it:
// the file still decodes as one still picture, and the library holds one
// band at a time. Up to twelve bands, so that the library stays within
// about twice the 8-bit picture where its floor allows (a megapixel
// photograph: 57 MB -> 20 MB), of at least 192 rows: no transform spans a
// band edge, and shorter bands cost more than 3-4 % in size on photographs
// (128 rows: 6 %). SSIM does not measurably change.
constexpr std::uint64_t kBandsPerPicture = 12;
constexpr std::uint64_t kMinBandRows = 192;
constexpr std::uint64_t kBandRowMultiple = 8;  // the codec's block height
// Each call of the decoder either consumes input or reports an event; with
// the whole file given at once a valid file needs a handful, one more per
// box of the container and one more per frame. A box takes at least its
// 8-byte header and a frame at least a byte, so the steps are bounded by the
// file's size, not by a count of boxes that splitting a codestream into
// many parts or padding it with "free" boxes would exceed.
constexpr std::size_t kFixedDecoderSteps = 64;
constexpr std::size_t kBoxHeaderBytes = 8;
// The frames composed into the first shown frame (zero-duration layers, and
// that frame itself) may cover at most this many times the canvas, and at
// most twice the largest picture accepted, so that a small file cannot make
// the decoder decode and blend a hundred full-size layers.
constexpr std::uint64_t kMaxLayerCanvases = 8;
constexpr std::uint64_t kMaxLayerPixels = 2 * kMaxImagePixels;
// The Exif box holds a 4-byte offset to the TIFF header before the block.
constexpr std::size_t kExifOffsetBytes = 4;
// A recompressed JPEG's boxes hold its APP segments, each below 64 KiB.
constexpr std::size_t kMaxPlainBoxBytes = std::size_t{16} << 20;

struct JxlDeleter {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};

struct RunnerDeleter {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};
using Runner = std::unique_ptr<void, RunnerDeleter>;

// libjxl's own thread runner with the cores this file may use; none (the
// calling thread alone) when that is one.
bool UseThreads(JxlEncoder* encoder, Runner& runner) {
    const std::size_t threads = ThreadsForOneFile();
    if (threads <= 1) {
        return true;
    }
    runner.reset(JxlThreadParallelRunnerCreate(nullptr, threads));
    return runner && JxlEncoderSetParallelRunner(encoder, JxlThreadParallelRunner, runner.get()) ==
                         JXL_ENC_SUCCESS;
}

JxlPixelFormat PixelFormat(int channels) {
    return {static_cast<std::uint32_t>(channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
}

// Orientations 5 to 8 transpose the picture, so its sides swap.
std::pair<std::uint32_t, std::uint32_t> OrientedSize(const JxlBasicInfo& info) {
    if (info.orientation >= JXL_ORIENT_TRANSPOSE) {
        return {info.ysize, info.xsize};
    }
    return {info.xsize, info.ysize};
}

// Appends what the encoder has coded so far to `out`.
bool Encoded(JxlEncoder* encoder, std::vector<std::uint8_t>& out) {
    std::size_t used = out.size();
    out.resize(used + std::max(kFirstOutputChunk, used));
    std::uint8_t* next = out.data() + used;
    std::size_t available = out.size() - used;
    JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &available);
    while (status == JXL_ENC_NEED_MORE_OUTPUT) {
        used = static_cast<std::size_t>(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        available = out.size() - used;
        status = JxlEncoderProcessOutput(encoder, &next, &available);
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return status == JXL_ENC_SUCCESS;
}

// Rows of each band the picture is written in: up to kBandsPerPicture bands
// of equal height, none shorter than kMinBandRows (a short last band would
// cost as much as a full one), on the codec's block edges.
std::int32_t BandRows(std::int32_t height, std::uint32_t fixedRows) {
    const auto rows = static_cast<std::uint64_t>(height);
    std::uint64_t band = fixedRows;
    if (band == 0) {
        const std::uint64_t bands = std::min(kBandsPerPicture, rows / kMinBandRows);
        if (bands <= 1) {
            return height;
        }
        band = (rows + bands - 1) / bands;
    }
    band = (band + kBandRowMultiple - 1) / kBandRowMultiple * kBandRowMultiple;
    return static_cast<std::int32_t>(std::min(band, rows));
}

#if JPEGXL_NUMERIC_VERSION >= JPEGXL_COMPUTE_NUMERIC_VERSION(0, 10, 0)
#define PICTAVOR_JXL_CHUNKED 1
// libjxl 0.10 and later take a frame a rectangle at a time (at most 2048 x
// 2048, asked for on its worker threads) and, streaming, code it group by
// group without holding the whole frame: a picture that 0.7 needs bands for
// is one frame there. JXL_ENC_FRAME_SETTING_BUFFERING 2 streams every
// picture larger than one 256 x 256 group.
constexpr std::int64_t kStreamingBuffering = 2;

// The picture's pixels as libjxl asks for them: each rectangle made from the
// picture's rows when it is asked for, colour samples and alpha apart, and
// kept until libjxl releases it.
class ChunkedPixels {
  public:
    // `channels` as InterleaveRowsForEncoding gives them for this picture.
    ChunkedPixels(const Image& image, int channels) : image_(image), channels_(channels) {}

    JxlChunkedFrameInputSource Source() {
        return {this, &ColourFormat, &ColourAt, &AlphaFormat, &AlphaAt, &Release};
    }

    // True when a rectangle could not be made (it was given as black).
    bool Failed() const { return failed_; }

  private:
    int ColourChannels() const { return channels_ >= 3 ? 3 : 1; }

    const void* Rectangle(std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                          bool alpha, std::size_t* rowOffset) {
        const int kept = alpha ? 1 : ColourChannels();
        const std::size_t first = alpha ? static_cast<std::size_t>(channels_ - 1) : 0;
        std::vector<std::uint8_t> buffer(width * height * static_cast<std::size_t>(kept));
        const InterleavedPixels rows = InterleaveRowsForEncoding(
            image_, true, static_cast<std::int32_t>(y), static_cast<std::int32_t>(height));
        if (rows.bytes.empty() || rows.channels != channels_ ||
            x + width > static_cast<std::size_t>(rows.width)) {
            failed_ = true;
        } else {
            const auto channels = static_cast<std::size_t>(channels_);
            std::uint8_t* to = buffer.data();
            for (std::size_t row = 0; row < height; ++row) {
                const std::uint8_t* from = rows.bytes.data() + row * rows.Stride() + x * channels;
                if (kept == channels_) {
                    to = std::copy_n(from, width * channels, to);
                    continue;
                }
                for (std::size_t pixel = 0; pixel < width; ++pixel, from += channels) {
                    to = std::copy_n(from + first, kept, to);
                }
            }
        }
        *rowOffset = width * static_cast<std::size_t>(kept);
        const void* data = buffer.data();
        std::lock_guard lock(mutex_);
        buffers_.emplace(data, std::move(buffer));  // a moved vector keeps its bytes
        return data;
    }

    static void ColourFormat(void* opaque, JxlPixelFormat* format) {
        *format = PixelFormat(static_cast<ChunkedPixels*>(opaque)->ColourChannels());
    }
    static void AlphaFormat(void*, std::size_t, JxlPixelFormat* format) {
        *format = PixelFormat(1);
    }
    static const void* ColourAt(void* opaque, std::size_t x, std::size_t y, std::size_t width,
                                std::size_t height, std::size_t* rowOffset) {
        return static_cast<ChunkedPixels*>(opaque)->Rectangle(x, y, width, height, false,
                                                              rowOffset);
    }
    static const void* AlphaAt(void* opaque, std::size_t, std::size_t x, std::size_t y,
                               std::size_t width, std::size_t height, std::size_t* rowOffset) {
        return static_cast<ChunkedPixels*>(opaque)->Rectangle(x, y, width, height, true, rowOffset);
    }
    static void Release(void* opaque, const void* data) {
        auto* self = static_cast<ChunkedPixels*>(opaque);
        std::lock_guard lock(self->mutex_);
        self->buffers_.erase(data);
    }

    const Image& image_;
    const int channels_;
    std::mutex mutex_;
    std::map<const void*, std::vector<std::uint8_t>> buffers_;
    std::atomic<bool> failed_{false};
};
#else
#define PICTAVOR_JXL_CHUNKED 0
#endif

// Makes the frames that follow layers of `rows` rows from `top`, replacing
// the canvas (colour and alpha) under them.
bool PlaceBand(JxlEncoderFrameSettings* settings, std::int32_t width, std::int32_t top,
               std::int32_t rows, bool alpha) {
    JxlFrameHeader header;
    JxlEncoderInitFrameHeader(&header);
    header.layer_info.have_crop = JXL_TRUE;
    header.layer_info.crop_x0 = 0;
    header.layer_info.crop_y0 = top;
    header.layer_info.xsize = static_cast<std::uint32_t>(width);
    header.layer_info.ysize = static_cast<std::uint32_t>(rows);
    header.layer_info.blend_info.blendmode = JXL_BLEND_REPLACE;
    if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS) {
        return false;
    }
    JxlBlendInfo blend;
    JxlEncoderInitBlendInfo(&blend);
    blend.blendmode = JXL_BLEND_REPLACE;
    return !alpha || JxlEncoderSetExtraChannelBlendInfo(settings, 0, &blend) == JXL_ENC_SUCCESS;
}

// The Exif and xml boxes of the container, read whole into a buffer of the
// box's own size when that is within the block's bound; other boxes are
// skipped. Boxes compressed as "brob" are skipped too.
class BoxReader {
  public:
    explicit BoxReader(JxlDecoder* decoder) : decoder_(decoder) {}

    void Start() {
        Finish();
        JxlBoxType type;
        std::uint64_t size = 0;
        if (JxlDecoderGetBoxType(decoder_, type, JXL_FALSE) != JXL_DEC_SUCCESS ||
            JxlDecoderGetBoxSizeRaw(decoder_, &size) != JXL_DEC_SUCCESS) {
            return;
        }
        exif_ = std::memcmp(type, "Exif", 4) == 0;
        const bool xmp = std::memcmp(type, "xml ", 4) == 0;
        const std::size_t limit = exif_ ? ImageMetadata::kMaxExifBytes + kExifOffsetBytes + 16
                                        : ImageMetadata::kMaxXmpBytes + 16;
        if ((exif_ || xmp) && size > 0 && size <= limit) {
            box_.resize(static_cast<std::size_t>(size));
            if (JxlDecoderSetBoxBuffer(decoder_, box_.data(), box_.size()) == JXL_DEC_SUCCESS) {
                return;
            }
        }
        box_.clear();
    }

    // Keeps the box that was being read, if any.
    void Finish() {
        if (box_.empty()) {
            return;
        }
        box_.resize(box_.size() - JxlDecoderReleaseBoxBuffer(decoder_));
        if (exif_) {
            metadata_.SetExifPayload(box_, true);  // libjxl turns the pixels upright
        } else {
            metadata_.SetXmp(box_);
        }
        box_.clear();
    }

    ImageMetadata& Metadata() { return metadata_; }

  private:
    JxlDecoder* decoder_;
    std::vector<std::uint8_t> box_;
    bool exif_ = false;
    ImageMetadata metadata_;
};

bool IsSrgb(const JxlColorEncoding& encoding) {
    return encoding.white_point == JXL_WHITE_POINT_D65 &&
           (encoding.color_space == JXL_COLOR_SPACE_GRAY ||
            (encoding.color_space == JXL_COLOR_SPACE_RGB &&
             encoding.primaries == JXL_PRIMARIES_SRGB)) &&
           encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The original colours as an ICC profile: the file's own, or one libjxl
// writes for a colour description other than sRGB (a photo's profile that
// such a description fits is stored as the description). Plain sRGB, the
// default everywhere, gives none.
void ReadProfile(JxlDecoder* decoder, ImageMetadata& metadata) {
    // libjxl 0.9 dropped the pixel format argument of these three calls (it
    // was never used).
#if JPEGXL_NUMERIC_VERSION >= JPEGXL_COMPUTE_NUMERIC_VERSION(0, 9, 0)
#define PICTAVOR_JXL_PROFILE_ARGS(...) __VA_ARGS__
#else
#define PICTAVOR_JXL_PROFILE_ARGS(...) nullptr, __VA_ARGS__
#endif
    constexpr JxlColorProfileTarget kOriginal = JXL_COLOR_PROFILE_TARGET_ORIGINAL;
    JxlColorEncoding encoding;
    std::size_t size = 0;
    if ((JxlDecoderGetColorAsEncodedProfile(
             decoder, PICTAVOR_JXL_PROFILE_ARGS(kOriginal, &encoding)) == JXL_DEC_SUCCESS &&
         IsSrgb(encoding)) ||
        JxlDecoderGetICCProfileSize(decoder, PICTAVOR_JXL_PROFILE_ARGS(kOriginal, &size)) !=
            JXL_DEC_SUCCESS ||
        size == 0 || size > ImageMetadata::kMaxIccBytes) {
        return;
    }
    std::vector<std::uint8_t> icc(size);
    if (JxlDecoderGetColorAsICCProfile(
            decoder, PICTAVOR_JXL_PROFILE_ARGS(kOriginal, icc.data(), icc.size())) ==
        JXL_DEC_SUCCESS) {
        metadata.SetIcc(icc);
    }
#undef PICTAVOR_JXL_PROFILE_ARGS
}

// The photo's profile where it suits the written colours and libjxl can
// read it (the encoder works in a space of its own and must convert from
// the profile); sRGB otherwise.
bool SetColour(JxlEncoder* encoder, const ImageMetadata& metadata, bool grey) {
    if (!metadata.icc.empty() && IccMatchesOutput(metadata.icc, grey) &&
        JxlEncoderSetICCProfile(encoder, metadata.icc.data(), metadata.icc.size()) ==
            JXL_ENC_SUCCESS) {
        return true;
    }
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, grey ? JXL_TRUE : JXL_FALSE);
    return JxlEncoderSetColorEncoding(encoder, &colour) == JXL_ENC_SUCCESS;
}

// Boxes for the EXIF block (behind a zero offset) and the XMP packet.
bool AddBoxes(JxlEncoder* encoder, const ImageMetadata& metadata) {
    if (metadata.exif.empty() && metadata.xmp.empty()) {
        return true;
    }
    if (JxlEncoderUseContainer(encoder, JXL_TRUE) != JXL_ENC_SUCCESS ||
        JxlEncoderUseBoxes(encoder) != JXL_ENC_SUCCESS) {
        return false;
    }
    bool added = true;
    if (!metadata.exif.empty()) {
        std::vector<std::uint8_t> box(kExifOffsetBytes, 0);
        box.insert(box.end(), metadata.exif.begin(), metadata.exif.end());
        added =
            JxlEncoderAddBox(encoder, "Exif", box.data(), box.size(), JXL_FALSE) == JXL_ENC_SUCCESS;
    }
    if (added && !metadata.xmp.empty()) {
        added = JxlEncoderAddBox(encoder, "xml ", metadata.xmp.data(), metadata.xmp.size(),
                                 JXL_FALSE) == JXL_ENC_SUCCESS;
    }
    JxlEncoderCloseBoxes(encoder);
    return added;
}

// True when the first shown frame is composed of layers whose pixels stay
// within the bounds above. The layers are read from their frame headers with
// coalescing off and no pixel output, so libjxl skips their data; a file
// whose headers cannot be read is left to the decoder proper to refuse.
bool LayersWithinBounds(std::span<const std::uint8_t> data) {
    std::unique_ptr<JxlDecoder, JxlDeleter> decoder(JxlDecoderCreate(nullptr));
    if (!decoder ||
        JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FRAME) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetCoalescing(decoder.get(), JXL_FALSE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), data.data(), data.size()) != JXL_DEC_SUCCESS) {
        return true;
    }
    JxlDecoderCloseInput(decoder.get());
    JxlBasicInfo info{};
    std::uint64_t limit = 0;
    std::uint64_t layerPixels = 0;
    const std::size_t maxSteps = kFixedDecoderSteps + data.size();
    for (std::size_t step = 0; step < maxSteps; ++step) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
                return true;
            }
            limit = std::min(kMaxLayerCanvases * info.xsize * info.ysize, kMaxLayerPixels);
        } else if (status == JXL_DEC_FRAME) {
            JxlFrameHeader header;
            if (JxlDecoderGetFrameHeader(decoder.get(), &header) != JXL_DEC_SUCCESS) {
                return true;
            }
            layerPixels += std::uint64_t{header.layer_info.xsize} * header.layer_info.ysize;
            if (layerPixels > limit) {
                return false;
            }
            if (header.is_last || (info.have_animation && header.duration > 0)) {
                return true;  // the first shown frame
            }
        } else {
            return true;  // the end, an error, or input that ends early
        }
    }
    return true;
}

// The content of each "brob" box, decompressed, with its own type, in file
// order. False when a box cannot be read or is larger than the bound.
bool DecompressedBoxes(std::span<const std::uint8_t> file,
                       std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& boxes) {
    std::unique_ptr<JxlDecoder, JxlDeleter> decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
        JxlDecoderSetDecompressBoxes(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), file.data(), file.size()) != JXL_DEC_SUCCESS) {
        return false;
    }
    JxlDecoderCloseInput(decoder.get());
    std::vector<std::uint8_t>* content = nullptr;  // the box being read, if any
    std::size_t filled = 0;
    const auto finish = [&] {
        if (content != nullptr) {
            content->resize(content->size() - JxlDecoderReleaseBoxBuffer(decoder.get()));
            content = nullptr;
        }
    };
    const std::size_t maxSteps = kFixedDecoderSteps + file.size() / kBoxHeaderBytes;
    for (std::size_t step = 0; step < maxSteps; ++step) {
        switch (JxlDecoderProcessInput(decoder.get())) {
            case JXL_DEC_BOX: {
                finish();
                JxlBoxType raw;
                JxlBoxType type;
                if (JxlDecoderGetBoxType(decoder.get(), raw, JXL_FALSE) != JXL_DEC_SUCCESS ||
                    JxlDecoderGetBoxType(decoder.get(), type, JXL_TRUE) != JXL_DEC_SUCCESS) {
                    return false;
                }
                if (std::memcmp(raw, "brob", 4) != 0) {
                    break;
                }
                content = &boxes.emplace_back(std::string(type, 4), kFirstOutputChunk).second;
                filled = 0;
                if (JxlDecoderSetBoxBuffer(decoder.get(), content->data(), content->size()) !=
                    JXL_DEC_SUCCESS) {
                    return false;
                }
                break;
            }
            case JXL_DEC_BOX_NEED_MORE_OUTPUT: {
                filled = content->size() - JxlDecoderReleaseBoxBuffer(decoder.get());
                if (content->size() >= kMaxPlainBoxBytes) {
                    return false;
                }
                content->resize(content->size() * 2);
                if (JxlDecoderSetBoxBuffer(decoder.get(), content->data() + filled,
                                           content->size() - filled) != JXL_DEC_SUCCESS) {
                    return false;
                }
                break;
            }
            case JXL_DEC_SUCCESS:
                finish();
                return true;
            default:
                return false;
        }
    }
    return false;
}

// The container with each "brob" box replaced by a plain box of its content.
bool StoreBoxesPlain(std::vector<std::uint8_t>& file) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> plain;
    if (!DecompressedBoxes(file, plain)) {
        return false;
    }
    if (plain.empty()) {
        return true;
    }
    std::vector<std::uint8_t> rewritten;
    ByteWriter writer(rewritten);
    std::size_t next = 0;
    for (std::size_t at = 0; at < file.size();) {
        if (file.size() - at < kBoxHeaderBytes) {
            return false;
        }
        ByteCursor header({file.data() + at, kBoxHeaderBytes});
        std::uint64_t size = header.U32BE();
        const std::string type(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        if (size == 1 && file.size() - at >= 2 * kBoxHeaderBytes) {
            ByteCursor large({file.data() + at + kBoxHeaderBytes, kBoxHeaderBytes});
            size = (std::uint64_t{large.U32BE()} << 32) | large.U32BE();
        } else if (size == 0) {
            size = file.size() - at;  // the last box runs to the end
        }
        if (size < kBoxHeaderBytes || size > file.size() - at) {
            return false;
        }
        if (type == "brob" && next < plain.size()) {
            const auto& [innerType, content] = plain[next++];
            writer.U32BE(static_cast<std::uint32_t>(kBoxHeaderBytes + content.size()));
            writer.Text(innerType);
            writer.Bytes(content.data(), content.size());
        } else {
            writer.Bytes(file.data() + at, static_cast<std::size_t>(size));
        }
        at += static_cast<std::size_t>(size);
    }
    file = std::move(rewritten);
    return true;
}

}  // namespace

bool JxlCodec::Probe(std::span<const std::uint8_t> data) const {
    const JxlSignature signature = JxlSignatureCheck(data.data(), data.size());
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

ImageStatus JxlCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    std::unique_ptr<JxlDecoder, JxlDeleter> decoder(JxlDecoderCreate(nullptr));
    if (!decoder ||
        JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                     JXL_DEC_FULL_IMAGE | JXL_DEC_BOX) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), data.data(), data.size()) != JXL_DEC_SUCCESS) {
        return ImageStatus::kNotAnImage;
    }
    JxlDecoderCloseInput(decoder.get());
    if (!LayersWithinBounds(data)) {
        return ImageStatus::kTooLarge;
    }
    InterleavedPixels pixels;
    JxlPixelFormat format = PixelFormat(3);
    BoxReader boxes(decoder.get());
    bool complete = false;
    // The pixels with what metadata was read; boxes may follow the image.
    const auto store = [&] {
        boxes.Finish();
        const ImageStatus status = StoreInterleaved(pixels.View(), image);
        if (status == ImageStatus::kOk) {
            image.Metadata() = boxes.Metadata();
        }
        return status;
    };
    const std::size_t maxSteps = kFixedDecoderSteps + data.size() / kBoxHeaderBytes;
    for (std::size_t step = 0; step < maxSteps; ++step) {
        switch (JxlDecoderProcessInput(decoder.get())) {
            case JXL_DEC_BASIC_INFO: {
                JxlBasicInfo info;
                if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
                    return ImageStatus::kNotAnImage;
                }
                const auto [width, height] = OrientedSize(info);
                const int channels =
                    (info.num_color_channels == 1 ? 1 : 3) + (info.alpha_bits > 0 ? 1 : 0);
                // Checked here, before the decoder works on any pixel.
                if (!AllocateInterleaved(static_cast<std::int32_t>(width),
                                         static_cast<std::int32_t>(height), channels, pixels)) {
                    return ImageStatus::kTooLarge;
                }
                format = PixelFormat(channels);
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                if (complete) {
                    return store();  // the next frame of an animation: the first is kept
                }
                std::size_t needed = 0;
                if (pixels.bytes.empty() ||
                    JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) !=
                        JXL_DEC_SUCCESS ||
                    needed != pixels.bytes.size() ||
                    JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.bytes.data(),
                                                pixels.bytes.size()) != JXL_DEC_SUCCESS) {
                    return ImageStatus::kNotAnImage;
                }
                break;
            }
            case JXL_DEC_COLOR_ENCODING:
                ReadProfile(decoder.get(), boxes.Metadata());
                break;
            case JXL_DEC_BOX:
                boxes.Start();
                break;
            case JXL_DEC_FULL_IMAGE:
                complete = true;
                break;
            case JXL_DEC_SUCCESS:
                return complete ? store() : ImageStatus::kNotAnImage;
            default:  // an error, or the input ended before the first frame
                // A damaged box after the image costs only the metadata.
                return complete ? store() : ImageStatus::kNotAnImage;
        }
    }
    return complete ? store() : ImageStatus::kNotAnImage;
}

ImageStatus JxlCodec::Encode(const Image& image, const EncodeOptions& options,
                             std::vector<std::uint8_t>& out) const {
    out.clear();
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    const std::int32_t bandRows = BandRows(height, bandRows_);
    // Where the picture's size alone would cut it into bands, a library that
    // takes chunked frames codes it as one frame instead; bands of a chosen
    // height stay bands.
    const bool chunked = PICTAVOR_JXL_CHUNKED && bandRows_ == 0 && bandRows < height;
    InterleavedPixels band = InterleaveRowsForEncoding(image, true, 0, chunked ? 1 : bandRows);
    if (band.bytes.empty()) {
        return ImageStatus::kCannotWrite;
    }
    const bool grey = band.channels <= 2;
    const bool alpha = band.HasAlpha();
    Runner runner;  // declared first, so that it outlives the encoder
    std::unique_ptr<JxlEncoder, JxlDeleter> encoder(JxlEncoderCreate(nullptr));
    if (!encoder || !UseThreads(encoder.get(), runner)) {
        return ImageStatus::kCannotWrite;
    }
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(width);
    info.ysize = static_cast<std::uint32_t>(height);
    info.bits_per_sample = 8;
    info.num_color_channels = grey ? 1 : 3;
    info.alpha_bits = alpha ? 8 : 0;
    info.num_extra_channels = alpha ? 1 : 0;
    info.uses_original_profile = JXL_FALSE;
    // JPEG XL viewers turn the picture by the codestream's orientation, which
    // has the EXIF tag's values.
    const ImageMetadata& metadata = image.Metadata();
    info.orientation = static_cast<JxlOrientation>(exif::OrientationOf(metadata.exif));
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    const JxlPixelFormat format = PixelFormat(band.channels);
    if (settings == nullptr || JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS ||
        !SetColour(encoder.get(), metadata, grey) || !AddBoxes(encoder.get(), metadata) ||
        JxlEncoderSetFrameDistance(settings, DistanceFor(options.quality)) != JXL_ENC_SUCCESS ||
        JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, kEffort) !=
            JXL_ENC_SUCCESS) {
        return ImageStatus::kCannotWrite;
    }
#if PICTAVOR_JXL_CHUNKED
    if (chunked) {
        ChunkedPixels pixels(image, band.channels);
        if (JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_BUFFERING,
                                             kStreamingBuffering) != JXL_ENC_SUCCESS ||
            JxlEncoderAddChunkedFrame(settings, JXL_TRUE, pixels.Source()) != JXL_ENC_SUCCESS) {
            return ImageStatus::kCannotWrite;
        }
        JxlEncoderCloseInput(encoder.get());
        if (!Encoded(encoder.get(), out) || pixels.Failed()) {
            out.clear();
            return ImageStatus::kCannotWrite;
        }
        return ImageStatus::kOk;
    }
#endif
    // Each band is coded as soon as it is added, so the library holds one
    // band's working set at a time.
    for (std::int32_t top = 0; top < height; top += bandRows) {
        const std::int32_t rows = std::min(bandRows, height - top);
        if (top != 0) {
            band = InterleaveRowsForEncoding(image, true, top, rows);
        }
        const bool placed = bandRows == height || PlaceBand(settings, width, top, rows, alpha);
        if (!placed || JxlEncoderAddImageFrame(settings, &format, band.bytes.data(),
                                               band.bytes.size()) != JXL_ENC_SUCCESS) {
            out.clear();
            return ImageStatus::kCannotWrite;
        }
        if (top + rows >= height) {
            JxlEncoderCloseInput(encoder.get());
        }
        if (!Encoded(encoder.get(), out)) {
            out.clear();
            return ImageStatus::kCannotWrite;
        }
    }
    return ImageStatus::kOk;
}

ImageStatus RecompressJpegAsJxl(std::span<const std::uint8_t> jpeg,
                                std::vector<std::uint8_t>& out) {
    out.clear();
    std::unique_ptr<JxlEncoder, JxlDeleter> encoder(JxlEncoderCreate(nullptr));
    JxlEncoderFrameSettings* settings =
        encoder ? JxlEncoderFrameSettingsCreate(encoder.get(), nullptr) : nullptr;
    // libjxl takes the basic information, the colour profile and the
    // orientation from the JPEG itself, and adds its EXIF and XMP as boxes.
    if (settings == nullptr ||
        JxlEncoderStoreJPEGMetadata(encoder.get(), JXL_TRUE) != JXL_ENC_SUCCESS ||
        JxlEncoderAddJPEGFrame(settings, jpeg.data(), jpeg.size()) != JXL_ENC_SUCCESS) {
        return ImageStatus::kCannotWrite;
    }
    JxlEncoderCloseInput(encoder.get());
    if (!Encoded(encoder.get(), out) || !StoreBoxesPlain(out)) {
        out.clear();
        return ImageStatus::kCannotWrite;
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeJxlCodec() {
    return std::make_unique<JxlCodec>();
}

}  // namespace pictavor

namespace pictavor {

// JPEG XL.
constinit const FormatDescriptor kJxlFormat{
    .format = kFormatJxl,
    .row = 18,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "JPEG XL files"),
    .extension = u".jxl",
    .patterns = u"*.jxl",
    .commandLineName = "jxl",
    .fuzzName = "jxl",
    .hasEncoder = true,
    .options = kTakesQuality | kKeepsAlpha | kKeepsProfile | kKeepsExif | kReadsAnimation,
    .makeCodec = MakeJxlCodec,
};

}  // namespace pictavor
