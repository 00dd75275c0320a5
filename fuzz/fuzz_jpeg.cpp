// Feeds arbitrary bytes to the JPEG decoder, then re-encodes what it accepted.

#include "decode_and_reencode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pictavor::fuzz::DecodeAndReencode(pictavor::kFormatJpg, data, size, 1u << 20);
    return 0;
}
