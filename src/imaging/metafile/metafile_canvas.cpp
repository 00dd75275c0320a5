/*
 * Plays device-context style drawing calls onto a cairo image surface and copies the result out as
 * a 24-bit image. Mapping, tools and the current position live in state_; figure methods turn
 * logical points into raster coordinates with the mapping in force at that moment and collect them
 * in a Path. Draw then either appends that Path to an open path bracket or fills and strokes it at
 * once, so later mapping changes do not move points already collected. SaveDc and RestoreDc move
 * state_ and the cairo context together, because the clip lives in the context. Ok() tells after
 * construction whether surface and context can be used.
 */
#include "imaging/metafile/metafile_canvas.h"

#include "imaging/metafile/canvas_drawing.h"
#include "imaging/metafile/metafile_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pictavor::metafile {

namespace {

// Nested saves beyond this depth are counted but not kept.
constexpr std::size_t kMaxSaveDepth = 1024;
// Object tables never grow past the 16-bit index space of the formats.
constexpr std::size_t kMaxObjects = 65536;

// cairo_matrix_invert overwrites its argument, so the test runs on a copy and m stays intact. A
// matrix with scales 2 and 0 has determinant 0 and is refused.
bool Invertible(const cairo_matrix_t& m) {
    cairo_matrix_t copy = m;
    return Finite(m) && cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

// Millimetres per logical unit of the fixed mapping modes.
double MillimetresPerUnit(std::uint32_t mode) {
    // The text mode and the two scalable modes fall to 0 here; LogicalToRaster handles them before
    // it asks. A 0 that did get through would make the page matrix singular, and so stop the
    // drawing.
    switch (mode) {
        case kMmLoMetric:
            return 0.1;
        case kMmHiMetric:
            return 0.01;
        case kMmLoEnglish:
            return 0.254;
        case kMmHiEnglish:
            return 0.0254;
        case kMmTwips:
            return 25.4 / 1440.0;
        default:
            return 0;
    }
}

// An 8 x 8 tile of a hatched brush; the gaps show the background colour in
// opaque background mode and let the picture through otherwise.
cairo_surface_t* MakeHatchTile(std::uint32_t hatch, Color line, Color background, bool opaque) {
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    // The failed surface goes back as it is instead of null, so the caller can destroy it like a
    // good one.
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        return tile;
    }
    cairo_surface_flush(tile);
    unsigned char* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    // The pixel format is premultiplied ARGB in a native 32-bit word. Full alpha leaves the colour
    // bytes unchanged, and a transparent gap must be 0 in all four bytes.
    const std::uint32_t ink = 0xFF000000u | (line.red << 16) | (line.green << 8) | line.blue;
    const std::uint32_t gap =
        opaque ? 0xFF000000u | (background.red << 16) | (background.green << 8) | background.blue
               : 0;
    for (int y = 0; y < 8; ++y) {
        // The stride counts bytes, so the row address is worked out on the byte pointer before the
        // cast.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x) {
            const bool horizontal = y == 4;
            const bool vertical = x == 4;
            const bool forward = x == y;
            const bool backward = x == 7 - y;
            bool on = false;
            switch (hatch) {
                case 0:
                    on = horizontal;
                    break;
                case 1:
                    on = vertical;
                    break;
                case 2:
                    on = forward;
                    break;
                case 3:
                    on = backward;
                    break;
                case 4:
                    on = horizontal || vertical;
                    break;
                default:
                    on = forward || backward;
                    break;
            }
            row[x] = on ? ink : gap;
        }
    }
    // Pixels written behind cairo's back need the flush before and this call after, or cairo may
    // go on using stale contents.
    cairo_surface_mark_dirty(tile);
    return tile;
}

// Drawing work is counted in the raster pixels an operation may touch (the
// box around it, within the clip) plus a fixed cost per operation. Real
// drawings cover their picture a few times over; a file whose records
// would touch every pixel more than kWorkPerPixel times (thousands of
// full-picture shapes) costs minutes for nothing it shows.
constexpr double kWorkPerPixel = 64;
// A flat allowance on top of the per-pixel share, so that small pictures are not held to a tiny
// budget. A 1000 x 1000 canvas gets 268,435,456 + 64,000,000 = 332,435,456 units.
constexpr double kWorkOfAnyPicture = 256.0 * 1024 * 1024;
// Shapes that are empty or wholly clipped still cost this much, so a long run of them adds up too.
constexpr double kWorkPerOperation = 64;

}  // namespace

// The budget product starts with a double, so width * height is never formed in 32-bit integers,
// where it could overflow. The surface starts white with black as the source, the state Draw
// returns the source to after each figure.
MetafileCanvas::MetafileCanvas(std::int32_t width, std::int32_t height, PointD devicePixelsPerMm,
                               const cairo_matrix_t& deviceToRaster)
    : width_(width),
      height_(height),
      devicePixelsPerMm_(devicePixelsPerMm),
      deviceToRaster_(deviceToRaster),
      workBudget_(kWorkOfAnyPicture + kWorkPerPixel * width * height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
}

