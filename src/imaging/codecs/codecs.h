#pragma once

#include <memory>

#include "imaging/codec.h"

namespace pictavor {

// The factories of the codecs written before formats had descriptors; each
// is defined in the codec's own file pair and named by its descriptor, so a
// new codec needs no line here.
std::unique_ptr<Codec> MakeBmpCodec();
std::unique_ptr<Codec> MakeJpegCodec();
std::unique_ptr<Codec> MakePngCodec();
std::unique_ptr<Codec> MakeGifCodec();
std::unique_ptr<Codec> MakeTiffCodec();
std::unique_ptr<Codec> MakeIcoCodec();
std::unique_ptr<Codec> MakeTgaCodec();
std::unique_ptr<Codec> MakePcxCodec();
std::unique_ptr<Codec> MakeWbmpCodec();
std::unique_ptr<Codec> MakeMetafileCodec();
std::unique_ptr<Codec> MakeJp2Codec();
std::unique_ptr<Codec> MakeJpcCodec();
std::unique_ptr<Codec> MakePgxCodec();
std::unique_ptr<Codec> MakePnmCodec();
std::unique_ptr<Codec> MakeRasCodec();
std::unique_ptr<Codec> MakeWebpCodec();
std::unique_ptr<Codec> MakeAvifCodec();
std::unique_ptr<Codec> MakeHeifCodec();
std::unique_ptr<Codec> MakeJxlCodec();
std::unique_ptr<Codec> MakeBareDibCodec();

}  // namespace pictavor
