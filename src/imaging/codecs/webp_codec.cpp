#include "imaging/codecs/webp_codec.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <memory>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/decode_reduction.h"
#include "imaging/codecs/interleaved_pixels.h"
#include "imaging/metadata.h"
#include "imaging/work_pool.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

// Chosen on photographs against our JPEG at quality 90 (see the header).
constexpr float kQuality = 94.0f;
constexpr int kMethod = 5;
constexpr int kSpatialNoiseShaping = 0;

// Where a frame's pixels land in the model: its top-left corner, in picture
// coordinates (0, 0 = top left).
struct Placement {
    std::int32_t left = 0;
    std::int32_t top = 0;
};

// libwebp writes rows at `first + y * stride`; a negative stride lets it
// write top-first rows straight into the bottom-up model.
std::size_t SpanBytes(std::size_t stride, int rows, std::size_t rowBytes) {
    return stride * static_cast<std::size_t>(rows - 1) + rowBytes;
}

// The frame's colours, straight into the model's 24-bit rows.
bool DecodeColour(std::span<const std::uint8_t> frame, const WebPBitstreamFeatures& features,
                  Placement at, Image& image) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return false;
    }
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    WebPRGBABuffer& rgb = config.output.u.RGBA;
    rgb.rgba = image.GetBits(StorageRow(image, at.top)) + 3 * static_cast<std::size_t>(at.left);
    rgb.stride = -static_cast<int>(image.GetStride());
    rgb.size =
        SpanBytes(image.GetStride(), features.height, 3 * static_cast<std::size_t>(features.width));
    return WebPDecode(frame.data(), frame.size(), &config) == VP8_STATUS_OK;
}

// The frame's alpha, straight into the model's alpha plane. libwebp gives
// alpha apart only with luma and chroma beside it; those are not wanted,
// so all three share one scratch plane the size of the alpha.
bool DecodeAlpha(std::span<const std::uint8_t> frame, const WebPBitstreamFeatures& features,
                 Placement at, Image& image) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return false;
    }
    const auto width = static_cast<std::size_t>(features.width);
    const auto height = static_cast<std::size_t>(features.height);
    std::vector<std::uint8_t> scratch(width * height);
    config.output.colorspace = MODE_YUVA;
    config.output.is_external_memory = 1;
    WebPYUVABuffer& planes = config.output.u.YUVA;
    planes.y = planes.u = planes.v = scratch.data();
    planes.y_stride = features.width;
    planes.u_stride = planes.v_stride = (features.width + 1) / 2;
    planes.y_size = planes.u_size = planes.v_size = scratch.size();
    const auto modelWidth = static_cast<std::size_t>(image.GetWidth());
    planes.a = image.GetAlphaRow(StorageRow(image, at.top)) + at.left;
    planes.a_stride = -image.GetWidth();
    planes.a_size = SpanBytes(modelWidth, features.height, width);
    return WebPDecode(frame.data(), frame.size(), &config) == VP8_STATUS_OK;
}

// Decodes the top-left pixel only: the headers, and for lossless streams
// the entropy codes, are read and checked before the model is allocated,
// so a stream that ends after its header costs nothing.
bool StreamStarts(std::span<const std::uint8_t> frame) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return false;
    }
    config.options.use_cropping = 1;
    config.options.crop_width = 1;
    config.options.crop_height = 1;
    config.output.colorspace = MODE_RGBA;
    const bool ok = WebPDecode(frame.data(), frame.size(), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return ok;
}

struct DecBufferGuard {
    WebPDecoderConfig config;
    ~DecBufferGuard() { WebPFreeDecBuffer(&config.output); }
};

// A lossless stream with alpha. The lossless decoder holds the whole
// picture as 32-bit pixels while it works, so this path gives the picture
// in BGRA, in a buffer libwebp allocates (unfilled), before the model
// exists: the peak is two 32-bit copies, never three.
bool DecodeBgra(std::span<const std::uint8_t> frame, DecBufferGuard& decoded) {
    if (!WebPInitDecoderConfig(&decoded.config)) {
        return false;
    }
    decoded.config.output.colorspace = MODE_BGRA;
    return WebPDecode(frame.data(), frame.size(), &decoded.config) == VP8_STATUS_OK;
}

