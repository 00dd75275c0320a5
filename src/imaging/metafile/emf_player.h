#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/metafile/metafile_bytes.h"
#include "imaging/metafile/metafile_canvas.h"

namespace pictavor::metafile {

// Plays an enhanced metafile onto a canvas. The raster is the header's frame
// (in 0.01 mm) at 96 dots per inch, or, when the frame is empty, its bounds
// (in reference-device pixels) converted by the reference device's
// resolution; the frame is mapped onto the whole raster.
class EmfPlayer {
  public:
    explicit EmfPlayer(std::span<const std::uint8_t> data) : data_(data) {}

    // A cheap look at the header record.
    static bool Probe(std::span<const std::uint8_t> data);

    // Reads the header and fixes the raster size; false when unusable.
    bool ReadHeader();
    std::int64_t Width() const { return width_; }
    std::int64_t Height() const { return height_; }
    PointD DevicePixelsPerMm() const { return devicePixelsPerMm_; }
    cairo_matrix_t DeviceToRaster() const { return deviceToRaster_; }
    // The records that draw pixels, up to the end record or the first that
    // does not fit.
    std::size_t DrawingRecords() const;

    // Plays the records until the end record, the end of the data or the
    // first record whose size does not fit; what came before stays drawn.
    bool Play(MetafileCanvas& canvas) const;

  private:
    // Visits each record, `visit(type, record)`, up to the end record, the
    // end of the data or the first record whose size does not fit; a visit
    // that returns false stops the walk.
    template <typename Visit>
    void ForEachRecord(Visit visit) const;
    void PlayRecord(MetafileCanvas& canvas, std::uint32_t type, ByteView r) const;

    ByteView data_;
    std::size_t recordsOffset_ = 0;
    std::uint16_t handleCount_ = 0;
    PointD devicePixelsPerMm_{96 / 25.4, 96 / 25.4};
    cairo_matrix_t deviceToRaster_{1, 0, 0, 1, 0, 0};
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
};

}  // namespace pictavor::metafile
