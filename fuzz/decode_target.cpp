// A decode-only target; the build makes one per format, naming the format in
// PICTAVOR_FUZZ_FORMAT.

#include "codec_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pictavor::fuzz::DecodeOnly(pictavor::PICTAVOR_FUZZ_FORMAT, {data, size});
    return 0;
}