void PlaceBgra(const WebPRGBABuffer& bgra, const WebPBitstreamFeatures& features, Placement at,
               Image& image) {
    for (int y = 0; y < features.height; ++y) {
        const std::uint8_t* source = bgra.rgba + static_cast<std::size_t>(bgra.stride) * y;
        const std::int32_t row = StorageRow(image, at.top + y);
        std::uint8_t* colour = image.GetBits(row) + 3 * static_cast<std::size_t>(at.left);
        std::uint8_t* alpha = image.GetAlphaRow(row) + at.left;
        for (int x = 0; x < features.width; ++x) {
            std::memcpy(colour + 3 * x, source + 4 * x, 3);
            alpha[x] = source[4 * x + 3];
        }
    }
}

// A still picture at 1/reduction of its size (sides rounded up), scaled by
// libwebp as it decodes (each pixel the average of the area it covers),
// through a BGRA buffer of the reduced size.
ImageStatus DecodeScaled(std::span<const std::uint8_t> data, const WebPBitstreamFeatures& features,
                         std::int32_t reduction, Image& image) {
    DecBufferGuard decoded;
    if (!WebPInitDecoderConfig(&decoded.config)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t width = (features.width + reduction - 1) / reduction;
    const std::int32_t height = (features.height + reduction - 1) / reduction;
    decoded.config.options.use_scaling = 1;
    decoded.config.options.scaled_width = width;
    decoded.config.options.scaled_height = height;
    decoded.config.output.colorspace = MODE_BGRA;
    if (WebPDecode(data.data(), data.size(), &decoded.config) != VP8_STATUS_OK) {
        return ImageStatus::kNotAnImage;
    }
    if (!image.Create(width, height, 24)) {
        return ImageStatus::kTooLarge;
    }
    if (features.has_alpha) {
        image.AlphaCreate();
    }
    const WebPRGBABuffer& bgra = decoded.config.output.u.RGBA;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* source = bgra.rgba + static_cast<std::size_t>(bgra.stride) * y;
        const std::int32_t row = StorageRow(image, y);
        std::uint8_t* colour = image.GetBits(row);
        for (std::int32_t x = 0; x < width; ++x) {
            std::memcpy(colour + 3 * x, source + 4 * x, 3);
        }
        if (features.has_alpha) {
            std::uint8_t* alpha = image.GetAlphaRow(row);
            for (std::int32_t x = 0; x < width; ++x) {
                alpha[x] = source[4 * x + 3];
            }
        }
    }
    return ImageStatus::kOk;
}

// The model as a canvas: black, and with `alpha` transparent until a frame
// lands on it.
bool CreateCanvas(std::int32_t width, std::int32_t height, bool alpha, Image& image) {
    if (!image.Create(width, height, 24)) {
        return false;
    }
    if (alpha) {
        image.AlphaCreate();
        std::memset(image.GetAlphaRow(0), 0,
                    static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    return true;
}

// Creates a canvas of `width` x `height` and decodes the frame onto it at
// `at`. The stream's own size must fit the canvas there, and its start
// must decode, before the canvas is allocated; a decode that fails then
// frees the canvas at once.
ImageStatus DecodeOnto(std::span<const std::uint8_t> frame, std::int32_t width, std::int32_t height,
                       Placement at, bool alpha, Image& image) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(frame.data(), frame.size(), &features) != VP8_STATUS_OK ||
        features.width <= 0 || features.height <= 0 || at.left < 0 || at.top < 0 ||
        at.left + features.width > width || at.top + features.height > height) {
        return ImageStatus::kNotAnImage;
    }
    constexpr int kLossless = 2;
    if (alpha && features.format == kLossless) {
        DecBufferGuard decoded;
        if (!DecodeBgra(frame, decoded)) {
            return ImageStatus::kNotAnImage;
        }
        if (!CreateCanvas(width, height, alpha, image)) {
            return ImageStatus::kTooLarge;
        }
        PlaceBgra(decoded.config.output.u.RGBA, features, at, image);
        return ImageStatus::kOk;
    }
    if (!StreamStarts(frame)) {
        return ImageStatus::kNotAnImage;
    }
    if (!CreateCanvas(width, height, alpha, image)) {
        return ImageStatus::kTooLarge;
    }
    if (!DecodeColour(frame, features, at, image) ||
        (alpha && !DecodeAlpha(frame, features, at, image))) {
        image.Destroy();
        return ImageStatus::kNotAnImage;
    }
    return ImageStatus::kOk;
}