MetafileCanvas::~MetafileCanvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// cairo reports a failed allocation through the status of the object and not through a null
// pointer. A context made on a failed surface carries an error as well, and drawing on it has no
// effect.
bool MetafileCanvas::Ok() const {
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
           cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

// --- mapping ---------------------------------------------------------------

void MetafileCanvas::SetMapMode(std::uint32_t mode) {
    // An unknown mode leaves the previous one in place, so LogicalToRaster meets only modes of
    // this range from here.
    if (mode >= kMmText && mode <= kMmAnisotropic) {
        state_.mapMode = mode;
    }
}

// The mode has to be set before the extents: a call made in a text or fixed mode is dropped, not
// remembered. Refusing zero matters because LogicalToRaster divides by this extent.
void MetafileCanvas::SetWindowExt(PointD extent) {
    // Only the scalable modes have extents; a zero extent is refused.
    if ((state_.mapMode == kMmIsotropic || state_.mapMode == kMmAnisotropic) && extent.x != 0 &&
        extent.y != 0) {
        state_.windowExt = extent;
    }
}

// Negative extents are allowed and flip the axis. Zero is refused because it would collapse the
// axis and make the whole mapping singular.
void MetafileCanvas::SetViewportExt(PointD extent) {
    if ((state_.mapMode == kMmIsotropic || state_.mapMode == kMmAnisotropic) && extent.x != 0 &&
        extent.y != 0) {
        state_.viewportExt = extent;
    }
}

// On false the earlier world matrix stays in force, so a singular matrix does not disturb later
// drawing.
bool MetafileCanvas::SetWorldTransform(const cairo_matrix_t& world) {
    if (!Invertible(world)) {
        return false;
    }
    state_.world = world;
    return true;
}

// Builds the full mapping anew on each call, in the order world, page, device to raster. False
// means that no usable mapping exists, and the figure methods then draw nothing.
bool MetafileCanvas::LogicalToRaster(cairo_matrix_t& matrix) const {
    double sx = 1;
    double sy = 1;
    const DcState& s = state_;
    if (s.mapMode == kMmIsotropic || s.mapMode == kMmAnisotropic) {
        if (s.windowExt.x == 0 || s.windowExt.y == 0) {
            return false;
        }
        sx = s.viewportExt.x / s.windowExt.x;
        sy = s.viewportExt.y / s.windowExt.y;
        // The smaller scale wins on both axes, each keeping its own sign so that flips survive.
        // Scales of 0.5 and -0.2 become 0.2 and -0.2.
        if (s.mapMode == kMmIsotropic) {
            const double scale = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(scale, sx);
            sy = std::copysign(scale, sy);
        }
    } else if (s.mapMode != kMmText) {
        const double mm = MillimetresPerUnit(s.mapMode);
        // With 4 device pixels per millimetre and kMmLoMetric the scale is 4 * 0.1 = 0.4, so a
        // point 100 units up lands 40 pixels higher.
        sx = devicePixelsPerMm_.x * mm;
        sy = -devicePixelsPerMm_.y * mm;  // y grows upwards in the fixed modes
    }
    cairo_matrix_t page;
    // The translation makes the window origin land on the viewport origin. With scale 0.5, window
    // origin 100 and viewport origin 10 it is 10 - 50 = -40, and logical 100 gives 50 - 40 = 10.
    cairo_matrix_init(&page, sx, 0, 0, sy, s.viewportOrg.x - s.windowOrg.x * sx,
                      s.viewportOrg.y - s.windowOrg.y * sy);
    cairo_matrix_t worldPage;
    // cairo_matrix_multiply applies its second argument first and its third after it. Swapping
    // them would scale the world translation wrongly.
    cairo_matrix_multiply(&worldPage, &s.world, &page);
    cairo_matrix_multiply(&matrix, &worldPage, &deviceToRaster_);
    return Invertible(matrix);
}

// The point comes in by value and raster is written only on success, so a caller may pass the same
// variable for both. The limit keeps far-off coordinates from ever reaching cairo.
bool MetafileCanvas::Transform(PointD logical, PointD& raster) const {
    cairo_matrix_t m;
    if (!LogicalToRaster(m)) {
        return false;
    }
    double x = logical.x;
    double y = logical.y;
    cairo_matrix_transform_point(&m, &x, &y);
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > kCoordinateLimit ||
        std::abs(y) > kCoordinateLimit) {
        return false;
    }
    raster = {x, y};
    return true;
}

// The square root of the determinant is the mean scale by area: factors 2 and 8 give 4, and a
// rotation changes nothing. It returns 0 without a usable mapping, which SetPenSource raises to a
// width of one pixel.
double MetafileCanvas::LogicalScale() const {
    cairo_matrix_t m;
    if (!LogicalToRaster(m)) {
        return 0;
    }
    return std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
}

// --- save stack --------------------------------------------------------------

void MetafileCanvas::SaveDc() {
    // Saves beyond the limit are still counted, so that the restores matching them do not pop
    // states that belong to outer saves.
    if (saved_.size() >= kMaxSaveDepth) {
        ++ignoredSaves_;
        return;
    }
    saved_.push_back(state_);
    cairo_save(cr_);
}

