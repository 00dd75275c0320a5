#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/metafile/metafile_dib.h"

namespace pictavor::metafile {

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// A colour reference as records store it: 0x00BBGGRR. Palette-relative
// references keep their low bytes, which is the best we can do without the
// palette.
inline Color ColorFromRef(std::uint32_t ref) {
    return {static_cast<std::uint8_t>(ref & 0xFF), static_cast<std::uint8_t>((ref >> 8) & 0xFF),
            static_cast<std::uint8_t>((ref >> 16) & 0xFF)};
}

struct PointD {
    double x = 0;
    double y = 0;
};

struct RectD {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

enum MapMode : std::uint32_t {
    kMmText = 1,
    kMmLoMetric = 2,
    kMmHiMetric = 3,
    kMmLoEnglish = 4,
    kMmHiEnglish = 5,
    kMmTwips = 6,
    kMmIsotropic = 7,
    kMmAnisotropic = 8,
};

enum PenStyle : std::uint32_t {
    kPsSolid = 0,
    kPsDash = 1,
    kPsDot = 2,
    kPsDashDot = 3,
    kPsDashDotDot = 4,
    kPsNull = 5,
};

enum BrushStyle : std::uint32_t {
    kBsSolid = 0,
    kBsNull = 1,
    kBsHatched = 2,
    kBsPattern = 3,
    kBsDibPattern = 5,
    kBsDibPatternPt = 6,
};

enum BackgroundMode : std::uint32_t { kTransparent = 1, kOpaque = 2 };
enum FillMode : std::uint32_t { kAlternate = 1, kWinding = 2 };

// Text alignment bits.
inline constexpr std::uint32_t kTaUpdateCp = 1;
inline constexpr std::uint32_t kTaHorizontalMask = 6;
inline constexpr std::uint32_t kTaRight = 2;
inline constexpr std::uint32_t kTaCenter = 6;
inline constexpr std::uint32_t kTaVerticalMask = 24;
inline constexpr std::uint32_t kTaBottom = 8;
inline constexpr std::uint32_t kTaBaseline = 24;

// Text output options.
inline constexpr std::uint32_t kEtoOpaque = 2;
inline constexpr std::uint32_t kEtoClipped = 4;
inline constexpr std::uint32_t kEtoGlyphIndex = 0x10;  // codes are font glyph indices

// Raster operations the player tells apart.
inline constexpr std::uint32_t kRopSrcCopy = 0x00CC0020;
inline constexpr std::uint32_t kRopSrcAnd = 0x008800C6;
inline constexpr std::uint32_t kRopSrcPaint = 0x00EE0086;
inline constexpr std::uint32_t kRopSrcInvert = 0x00660046;
inline constexpr std::uint32_t kRopPatCopy = 0x00F00021;
inline constexpr std::uint32_t kRopPatInvert = 0x005A0049;
inline constexpr std::uint32_t kRopDstInvert = 0x00550009;
inline constexpr std::uint32_t kRopBlackness = 0x00000042;
inline constexpr std::uint32_t kRopWhiteness = 0x00FF0062;
inline constexpr std::uint32_t kRopNoOp = 0x00AA0029;

// Clip combination modes.
enum ClipMode : std::uint32_t { kRgnAnd = 1, kRgnOr = 2, kRgnXor = 3, kRgnDiff = 4, kRgnCopy = 5 };

struct Pen {
    std::uint32_t style = kPsSolid;  // style, end cap and join bits
    double width = 0;                // logical units; 0 draws one device pixel
    Color color{};
};

struct Brush {
    std::uint32_t style = kBsSolid;
    Color color{255, 255, 255};
    std::uint32_t hatch = 0;
    std::shared_ptr<const DibPixels> pattern;  // for pattern brushes
};

struct Font {
    double height = 0;      // logical; negative: em height, positive: cell height, 0: default
    double escapement = 0;  // tenths of a degree, counter-clockwise
    std::int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    std::string face;  // UTF-8; empty for the default face
};

// An entry of a metafile's object table. Palettes, regions and the like
// occupy a slot (indices depend on it) but draw nothing.
struct GdiObject {
    enum class Kind { kPen, kBrush, kFont, kOther };
    Kind kind = Kind::kOther;
    Pen pen;
    Brush brush;
    Font font;
};

// The drawing state a save/restore pair brackets.
struct DcState {
    std::uint32_t mapMode = kMmText;
    PointD windowOrg{};
    PointD windowExt{1, 1};
    PointD viewportOrg{};
    PointD viewportExt{1, 1};
    cairo_matrix_t world{1, 0, 0, 1, 0, 0};
    Pen pen{};
    Brush brush{};
    Font font{};
    Color textColor{};
    Color backgroundColor{255, 255, 255};
    std::uint32_t backgroundMode = kOpaque;
    std::uint32_t textAlign = 0;
    std::uint32_t fillMode = kAlternate;
    bool clockwiseArcs = false;
    PointD current{};
};

// The playback device of both metafile players: a white raster drawn through
// cairo, with the drawing state, its save stack, the object table and the
// chain logical -> (world) -> page (window/viewport) -> device -> raster.
// Device space is what the metafile calls device pixels; `deviceToRaster`
// maps it onto the picture. Every drawing call takes logical coordinates.
class MetafileCanvas {
  public:
    // A white width x height raster; devicePixelsPerMm drives the metric
    // mapping modes. Check Ok() before drawing.
    MetafileCanvas(std::int32_t width, std::int32_t height, PointD devicePixelsPerMm,
                   const cairo_matrix_t& deviceToRaster);
    ~MetafileCanvas();
    MetafileCanvas(const MetafileCanvas&) = delete;
    MetafileCanvas& operator=(const MetafileCanvas&) = delete;

