#include "imaging/codecs/jxl_codec.h"

#include <jxl/decode.h>
#include <jxl/encode.h>

#include <memory>
#include <utility>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/interleaved_pixels.h"

namespace pictavor {

namespace {

constexpr float kDistance = 1.0f;
constexpr std::size_t kFirstOutputChunk = 64 * 1024;
// Each call of the decoder either consumes input or reports an event; with
// the whole file given at once a valid file needs a handful. The bound only
// guards against a decoder that stops progressing.
constexpr int kMaxDecoderSteps = 64;

struct JxlDeleter {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};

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

bool Encoded(JxlEncoder* encoder, std::vector<std::uint8_t>& out) {
    out.resize(kFirstOutputChunk);
    std::uint8_t* next = out.data();
    std::size_t available = out.size();
    JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &available);
    while (status == JXL_ENC_NEED_MORE_OUTPUT) {
        const std::size_t used = static_cast<std::size_t>(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        available = out.size() - used;
        status = JxlEncoderProcessOutput(encoder, &next, &available);
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return status == JXL_ENC_SUCCESS;
}

}  // namespace

bool JxlCodec::Probe(std::span<const std::uint8_t> data) const {
    const JxlSignature signature = JxlSignatureCheck(data.data(), data.size());
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

ImageStatus JxlCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    std::unique_ptr<JxlDecoder, JxlDeleter> decoder(JxlDecoderCreate(nullptr));
    if (!decoder ||
        JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), data.data(), data.size()) != JXL_DEC_SUCCESS) {
        return ImageStatus::kNotAnImage;
    }
    JxlDecoderCloseInput(decoder.get());
    InterleavedPixels pixels;
    JxlPixelFormat format = PixelFormat(3);
    for (int step = 0; step < kMaxDecoderSteps; ++step) {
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
            case JXL_DEC_FULL_IMAGE:
                return StoreInterleaved(pixels.View(), image);
            default:  // an error, or the input ended before the first frame
                return ImageStatus::kNotAnImage;
        }
    }
    return ImageStatus::kNotAnImage;
}

ImageStatus JxlCodec::Encode(const Image& image, std::vector<std::uint8_t>& out) const {
    out.clear();
    const InterleavedPixels pixels = InterleaveForEncoding(image, true);
    const bool grey = pixels.channels <= 2;
    std::unique_ptr<JxlEncoder, JxlDeleter> encoder(JxlEncoderCreate(nullptr));
    if (!encoder) {
        return ImageStatus::kCannotWrite;
    }
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(pixels.width);
    info.ysize = static_cast<std::uint32_t>(pixels.height);
    info.bits_per_sample = 8;
    info.num_color_channels = grey ? 1 : 3;
    info.alpha_bits = pixels.HasAlpha() ? 8 : 0;
    info.num_extra_channels = pixels.HasAlpha() ? 1 : 0;
    info.uses_original_profile = JXL_FALSE;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, grey ? JXL_TRUE : JXL_FALSE);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    const JxlPixelFormat format = PixelFormat(pixels.channels);
    if (settings == nullptr || JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(encoder.get(), &colour) != JXL_ENC_SUCCESS ||
        JxlEncoderSetFrameDistance(settings, kDistance) != JXL_ENC_SUCCESS ||
        JxlEncoderAddImageFrame(settings, &format, pixels.bytes.data(), pixels.bytes.size()) !=
            JXL_ENC_SUCCESS) {
        return ImageStatus::kCannotWrite;
    }
    JxlEncoderCloseInput(encoder.get());
    if (!Encoded(encoder.get(), out)) {
        out.clear();
        return ImageStatus::kCannotWrite;
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeJxlCodec() {
    return std::make_unique<JxlCodec>();
}

}  // namespace pictavor
