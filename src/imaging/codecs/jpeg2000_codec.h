#pragma once

#include "imaging/codec.h"

namespace pictavor {

// The JPEG 2000 family through OpenJPEG: the JP2 box format and the raw
// codestream (J2K/JPC). One class, one object per variant.
class Jpeg2000Codec final : public Codec {
  public:
    enum class Variant { kBoxed, kCodestream };

    explicit Jpeg2000Codec(Variant variant) : variant_(variant) {}

    ImageFormat Format() const override {
        return variant_ == Variant::kBoxed ? kFormatJp2 : kFormatJpc;
    }
    bool Probe(std::span<const std::uint8_t> data) const override;
    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override;
    ImageStatus Encode(const Image& image, std::vector<std::uint8_t>& out) const override;

  private:
    Variant variant_;
};

}  // namespace pictavor
