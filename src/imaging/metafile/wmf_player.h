#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/metafile/metafile_bytes.h"
#include "imaging/metafile/metafile_canvas.h"

namespace pictavor::metafile {

// Plays a Windows metafile (with or without the placeable header) onto a
// canvas. The raster is 96 dots per inch: a placeable file's bounding box is
// converted through its units per inch; a file without it has no physical
// size, so its first window extent is taken as pixels, or, when it sets
// none, the box around the points its drawing records name (either scaled
// down so that the longer side is at most kMaxHeaderlessSide).
class WmfPlayer {
  public:
    static constexpr std::int64_t kMaxHeaderlessSide = 2048;

    explicit WmfPlayer(std::span<const std::uint8_t> data) : data_(data) {}

    // A cheap look at the headers.
    static bool Probe(std::span<const std::uint8_t> data);

    // Reads the headers and fixes the raster size; false when the data is no
    // usable metafile of this kind.
    bool ReadHeader();
    std::int64_t Width() const { return width_; }
    std::int64_t Height() const { return height_; }
    PointD DevicePixelsPerMm() const { return {96 / 25.4, 96 / 25.4}; }
    cairo_matrix_t DeviceToRaster() const;
    // The records that draw pixels, up to the end record or the first that
    // does not fit.
    std::size_t DrawingRecords() const;

    // Plays the records until the end record, the end of the data or the
    // first record whose size does not fit; what came before stays drawn.
    // False when not a single record could be read.
    bool Play(MetafileCanvas& canvas) const;

  private:
    void PlayRecord(MetafileCanvas& canvas, std::uint16_t function, ByteView params,
                    std::size_t recordWords) const;
    // Visits each record, `visit(function, params)`, up to the end record,
    // the end of the data or the first record whose size does not fit;
    // a visit that returns false stops the walk.
    template <typename Visit>
    void ForEachRecord(Visit visit) const;
    bool FindWindow(PointD& origin, PointD& extent) const;
    bool FindDrawingBox(PointD& origin, PointD& extent) const;

    ByteView data_;
    std::size_t headerOffset_ = 0;
    std::size_t recordsOffset_ = 0;
    std::uint16_t objectCount_ = 0;
    PointD windowOrg_{};
    PointD windowExt_{1, 1};
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
};

}  // namespace pictavor::metafile
