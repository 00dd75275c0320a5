#include <memory>
#include <vector>

#include "imaging/codec.h"
#include "imaging/codecs/codecs.h"

namespace pictavor {

namespace {

// Recognition order matters: formats with weak signatures come late, so a
// file is taken by the codec whose signature is strongest.
std::vector<std::unique_ptr<Codec>> MakeCodecs() {
    std::vector<std::unique_ptr<Codec>> codecs;
    codecs.push_back(MakeBmpCodec());
    codecs.push_back(MakeJpegCodec());
    codecs.push_back(MakeIcoCodec());
    codecs.push_back(MakeGifCodec());
    codecs.push_back(MakePngCodec());
    codecs.push_back(MakeTiffCodec());
    codecs.push_back(MakeTgaCodec());
    codecs.push_back(MakePcxCodec());
    codecs.push_back(MakeWbmpCodec());
    codecs.push_back(MakeMetafileCodec());
    codecs.push_back(MakeJp2Codec());
    codecs.push_back(MakeJpcCodec());
    codecs.push_back(MakePgxCodec());
    codecs.push_back(MakePnmCodec());
    codecs.push_back(MakeRasCodec());
    // Added later than the fifteen above and tried after them, so no file
    // that an older codec takes is recognised differently.
    codecs.push_back(MakeWebpCodec());
    codecs.push_back(MakeAvifCodec());
    codecs.push_back(MakeHeifCodec());
    codecs.push_back(MakeJxlCodec());
    // A DIB without its file header has no signature at all: only what no
    // other codec takes may be one.
    codecs.push_back(MakeBareDibCodec());
    return codecs;
}

const std::vector<std::unique_ptr<Codec>>& OwnedCodecs() {
    static const std::vector<std::unique_ptr<Codec>> codecs = MakeCodecs();
    return codecs;
}

}  // namespace

ImageStatus Codec::DecodeReduced(std::span<const std::uint8_t> data, Image& image,
                                 const SmallestDecodeSize&) const {
    return Decode(data, image);
}

ImageStatus Codec::Encode(const Image&, const EncodeOptions&, std::vector<std::uint8_t>&) const {
    return ImageStatus::kNoEncoder;
}

std::span<const Codec* const> CodecsInRecognitionOrder() {
    static const std::vector<const Codec*> order = [] {
        std::vector<const Codec*> pointers;
        for (const auto& codec : OwnedCodecs()) {
            pointers.push_back(codec.get());
        }
        return pointers;
    }();
    return order;
}

const Codec* CodecForFormat(std::uint32_t format) {
    for (const Codec* codec : CodecsInRecognitionOrder()) {
        if (codec->Format() == format) {
            return codec;
        }
    }
    return nullptr;
}

}  // namespace pictavor
