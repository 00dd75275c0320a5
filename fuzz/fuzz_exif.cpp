#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "imaging/exif.h"
#include "imaging/metadata.h"

// Any block is either dropped, or read and mended without growing, crashing
// or looping; a mended block stays readable.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pictavor::ImageMetadata metadata;
    if (!metadata.SetExif(std::span<const std::uint8_t>(data, size))) {
        return 0;
    }
    std::vector<std::uint8_t>& block = metadata.exif;
    for (std::uint16_t tag : {pictavor::exif::kTagOrientation, pictavor::exif::kTagPixelXDimension,
                              pictavor::exif::kTagImageWidth}) {
        pictavor::exif::ReadNumber(block, tag);
    }
    const bool mended =
        pictavor::exif::SetPixelDimensions(block, 70000, 3) && pictavor::exif::DropThumbnail(block);
    if (!mended || block.size() != size || !pictavor::exif::IsReadable(block) ||
        pictavor::exif::HasThumbnail(block)) {
        std::abort();
    }
    return 0;
}
