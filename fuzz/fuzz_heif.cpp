// Feeds arbitrary bytes to the HEIF decoder, then re-encodes what it accepted.
// Only small pictures are encoded again: this encoder is slow.

#include "decode_and_reencode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pictavor::fuzz::DecodeAndReencode(pictavor::kFormatHeif, data, size, 1u << 12);
    return 0;
}
