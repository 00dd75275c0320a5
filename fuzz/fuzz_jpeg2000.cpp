// Feeds arbitrary bytes to the JP2 and J2K/JPC decoders, then re-encodes what
// they accepted when it is small.

#include "decode_and_reencode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pictavor::fuzz::DecodeAndReencode(pictavor::kFormatJp2, data, size, 1u << 16);
    pictavor::fuzz::DecodeAndReencode(pictavor::kFormatJpc, data, size, 1u << 16);
    return 0;
}
