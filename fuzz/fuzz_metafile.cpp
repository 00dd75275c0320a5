// Feeds arbitrary bytes to the WMF/EMF decoder. Pictures are kept to about a
// megapixel here so that each input runs quickly; the size limit itself is
// covered by the unit tests.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/codecs/metafile_codec.h"
#include "imaging/image.h"

// Text goes through cairo and fontconfig, whose process-wide font caches keep
// allocations that the leak checker cannot see a pointer to; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const pictavor::MetafileCodec codec;
    if (!codec.Probe(bytes)) {
        return 0;
    }
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (!pictavor::MeasureMetafile(bytes, width, height) || width > (1 << 20) ||
        height > (1 << 20) || width * height > (1 << 20)) {
        return 0;
    }
    pictavor::Image image;
    if (codec.Decode(bytes, image) == pictavor::ImageStatus::kOk) {
        // Touch the result so a bad row copy shows up under the sanitizers.
        volatile std::uint8_t sink = image.GetBits(image.GetHeight() - 1)[0];
        (void)sink;
    }
    return 0;
}
