// A decode, encode and decode-again target; the build makes one per format
// with an encoder, naming the format and the limits of the round trip.

#include "codec_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pictavor::fuzz::DecodeEncodeDecode(pictavor::PICTAVOR_FUZZ_FORMAT, {data, size},
                                       {PICTAVOR_FUZZ_MAX_INPUT_BYTES, PICTAVOR_FUZZ_MAX_PIXELS});
    return 0;
}
