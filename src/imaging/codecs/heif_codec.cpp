#include "imaging/codecs/heif_codec.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/file_type_box.h"
#include "imaging/codecs/interleaved_pixels.h"
#include "imaging/exif.h"
#include "imaging/metadata.h"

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

// The first metadata item of `type` (and, when given, content type) that
// is no larger than `limit`.
std::vector<std::uint8_t> MetadataItem(const heif_image_handle* handle, const char* type,
                                       const char* contentType, std::size_t limit) {
    constexpr int kMaxItems = 16;
    heif_item_id ids[kMaxItems];
    const int count =
        heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids, kMaxItems);
    for (int i = 0; i < count; ++i) {
        const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
        const char* content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
        if (size == 0 || size > limit ||
            (contentType != nullptr &&
             (content == nullptr || std::strcmp(content, contentType) != 0))) {
            continue;
        }
        std::vector<std::uint8_t> bytes(size);
        if (Succeeded(heif_image_handle_get_metadata(handle, ids[i], bytes.data()))) {
            return bytes;
        }
    }
    return {};
}

// EXIF (behind its offset field), XMP and the ICC profile of the primary
// image. libheif has applied the file's rotation and mirror to the pixels.
void ReadMetadata(const heif_image_handle* handle, ImageMetadata& metadata) {
    constexpr std::size_t kExifFraming = 4 + 6;  // offset field, and "Exif\0\0" from some writers
    metadata.SetExifPayload(
        MetadataItem(handle, "Exif", nullptr, ImageMetadata::kMaxExifBytes + kExifFraming), true);
    metadata.SetXmp(
        MetadataItem(handle, "mime", "application/rdf+xml", ImageMetadata::kMaxXmpBytes));
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if ((type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) &&
        size > 0 && size <= ImageMetadata::kMaxIccBytes) {
        std::vector<std::uint8_t> icc(size);
        if (Succeeded(heif_image_handle_get_raw_color_profile(handle, icc.data()))) {
            metadata.SetIcc(icc);
        }
    }
}

struct EncodingOptionsDeleter {
    void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};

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
    const ImageStatus status = StoreInterleaved(
        {plane, static_cast<std::size_t>(stride), width, height, alpha ? 4 : 3}, image);
    if (status == ImageStatus::kOk) {
        ReadMetadata(handle.get(), image.Metadata());
    }
    return status;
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
    const std::unique_ptr<heif_encoding_options, EncodingOptionsDeleter> options(
        heif_encoding_options_alloc());
    if (!picture || !options) {
        return ImageStatus::kCannotWrite;
    }
    // HEIF viewers turn the picture by the container's rotation and mirror,
    // not by the EXIF tag: libheif writes those from the photo's orientation.
    const ImageMetadata& metadata = image.Metadata();
    options->image_orientation = static_cast<heif_orientation>(exif::OrientationOf(metadata.exif));
    // The pixels are always written as colour, so only a colour profile fits.
    if (!metadata.icc.empty() && IccMatchesOutput(metadata.icc, false)) {
        heif_image_set_raw_color_profile(picture.get(), "prof", metadata.icc.data(),
                                         metadata.icc.size());
    }
    heif_image_handle* rawHandle = nullptr;
    heif_writer writer{1, AppendToVector};
    if (!Succeeded(heif_context_encode_image(context.get(), picture.get(), encoder.get(),
                                             options.get(), &rawHandle))) {
        return ImageStatus::kCannotWrite;
    }
    const HeifPtr<heif_image_handle> handle(rawHandle);
    // libheif puts the offset field in front of the EXIF block itself.
    if ((!metadata.exif.empty() && !Succeeded(heif_context_add_exif_metadata(
                                       context.get(), handle.get(), metadata.exif.data(),
                                       static_cast<int>(metadata.exif.size())))) ||
        (!metadata.xmp.empty() &&
         !Succeeded(heif_context_add_XMP_metadata(context.get(), handle.get(), metadata.xmp.data(),
                                                  static_cast<int>(metadata.xmp.size())))) ||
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
