#include "imaging/codecs/jpeg2000_codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"

namespace pictavor {

namespace {

constexpr std::uint8_t kBoxSignature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                            0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::uint8_t kCodestreamSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
// Decoded images with more components than grey/RGB plus alpha are refused:
// every component costs a full-size plane of 32-bit samples.
constexpr OPJ_UINT32 kMaxComponents = 4;
constexpr OPJ_UINT32 kMaxPrecision = 31;
constexpr int kMaxResolutions = 6;

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using OpjImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

void Quiet(const char*, void*) {}

void SilenceMessages(opj_codec_t* codec) {
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
}

// --- memory streams -------------------------------------------------------

struct ReadBuffer {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

OPJ_SIZE_T ReadFromBuffer(void* target, OPJ_SIZE_T count, void* user) {
    auto* buffer = static_cast<ReadBuffer*>(user);
    const std::size_t left = buffer->data.size() - buffer->position;
    if (left == 0) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const std::size_t n = std::min<std::size_t>(count, left);
    std::memcpy(target, buffer->data.data() + buffer->position, n);
    buffer->position += n;
    return n;
}

OPJ_OFF_T SkipInBuffer(OPJ_OFF_T count, void* user) {
    auto* buffer = static_cast<ReadBuffer*>(user);
    if (count < 0) {
        return -1;
    }
    const std::size_t left = buffer->data.size() - buffer->position;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), left);
    buffer->position += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL SeekInBuffer(OPJ_OFF_T position, void* user) {
    auto* buffer = static_cast<ReadBuffer*>(user);
    if (position < 0 || static_cast<std::uint64_t>(position) > buffer->data.size()) {
        return OPJ_FALSE;
    }
    buffer->position = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

StreamPtr MakeReadStream(ReadBuffer& buffer) {
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (stream) {
        opj_stream_set_user_data(stream.get(), &buffer, nullptr);
        opj_stream_set_user_data_length(stream.get(), buffer.data.size());
        opj_stream_set_read_function(stream.get(), ReadFromBuffer);
        opj_stream_set_skip_function(stream.get(), SkipInBuffer);
        opj_stream_set_seek_function(stream.get(), SeekInBuffer);
    }
    return stream;
}

// The writer seeks back to fill in box lengths, so writes land at the
// current position and may overwrite.
struct WriteBuffer {
    std::vector<std::uint8_t>& out;
    std::size_t position = 0;
};

OPJ_SIZE_T WriteToBuffer(void* source, OPJ_SIZE_T count, void* user) {
    auto* buffer = static_cast<WriteBuffer*>(user);
    const std::size_t end = buffer->position + count;
    if (end > buffer->out.size()) {
        buffer->out.resize(end);
    }
    std::memcpy(buffer->out.data() + buffer->position, source, count);
    buffer->position = end;
    return count;
}

OPJ_OFF_T SkipInOutput(OPJ_OFF_T count, void* user) {
    auto* buffer = static_cast<WriteBuffer*>(user);
    if (count < 0 && static_cast<std::uint64_t>(-count) > buffer->position) {
        return -1;
    }
    buffer->position = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(buffer->position) + count);
    if (buffer->position > buffer->out.size()) {
        buffer->out.resize(buffer->position);
    }
    return count;
}

OPJ_BOOL SeekInOutput(OPJ_OFF_T position, void* user) {
    auto* buffer = static_cast<WriteBuffer*>(user);
    if (position < 0) {
        return OPJ_FALSE;
    }
    buffer->position = static_cast<std::size_t>(position);
    if (buffer->position > buffer->out.size()) {
        buffer->out.resize(buffer->position);
    }
    return OPJ_TRUE;
}

// --- decoding -------------------------------------------------------------

// Reads one component at a picture position, upsampling subsampled
// components by repeating their samples, and scales it to 8 bits (signed
// components are shifted so that their most negative value is black).
class ComponentReader {
  public:
    ComponentReader(const opj_image_t& image, const opj_image_comp_t& comp)
        : comp_(comp),
          x0_(image.x0),
          y0_(image.y0),
          max_((comp.prec >= 32) ? 0xFFFFFFFFu : ((1u << comp.prec) - 1)) {}