    bool Ok() const;
    DcState& State() { return state_; }
    const DcState& State() const { return state_; }

    // Mapping.
    void SetMapMode(std::uint32_t mode);
    void SetWindowOrg(PointD origin) { state_.windowOrg = origin; }
    void SetWindowExt(PointD extent);
    void SetViewportOrg(PointD origin) { state_.viewportOrg = origin; }
    void SetViewportExt(PointD extent);
    // False (nothing changes) for a transform that is not finite or not invertible.
    bool SetWorldTransform(const cairo_matrix_t& world);

    // Save stack; a restore to a level that was never saved is ignored.
    void SaveDc();
    void RestoreDc(std::int32_t which);

    // Object table. Indices outside the table are ignored.
    void ResizeObjectTable(std::size_t size);
    std::optional<std::size_t> AddObjectInFreeSlot(GdiObject object);
    void SetObject(std::size_t index, GdiObject object);
    void SelectObject(std::size_t index);
    void SelectStockObject(std::uint32_t stock);
    void DeleteObject(std::size_t index);

    // Lines and shapes.
    void MoveTo(PointD p);
    void LineTo(PointD p);
    void Polyline(const std::vector<PointD>& points);
    void PolylineTo(const std::vector<PointD>& points);
    void PolyBezier(const std::vector<PointD>& points);
    void PolyBezierTo(const std::vector<PointD>& points);
    void Polygon(const std::vector<PointD>& points);
    void PolyPolygon(const std::vector<std::vector<PointD>>& polygons);
    void PolyPolyline(const std::vector<std::vector<PointD>>& lines);
    void Rectangle(const RectD& box);
    void RoundRect(const RectD& box, PointD corner);
    void Ellipse(const RectD& box);
    // kArcTo also draws a line from the current position to the arc and
    // leaves the position at the arc's end.
    enum class ArcKind { kArc, kArcTo, kChord, kPie };
    void Arc(const RectD& box, PointD start, PointD end, ArcKind kind);
    // A line from the current position, then a circular arc; angles in
    // degrees, counter-clockwise.
    void AngleArc(PointD centre, double radius, double startDegrees, double sweepDegrees);
    void SetPixel(PointD p, Color color);

    // Paths.
    void BeginPath();
    void EndPath() { inPath_ = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(std::uint32_t mode);

    // Text: characters as code points, optional advances in logical units,
    // optional rectangle for the opaque and clipped options.
    void TextOut(PointD reference, const std::u32string& text, const std::vector<double>* advances,
                 std::uint32_t options, const RectD* rect);

    // Bitmaps: the source rectangle in bitmap pixels (top row 0) onto a
    // logical destination rectangle; negative sizes mirror.
    // `opacity` below 1 blends the whole bitmap (the raster operation is then ignored).
    void DrawBitmap(const DibPixels& bitmap, PointD sourceOrigin, PointD sourceSize,
                    PointD destinationOrigin, PointD destinationSize, std::uint32_t rop,
                    double opacity = 1.0);
    // A blit without source bitmap: the brush, black, white or inversion.
    void PatternBlit(PointD destinationOrigin, PointD destinationSize, std::uint32_t rop);

    // Clipping.
    void IntersectClipRect(const RectD& box);
    void ExcludeClipRect(const RectD& box);
    // Rectangles in device coordinates; an empty list with kRgnCopy resets.
    void SelectClipRects(const std::vector<RectD>& deviceRects, std::uint32_t mode);

    // The picture as a 24-bit image (blue, green, red rows, bottom-up).
    bool CopyTo(Image& image) const;

    // True once the drawing has cost more than the picture justifies: the
    // players stop, and the file is refused.
    bool OverBudget() const { return work_ > workBudget_; }

  private:
    struct PathOp {
        enum class Kind { kMove, kLine, kCurve, kClose };
        Kind kind;
        PointD p[3];
    };
    using Path = std::vector<PathOp>;

    bool LogicalToRaster(cairo_matrix_t& matrix) const;
    bool Transform(PointD logical, PointD& raster) const;
    // Appends figures to `path`; false when a point is unusable.
    bool AppendPolyline(Path& path, const std::vector<PointD>& points, bool close) const;
    bool AppendEllipseArc(Path& path, PointD centre, PointD radius, double from, double sweep,
                          bool moveFirst) const;
    bool AppendBox(Path& path, const RectD& box) const;
    void StartAtCurrent(Path& path) const;
    void Draw(const Path& path, bool fill, bool stroke);
    // Closed polygons are filled and outlined, open lines only outlined;
    // nothing is drawn when a point of any of them is unusable.
    void DrawPolylines(const std::vector<std::vector<PointD>>& lines, bool closed);
    void DrawDetachedPath(bool fill, bool stroke);
    void Replay(const Path& path) const;
    bool SetBrushSource();
    void SetPenSource();
    double LogicalScale() const;
    void ClipToPath(const Path& path, cairo_fill_rule_t rule);
    // Counts the work of filling or stroking the current path, or of an
    // operation covering `area` raster pixels.
    void ChargeCurrentPath();
    void ChargeArea(double area);

    std::int32_t width_;
    std::int32_t height_;
    PointD devicePixelsPerMm_;
    cairo_matrix_t deviceToRaster_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    DcState state_;
    std::vector<DcState> saved_;
    std::size_t ignoredSaves_ = 0;
    std::vector<std::optional<GdiObject>> objects_;
    Path path_;
    bool inPath_ = false;
    double work_ = 0;
    double workBudget_ = 0;
};

}  // namespace pictavor::metafile
