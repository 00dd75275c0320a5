#include "imaging/codecs/avif_codec.h"

#include <avif/avif.h>

#include <memory>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/file_type_box.h"
#include "imaging/codecs/interleaved_pixels.h"
#include "imaging/metadata.h"
#include "imaging/work_pool.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

// libavif 1.0 made the setters report whether they could copy what they are
// given (0.11 returns nothing) and named the mirror's field `axis` again.
#if AVIF_VERSION >= 1000000
#define PICTAVOR_AVIF_SET(call) ((call) == AVIF_RESULT_OK)
#else
#define PICTAVOR_AVIF_SET(call) ((call), true)
#endif

// Chosen on photographs against our JPEG at quality 90 (see the header).
constexpr int kQuantizer = 7;
constexpr int kSpeed = 6;

// A quality of 1-100 on libavif's scale: quantizer (100 - quality) * 63 / 100,
// rounded; 0 keeps kQuantizer.
int QuantizerFor(std::int32_t quality) {
    return quality > 0 ? ((100 - quality) * 63 + 50) / 100 : kQuantizer;
}

struct AvifDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
template <typename T>
using AvifPtr = std::unique_ptr<T, AvifDeleter>;

struct OutputGuard {
    avifRWData data = AVIF_DATA_EMPTY;
    ~OutputGuard() { avifRWDataFree(&data); }
};

// The crop rectangle of the clean-aperture box, or the whole picture when
// there is none or it cannot be honoured.
avifCropRect CropOf(const avifImage& image) {
    avifCropRect rect{0, 0, image.width, image.height};
    if ((image.transformFlags & AVIF_TRANSFORM_CLAP) != 0) {
        avifCropRect clap;
        avifDiagnostics diagnostics;
        if (avifCropRectConvertCleanApertureBox(&clap, &image.clap, image.width, image.height,
                                                image.yuvFormat, &diagnostics) &&
            clap.width > 0 && clap.height > 0) {
            rect = clap;
        }
    }
    return rect;
}

// The mirror the file declares, applied to the upright picture.
void ApplyMirror(const avifImage& source, Image& image) {
    if ((source.transformFlags & AVIF_TRANSFORM_IMIR) == 0) {
        return;
    }
#if AVIF_VERSION >= 1000000
    const std::uint8_t axis = source.imir.axis;
#else
    const std::uint8_t axis = source.imir.mode;
#endif
    if (axis == 0) {
        image.Flip();  // top and bottom exchanged
    } else {
        image.Mirror();  // left and right exchanged
    }
}

// Crop, then rotation, then mirror, the order in which HEIF readers apply them.
ImageStatus StoreTransformed(const avifImage& source, const PixelView& decoded, bool grey,
                             Image& image) {
    const avifCropRect crop = CropOf(source);
    PixelView view = decoded;
    view.data += decoded.stride * crop.y + static_cast<std::size_t>(crop.x) * decoded.channels;
    view.width = static_cast<std::int32_t>(crop.width);
    view.height = static_cast<std::int32_t>(crop.height);
    InterleavedPixels rotated;
    if ((source.transformFlags & AVIF_TRANSFORM_IROT) != 0 && source.irot.angle % 4 != 0) {
        rotated = RotateAntiClockwise(view, source.irot.angle);
        view = rotated.View();
    }
    const ImageStatus status = StoreInterleaved(view, image, grey);
    if (status == ImageStatus::kOk) {
        ApplyMirror(source, image);
    }
    return status;
}

// The cores this file may use: libavif hands them to the AV1 encoder, and
// aom splits the rows of each tile among them (row multithreading, asked for
// by name since only aom knows it).
void UseThreads(avifEncoder& encoder) {
    encoder.maxThreads = static_cast<int>(ThreadsForOneFile());
    if (avifCodecName(AVIF_CODEC_CHOICE_AOM, AVIF_CODEC_FLAG_CAN_ENCODE) != nullptr) {
        encoder.codecChoice = AVIF_CODEC_CHOICE_AOM;
        // Without it aom still codes, on fewer threads.
        static_cast<void>(
            PICTAVOR_AVIF_SET(avifEncoderSetCodecSpecificOption(&encoder, "row-mt", "1")));
    }
}

