#include "imaging/codecs/heif_codec.h"

#include <libheif/heif.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/file_type_box.h"
#include "imaging/codecs/interleaved_pixels.h"
#include "imaging/exif.h"
#include "imaging/metadata.h"
#include "imaging/work_pool.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

// Chosen on photographs against our JPEG at quality 90 (see the header).
constexpr int kQuality = 54;
constexpr const char* kPreset = "fast";
constexpr const char* kChroma = "420";
// Sides above this are refused by libheif before it allocates; the product
// is checked against kMaxImagePixels as well.
constexpr int kMaxSide = 16384;
// A real file holds a primary image, its grid tiles, thumbnails, an alpha
// or depth image and a few metadata items; libheif's item lookups grow with
// the square of the item count, so a file declaring more is refused before
// libheif reads it. 4096 covers a picture at kMaxImagePixels cut into
// 256 x 256 tiles.
constexpr std::uint32_t kMaxItems = 4096;
// An HEVC picture is coded in whole blocks of up to 64 x 64 and cropped to
// its declared size; anything larger than that is a stream that lies about
// its size to its container.
constexpr std::uint32_t kMaxCodingPadding = 64;

// Reads an HEVC parameter set, with its emulation-prevention bytes removed.
class RbspBits {
  public:
    explicit RbspBits(std::span<const std::uint8_t> nal) {
        int zeros = 0;
        for (const std::uint8_t byte : nal) {
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            bytes_.push_back(byte);
        }
    }
    bool Ok() const { return ok_; }
    std::uint32_t Bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (position_ >= bytes_.size() * 8) {
                ok_ = false;
                return 0;
            }
            value = (value << 1) | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1);
            ++position_;
        }
        return value;
    }
    void Skip(int count) { Bits(count); }
    // Exp-Golomb code.
    std::uint32_t Ue() {
        int zeros = 0;
        while (Bits(1) == 0 && ok_) {
            if (++zeros > 31) {
                ok_ = false;
                return 0;
            }
        }
        return zeros == 0 ? 0 : (1u << zeros) - 1 + Bits(zeros);
    }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

struct CodedSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The luma size a sequence parameter set codes its pictures at, read up to
// the field that holds it.
bool ReadSpsSize(std::span<const std::uint8_t> nal, CodedSize& size) {
    RbspBits bits(nal);
    bits.Skip(16);  // NAL unit header
    bits.Skip(4);   // video parameter set id
    const std::uint32_t subLayers = bits.Bits(3);
    bits.Skip(1);
    bits.Skip(88 + 8);  // general profile, tier and level
    std::uint32_t present[8] = {};
    for (std::uint32_t i = 0; i < subLayers; ++i) {
        present[i] = bits.Bits(2);
    }
    if (subLayers > 0) {
        bits.Skip(2 * (8 - static_cast<int>(subLayers)));
    }
    for (std::uint32_t i = 0; i < subLayers; ++i) {
        bits.Skip(((present[i] & 2) ? 88 : 0) + ((present[i] & 1) ? 8 : 0));
    }
    bits.Ue();  // sequence parameter set id
    if (bits.Ue() == 3) {
        bits.Skip(1);  // separate colour planes
    }
    size.width = bits.Ue();
    size.height = bits.Ue();
    return bits.Ok();
}

// Every sequence parameter set of an 'hvcC' configuration box; false when
// one cannot be read.
bool ForEachSps(std::span<const std::uint8_t> hvcc, const std::function<void(CodedSize)>& visit) {
    ByteCursor cursor(hvcc, 22);
    const std::uint8_t arrays = cursor.U8();
    for (std::uint8_t a = 0; a < arrays && cursor.Ok(); ++a) {
        constexpr std::uint8_t kSpsType = 33;
        const bool sps = (cursor.U8() & 0x3f) == kSpsType;
        const std::uint16_t units = cursor.U16BE();
        for (std::uint16_t u = 0; u < units && cursor.Ok(); ++u) {
            const std::uint16_t length = cursor.U16BE();
            const std::uint8_t* nal = cursor.Bytes(length);
            CodedSize size;
            if (sps && (nal == nullptr || !ReadSpsSize({nal, length}, size))) {
                return false;
            }
            if (sps) {
                visit(size);
            }
        }
    }
    return cursor.Ok();
}

// The number of items an 'iinf' box declares.
std::uint32_t DeclaredItems(std::span<const std::uint8_t> iinf) {
    ByteCursor cursor(iinf);
    const std::uint8_t version = cursor.U8();
    cursor.Skip(3);
    return version == 0 ? cursor.U16BE() : cursor.U32BE();
}

