// Feeds arbitrary bytes to the WebP decoder, then re-encodes what it accepted.

#include "decode_and_reencode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pictavor::fuzz::DecodeAndReencode(pictavor::kFormatWebp, data, size, 1u << 16);
    return 0;
}
