// Feeds arbitrary bytes to the JP2 and J2K/JPC decoders, then re-encodes what
// they accepted when it is small.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (std::uint32_t format : {pictavor::kFormatJp2, pictavor::kFormatJpc}) {
        const pictavor::Codec* codec = pictavor::CodecForFormat(format);
        pictavor::Image image;
        if (codec != nullptr && codec->Probe(bytes) &&
            codec->Decode(bytes, image) == pictavor::ImageStatus::kOk && image.IsValid() &&
            static_cast<std::uint64_t>(image.GetWidth()) * image.GetHeight() <= (1u << 16)) {
            std::vector<std::uint8_t> out;
            codec->Encode(image, out);
        }
    }
    return 0;
}
