#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imaging/codec.h"

namespace pictavor {

// Windows metafiles (WMF, with or without the placeable header) and enhanced
// metafiles (EMF), rasterised on load into a 24-bit picture on white. Both
// carry the WMF format code; there is no encoder.
class MetafileCodec : public Codec {
  public:
    ImageFormat Format() const override { return kFormatWmf; }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
};

// The raster size a metafile would be drawn at, without drawing it; false
// when the data is no metafile we can play.
bool MeasureMetafile(std::span<const std::uint8_t> data, std::int64_t& width, std::int64_t& height);

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kMetafileFormat;

}  // namespace pictavor