// False when an item whose properties give both a coded stream ('hvcC')
// and a size ('ispe') codes pictures larger than that size: libheif sizes
// everything by 'ispe' but the decoder allocates what the stream says.
bool StreamsMatchTheirSizes(std::span<const std::uint8_t> iprp) {
    std::vector<IsoBox> properties;
    ForEachBox(FindBox(iprp, "ipco"), [&](const IsoBox& box) {
        properties.push_back(box);
        return true;
    });
    ByteCursor ipma(FindBox(iprp, "ipma"));
    const std::uint8_t version = ipma.U8();
    const std::uint32_t flags = (std::uint32_t{ipma.U8()} << 16) | ipma.U16BE();
    const std::uint32_t entries = ipma.U32BE();
    bool ok = true;
    for (std::uint32_t e = 0; e < entries && ipma.Ok() && ok; ++e) {
        ipma.Skip(version == 0 ? 2 : 4);  // item id
        const IsoBox* hvcc = nullptr;
        const IsoBox* ispe = nullptr;
        for (std::uint8_t n = ipma.U8(); n > 0 && ipma.Ok(); --n) {
            const std::uint32_t index = (flags & 1) ? ipma.U16BE() & 0x7fff : ipma.U8() & 0x7f;
            const IsoBox* property =
                index >= 1 && index <= properties.size() ? &properties[index - 1] : nullptr;
            if (property != nullptr && property->type == "hvcC") {
                hvcc = property;
            } else if (property != nullptr && property->type == "ispe") {
                ispe = property;
            }
        }
        if (hvcc == nullptr || ispe == nullptr) {
            continue;
        }
        ByteCursor extent(ispe->body, 4);
        const std::uint64_t width = extent.U32BE();
        const std::uint64_t height = extent.U32BE();
        bool fits = true;
        const bool readable = ForEachSps(hvcc->body, [&](CodedSize coded) {
            fits = fits && coded.width <= width + kMaxCodingPadding &&
                   coded.height <= height + kMaxCodingPadding;
        });
        ok = readable && fits;
    }
    return ok;
}

// The structure of the file, checked before libheif reads it.
ImageStatus CheckStructure(std::span<const std::uint8_t> data) {
    const std::span<const std::uint8_t> meta = FindBox(data, "meta");
    if (meta.size() < 4) {
        return ImageStatus::kNotAnImage;
    }
    const std::span<const std::uint8_t> boxes = meta.subspan(4);  // after version and flags
    if (DeclaredItems(FindBox(boxes, "iinf")) > kMaxItems) {
        return ImageStatus::kUnsupported;
    }
    return StreamsMatchTheirSizes(FindBox(boxes, "iprp")) ? ImageStatus::kOk
                                                          : ImageStatus::kNotAnImage;
}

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

// libheif 1.15 lists no thread setting of its own for x265, but hands
// parameters named "x265:..." to x265: its thread pool gets the cores this
// file may use, and a single picture needs one frame thread (the rows of the
// picture are shared out by wavefront).
void UseThreads(heif_encoder* encoder) {
    const std::string threads = std::to_string(ThreadsForOneFile());
    heif_encoder_set_parameter_string(encoder, "x265:pools", threads.c_str());
    heif_encoder_set_parameter_string(encoder, "x265:frame-threads", "1");
}

struct EncodingOptionsDeleter {
    void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};

}  // namespace

bool HeifCodec::Probe(std::span<const std::uint8_t> data) const {
    return HasFileTypeBrand(data, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"});
}

ImageStatus HeifCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    if (const ImageStatus structure = CheckStructure(data); structure != ImageStatus::kOk) {
        return structure;
    }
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
    if (!HandleWithinLimits(handle.get()) ||
        GridTiles(data) >
            GridTilesAllowed(
                static_cast<std::uint64_t>(heif_image_handle_get_width(handle.get())),
                static_cast<std::uint64_t>(heif_image_handle_get_height(handle.get())))) {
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
    // A picture larger than its container declared is refused before the
    // model is allocated for it.
    if (plane == nullptr || width <= 0 || height <= 0 ||
        width > heif_image_handle_get_width(handle.get()) ||
        height > heif_image_handle_get_height(handle.get())) {
        return ImageStatus::kNotAnImage;
    }
    const ImageStatus status = StoreInterleaved(
        {plane, static_cast<std::size_t>(stride), width, height, alpha ? 4 : 3}, image);
    if (status == ImageStatus::kOk) {
        ReadMetadata(handle.get(), image.Metadata());
    }
    return status;
}

ImageStatus HeifCodec::Encode(const Image& image, const EncodeOptions& encoding,
                              std::vector<std::uint8_t>& out) const {
    out.clear();
    HeifPtr<heif_context> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!context || !Succeeded(heif_context_get_encoder_for_format(
                        context.get(), heif_compression_HEVC, &rawEncoder))) {
        return ImageStatus::kNoEncoder;
    }
    HeifPtr<heif_encoder> encoder(rawEncoder);
    heif_encoder_set_logging_level(encoder.get(), 0);
    heif_encoder_set_lossy_quality(encoder.get(),
                                   encoding.quality > 0 ? encoding.quality : kQuality);
    heif_encoder_set_parameter_string(encoder.get(), "preset", kPreset);
    heif_encoder_set_parameter_string(encoder.get(), "chroma", kChroma);
    UseThreads(encoder.get());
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

namespace pictavor {

// HEIF (written as HEIC).
constinit const FormatDescriptor kHeifFormat{
    .format = kFormatHeif,
    .row = 17,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "HEIF files"),
    .extension = u".heic",
    .patterns = u"*.heic;*.heif",
    .commandLineName = "heic",
    .fuzzName = "heif",
    .hasEncoder = true,
    .options = kTakesQuality | kKeepsAlpha | kKeepsProfile | kKeepsExif,
    .makeCodec = MakeHeifCodec,
};

}  // namespace pictavor
