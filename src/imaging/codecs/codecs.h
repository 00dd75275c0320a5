#pragma once

#include <memory>

#include "imaging/codec.h"

namespace pictavor {

// One factory per format; each is defined in the codec's own file pair.
// (factories are declared here as their codecs are added, e.g. MakeBmpCodec)
std::unique_ptr<Codec> MakeBmpCodec();
std::unique_ptr<Codec> MakeJpegCodec();

}  // namespace pictavor
