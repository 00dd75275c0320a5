#include <array>

#include "imaging/codecs/avif_codec.h"
#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/gif_codec.h"
#include "imaging/codecs/heif_codec.h"
#include "imaging/codecs/ico_codec.h"
#include "imaging/codecs/jpeg2000_codec.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jxl_codec.h"
#include "imaging/codecs/metafile_codec.h"
#include "imaging/codecs/pcx_codec.h"
#include "imaging/codecs/pgx_codec.h"
#include "imaging/codecs/png_codec.h"
#include "imaging/codecs/pnm_codec.h"
#include "imaging/codecs/ras_codec.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/codecs/tiff_codec.h"
#include "imaging/codecs/wbmp_codec.h"
#include "imaging/codecs/webp_codec.h"
#include "imaging/format_descriptor.h"

namespace pictavor {

namespace {

// Recognition order matters: formats with weak signatures come late, so a
// file is taken by the codec whose signature is strongest. A new format
// takes one line here, after the others, so no file an older codec takes is
// recognised differently.
constexpr std::array kFormats = {
    &kBmpFormat,  &kJpegFormat, &kIcoFormat,  &kGifFormat,  &kPngFormat,
    &kTiffFormat, &kTgaFormat,  &kPcxFormat,  &kWbmpFormat, &kMetafileFormat,
    &kJp2Format,  &kJpcFormat,  &kPgxFormat,  &kPnmFormat,  &kRasFormat,
    &kWebpFormat, &kAvifFormat, &kHeifFormat, &kJxlFormat,
};

}  // namespace

std::span<const FormatDescriptor* const> FormatsInRecognitionOrder() {
    return kFormats;
}

const FormatDescriptor* DescriptorOf(std::uint32_t format) {
    for (const FormatDescriptor* descriptor : kFormats) {
        if (descriptor->format == format) {
            return descriptor;
        }
    }
    return nullptr;
}

}  // namespace pictavor
