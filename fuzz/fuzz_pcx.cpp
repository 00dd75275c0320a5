// Feeds arbitrary bytes to the PCX decoder, then re-encodes what it accepted
// when it is small.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pictavor::Codec* codec = pictavor::CodecForFormat(pictavor::kFormatPcx);
    if (codec == nullptr) {
        return 0;
    }
    const std::span<const std::uint8_t> bytes(data, size);
    pictavor::Image image;
    if (codec->Probe(bytes) && codec->Decode(bytes, image) == pictavor::ImageStatus::kOk &&
        image.IsValid() &&
        static_cast<std::uint64_t>(image.GetWidth()) * image.GetHeight() <= (1u << 16)) {
        std::vector<std::uint8_t> out;
        codec->Encode(image, out);
    }
    return 0;
}
