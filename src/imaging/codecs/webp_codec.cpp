#include "imaging/codecs/webp_codec.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <memory>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/interleaved_pixels.h"
#include "imaging/metadata.h"

namespace pictavor {

namespace {

constexpr float kQuality = 90.0f;

struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// A still picture, decoded straight into interleaved RGB(A).
ImageStatus DecodeStill(std::span<const std::uint8_t> data, const WebPBitstreamFeatures& features,
                        Image& image) {
    const int channels = features.has_alpha ? 4 : 3;
    InterleavedPixels pixels;
    if (!AllocateInterleaved(features.width, features.height, channels, pixels)) {
        return ImageStatus::kTooLarge;
    }
    const auto decode = features.has_alpha ? WebPDecodeRGBAInto : WebPDecodeRGBInto;
    if (decode(data.data(), data.size(), pixels.bytes.data(), pixels.bytes.size(),
               static_cast<int>(pixels.Stride())) == nullptr) {
        return ImageStatus::kNotAnImage;
    }
    return StoreInterleaved(pixels.View(), image);
}

// The first frame of an animation, composed on its canvas. The canvas size
// was checked by the caller before the library allocates it.
ImageStatus DecodeFirstFrame(std::span<const std::uint8_t> data,
                             const WebPBitstreamFeatures& features, Image& image) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        return ImageStatus::kNotAnImage;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData bytes{data.data(), data.size()};
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
        WebPAnimDecoderNew(&bytes, &options));
    WebPAnimInfo info;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        !WithinPixelLimit(info.canvas_width, info.canvas_height) ||
        !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
        return ImageStatus::kNotAnImage;
    }
    const auto width = static_cast<std::int32_t>(info.canvas_width);
    const PixelView rgba{canvas, static_cast<std::size_t>(width) * 4, width,
                         static_cast<std::int32_t>(info.canvas_height), 4};
    if (features.has_alpha) {
        return StoreInterleaved(rgba, image);
    }
    // An opaque animation: the canvas is RGBA all the same; drop the alpha.
    InterleavedPixels rgb;
    AllocateInterleaved(rgba.width, rgba.height, 3, rgb);
    for (std::size_t i = 0, pixels = rgb.bytes.size() / 3; i < pixels; ++i) {
        std::memcpy(rgb.bytes.data() + 3 * i, canvas + 4 * i, 3);
    }
    return StoreInterleaved(rgb.View(), image);
}

struct DemuxDeleter {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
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
    const ImageStatus status = features.has_animation ? DecodeFirstFrame(data, features, image)
                                                      : DecodeStill(data, features, image);
    if (status == ImageStatus::kOk) {
        ReadMetadata(data, image.Metadata());
    }
    return status;
}

ImageStatus WebpCodec::Encode(const Image& image, std::vector<std::uint8_t>& out) const {
    out.clear();
    if (image.GetWidth() > WEBP_MAX_DIMENSION || image.GetHeight() > WEBP_MAX_DIMENSION) {
        return ImageStatus::kRefused;
    }
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, kQuality)) {
        return ImageStatus::kCannotWrite;
    }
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