struct DemuxDeleter {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct FrameIterator {
    WebPIterator iterator{};
    ~FrameIterator() { WebPDemuxReleaseIterator(&iterator); }
};

// The first frame of an animation as shown: the canvas, transparent black,
// with the frame's pixels at its place (the first frame is always drawn on
// a cleared canvas, without blending). The frame is decoded straight into
// the canvas, so a small frame on a large canvas costs the canvas once.
ImageStatus DecodeFirstFrame(std::span<const std::uint8_t> data,
                             const WebPBitstreamFeatures& features, Image& image) {
    const WebPData bytes{data.data(), data.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&bytes));
    FrameIterator frame;
    if (!demuxer || !WebPDemuxGetFrame(demuxer.get(), 1, &frame.iterator)) {
        return ImageStatus::kNotAnImage;
    }
    const std::span<const std::uint8_t> fragment(frame.iterator.fragment.bytes,
                                                 frame.iterator.fragment.size);
    return DecodeOnto(fragment, features.width, features.height,
                      {frame.iterator.x_offset, frame.iterator.y_offset}, features.has_alpha,
                      image);
}

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// The EXIF, XMP and ICCP chunks of an extended file. The EXIF chunk holds
// the bare TIFF structure (some writers put JPEG's "Exif\0\0" in front).
void ReadMetadata(std::span<const std::uint8_t> data, ImageMetadata& metadata) {
    const WebPData bytes{data.data(), data.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&bytes));
    if (!demuxer || (WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) &
                     (EXIF_FLAG | XMP_FLAG | ICCP_FLAG)) == 0) {
        return;
    }
    const auto chunk = [&demuxer](const char* fourcc, auto keep) {
        WebPChunkIterator iterator;
        if (WebPDemuxGetChunk(demuxer.get(), fourcc, 1, &iterator)) {
            keep(std::span<const std::uint8_t>(iterator.chunk.bytes, iterator.chunk.size));
            WebPDemuxReleaseChunkIterator(&iterator);
        }
    };
    chunk("EXIF", [&](auto payload) { metadata.SetExifPayload(payload, false); });
    chunk("XMP ", [&](auto payload) { metadata.SetXmp(payload); });
    chunk("ICCP", [&](auto payload) { metadata.SetIcc(payload); });
}

// The encoded file with the metadata chunks added; WebP pixels are always
// colour, so only a colour profile goes with them.
bool AddMetadata(const ImageMetadata& metadata, std::vector<std::uint8_t>& out) {
    const bool icc = !metadata.icc.empty() && IccMatchesOutput(metadata.icc, false);
    if (metadata.exif.empty() && metadata.xmp.empty() && !icc) {
        return true;
    }
    const WebPData encoded{out.data(), out.size()};
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&encoded, 1));
    if (!mux) {
        return false;
    }
    const auto add = [&mux](const char* fourcc, const std::vector<std::uint8_t>& block) {
        const WebPData chunk{block.data(), block.size()};
        return block.empty() || WebPMuxSetChunk(mux.get(), fourcc, &chunk, 1) == WEBP_MUX_OK;
    };
    WebPData assembled;
    WebPDataInit(&assembled);
    if (!add("EXIF", metadata.exif) || !add("XMP ", metadata.xmp) ||
        !(icc ? add("ICCP", metadata.icc) : true) ||
        WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        return false;
    }
    out.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return true;
}

int WriteToVector(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(picture->custom_ptr);
    out->insert(out->end(), data, data + size);
    return 1;
}

