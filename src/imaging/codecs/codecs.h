#pragma once

#include <memory>

#include "imaging/codec.h"

namespace pictavor {

// One factory per format; each is defined in the codec's own file pair.
std::unique_ptr<Codec> MakeBmpCodec();

}  // namespace pictavor