// A negative number counts back from the newest save, a positive one names a save from the oldest.
// At depth 3, -1 and 3 both undo one level and 1 undoes all three, while 4, -4 and 0 do nothing.
// The 64-bit arithmetic lets even the lowest 32-bit value be negated.
void MetafileCanvas::RestoreDc(std::int32_t which) {
    const std::int64_t depth = static_cast<std::int64_t>(saved_.size() + ignoredSaves_);
    const std::int64_t levels = which < 0 ? -static_cast<std::int64_t>(which) : depth - (which - 1);
    if (which == 0 || levels <= 0 || levels > depth) {
        return;
    }
    for (std::int64_t i = 0; i < levels; ++i) {
        // Counted saves are the newest ones, so they unwind first. They held no copy, and so
        // state_ keeps what was set since.
        if (ignoredSaves_ > 0) {
            --ignoredSaves_;
            continue;
        }
        // state_ and the cairo state are popped as a pair; one without the other would leave clip
        // and mapping from different levels. The path bracket is not part of either and survives a
        // restore.
        state_ = std::move(saved_.back());
        saved_.pop_back();
        cairo_restore(cr_);
    }
}

// --- objects -----------------------------------------------------------------

void MetafileCanvas::ResizeObjectTable(std::size_t size) {
    objects_.resize(std::min(size, kMaxObjects));
}

// Takes the lowest empty slot, since the writer of the drawing refers to objects by the index they
// would have received. With slots 0 and 2 in use the result is 1. A full table at the size limit
// gives nullopt.
std::optional<std::size_t> MetafileCanvas::AddObjectInFreeSlot(GdiObject object) {
    auto free = std::find_if(objects_.begin(), objects_.end(),
                             [](const auto& slot) { return !slot.has_value(); });
    if (free == objects_.end()) {
        // Some writers announce too small a table; grow it within the index space.
        if (objects_.size() >= kMaxObjects) {
            return std::nullopt;
        }
        objects_.emplace_back();
        // Growing the vector may move its storage, so the old iterator cannot be used any more.
        free = objects_.end() - 1;
    }
    *free = std::move(object);
    return static_cast<std::size_t>(free - objects_.begin());
}

// Here the drawing chooses the index itself. Index 5 on a table of 3 grows it to 6 and leaves
// slots 3 and 4 empty; an occupied slot is replaced.
void MetafileCanvas::SetObject(std::size_t index, GdiObject object) {
    if (index >= kMaxObjects) {
        return;
    }
    if (index >= objects_.size()) {
        objects_.resize(index + 1);
    }
    objects_[index] = std::move(object);
}

// The tool is copied into state_, so it is saved and restored with the rest. An empty or
// out-of-range slot leaves the present selection alone.
void MetafileCanvas::SelectObject(std::size_t index) {
    if (index >= objects_.size() || !objects_[index]) {
        return;
    }
    const GdiObject& object = *objects_[index];
    switch (object.kind) {
        case GdiObject::Kind::kPen:
            state_.pen = object.pen;
            break;
        case GdiObject::Kind::kBrush:
            state_.brush = object.brush;
            break;
        case GdiObject::Kind::kFont:
            state_.font = object.font;
            break;
        case GdiObject::Kind::kOther:
            break;
    }
}

void MetafileCanvas::SelectStockObject(std::uint32_t stock) {
    auto solidBrush = [this](std::uint8_t level) {
        state_.brush = Brush{kBsSolid, Color{level, level, level}, 0, nullptr};
    };
    switch (stock) {
        case 0:
            solidBrush(255);
            break;
        case 1:
            solidBrush(192);
            break;
        case 2:
            solidBrush(128);
            break;
        case 3:
            solidBrush(64);
            break;
        case 4:
            solidBrush(0);
            break;
        case 5:
            state_.brush = Brush{kBsNull, Color{}, 0, nullptr};
            break;
        case 6:
            state_.pen = Pen{kPsSolid, 0, Color{255, 255, 255}};
            break;
        case 7:
            state_.pen = Pen{kPsSolid, 0, Color{}};
            break;
        case 8:
            state_.pen = Pen{kPsNull, 0, Color{}};
            break;
        case 18:
            solidBrush(255);
            break;
        case 19:
            state_.pen = Pen{kPsSolid, 0, Color{}};
            break;
        default:
            // Each of the accepted numbers selects the same default Font. Number 15 and those not
            // handled above change nothing.
            if (stock >= 10 && stock <= 17 && stock != 15) {
                state_.font = Font{};
            }
            break;
    }
}

// The slot is emptied, not erased, so the other indices stay valid and AddObjectInFreeSlot can
// hand this one out again. What is selected in state_ is not touched.
void MetafileCanvas::DeleteObject(std::size_t index) {
    if (index < objects_.size()) {
        objects_[index].reset();
    }
}

// --- figures -----------------------------------------------------------------

bool MetafileCanvas::AppendPolyline(Path& path, const std::vector<PointD>& points,
                                    bool close) const {
    // A point that cannot be mapped stops the loop with the earlier points already in path.
    // Callers drop the path on false, so no half figure is drawn.
    for (std::size_t i = 0; i < points.size(); ++i) {
        PointD p;
        if (!Transform(points[i], p)) {
            return false;
        }
        path.push_back({i == 0 ? PathOp::Kind::kMove : PathOp::Kind::kLine, {p, {}, {}}});
    }
    if (close && !points.empty()) {
        path.push_back({PathOp::Kind::kClose, {}});
    }
    return true;
}

