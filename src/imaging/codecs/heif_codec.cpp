#include "imaging/codecs/heif_codec.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/file_type_box.h"
#include "imaging/codecs/interleaved_pixels.h"

namespace pictavor {

namespace {

constexpr int kQuality = 90;
// libheif asks x265 for its "slow" preset, which takes a minute on a
// 12-megapixel photo; "medium" is x265's own default.
constexpr const char* kPreset = "medium";
// Sides above this are refused by libheif before it allocates; the product
// is checked against kMaxImagePixels as well.
constexpr int kMaxSide = 16384;

struct HeifDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image* image) const { heif_image_release(image); }
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
template <typename T>
using HeifPtr = std::unique_ptr<T, HeifDeleter>;

bool Succeeded(const heif_error& error) {
    return error.code == heif_error_Ok;
}

heif_error AppendToVector(heif_context*, const void* data, std::size_t size, void* user) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(user);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

bool HandleWithinLimits(const heif_image_handle* handle) {
    return WithinPixelLimit(static_cast<std::uint64_t>(heif_image_handle_get_width(handle)),
                            static_cast<std::uint64_t>(heif_image_handle_get_height(handle))) &&
           WithinPixelLimit(static_cast<std::uint64_t>(heif_image_handle_get_ispe_width(handle)),
                            static_cast<std::uint64_t>(heif_image_handle_get_ispe_height(handle)));
}

// A HEIF image holding the pixels, in the interleaved RGB(A) form libheif
// encodes from.
HeifPtr<heif_image> MakeHeifImage(const InterleavedPixels& pixels) {
    heif_image* raw = nullptr;
    const heif_chroma chroma =
        pixels.HasAlpha() ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (!Succeeded(
            heif_image_create(pixels.width, pixels.height, heif_colorspace_RGB, chroma, &raw))) {
        return nullptr;
    }
    HeifPtr<heif_image> image(raw);
    if (!Succeeded(heif_image_add_plane(image.get(), heif_channel_interleaved, pixels.width,
                                        pixels.height, 8))) {
        return nullptr;
    }
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (std::int32_t y = 0; y < pixels.height; ++y) {
        std::memcpy(plane + static_cast<std::size_t>(stride) * y,
                    pixels.bytes.data() + pixels.Stride() * y, pixels.Stride());
    }
    return image;
}

}  // namespace

bool HeifCodec::Probe(std::span<const std::uint8_t> data) const {
    return HasFileTypeBrand(data, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"});
}

ImageStatus HeifCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    HeifPtr<heif_context> context(heif_context_alloc());
    if (!context) {
        return ImageStatus::kNotAnImage;
    }
    heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
    heif_image_handle* rawHandle = nullptr;
    if (!Succeeded(heif_context_read_from_memory_without_copy(context.get(), data.data(),
                                                              data.size(), nullptr)) ||
        !Succeeded(heif_context_get_primary_image_handle(context.get(), &rawHandle))) {
        return ImageStatus::kNotAnImage;
    }
    HeifPtr<heif_image_handle> handle(rawHandle);
    if (!HandleWithinLimits(handle.get())) {
        return ImageStatus::kTooLarge;
    }
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    HeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    const heif_error decoded = heif_decode_image(
        handle.get(), &rawImage, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    HeifPtr<heif_image> decodedImage(rawImage);
    if (!Succeeded(decoded) || !decodedImage) {
        return decoded.code == heif_error_Unsupported_feature ||
                       decoded.code == heif_error_Unsupported_filetype
                   ? ImageStatus::kUnsupported
                   : ImageStatus::kNotAnImage;
    }
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(decodedImage.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decodedImage.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decodedImage.get(), heif_channel_interleaved);
    if (plane == nullptr || width <= 0 || height <= 0) {
        return ImageStatus::kNotAnImage;
    }
    return StoreInterleaved({plane, static_cast<std::size_t>(stride), width, height, alpha ? 4 : 3},
                            image);
}

ImageStatus HeifCodec::Encode(const Image& image, std::vector<std::uint8_t>& out) const {
    out.clear();
    HeifPtr<heif_context> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!context || !Succeeded(heif_context_get_encoder_for_format(
                        context.get(), heif_compression_HEVC, &rawEncoder))) {
        return ImageStatus::kNoEncoder;
    }
    HeifPtr<heif_encoder> encoder(rawEncoder);
    heif_encoder_set_logging_level(encoder.get(), 0);
    heif_encoder_set_lossy_quality(encoder.get(), kQuality);
    heif_encoder_set_parameter_string(encoder.get(), "preset", kPreset);
    const HeifPtr<heif_image> picture = MakeHeifImage(InterleaveForEncoding(image, false));
    heif_writer writer{1, AppendToVector};
    if (!picture ||
        !Succeeded(heif_context_encode_image(context.get(), picture.get(), encoder.get(), nullptr,
                                             nullptr)) ||
        !Succeeded(heif_context_write(context.get(), &writer, &out))) {
        out.clear();
        return ImageStatus::kCannotWrite;
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeHeifCodec() {
    return std::make_unique<HeifCodec>();
}

}  // namespace pictavor
