// Decode, encode and decode again, for every format with an encoder: the
// seeds of all formats feed this one target, so the search can move between
// formats instead of spending a run on each.

#include "codec_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pictavor::fuzz::DecodeEncodeDecode({data, size}, 16384);
    return 0;
}
