// Feeds arbitrary bytes to the HEIF decoder, then re-encodes what it accepted.
// Only small pictures are encoded again: this encoder is slow.

#include "decode_and_reencode.h"

// x265 keeps one allocation of its own for the life of the process, made the
// first time an encoder starts; it is not ours and not a growing leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pictavor::fuzz::DecodeAndReencode(pictavor::kFormatHeif, data, size, 1u << 12);
    return 0;
}