// Colour without alpha, neither cropped nor turned: the common case, which
// libavif converts straight into the image.
bool StorableDirectly(const avifImage& source) {
    return source.yuvFormat != AVIF_PIXEL_FORMAT_YUV400 && source.alphaPlane == nullptr &&
           (source.transformFlags & (AVIF_TRANSFORM_CLAP | AVIF_TRANSFORM_IROT)) == 0;
}

// Converts into a 24-bit image allocated once, with no buffer in between.
ImageStatus StoreDirectly(const avifImage& source, Image& image) {
    if (!image.Create(static_cast<std::int32_t>(source.width),
                      static_cast<std::int32_t>(source.height), 24)) {
        return ImageStatus::kTooLarge;
    }
    avifRGBImage target;
    avifRGBImageSetDefaults(&target, &source);
    target.depth = 8;
    target.format = AVIF_RGB_FORMAT_BGR;
    target.pixels = image.GetBits(0);
    target.rowBytes = static_cast<std::uint32_t>(image.GetStride());
    if (avifImageYUVToRGB(&source, &target) != AVIF_RESULT_OK) {
        return ImageStatus::kNotAnImage;
    }
    // libavif writes the top row first, at the bottom of our storage.
    image.Flip();
    ApplyMirror(source, image);
    return ImageStatus::kOk;
}

// Other cases go through a buffer of RGB(A) rows: monochrome converts to
// equal red, green and blue, kept as grey.
ImageStatus StoreThroughBuffer(const avifImage& source, Image& image) {
    const bool grey = source.yuvFormat == AVIF_PIXEL_FORMAT_YUV400;
    const bool alpha = source.alphaPlane != nullptr;
    InterleavedPixels rgb;
    if (!AllocateInterleaved(static_cast<std::int32_t>(source.width),
                             static_cast<std::int32_t>(source.height), alpha ? 4 : 3, rgb)) {
        return ImageStatus::kTooLarge;
    }
    avifRGBImage target;
    avifRGBImageSetDefaults(&target, &source);
    target.depth = 8;
    target.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    target.pixels = rgb.bytes.data();
    target.rowBytes = static_cast<std::uint32_t>(rgb.Stride());
    if (avifImageYUVToRGB(&source, &target) != AVIF_RESULT_OK) {
        return ImageStatus::kNotAnImage;
    }
    return StoreTransformed(source, rgb.View(), grey, image);
}

}  // namespace

bool AvifCodec::Probe(std::span<const std::uint8_t> data) const {
    return HasFileTypeBrand(data, {"avif", "avis"});
}

ImageStatus AvifCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    AvifPtr<avifDecoder> decoder(avifDecoderCreate());
    if (!decoder) {
        return ImageStatus::kNotAnImage;
    }
    decoder->maxThreads = 1;
    decoder->imageSizeLimit = static_cast<std::uint32_t>(kMaxImagePixels);
    // Files from cameras and phones do not all follow every rule of the
    // format to the letter; read what can be read.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    if (avifDecoderSetIOMemory(decoder.get(), data.data(), data.size()) != AVIF_RESULT_OK) {
        return ImageStatus::kNotAnImage;
    }
    const avifResult parsed = avifDecoderParse(decoder.get());
    if (parsed != AVIF_RESULT_OK) {
        return parsed == AVIF_RESULT_NOT_IMPLEMENTED ? ImageStatus::kUnsupported
                                                     : ImageStatus::kNotAnImage;
    }
    const avifImage& header = *decoder->image;
    if (!WithinPixelLimit(header.width, header.height) ||
        GridTiles(data) > GridTilesAllowed(header.width, header.height)) {
        return ImageStatus::kTooLarge;
    }
    if (avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK) {
        return ImageStatus::kNotAnImage;
    }
    const avifImage* source = decoder->image;
    const ImageStatus status = StorableDirectly(*source) ? StoreDirectly(*source, image)
                                                         : StoreThroughBuffer(*source, image);
    if (status == ImageStatus::kOk) {
        ImageMetadata& metadata = image.Metadata();
        metadata.SetExifPayload({source->exif.data, source->exif.size}, true);
        metadata.SetXmp({source->xmp.data, source->xmp.size});
        metadata.SetIcc({source->icc.data, source->icc.size});
    }
    return status;
}

