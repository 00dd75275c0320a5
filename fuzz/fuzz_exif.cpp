#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "imaging/exif.h"
#include "imaging/metadata.h"

namespace {

// The directories of any structure, found behind any container framing,
// are copied within bounds into a block that can be read again.
void Rebuild(std::span<const std::uint8_t> payload) {
    namespace exif = pictavor::exif;
    const std::span<const std::uint8_t> structure = exif::TiffStructureIn(payload);
    if (!exif::IsReadable(structure)) {
        return;
    }
    constexpr std::size_t kBudget = pictavor::ImageMetadata::kMaxExifBytes;
    const std::vector<std::uint8_t> block = exif::BuildBlock(
        exif::IsBigEndian(structure), exif::ReadEntries(structure, exif::Directory::kIfd0, kBudget),
        exif::ReadEntries(structure, exif::Directory::kExif, kBudget),
        exif::ReadEntries(structure, exif::Directory::kGps, kBudget));
    if (!exif::IsReadable(block)) {
        std::abort();
    }
}

}  // namespace

// Any block is either dropped, or read and mended without growing, crashing
// or looping; a mended block stays readable.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Rebuild(std::span<const std::uint8_t>(data, size));
    // Taking the position out of any packet only ever shortens it.
    std::vector<std::uint8_t> xmp(data, data + size);
    pictavor::RemoveXmpLocation(xmp);
    if (xmp.size() > size) {
        std::abort();
    }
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
    // Without its position the block keeps its size and holds no GPS
    // directory, or is dropped whole.
    if (!pictavor::exif::DropLocation(block) ||
        (!block.empty() &&
         (block.size() != size ||
          !pictavor::exif::ReadEntries(block, pictavor::exif::Directory::kGps, size).empty()))) {
        std::abort();
    }
    return 0;
}