    std::uint8_t At(std::uint32_t x, std::uint32_t y) const {
        const std::int64_t cx = std::clamp<std::int64_t>(
            static_cast<std::int64_t>((x0_ + x) / comp_.dx) - comp_.x0, 0, comp_.w - 1);
        const std::int64_t cy = std::clamp<std::int64_t>(
            static_cast<std::int64_t>((y0_ + y) / comp_.dy) - comp_.y0, 0, comp_.h - 1);
        std::int64_t v = comp_.data[cy * comp_.w + cx];
        if (comp_.sgnd) {
            v += std::int64_t{1} << (comp_.prec - 1);
        }
        v = std::clamp<std::int64_t>(v, 0, max_);
        return ScaleToByte(static_cast<std::uint32_t>(v), max_);
    }

  private:
    const opj_image_comp_t& comp_;
    std::uint32_t x0_;
    std::uint32_t y0_;
    std::uint32_t max_;
};

bool ComponentsUsable(const opj_image_t& image) {
    if (image.numcomps == 0 || image.numcomps > kMaxComponents || image.comps == nullptr) {
        return false;
    }
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        if (c.data == nullptr || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec == 0 ||
            c.prec > kMaxPrecision) {
            return false;
        }
    }
    return true;
}

std::uint8_t ClampToByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Colour order of the decoded samples.
enum class Model { kGrey, kRgb, kYcc, kCmyk };

Model ModelOf(const opj_image_t& source) {
    if (source.numcomps < 3) {
        return Model::kGrey;
    }
    if (source.color_space == OPJ_CLRSPC_SYCC) {
        return Model::kYcc;
    }
    if (source.color_space == OPJ_CLRSPC_CMYK && source.numcomps == 4) {
        return Model::kCmyk;
    }
    return Model::kRgb;
}

void FillImage(const opj_image_t& source, Image& image) {
    const Model model = ModelOf(source);
    // The component after the colour ones is alpha (CMYK has none left).
    const OPJ_UINT32 alphaIndex = model == Model::kGrey ? 1 : 3;
    const bool withAlpha = model != Model::kCmyk && source.numcomps > alphaIndex;
    std::vector<ComponentReader> readers;
    for (OPJ_UINT32 i = 0; i < source.numcomps; ++i) {
        readers.emplace_back(source, source.comps[i]);
    }
    if (withAlpha) {
        image.AlphaCreate();
    }
    const auto width = static_cast<std::uint32_t>(image.GetWidth());
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        std::uint8_t* row = image.GetBits(StorageRow(image, y));
        std::uint8_t* alpha = image.GetAlphaRow(StorageRow(image, y));
        const auto sy = static_cast<std::uint32_t>(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            switch (model) {
                case Model::kGrey:
                    row[x] = readers[0].At(x, sy);
                    break;
                case Model::kRgb:
                    row[3 * x] = readers[2].At(x, sy);
                    row[3 * x + 1] = readers[1].At(x, sy);
                    row[3 * x + 2] = readers[0].At(x, sy);
                    break;
                case Model::kYcc: {
                    const double luma = readers[0].At(x, sy);
                    const double cb = readers[1].At(x, sy) - 128.0;
                    const double cr = readers[2].At(x, sy) - 128.0;
                    row[3 * x] = ClampToByte(luma + 1.772 * cb);
                    row[3 * x + 1] = ClampToByte(luma - 0.344136 * cb - 0.714136 * cr);
                    row[3 * x + 2] = ClampToByte(luma + 1.402 * cr);
                    break;
                }
                case Model::kCmyk: {
                    const unsigned white = 255u - readers[3].At(x, sy);
                    const auto ink = [&](int c) {
                        return static_cast<std::uint8_t>((255u - readers[c].At(x, sy)) * white /
                                                         255u);
                    };
                    row[3 * x] = ink(2);
                    row[3 * x + 1] = ink(1);
                    row[3 * x + 2] = ink(0);
                    break;
                }
            }
            if (alpha != nullptr) {
                alpha[x] = readers[alphaIndex].At(x, sy);
            }
        }
    }
}

