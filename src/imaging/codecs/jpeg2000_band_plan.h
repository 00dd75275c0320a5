#pragma once

// How a large JPEG 2000 picture is decoded in bands of rows: how many rows
// a band may hold within the memory budget, and where band edges fall.
#include <openjpeg.h>

#include <algorithm>
#include <cstdint>

namespace pictavor::jpeg2000 {

// Rows per band. Decoding an area costs the library more time than decoding
// the whole picture, so pictures whose samples fit in one pass's budget
// (256 MiB of the library's samples) are decoded in one pass. Above, the
// library's samples for a band stay within a quarter of what the picture
// costs in our model, or within 64 MiB when that is more, and a band holds
// at least 256 rows.
std::uint64_t RowsWithinBudget(const opj_image_t& header, std::uint64_t width,
                               std::uint64_t height);

// How the picture is cut into bands of reference-grid rows. Each band edge
// lies on a multiple of every component's vertical subsampling, times two
// for each resolution level dropped, so a band holds every component row its
// picture rows repeat at the resolution decoded; on tiled streams band edges
// also lie on tile-row edges where they can, so that a tile is seldom
// decoded twice.
class BandPlan {
  public:
    // `rows`: the reference-grid rows a band should hold, rounded up to what
    // the stream allows; `levels`: the resolution levels dropped.
    BandPlan(const opj_image_t& header, const opj_codestream_info_v2_t* tiles, std::uint64_t rows,
             std::uint32_t levels);

    // The row after the band that starts at `top`. A first band that starts
    // off the edges holds at least one row of every component.
    std::uint32_t BottomOf(std::uint32_t top, std::uint32_t end) const {
        const std::uint32_t bottom = EdgeAfter(top, end);
        return bottom < end && bottom - top < step_ ? EdgeAfter(bottom, end) : bottom;
    }

    // The picture is decoded in one pass.
    bool Single() const { return height_ >= kNoBands; }

    // False when the stream does not let a pass be kept near `rows` rows
    // (the subsamplings' common multiple or the coordinates are too large).
    bool Keeps(std::uint64_t rows, std::uint64_t pictureRows) const {
        return std::min(height_, pictureRows) <= 2 * std::max<std::uint64_t>(rows, 1);
    }

  private:
    static constexpr std::uint64_t kNoBands = std::uint64_t{1} << 32;

    std::uint32_t EdgeAfter(std::uint32_t top, std::uint32_t end) const {
        std::uint64_t base = origin_;
        std::uint64_t limit = end;
        if (tileHeight_ != 0) {  // bands restart at each tile row
            base += (top - origin_) / tileHeight_ * tileHeight_;
            limit = std::min(limit, base + tileHeight_);
        }
        return static_cast<std::uint32_t>(
            std::min(limit, base + ((top - base) / height_ + 1) * height_));
    }

    std::uint64_t step_ = 1;
    std::uint64_t origin_ = 0;
    std::uint64_t height_ = kNoBands;
    std::uint64_t tileHeight_ = 0;  // 0: bands ignore tile rows
};

}  // namespace pictavor::jpeg2000