struct PictureGuard {
    WebPPicture picture;
    PictureGuard() { WebPPictureInit(&picture); }
    ~PictureGuard() { WebPPictureFree(&picture); }
    PictureGuard(const PictureGuard&) = delete;
    PictureGuard& operator=(const PictureGuard&) = delete;
};

}  // namespace

bool WebpCodec::Probe(std::span<const std::uint8_t> data) const {
    return data.size() >= 16 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
           std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

ImageStatus WebpCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) {
        return ImageStatus::kNotAnImage;
    }
    // The extended header allows canvases of 2^24 pixels a side; refuse
    // before any decoder allocates one.
    if (!WithinPixelLimit(static_cast<std::uint64_t>(features.width),
                          static_cast<std::uint64_t>(features.height))) {
        return ImageStatus::kTooLarge;
    }
    const ImageStatus status =
        features.has_animation
            ? DecodeFirstFrame(data, features, image)
            : DecodeOnto(data, features.width, features.height, {}, features.has_alpha, image);
    if (status == ImageStatus::kOk) {
        ReadMetadata(data, image.Metadata());
    }
    return status;
}

ImageStatus WebpCodec::DecodeReduced(std::span<const std::uint8_t> data, Image& image,
                                     const SmallestDecodeSize& smallest) const {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK ||
        features.has_animation ||
        !WithinPixelLimit(static_cast<std::uint64_t>(features.width),
                          static_cast<std::uint64_t>(features.height))) {
        return Decode(data, image);
    }
    ImageMetadata metadata;
    ReadMetadata(data, metadata);
    const auto [width, height] = smallest(features.width, features.height, metadata);
    const std::int32_t reduction = ReductionFor(features.width, features.height, width, height);
    if (reduction == 1) {
        return Decode(data, image);
    }
    const ImageStatus status = DecodeScaled(data, features, reduction, image);
    if (status == ImageStatus::kOk) {
        image.Metadata() = std::move(metadata);
    } else {
        image.Destroy();
    }
    return status;
}

ImageStatus WebpCodec::Encode(const Image& image, const EncodeOptions& options,
                              std::vector<std::uint8_t>& out) const {
    out.clear();
    if (image.GetWidth() > WEBP_MAX_DIMENSION || image.GetHeight() > WEBP_MAX_DIMENSION) {
        return ImageStatus::kRefused;
    }
    WebPConfig config;
    const float quality = options.quality > 0 ? static_cast<float>(options.quality) : kQuality;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, quality)) {
        return ImageStatus::kCannotWrite;
    }
    config.method = kMethod;
    config.sns_strength = kSpatialNoiseShaping;
    // libwebp's threading is one helper thread beside the caller's.
    config.thread_level = ThreadsForOneFile() > 1 ? 1 : 0;
    const InterleavedPixels pixels = InterleaveForEncoding(image, false);
    PictureGuard guard;
    WebPPicture& picture = guard.picture;
    picture.width = pixels.width;
    picture.height = pixels.height;
    const auto stride = static_cast<int>(pixels.Stride());
    const bool imported = pixels.HasAlpha()
                              ? WebPPictureImportRGBA(&picture, pixels.bytes.data(), stride)
                              : WebPPictureImportRGB(&picture, pixels.bytes.data(), stride);
    picture.writer = WriteToVector;
    picture.custom_ptr = &out;
    if (!imported || !WebPEncode(&config, &picture) || !AddMetadata(image.Metadata(), out)) {
        out.clear();
        return ImageStatus::kCannotWrite;
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeWebpCodec() {
    return std::make_unique<WebpCodec>();
}

}  // namespace pictavor

namespace pictavor {

// WebP.
constinit const FormatDescriptor kWebpFormat{
    .format = kFormatWebp,
    .row = 15,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "WEBP files"),
    .extension = u".webp",
    .patterns = u"*.webp",
    .commandLineName = "webp",
    .fuzzName = "webp",
    .hasEncoder = true,
    .options = kTakesQuality | kKeepsAlpha | kKeepsProfile | kKeepsExif | kReadsAnimation,
    .makeCodec = MakeWebpCodec,
};

}  // namespace pictavor