bool MetafileCanvas::AppendBox(Path& path, const RectD& box) const {
    return AppendPolyline(path,
                          {{box.left, box.top},
                           {box.right, box.top},
                           {box.right, box.bottom},
                           {box.left, box.bottom}},
                          true);
}

// An elliptic arc as cubic Béziers of at most a quarter turn each; the angle
// runs counter-clockwise as seen with y pointing down.
bool MetafileCanvas::AppendEllipseArc(Path& path, PointD centre, PointD radius, double from,
                                      double sweep, bool moveFirst) const {
    // The minus sign on the sine makes growing angles run counter-clockwise with y pointing down;
    // tangent is the derivative of this function.
    auto at = [&](double t) {
        return PointD{centre.x + radius.x * std::cos(t), centre.y - radius.y * std::sin(t)};
    };
    auto tangent = [&](double t) {
        return PointD{-radius.x * std::sin(t), -radius.y * std::cos(t)};
    };
    // A sweep of 200 degrees takes three pieces of about 67. The upper bound catches a full turn
    // that rounding pushes just over four quarters, and the lower one keeps a zero sweep from
    // dividing by zero.
    const int segments =
        std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2))), 1, 4);
    const double step = sweep / segments;
    // The usual handle length for a cubic that follows a circular arc, about 0.5523 for a quarter
    // turn. For a clockwise arc step and alpha are both negative, which turns the handles the
    // right way.
    const double alpha = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        const double a = from + step * i;
        const double b = a + step;
        const PointD p0 = at(a);
        const PointD p3 = at(b);
        const PointD d0 = tangent(a);
        const PointD d3 = tangent(b);
        std::array<PointD, 4> points{p0, PointD{p0.x + alpha * d0.x, p0.y + alpha * d0.y},
                                     PointD{p3.x - alpha * d3.x, p3.y - alpha * d3.y}, p3};
        for (PointD& p : points) {
            // Mapping the control points is enough: an affine map of a Bézier curve is the curve
            // of the mapped points, so rotated and sheared ellipses come out right.
            if (!Transform(p, p)) {
                return false;
            }
        }
        if (i == 0) {
            // Without moveFirst the arc is joined by a straight line to whatever precedes it,
            // which RoundRect, pies and ArcTo rely on.
            path.push_back(
                {moveFirst ? PathOp::Kind::kMove : PathOp::Kind::kLine, {points[0], {}, {}}});
        }
        path.push_back({PathOp::Kind::kCurve, {points[1], points[2], points[3]}});
    }
    return true;
}

void MetafileCanvas::StartAtCurrent(Path& path) const {
    // Inside a path bracket an open figure simply continues.
    if (inPath_ && !path_.empty() && path_.back().kind != PathOp::Kind::kClose) {
        return;
    }
    PointD p;
    if (Transform(state_.current, p)) {
        path.push_back({PathOp::Kind::kMove, {p, {}, {}}});
    }
}

// The logical position is kept, so a later mapping change moves where the next line starts. Inside
// a bracket the move is recorded even if no line follows it.
void MetafileCanvas::MoveTo(PointD p) {
    state_.current = p;
    if (inPath_) {
        PointD raster;
        if (Transform(p, raster)) {
            path_.push_back({PathOp::Kind::kMove, {raster, {}, {}}});
        }
    }
}

void MetafileCanvas::LineTo(PointD p) {
    PolylineTo({p});
}

void MetafileCanvas::PolylineTo(const std::vector<PointD>& points) {
    if (points.empty()) {
        return;
    }
    Path path;
    StartAtCurrent(path);
    for (const PointD& point : points) {
        PointD raster;
        if (!Transform(point, raster)) {
            // The position advances though nothing is drawn, so the records that follow start from
            // the right place.
            state_.current = points.back();
            return;
        }
        path.push_back({PathOp::Kind::kLine, {raster, {}, {}}});
    }
    state_.current = points.back();
    Draw(path, false, true);
}

void MetafileCanvas::Polyline(const std::vector<PointD>& points) {
    Path path;
    if (points.size() >= 2 && AppendPolyline(path, points, false)) {
        Draw(path, false, true);
    }
}

void MetafileCanvas::PolyBezier(const std::vector<PointD>& points) {
    if (points.empty()) {
        return;
    }
    Path path;
    PointD first;
    if (!Transform(points[0], first)) {
        return;
    }
    path.push_back({PathOp::Kind::kMove, {first, {}, {}}});
    // Points after the start are taken in threes and an incomplete last group is ignored. With 6
    // points, 1 to 3 form a curve and 4 and 5 are left over.
    for (std::size_t i = 1; i + 2 < points.size(); i += 3) {
        PathOp op{PathOp::Kind::kCurve, {}};
        for (int k = 0; k < 3; ++k) {
            if (!Transform(points[i + k], op.p[k])) {
                return;
            }
        }
        path.push_back(op);
    }
    Draw(path, false, true);
}

