#include <memory>
#include <vector>

#include "imaging/codec.h"
#include "imaging/codecs/bmp_codec.h"
#include "imaging/format_descriptor.h"

namespace pictavor {

namespace {

// One codec per format in the registry's order, then bare DIBs: a DIB
// without its file header has no signature at all, so only what no other
// codec takes may be one.
std::vector<std::unique_ptr<Codec>> MakeCodecs() {
    std::vector<std::unique_ptr<Codec>> codecs;
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        codecs.push_back(format->makeCodec());
    }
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
