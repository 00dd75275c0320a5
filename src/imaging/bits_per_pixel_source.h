#pragma once

#include <cstdint>

namespace pictavor {

// What a name piece may ask of the converted image: only its depth, so the
// naming needs nothing else of the imaging library.
class BitsPerPixelSource {
  public:
    virtual ~BitsPerPixelSource() = default;
    virtual std::int32_t GetBpp() const = 0;
};

}  // namespace pictavor