// The curve starts at the current position, so each group of three points is a curve. With 7
// points the first 6 are used and the position becomes points[5]; if a point cannot be mapped, the
// position stays.
void MetafileCanvas::PolyBezierTo(const std::vector<PointD>& points) {
    Path path;
    StartAtCurrent(path);
    std::size_t used = 0;
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
        PathOp op{PathOp::Kind::kCurve, {}};
        for (int k = 0; k < 3; ++k) {
            if (!Transform(points[i + k], op.p[k])) {
                return;
            }
        }
        path.push_back(op);
        used = i + 3;
    }
    if (used > 0) {
        state_.current = points[used - 1];
        Draw(path, false, true);
    }
}

void MetafileCanvas::Polygon(const std::vector<PointD>& points) {
    Path path;
    if (points.size() >= 2 && AppendPolyline(path, points, true)) {
        Draw(path, true, true);
    }
}

void MetafileCanvas::PolyPolygon(const std::vector<std::vector<PointD>>& polygons) {
    DrawPolylines(polygons, true);
}

void MetafileCanvas::PolyPolyline(const std::vector<std::vector<PointD>>& lines) {
    DrawPolylines(lines, false);
}

// All lines go into one path, so the fill rule sees them together and a ring inside another can
// become a hole. Drawing them one by one would fill the hole.
void MetafileCanvas::DrawPolylines(const std::vector<std::vector<PointD>>& lines, bool closed) {
    Path path;
    for (const auto& line : lines) {
        if (!AppendPolyline(path, line, closed)) {
            return;
        }
    }
    Draw(path, closed, true);
}

void MetafileCanvas::Rectangle(const RectD& box) {
    Path path;
    if (AppendBox(path, box)) {
        Draw(path, true, true);
    }
}

void MetafileCanvas::RoundRect(const RectD& box, PointD corner) {
    const double left = std::min(box.left, box.right);
    const double right = std::max(box.left, box.right);
    const double top = std::min(box.top, box.bottom);
    const double bottom = std::max(box.top, box.bottom);
    // The corner holds the full width and height of the rounding ellipse: 20 x 10 gives radii 10
    // and 5. Capping at half the box keeps opposite arcs from overlapping.
    const double rx = std::min(std::abs(corner.x) / 2, (right - left) / 2);
    const double ry = std::min(std::abs(corner.y) / 2, (bottom - top) / 2);
    if (rx <= 0 || ry <= 0) {
        Rectangle(box);
        return;
    }
    constexpr double kQuarter = std::numbers::pi / 2;
    const PointD radius{rx, ry};
    Path path;
    // The arcs run counter-clockwise from the right end of the top right corner. Each later arc
    // begins with a line, which forms the top, left and bottom sides; the closing step adds the
    // right side.
    const bool ok =
        AppendEllipseArc(path, {right - rx, top + ry}, radius, 0, kQuarter, true) &&
        AppendEllipseArc(path, {left + rx, top + ry}, radius, kQuarter, kQuarter, false) &&
        AppendEllipseArc(path, {left + rx, bottom - ry}, radius, 2 * kQuarter, kQuarter, false) &&
        AppendEllipseArc(path, {right - rx, bottom - ry}, radius, 3 * kQuarter, kQuarter, false);
    if (ok) {
        path.push_back({PathOp::Kind::kClose, {}});
        Draw(path, true, true);
    }
}

void MetafileCanvas::Ellipse(const RectD& box) {
    const PointD centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    const PointD radius{std::abs(box.right - box.left) / 2, std::abs(box.bottom - box.top) / 2};
    if (radius.x <= 0 || radius.y <= 0) {
        return;
    }
    Path path;
    if (AppendEllipseArc(path, centre, radius, 0, 2 * std::numbers::pi, true)) {
        path.push_back({PathOp::Kind::kClose, {}});
        Draw(path, true, true);
    }
}

void MetafileCanvas::Arc(const RectD& box, PointD start, PointD end, ArcKind kind) {
    const PointD centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    const PointD radius{std::abs(box.right - box.left) / 2, std::abs(box.bottom - box.top) / 2};
    if (radius.x <= 0 || radius.y <= 0) {
        return;
    }
    // The arc starts where the ray from the centre through `start` meets the
    // ellipse and runs counter-clockwise to the ray through `end`.
    auto angle = [&](PointD p) {
        // Dividing by the radii turns the ellipse into a circle, so the result is the parameter
        // angle that AppendEllipseArc expects. With radii 20 and 10, a point 20 right and 10 up
        // gives 45 degrees, which lies on the same ray.
        return std::atan2(-(p.y - centre.y) / radius.y, (p.x - centre.x) / radius.x);
    };
    const double from = angle(start);
    double sweep = angle(end) - from;
    // The sweep ends up above 0 and at most a full turn, so equal start and end rays draw the
    // whole ellipse.
    while (sweep <= 0) {
        sweep += 2 * std::numbers::pi;
    }
    // The same two rays joined the other way round: a sweep of 90 degrees becomes -270. A full
    // turn would become 0 and vanish, so it is set to a full turn backwards.
    if (state_.clockwiseArcs) {
        sweep -= 2 * std::numbers::pi;
        if (sweep == 0) {
            sweep = -2 * std::numbers::pi;
        }
    }
    Path path;
    if (kind == ArcKind::kArcTo) {
        StartAtCurrent(path);
        if (AppendEllipseArc(path, centre, radius, from, sweep, false)) {
            state_.current = {centre.x + radius.x * std::cos(from + sweep),
                              centre.y - radius.y * std::sin(from + sweep)};
            Draw(path, false, true);
        }
        return;
    }
    if (kind == ArcKind::kPie) {
        PointD c;
        if (!Transform(centre, c)) {
            return;
        }
        path.push_back({PathOp::Kind::kMove, {c, {}, {}}});
    }
    // A pie already has its move to the centre, so its arc begins with a line. The other kinds
    // start a new figure, and the last one is closed by a straight line between the ends of the
    // arc.
    if (!AppendEllipseArc(path, centre, radius, from, sweep, kind != ArcKind::kPie)) {
        return;
    }
    if (kind == ArcKind::kArc) {
        Draw(path, false, true);
        return;
    }
    path.push_back({PathOp::Kind::kClose, {}});
    Draw(path, true, true);
}