ImageStatus AvifCodec::Encode(const Image& image, const EncodeOptions& options,
                              std::vector<std::uint8_t>& out) const {
    out.clear();
    // Grey pictures are offered as RGB with equal channels; 4:0:0 keeps the luma.
    const bool grey = IsGreyPicture(image);
    const InterleavedPixels colour = InterleaveForEncoding(image, false);
    AvifPtr<avifImage> target(avifImageCreate(
        static_cast<std::uint32_t>(colour.width), static_cast<std::uint32_t>(colour.height), 8,
        grey ? AVIF_PIXEL_FORMAT_YUV400 : AVIF_PIXEL_FORMAT_YUV420));
    AvifPtr<avifEncoder> encoder(avifEncoderCreate());
    if (!target || !encoder) {
        return ImageStatus::kCannotWrite;
    }
    avifRGBImage source;
    avifRGBImageSetDefaults(&source, target.get());
    source.depth = 8;
    source.format = colour.HasAlpha() ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    source.pixels = const_cast<std::uint8_t*>(colour.bytes.data());
    source.rowBytes = static_cast<std::uint32_t>(colour.Stride());
    if (avifImageRGBToYUV(target.get(), &source) != AVIF_RESULT_OK) {
        return ImageStatus::kCannotWrite;
    }
    // libavif turns the EXIF orientation into the container's rotation and
    // mirror, which AVIF viewers apply (they ignore the EXIF tag).
    const ImageMetadata& metadata = image.Metadata();
    if ((!metadata.exif.empty() &&
         !PICTAVOR_AVIF_SET(
             avifImageSetMetadataExif(target.get(), metadata.exif.data(), metadata.exif.size()))) ||
        (!metadata.xmp.empty() && !PICTAVOR_AVIF_SET(avifImageSetMetadataXMP(
                                      target.get(), metadata.xmp.data(), metadata.xmp.size()))) ||
        (!metadata.icc.empty() && IccMatchesOutput(metadata.icc, grey) &&
         !PICTAVOR_AVIF_SET(
             avifImageSetProfileICC(target.get(), metadata.icc.data(), metadata.icc.size())))) {
        return ImageStatus::kCannotWrite;
    }
    UseThreads(*encoder);
    encoder->speed = kSpeed;
    const int quantizer = QuantizerFor(options.quality);
    encoder->minQuantizer = quantizer;
    encoder->maxQuantizer = quantizer;
    encoder->minQuantizerAlpha = quantizer;
    encoder->maxQuantizerAlpha = quantizer;
    OutputGuard output;
    if (avifEncoderWrite(encoder.get(), target.get(), &output.data) != AVIF_RESULT_OK) {
        return ImageStatus::kCannotWrite;
    }
    out.assign(output.data.data, output.data.data + output.data.size);
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeAvifCodec() {
    return std::make_unique<AvifCodec>();
}

}  // namespace pictavor

namespace pictavor {

// AVIF.
constinit const FormatDescriptor kAvifFormat{
    .format = kFormatAvif,
    .row = 16,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "AVIF files"),
    .extension = u".avif",
    .patterns = u"*.avif",
    .commandLineName = "avif",
    .fuzzName = "avif",
    .hasEncoder = true,
    .options = kTakesQuality | kKeepsAlpha | kKeepsProfile | kKeepsExif,
    .makeCodec = MakeAvifCodec,
};

}  // namespace pictavor
