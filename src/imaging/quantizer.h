#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/image.h"

namespace pictavor {

// Octree colour quantizer: builds a palette of at most the requested number
// of colours from an image's pixels. The tree is reduced while the image is
// scanned, so its size stays bounded whatever the image.
class CQuantizer {
  public:
    // colourCount: colours wanted in the palette; colourBits: depth of the
    // tree (lowered to 8). While scanning, up to max(colourCount, 16) leaves
    // are kept; fewer output colours are made by merging leaves at the end.
    CQuantizer(std::uint32_t colourCount, std::uint32_t colourBits);
    virtual ~CQuantizer();
    CQuantizer(const CQuantizer&) = delete;
    CQuantizer& operator=(const CQuantizer&) = delete;

    // Feeds every pixel in storage order; false, doing nothing, for a depth
    // other than 1, 4, 8 or 24.
    bool ScanImage(const DibView& dib);

    // Writes the palette into a buffer of 256 entries; entries beyond the
    // colours written are left as they were.
    void FillPalette(PaletteEntry* palette) const;

    std::uint32_t LeafCount() const { return leafCount_; }

  private:
    struct Node;

    // Inserts `count` pixels of one colour.
    void AddColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                   std::uint64_t count);
    void AddRun(PaletteEntry colour, std::uint64_t count);
    bool Reduce();  // false when no node is left to fold

    static constexpr std::size_t kLevels = 9;

    std::unique_ptr<Node> root_;
    std::uint32_t leafCount_ = 0;
    std::array<Node*, kLevels> reducible_{};  // per level, most recently created first
    std::uint32_t maxColours_;
    std::uint32_t outputColours_;
    std::uint32_t colourBits_;
};

// Lowers a 1-, 4-, 8- or 24-bit image to `bits` (1 to 8) bits per pixel: an
// octree palette of 2^bits colours, every pixel mapped to its nearest entry
// without error diffusion, palette alpha switched off when no entry uses it.
// The image keeps its depth when the change cannot be made.
void LowerColorDepth(Image& image, std::uint32_t bits);

}  // namespace pictavor