void MetafileCanvas::AngleArc(PointD centre, double radius, double startDegrees,
                              double sweepDegrees) {
    constexpr double kRadians = std::numbers::pi / 180;
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) || radius <= 0) {
        return;
    }
    // Whole turns in the start angle are removed, 450 becoming 90, while the sweep is cut to one
    // turn in either direction.
    const double from = std::fmod(startDegrees, 360.0) * kRadians;
    const double sweep = std::clamp(sweepDegrees, -360.0, 360.0) * kRadians;
    Path path;
    StartAtCurrent(path);
    if (AppendEllipseArc(path, centre, {radius, radius}, from, sweep, false)) {
        state_.current = {centre.x + radius * std::cos(from + sweep),
                          centre.y - radius * std::sin(from + sweep)};
        Draw(path, false, true);
    }
}

// One raster pixel is filled whatever the scale, by rounding the mapped point down. Inside a path
// bracket the call does nothing.
void MetafileCanvas::SetPixel(PointD p, Color color) {
    PointD raster;
    if (inPath_ || !Transform(p, raster)) {
        return;
    }
    SetColor(cr_, color);
    cairo_rectangle(cr_, std::floor(raster.x), std::floor(raster.y), 1, 1);
    ChargeCurrentPath();
    cairo_fill(cr_);
}

// --- drawing -----------------------------------------------------------------

void MetafileCanvas::Replay(const Path& path) const {
    // Points are already in raster coordinates, so the context must hold the identity matrix here,
    // apart from the half-pixel shift that Draw sets for strokes.
    cairo_new_path(cr_);
    for (const PathOp& op : path) {
        switch (op.kind) {
            case PathOp::Kind::kMove:
                cairo_move_to(cr_, op.p[0].x, op.p[0].y);
                break;
            case PathOp::Kind::kLine:
                cairo_line_to(cr_, op.p[0].x, op.p[0].y);
                break;
            case PathOp::Kind::kCurve:
                cairo_curve_to(cr_, op.p[0].x, op.p[0].y, op.p[1].x, op.p[1].y, op.p[2].x,
                               op.p[2].y);
                break;
            case PathOp::Kind::kClose:
                cairo_close_path(cr_);
                break;
        }
    }
}

void MetafileCanvas::ChargeArea(double area) {
    // An area that is not finite or not positive counts as 0, so it cannot spoil the running
    // total.
    work_ += kWorkPerOperation + (std::isfinite(area) && area > 0 ? area : 0);
}

// Must run before cairo_fill or cairo_stroke, since both clear the path it measures. A path from
// 10 to 20 with line width 4 has a margin of 3 and spans 7 to 23; a clip ending at 18 leaves a
// width of 11.
void MetafileCanvas::ChargeCurrentPath() {
    double left, top, right, bottom;
    cairo_path_extents(cr_, &left, &top, &right, &bottom);
    const double margin = cairo_get_line_width(cr_) / 2 + 1;
    double clipLeft, clipTop, clipRight, clipBottom;
    cairo_clip_extents(cr_, &clipLeft, &clipTop, &clipRight, &clipBottom);
    const double width = std::min(right + margin, clipRight) - std::max(left - margin, clipLeft);
    const double height = std::min(bottom + margin, clipBottom) - std::max(top - margin, clipTop);
    ChargeArea(width > 0 && height > 0 ? width * height : 0);
}

// Returns false for the null brush, and Draw then skips the fill but still strokes the outline.
bool MetafileCanvas::SetBrushSource() {
    const Brush& brush = state_.brush;
    switch (brush.style) {
        case kBsNull:
            return false;
        case kBsHatched: {
            cairo_surface_t* tile = MakeHatchTile(brush.hatch, brush.color, state_.backgroundColor,
                                                  state_.backgroundMode == kOpaque);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_set_source(cr_, pattern);
            // The context keeps its own reference to the pattern, and the pattern one to the tile,
            // so these calls release only the local references.
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(tile);
            return true;
        }
        case kBsPattern:
        case kBsDibPattern:
        case kBsDibPatternPt:
            if (brush.pattern && !brush.pattern->argb.empty()) {
                cairo_surface_t* tile = WrapPixels(*brush.pattern);
                cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
                cairo_set_source(cr_, pattern);
                cairo_pattern_destroy(pattern);
                cairo_surface_destroy(tile);
                return true;
            }
            // A pattern brush without pixels falls back to its plain colour.
            SetColor(cr_, brush.color);
            return true;
        default:
            SetColor(cr_, brush.color);
            return true;
    }
}

