// Probes and decodes arbitrary bytes as WMF/EMF. A few bytes of metafile may
// rightly draw a picture of the full size limit, so pictures above about a
// megapixel are skipped to keep each input quick; the size limit itself is
// covered by the unit tests.

#include "codec_fuzzing.h"
#include "imaging/codecs/metafile_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (!pictavor::MeasureMetafile(bytes, width, height) || width > (1 << 20) ||
        height > (1 << 20) || width * height > (1 << 20)) {
        return 0;
    }
    static const pictavor::MetafileCodec codec;
    pictavor::Image image;
    if (pictavor::fuzz::Decode(codec, bytes, image)) {
        // Touch the last row so a short row copy shows up under the sanitizers.
        volatile std::uint8_t sink = image.GetBits(image.GetHeight() - 1)[0];
        (void)sink;
    }
    return 0;
}