OPJ_CODEC_FORMAT CodecFormat(Jpeg2000Codec::Variant variant) {
    return variant == Jpeg2000Codec::Variant::kBoxed ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
}

// --- encoding -------------------------------------------------------------

int ResolutionsFor(std::int32_t width, std::int32_t height) {
    // Each level halves the picture; the smallest must keep a pixel.
    int levels = 1;
    std::int32_t side = std::min(width, height);
    while (levels < kMaxResolutions && side >= 2) {
        side /= 2;
        ++levels;
    }
    return levels;
}

OpjImagePtr MakeOpjImage(const Image& image) {
    const bool colour = image.GetBpp() == 24;
    const bool withAlpha = image.HasAlpha();
    const OPJ_UINT32 count = (colour ? 3 : 1) + (withAlpha ? 1 : 0);
    const auto width = static_cast<OPJ_UINT32>(image.GetWidth());
    const auto height = static_cast<OPJ_UINT32>(image.GetHeight());
    opj_image_cmptparm_t params[kMaxComponents];
    std::memset(params, 0, sizeof(params));
    for (OPJ_UINT32 i = 0; i < count; ++i) {
        params[i].dx = 1;
        params[i].dy = 1;
        params[i].w = width;
        params[i].h = height;
        params[i].prec = 8;
        params[i].sgnd = 0;
    }
    OpjImagePtr target(opj_image_create(count, params, colour ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!target) {
        return target;
    }
    target->x0 = 0;
    target->y0 = 0;
    target->x1 = width;
    target->y1 = height;
    if (withAlpha) {
        target->comps[count - 1].alpha = 1;
    }
    const PaletteEntry* palette = image.GetPalette();
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        const auto storage = StorageRow(image, static_cast<std::int32_t>(y));
        const std::uint8_t* row = image.GetBits(storage);
        const std::uint8_t* alpha = image.GetAlphaRow(storage);
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (colour) {
                target->comps[0].data[at] = row[3 * x + 2];
                target->comps[1].data[at] = row[3 * x + 1];
                target->comps[2].data[at] = row[3 * x];
            } else {
                target->comps[0].data[at] =
                    palette[image.GetPixelIndex(static_cast<std::int32_t>(x),
                                                static_cast<std::int32_t>(y))]
                        .red;
            }
            if (withAlpha) {
                target->comps[count - 1].data[at] = alpha[x];
            }
        }
    }
    return target;
}

}  // namespace

bool Jpeg2000Codec::Probe(std::span<const std::uint8_t> data) const {
    if (variant_ == Variant::kBoxed) {
        return data.size() >= sizeof(kBoxSignature) &&
               std::memcmp(data.data(), kBoxSignature, sizeof(kBoxSignature)) == 0;
    }
    return data.size() >= sizeof(kCodestreamSignature) &&
           std::memcmp(data.data(), kCodestreamSignature, sizeof(kCodestreamSignature)) == 0;
}