void MetafileCanvas::SetPenSource() {
    const Pen& pen = state_.pen;
    SetColor(cr_, pen.color);
    // Pen width is in logical units. Width 0 still draws one pixel, and the upper limit grows with
    // the picture: 4 * 800 + 16 = 3216 for 800 x 600.
    const double scaled = pen.width * LogicalScale();
    const double limit = 4.0 * std::max(width_, height_) + 16;
    const double width = std::clamp(scaled, 1.0, limit);
    cairo_set_line_width(cr_, width);
    switch (pen.style & 0x0F00) {
        case 0x0100:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
            break;
        case 0x0200:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
            break;
        default:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
            break;
    }
    switch (pen.style & 0xF000) {
        case 0x1000:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
            break;
        case 0x2000:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
            break;
        default:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            break;
    }
    std::vector<double> dashes;
    switch (pen.style & 0x0F) {
        case kPsDash:
            dashes = {6, 2};
            break;
        case kPsDot:
            dashes = {1, 1};
            break;
        case kPsDashDot:
            dashes = {3, 2, 1, 2};
            break;
        case kPsDashDotDot:
            dashes = {3, 1, 1, 1, 1, 1};
            break;
        default:
            break;
    }
    // Dash lengths follow the clamped pen width, so the rhythm keeps its look at any scale. A
    // one-pixel dashed pen draws 18 and skips 6, a two-pixel one 36 and 12.
    for (double& d : dashes) {
        d *= 3 * width;
    }
    // Called for solid pens as well: a count of 0 switches dashing off, where the dashes of the
    // previous pen would otherwise remain.
    cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
}

void MetafileCanvas::Draw(const Path& path, bool fill, bool stroke) {
    if (path.empty()) {
        return;
    }
    // In a bracket the figure is only collected and its fill and stroke flags are dropped; the
    // call that ends the bracket decides how the whole path is painted.
    if (inPath_) {
        path_.insert(path_.end(), path.begin(), path.end());
        return;
    }
    if (fill && SetBrushSource()) {
        Replay(path);
        cairo_set_fill_rule(
            cr_, state_.fillMode == kWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        ChargeCurrentPath();
        cairo_fill(cr_);
    }
    if (stroke && (state_.pen.style & 0x0F) != kPsNull) {
        SetPenSource();
        // Odd widths are centred on pixel centres so that thin lines stay crisp.
        const bool odd = static_cast<long>(std::lround(cairo_get_line_width(cr_))) % 2 == 1;
        // cairo applies the matrix as points are added, so the shift has to come before Replay.
        // Width 1 is shifted, width 2 is not, and 2.6 rounds to 3 and is.
        if (odd) {
            cairo_translate(cr_, 0.5, 0.5);
        }
        Replay(path);
        ChargeCurrentPath();
        cairo_stroke(cr_);
        // Puts back the identity matrix that the fills, clips and later figures count on.
        cairo_identity_matrix(cr_);
    }
    cairo_set_source_rgb(cr_, 0, 0, 0);  // drops any pattern that refers to a brush bitmap
}

void MetafileCanvas::BeginPath() {
    path_.clear();
    inPath_ = true;
}

void MetafileCanvas::AbortPath() {
    path_.clear();
    inPath_ = false;
}

void MetafileCanvas::CloseFigure() {
    // An empty path or one that already ends in a close gets no second close.
    if (!path_.empty() && path_.back().kind != PathOp::Kind::kClose) {
        path_.push_back({PathOp::Kind::kClose, {}});
    }
}

void MetafileCanvas::DrawDetachedPath(bool fill, bool stroke) {
    // The flag must fall before Draw, which would otherwise append the path to the bracket again.
    // Swapping leaves path_ empty for the next bracket.
    inPath_ = false;
    Path path;
    path.swap(path_);
    Draw(path, fill, stroke);
}

void MetafileCanvas::FillPath() {
    DrawDetachedPath(true, false);
}

void MetafileCanvas::StrokePath() {
    DrawDetachedPath(false, true);
}

void MetafileCanvas::StrokeAndFillPath() {
    DrawDetachedPath(true, true);
}

// The bracket is used up whatever the mode, but modes other than copy and intersect leave the clip
// as it was. An empty path in those two modes clips everything away.
void MetafileCanvas::SelectClipPath(std::uint32_t mode) {
    inPath_ = false;
    Path path;
    path.swap(path_);
    if (mode == kRgnCopy) {
        cairo_reset_clip(cr_);
    }
    if (mode == kRgnCopy || mode == kRgnAnd) {
        ClipToPath(
            path, state_.fillMode == kWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    }
}

// --- clipping ----------------------------------------------------------------

void MetafileCanvas::ClipToPath(const Path& path, cairo_fill_rule_t rule) {
    // cairo_clip can only narrow the present clip, so replacing it takes a cairo_reset_clip first.
    // It also clears the path. The fill rule is then put back to winding, and Draw sets its own
    // for each fill.
    Replay(path);
    cairo_set_fill_rule(cr_, rule);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void MetafileCanvas::IntersectClipRect(const RectD& box) {
    Path path;
    // The box is clipped as a path and not as a rectangle, so a rotated world transform gives the
    // right slanted region. If a corner cannot be mapped, the clip stays.
    if (AppendBox(path, box)) {
        ClipToPath(path, CAIRO_FILL_RULE_WINDING);
    }
}

void MetafileCanvas::ExcludeClipRect(const RectD& box) {
    // The whole raster with the box cut out, under the even-odd rule.
    Path path{{PathOp::Kind::kMove, {{-1, -1}, {}, {}}},
              {PathOp::Kind::kLine, {{width_ + 1.0, -1}, {}, {}}},
              {PathOp::Kind::kLine, {{width_ + 1.0, height_ + 1.0}, {}, {}}},
              {PathOp::Kind::kLine, {{-1, height_ + 1.0}, {}, {}}},
              {PathOp::Kind::kClose, {}}};
    // The frame reaches one pixel past the raster on each side. A point in the box lies inside
    // both outlines, an even count, and is cut out; the rest of the raster lies inside one and
    // stays.
    if (AppendBox(path, box)) {
        ClipToPath(path, CAIRO_FILL_RULE_EVEN_ODD);
    }
}

void MetafileCanvas::SelectClipRects(const std::vector<RectD>& deviceRects, std::uint32_t mode) {
    Path path;
    for (const RectD& r : deviceRects) {
        std::array<PointD, 4> corners{PointD{r.left, r.top}, PointD{r.right, r.top},
                                      PointD{r.right, r.bottom}, PointD{r.left, r.bottom}};
        for (std::size_t i = 0; i < corners.size(); ++i) {
            PointD& p = corners[i];
            // These rectangles are in device units, so window, viewport and world transform are
            // skipped. One unusable corner abandons the call before the clip is touched.
            cairo_matrix_transform_point(&deviceToRaster_, &p.x, &p.y);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kCoordinateLimit ||
                std::abs(p.y) > kCoordinateLimit) {
                return;
            }
            path.push_back({i == 0 ? PathOp::Kind::kMove : PathOp::Kind::kLine, {p, {}, {}}});
        }
        path.push_back({PathOp::Kind::kClose, {}});
    }
    switch (mode) {
        case kRgnCopy:
            cairo_reset_clip(cr_);
            // Copying an empty list removes the clip altogether, whereas intersecting with an
            // empty list below hides everything.
            if (!path.empty()) {
                ClipToPath(path, CAIRO_FILL_RULE_WINDING);
            }
            break;
        case kRgnAnd:
            ClipToPath(path, CAIRO_FILL_RULE_WINDING);
            break;
        case kRgnDiff: {
            Path outside{{PathOp::Kind::kMove, {{-1, -1}, {}, {}}},
                         {PathOp::Kind::kLine, {{width_ + 1.0, -1}, {}, {}}},
                         {PathOp::Kind::kLine, {{width_ + 1.0, height_ + 1.0}, {}, {}}},
                         {PathOp::Kind::kLine, {{-1, height_ + 1.0}, {}, {}}},
                         {PathOp::Kind::kClose, {}}};
            outside.insert(outside.end(), path.begin(), path.end());
            ClipToPath(outside, CAIRO_FILL_RULE_EVEN_ODD);
            break;
        }
        default:
            // Unions and exclusive-ors cannot be expressed as a cairo clip;
            // the clip stays as it was, which draws more rather than less.
            break;
    }
}

// --- output ------------------------------------------------------------------

bool MetafileCanvas::CopyTo(Image& image) const {
    // Reports failure before any pixel is read if the surface is in error or the image cannot be
    // created.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS ||
        !image.Create(width_, height_, 24)) {
        return false;
    }
    // Pending drawing has to reach the pixel memory before it is read directly.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (std::int32_t y = 0; y < height_; ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        // cairo stores the top row first and the image takes its rows in reverse order: with
        // height 100, row 0 goes to row 99.
        std::uint8_t* target = image.GetBits(height_ - 1 - y);
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint32_t px = source[x];
            // Premultiplied; whatever is not opaque is shown over white.
            const std::uint32_t white = 255 - (px >> 24);
            // Bytes go out as blue, green, red. A pixel 0x80400000 has alpha 128, so white is 127
            // and the result is red 64 + 127 = 191 with green and blue at 127. The cap stops a sum
            // over 255 from wrapping round.
            target[x * 3] =
                static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (px & 0xFF) + white));
            target[x * 3 + 1] =
                static_cast<std::uint8_t>(std::min<std::uint32_t>(255, ((px >> 8) & 0xFF) + white));
            target[x * 3 + 2] = static_cast<std::uint8_t>(
                std::min<std::uint32_t>(255, ((px >> 16) & 0xFF) + white));
        }
    }
    return true;
}

}  // namespace pictavor::metafile