// Grey becomes an 8-bit grey-ramp image, colour 24 bits; a second (grey) or
// fourth (colour) component becomes the alpha plane. Subsampled components
// are upsampled by repetition.
ImageStatus Jpeg2000Codec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    if (!Probe(data)) {
        return ImageStatus::kNotAnImage;
    }
    CodecPtr codec(opj_create_decompress(CodecFormat(variant_)));
    if (!codec) {
        return ImageStatus::kNotAnImage;
    }
    SilenceMessages(codec.get());
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) {
        return ImageStatus::kNotAnImage;
    }
    ReadBuffer buffer{data, 0};
    StreamPtr stream = MakeReadStream(buffer);
    opj_image_t* header = nullptr;
    if (!stream || !opj_read_header(stream.get(), codec.get(), &header)) {
        opj_image_destroy(header);
        return ImageStatus::kNotAnImage;
    }
    OpjImagePtr decoded(header);
    const std::uint64_t width = decoded->x1 > decoded->x0 ? decoded->x1 - decoded->x0 : 0;
    const std::uint64_t height = decoded->y1 > decoded->y0 ? decoded->y1 - decoded->y0 : 0;
    if (width == 0 || height == 0 || decoded->numcomps == 0 || decoded->numcomps > kMaxComponents) {
        return ImageStatus::kNotAnImage;
    }
    // The library holds every component as a full plane of 32-bit samples,
    // so the limit applies to samples, not pixels.
    if (!WithinPixelLimit(width, height) || width * height * decoded->numcomps > kMaxImagePixels) {
        return ImageStatus::kTooLarge;
    }
    if (!opj_decode(codec.get(), stream.get(), decoded.get()) ||
        !opj_end_decompress(codec.get(), stream.get())) {
        return ImageStatus::kNotAnImage;
    }
    if (!ComponentsUsable(*decoded)) {
        return ImageStatus::kNotAnImage;
    }
    const bool colour = decoded->numcomps >= 3;
    if (!image.Create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                      colour ? 24 : 8)) {
        return ImageStatus::kTooLarge;
    }
    if (!colour) {
        image.SetGrayPalette();
    }
    FillImage(*decoded, image);
    return ImageStatus::kOk;
}

// Lossless by default: the reversible 5/3 wavelet, one quality layer, the
// reversible colour transform for RGB. 24-bit images and grey-ramp images
// are written (the alpha plane as an extra component); other paletted
// images are refused.
ImageStatus Jpeg2000Codec::Encode(const Image& image, std::vector<std::uint8_t>& out) const {
    if (image.GetBpp() != 24 && !image.IsGrayRamp()) {
        return ImageStatus::kRefused;
    }
    OpjImagePtr source = MakeOpjImage(image);
    CodecPtr codec(opj_create_compress(CodecFormat(variant_)));
    if (!source || !codec) {
        return ImageStatus::kRefused;
    }
    SilenceMessages(codec.get());
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.irreversible = 0;
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;  // no rate target: lossless
    params.cp_disto_alloc = 1;
    params.numresolution = ResolutionsFor(image.GetWidth(), image.GetHeight());
    params.tcp_mct = image.GetBpp() == 24 ? 1 : 0;
    if (!opj_setup_encoder(codec.get(), &params, source.get())) {
        return ImageStatus::kRefused;
    }
    WriteBuffer buffer{out, 0};
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) {
        return ImageStatus::kRefused;
    }
    opj_stream_set_user_data(stream.get(), &buffer, nullptr);
    opj_stream_set_write_function(stream.get(), WriteToBuffer);
    opj_stream_set_skip_function(stream.get(), SkipInOutput);
    opj_stream_set_seek_function(stream.get(), SeekInOutput);
    const bool written = opj_start_compress(codec.get(), source.get(), stream.get()) &&
                         opj_encode(codec.get(), stream.get()) &&
                         opj_end_compress(codec.get(), stream.get());
    if (!written) {
        out.clear();
        return ImageStatus::kRefused;
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeJp2Codec() {
    return std::make_unique<Jpeg2000Codec>(Jpeg2000Codec::Variant::kBoxed);
}

std::unique_ptr<Codec> MakeJpcCodec() {
    return std::make_unique<Jpeg2000Codec>(Jpeg2000Codec::Variant::kCodestream);
}

}  // namespace pictavor
