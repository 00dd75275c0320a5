/*
 * Decodes an enhanced metafile held in memory and turns its records into calls on a
 * MetafileCanvas. ReadHeader checks the header, fixes the raster size and the device-to-raster
 * matrix, and sets where the records start, so it has to run before Play. Play and DrawingRecords
 * share one walk, ForEachRecord, which cuts the data into records by their size fields. Play hands
 * each record to PlayRecord, which offers it to the Play...Record groups in turn until one claims
 * its type. The groups read fields at fixed offsets from the record start and keep nothing
 * themselves: drawing state and the object table live in the canvas. A record too short for its
 * fields is skipped, and the walk goes on.
 */
#include "imaging/metafile/emf_player.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "imaging/image.h"
#include "imaging/metafile/metafile_dib.h"
#include "imaging/metafile/metafile_text.h"

namespace pictavor::metafile {

namespace {

constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
// Reaches the end of the last header field that ReadHeader uses, the millimetre height at offset
// 84, so a header that passes Probe holds everything read there.
constexpr std::size_t kMinHeaderSize = 88;
// The type and the size, 32 bits each, that start a record. The size counts these 8 bytes too, so
// a smaller value cannot be valid.
constexpr std::size_t kRecordHeader = 8;
// Marks a handle as a stock object instead of an index into the file's own table: 0x80000005 is
// stock object 5.
constexpr std::uint32_t kStockObject = 0x80000000u;
constexpr std::uint32_t kEtoNoRect = 0x100;

// Record types as stored in the file. The 16-bit types 85 to 89 stand in the same order as the
// 32-bit types 2 to 6, and PlayFigureRecord relies on that when it maps one onto the other by
// subtraction.
enum Record : std::uint32_t {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12,
    kEof = 14,
    kSetPixelV = 15,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kMoveToEx = 27,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExtEx = 31,
    kScaleWindowExtEx = 32,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kAngleArc = 41,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kCreatePalette = 49,
    kLineTo = 54,
    kArcTo = 55,
    kPolyDraw = 56,
    kSetArcDirection = 57,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kSelectClipPath = 67,
    kAbortPath = 68,
    kExtSelectClipRgn = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kSetDiBitsToDevice = 80,
    kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kPolyDraw16 = 92,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrushPt = 94,
    kExtCreatePen = 95,
    kSmallTextOut = 108,
    kAlphaBlend = 114,
    kTransparentBlt = 116,
};

// Reads two signed 32-bit values, x then y. It tests no length itself.
PointD PointL(ByteView r, std::size_t offset) {
    return {double(r.I32(offset)), double(r.I32(offset + 4))};
}

// Four signed 32-bit values in the order left, top, right, bottom, taken as they are: a rectangle
// with swapped edges is not put in order here.
RectD RectL(ByteView r, std::size_t offset) {
    return {double(r.I32(offset)), double(r.I32(offset + 4)), double(r.I32(offset + 8)),
            double(r.I32(offset + 12))};
}

// `count` points of 8 (32-bit) or 4 (16-bit) bytes; empty when short.
std::vector<PointD> Points(ByteView r, std::size_t offset, std::uint64_t count, bool small) {
    const std::size_t size = small ? 4 : 8;
    std::vector<PointD> points;
    // The count comes from the file, so it is compared with the record size before it is
    // multiplied. That keeps the product from overflowing and limits the reserve below to what the
    // record could hold.
    if (count > r.Size() / size || !r.Has(offset, static_cast<std::size_t>(count) * size)) {
        return points;
    }
    points.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + i * size;
        points.push_back(small ? PointD{double(r.I16(at)), double(r.I16(at + 2))} : PointL(r, at));
    }
    return points;
}

// Poly-poly records: nPolys, total count, the counts, then the points.
std::vector<std::vector<PointD>> PolyPoints(ByteView r, bool small) {
    std::vector<std::vector<PointD>> polys;
    const std::uint64_t count = r.U32(24);
    const std::uint64_t total = r.U32(28);
    // The counts start at 32, four bytes each. Dividing the record size first bounds the count
    // before the multiplication.
    if (count > r.Size() / 4 || !r.Has(32, static_cast<std::size_t>(count) * 4)) {
        return polys;
    }
    // The points of the polygons lie in one run behind the counts. Two polygons of 3 and 4 points
    // have their counts at 32 and 36 and their 7 points from offset 40.
    const std::vector<PointD> all =
        Points(r, 32 + static_cast<std::size_t>(count) * 4, total, small);
    // Points gives an empty list when the record is too short, which shows here as a size other
    // than the stated total. A total of 0 passes, and then only counts of 0 get through the loop.
    if (all.size() != total) {
        return polys;
    }
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = r.U32(32 + i * 4);
        // used never exceeds all.size(), so the subtraction cannot wrap. With counts 3 and 4 and 7
        // points, used goes 0, 3, 7; a second count of 5 would exceed the remaining 4 and drop the
        // whole record, including the first polygon. Points left over after the last count are
        // ignored.
        if (n > all.size() - used) {
            return {};
        }
        polys.emplace_back(all.begin() + used, all.begin() + used + n);
        used += n;
    }
    return polys;
}

// A bitmap kept as header and bits at offsets from the record start.
bool RecordBitmap(ByteView r, std::size_t offBmi, std::size_t cbBmi, std::size_t offBits,
                  std::size_t cbBits, bool paletteIndices, DibPixels& out, bool keepAlpha = false) {
    // Both parts are cut out of the record first, so the decoder sees only their bytes. An empty
    // part means there is no bitmap, and the caller gets false.
    const ByteView info = r.Sub(offBmi, cbBmi);
    const ByteView bits = r.Sub(offBits, cbBits);
    if (info.Size() == 0 || bits.Size() == 0) {
        return false;
    }
    return DecodeDib(info, bits, paletteIndices, kMaxImagePixels, out, keepAlpha);
}

// The file stores the six floats in the order cairo_matrix_init takes them (xx, yx, xy, yy, x0,
// y0), so they pass straight through: x becomes xx * x + xy * y + x0.
cairo_matrix_t ReadXform(ByteView r, std::size_t offset) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, r.F32(offset), r.F32(offset + 4), r.F32(offset + 8), r.F32(offset + 12),
                      r.F32(offset + 16), r.F32(offset + 20));
    return m;
}

// The handle sits at 8 and the font description starts at 12. The height keeps its sign, and the
// width at 16 and the orientation at 24 are not used. The face name is a field of 32 UTF-16 units
// that may be filled to the end, so it is cut at the first NUL and turned into UTF-8.
GdiObject MakeFont(ByteView r) {
    GdiObject object;
    object.kind = GdiObject::Kind::kFont;
    Font& font = object.font;
    font.height = r.I32(12);
    font.escapement = r.I32(20);
    font.weight = r.I32(28);
    font.italic = r.U8(32) != 0;
    font.underline = r.U8(33) != 0;
    font.strikeout = r.U8(34) != 0;
    font.face = ToUtf8(UntilNul(Text16(r, 40, 32)));
    return object;
}

// Plays the two long text records, which differ only in the unit size: 2 bytes when wide, 1
// otherwise. The string and the advances are found through offsets from the record start, and each
// is checked against the record before it is read.
void Text(MetafileCanvas& canvas, ByteView r, bool wide) {
    if (!r.Has(0, 76)) {
        return;
    }
    const PointD reference = PointL(r, 36);
    const std::size_t count = r.U32(44);
    const std::size_t offString = r.U32(48);
    const std::uint32_t options = r.U32(52);
    const RectD rect = RectL(r, 56);
    const bool hasRect = (options & kEtoNoRect) == 0;
    // Without a rectangle its 16 bytes are left out of the record, so the offset of the advances
    // moves up from 72 to 56.
    const std::size_t offDx = r.U32(hasRect ? 72 : 56);
    const std::size_t unitSize = wide ? 2 : 1;
    // The first test bounds count by the record size, so that neither this product nor count * 4
    // further down can overflow.
    if (count > r.Size() || !r.Has(offString, count * unitSize)) {
        return;
    }
    // For wide text, receives how many 16-bit units went into each decoded character; the advances
    // need this to stay in step.
    std::vector<std::uint8_t> units;
    const std::u32string text =
        wide ? Text16(r, offString, count, &units) : Text8(r, offString, count);
    std::vector<double> advances;
    // The file has one advance per stored unit, the canvas takes one per character. If units is
    // {1, 2} and the advances are 7, 12 and 0, the first character gets 7 and the second 12 + 0 =
    // 12, with unit going 0, 1, 3. Advances that do not fit in the record are dropped, and the
    // text is still drawn.
    if (offDx != 0 && r.Has(offDx, count * 4)) {
        std::size_t unit = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t taken = wide ? units[i] : 1;
            double step = 0;
            for (std::size_t k = 0; k < taken; ++k) {
                step += r.I32(offDx + (unit + k) * 4);
            }
            unit += taken;
            advances.push_back(step);
        }
    }
    // A null pointer tells the canvas that there are no advances, which is also what it gets for
    // an empty text.
    canvas.TextOut(reference, text, advances.empty() ? nullptr : &advances, options,
                   hasRect ? &rect : nullptr);
}

// The compact text record: no advances, 8-bit text with ETO_SMALL_CHARS.
void SmallText(MetafileCanvas& canvas, ByteView r) {
    constexpr std::uint32_t kSmallChars = 0x200;
    if (!r.Has(0, 36)) {
        return;
    }
    const PointD reference = PointL(r, 8);
    const std::size_t count = r.U32(16);
    const std::uint32_t options = r.U32(20);
    const bool hasRect = (options & kEtoNoRect) == 0;
    const RectD rect = RectL(r, 36);
    // The text follows directly after the fixed part at 36, or after the 16-byte rectangle if
    // there is one.
    const std::size_t textAt = hasRect ? 52 : 36;
    const bool small = (options & kSmallChars) != 0;
    if (count > r.Size() || !r.Has(textAt, count * (small ? 1 : 2))) {
        return;
    }
    const std::u32string text = small ? Text8(r, textAt, count) : Text16(r, textAt, count);
    canvas.TextOut(reference, text, nullptr, options, hasRect ? &rect : nullptr);
}

// Blits with a source bitmap that is not combined by a raster operation:
// alpha blending (per-pixel alpha and a constant opacity) and colour-keyed
// transparency. Both keep the source size at offsets 100 and 104.
void BlendedBlit(MetafileCanvas& canvas, ByteView r, bool alphaBlend) {
    if (!r.Has(0, 108)) {
        return;
    }
    const std::uint32_t parameter = r.U32(40);
    // The blend parameters are packed into one value: the top byte is 1 when the pixels carry
    // their own alpha, the next byte is the constant opacity. 0x01800000 asks for pixel alpha and
    // an opacity of 128 / 255, about 0.5. The alpha must be requested here because it is settled
    // while the bitmap is decoded.
    const bool perPixelAlpha = alphaBlend && ((parameter >> 24) & 0xFF) == 1;
    DibPixels pixels;
    if (!RecordBitmap(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80) == 1, pixels,
                      perPixelAlpha)) {
        return;
    }
    double opacity = 1.0;
    if (alphaBlend) {
        opacity = ((parameter >> 16) & 0xFF) / 255.0;
    } else {
        const Color key = ColorFromRef(parameter);
        // The key is put into the layout of the decoded pixels with full alpha, so one comparison
        // per pixel is enough. Red 255, green 0, blue 128 gives 0xFFFF0080. Only exact matches
        // become transparent; a neighbouring shade stays.
        const std::uint32_t keyed = 0xFF000000u | (key.red << 16) | (key.green << 8) | key.blue;
        for (std::uint32_t& px : pixels.argb) {
            if (px == keyed) {
                // Alpha and colour are cleared together because cairo's ARGB32 pixels are
                // premultiplied: a transparent pixel must not keep any colour.
                px = 0;
            }
        }
    }
    // With opacity 1 a plain copy composites the alpha correctly.
    canvas.DrawBitmap(pixels, PointL(r, 44), PointL(r, 100), PointL(r, 24), PointL(r, 32),
                      kRopSrcCopy, opacity >= 1 ? 1.0 : opacity);
}

void ClipRegion(MetafileCanvas& canvas, ByteView r) {
    const std::size_t dataSize = r.U32(8);
    const std::uint32_t mode = r.U32(12);
    // A record without region data changes the clip only in copy mode, where the canvas receives
    // an empty list; in the other modes it has no effect.
    if (dataSize == 0) {
        if (mode == kRgnCopy) {
            canvas.SelectClipRects({}, kRgnCopy);
        }
        return;
    }
    const ByteView region = r.Sub(16, dataSize);
    const std::uint32_t headerSize = region.U32(0);
    const std::size_t count = region.U32(8);
    // The rectangles start behind the region's header, whose length is read from the data and must
    // be at least 32. Two rectangles behind a 32-byte header need 64 bytes in region. The count is
    // bounded before count * 16 is formed.
    if (headerSize < 32 || count > region.Size() / 16 || !region.Has(headerSize, count * 16)) {
        return;
    }
    std::vector<RectD> rects;
    for (std::size_t i = 0; i < count; ++i) {
        rects.push_back(RectL(region, headerSize + i * 16));
    }
    canvas.SelectClipRects(rects, mode);
}

void PolyDraw(MetafileCanvas& canvas, ByteView r, bool small) {
    const std::uint64_t count = r.U32(24);
    const std::vector<PointD> points = Points(r, 28, count, small);
    // One type byte per point follows the points: three 16-bit points take 12 bytes, so their
    // types start at 40. If Points came back empty for a count above 0, the size test below
    // rejects the record.
    const std::size_t typesAt = 28 + points.size() * (small ? 4 : 8);
    if (points.size() != count || !r.Has(typesAt, points.size())) {
        return;
    }
    constexpr std::uint8_t kClose = 1, kLine = 2, kBezier = 4, kMove = 6;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint8_t type = r.U8(typesAt + i);
        // The close bit is masked off to find the kind of step, so a type of 3 draws a line just
        // as 2 does. A kind that is not listed ends the record, and the steps already sent to the
        // canvas remain.
        switch (type & ~kClose) {
            case kMove:
                canvas.MoveTo(points[i]);
                break;
            case kLine:
                canvas.LineTo(points[i]);
                break;
            case kBezier:
                // A curve uses this point and the next two, and the loop then skips those two.
                // With fewer points left, no curve is sent.
                if (i + 2 < points.size()) {
                    canvas.PolyBezierTo({points[i], points[i + 1], points[i + 2]});
                    i += 2;
                }
                break;
            default:
                return;
        }
        if (type & kClose) {
            canvas.CloseFigure();
        }
    }
}

}  // namespace

bool EmfPlayer::Probe(std::span<const std::uint8_t> data) {
    const ByteView view(data);
    const std::uint32_t size = view.U32(4);
    // Besides the type and the signature, the header's own size must lie between the 88 bytes
    // needed and the length of the data. ReadHeader can therefore use it as the offset of the
    // first record.
    return view.Has(0, kMinHeaderSize) && view.U32(0) == kHeader && view.U32(40) == kSignature &&
           size >= kMinHeaderSize && size <= data.size();
}

// Works out the picture's area twice: in reference-device pixels for the matrix, and in raster
// pixels for the size. When it returns false, some members may already have changed.
bool EmfPlayer::ReadHeader() {
    if (!Probe(data_.Bytes())) {
        return false;
    }
    recordsOffset_ = data_.U32(4);
    handleCount_ = data_.U16(56);
    const double deviceX = data_.I32(72);
    const double deviceY = data_.I32(76);
    const double mmX = data_.I32(80);
    const double mmY = data_.I32(84);
    // A device that gives no usable size leaves the default of 96 dots per inch in place. This
    // also keeps the divisions by millimetres away from zero.
    if (deviceX > 0 && deviceY > 0 && mmX > 0 && mmY > 0) {
        devicePixelsPerMm_ = {deviceX / mmX, deviceY / mmY};
    }
    constexpr double kPixelsPerMm = 96 / 25.4;
    const RectD frame = RectL(data_, 24);
    const RectD bounds = RectL(data_, 8);
    RectD device;  // the picture in reference-device pixels
    double pixelsX = 0;
    double pixelsY = 0;
    if (frame.right > frame.left && frame.bottom > frame.top) {
        // The frame counts hundredths of a millimetre. A frame 10160 wide is 101.6 mm, or 384
        // raster pixels; on a device with 1600 pixels over 400 mm it spans 406.4 device pixels.
        pixelsX = (frame.right - frame.left) / 100 * kPixelsPerMm;
        pixelsY = (frame.bottom - frame.top) / 100 * kPixelsPerMm;
        device = {frame.left / 100 * devicePixelsPerMm_.x, frame.top / 100 * devicePixelsPerMm_.y,
                  frame.right / 100 * devicePixelsPerMm_.x,
                  frame.bottom / 100 * devicePixelsPerMm_.y};
    } else if (bounds.right >= bounds.left && bounds.bottom >= bounds.top) {
        // The bounds include their right and bottom edges, hence the + 1: bounds from 0 to 99 are
        // 100 pixels wide, and equal edges still give one pixel.
        device = {bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1};
        pixelsX = (device.right - device.left) / devicePixelsPerMm_.x * kPixelsPerMm;
        pixelsY = (device.bottom - device.top) / devicePixelsPerMm_.y * kPixelsPerMm;
    } else {
        return false;
    }
    // Keeps the sizes within what llround can return as an integer. Written as a negated
    // comparison, the test refuses NaN as well.
    if (!(pixelsX < 1e12) || !(pixelsY < 1e12)) {
        return false;
    }
    // A picture that rounds to nothing still gets one pixel: 0.3 becomes 0 and is raised to 1.
    width_ = std::max<std::int64_t>(1, std::llround(pixelsX));
    height_ = std::max<std::int64_t>(1, std::llround(pixelsY));
    const double spanX = device.right - device.left;
    const double spanY = device.bottom - device.top;
    if (!(spanX > 0) || !(spanY > 0)) {
        return false;
    }
    // The scale uses the rounded size, so the picture reaches the raster's far edges exactly. 384
    // raster pixels over 406.4 device pixels give about 0.945.
    const double sx = width_ / spanX;
    const double sy = height_ / spanY;
    // Maps device x to (x - left) * sx, and y likewise, so the picture's top left corner lands on
    // 0, 0 wherever the frame lies on the device.
    cairo_matrix_init(&deviceToRaster_, sx, 0, 0, sy, -device.left * sx, -device.top * sy);
    return true;
}

template <typename Visit>
void EmfPlayer::ForEachRecord(Visit visit) const {
    std::size_t offset = recordsOffset_;
    while (data_.Has(offset, kRecordHeader)) {
        const std::uint32_t type = data_.U32(offset);
        const std::uint32_t size = data_.U32(offset + 4);
        // The loop condition has shown that 8 bytes fit at offset, so the subtraction cannot wrap.
        // Refusing sizes below 8 guarantees progress, since a size of 0 would repeat the same
        // record for ever. The end record is caught before the visit, so visitors never see it.
        if (size < kRecordHeader || size > data_.Size() - offset || type == kEof ||
            !visit(type, data_.Sub(offset, size))) {
            return;
        }
        offset += size;
    }
}

bool EmfPlayer::Play(MetafileCanvas& canvas) const {
    // The table gets its size from the header before any record can create or select an object.
    canvas.ResizeObjectTable(handleCount_);
    ForEachRecord([&](std::uint32_t type, ByteView record) {
        PlayRecord(canvas, type, record);
        // The budget is checked after each record, so the record that goes over it has already
        // been played. Play returns true even when the walk stops here.
        return !canvas.OverBudget();
    });
    return true;
}

namespace {

// Records that put pixels on the canvas (the others set state).
bool DrawsPixels(std::uint32_t type) {
    switch (type) {
        case kPolyBezier:
        case kPolygon:
        case kPolyline:
        case kPolyBezierTo:
        case kPolylineTo:
        case kPolyPolyline:
        case kPolyPolygon:
        case kSetPixelV:
        case kAngleArc:
        case kEllipse:
        case kRectangle:
        case kRoundRect:
        case kArc:
        case kChord:
        case kPie:
        case kLineTo:
        case kArcTo:
        case kPolyDraw:
        case kFillPath:
        case kStrokeAndFillPath:
        case kStrokePath:
        case kBitBlt:
        case kStretchBlt:
        case kSetDiBitsToDevice:
        case kStretchDiBits:
        case kExtTextOutA:
        case kExtTextOutW:
        case kPolyBezier16:
        case kPolygon16:
        case kPolyline16:
        case kPolyBezierTo16:
        case kPolylineTo16:
        case kPolyPolyline16:
        case kPolyPolygon16:
        case kPolyDraw16:
        case kSmallTextOut:
        case kAlphaBlend:
        case kTransparentBlt:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::size_t EmfPlayer::DrawingRecords() const {
    std::size_t drawing = 0;
    ForEachRecord([&drawing](std::uint32_t type, ByteView) {
        drawing += DrawsPixels(type) ? 1 : 0;
        return true;
    });
    return drawing;
}

namespace {

// The mapping from logical units to the raster, and the save stack.
bool PlayMappingRecord(MetafileCanvas& canvas, std::uint32_t type, ByteView r) {
    DcState& state = canvas.State();
    // In this group the number passed to has is the end of the last field that the branch reads:
    // 16 for a point at 8, 36 for a transform at 8 followed by its mode at 32.
    auto has = [&](std::size_t bytes) { return r.Has(0, bytes); };
    switch (type) {
        case kSetWindowExtEx:
        case kSetWindowOrgEx:
        case kSetViewportExtEx:
        case kSetViewportOrgEx: {
            if (!has(16)) {
                break;
            }
            const PointD value = PointL(r, 8);
            if (type == kSetWindowExtEx) {
                canvas.SetWindowExt(value);
            } else if (type == kSetWindowOrgEx) {
                canvas.SetWindowOrg(value);
            } else if (type == kSetViewportExtEx) {
                canvas.SetViewportExt(value);
            } else {
                canvas.SetViewportOrg(value);
            }
            break;
        }
        case kScaleViewportExtEx:
        case kScaleWindowExtEx:
            // Each axis has a multiplier and a divisor, and a zero divisor on either one drops the
            // whole record. The extents are doubles, so nothing is cut off on the way: an extent
            // of 5 scaled by 1 / 2 becomes 2.5.
            if (has(24) && r.I32(12) != 0 && r.I32(20) != 0) {
                const bool window = type == kScaleWindowExtEx;
                const PointD ext = window ? state.windowExt : state.viewportExt;
                const PointD scaled{ext.x * r.I32(8) / r.I32(12), ext.y * r.I32(16) / r.I32(20)};
                window ? canvas.SetWindowExt(scaled) : canvas.SetViewportExt(scaled);
            }
            break;
        case kSetMapMode:
            if (has(12)) {
                canvas.SetMapMode(r.U32(8));
            }
            break;
        case kSaveDc:
            canvas.SaveDc();
            break;
        case kRestoreDc:
            if (has(12)) {
                // Read as signed, because in Win32 a negative value counts back from the latest
                // save.
                canvas.RestoreDc(r.I32(8));
            }
            break;
        case kSetWorldTransform:
            if (has(32)) {
                canvas.SetWorldTransform(ReadXform(r, 8));
            }
            break;
        case kModifyWorldTransform:
            if (has(36)) {
                const cairo_matrix_t xform = ReadXform(r, 8);
                cairo_matrix_t result = state.world;
                // Order matters. With a new transform that doubles and a world that shifts by 10,
                // x = 3 becomes 3 * 2 + 10 = 16 in mode 2 and (3 + 10) * 2 = 26 in mode 3. Mode 1
                // ignores the transform in the record, and an unknown mode sets the current world
                // again.
                switch (r.U32(32)) {
                    case 1:
                        cairo_matrix_init_identity(&result);
                        break;
                    case 2:  // the new transform applies first
                        cairo_matrix_multiply(&result, &xform, &state.world);
                        break;
                    case 3:
                        cairo_matrix_multiply(&result, &state.world, &xform);
                        break;
                    case 4:
                        result = xform;
                        break;
                    default:
                        break;
                }
                canvas.SetWorldTransform(result);
            }
            break;
        default:
            return false;
    }
    return true;
}

// Modes and colours of the device context.
bool PlayModeRecord(MetafileCanvas& canvas, std::uint32_t type, ByteView r) {
    DcState& state = canvas.State();
    auto has = [&](std::size_t bytes) { return r.Has(0, bytes); };
    switch (type) {
        case kSetBkMode:
            if (has(12)) {
                state.backgroundMode = r.U32(8);
            }
            break;
        case kSetPolyFillMode:
            if (has(12)) {
                // Any value other than kWinding becomes kAlternate, so an unknown number from the
                // file never reaches the state.
                state.fillMode = r.U32(8) == kWinding ? kWinding : kAlternate;
            }
            break;
        case kSetTextAlign:
            if (has(12)) {
                state.textAlign = r.U32(8);
            }
            break;
        case kSetTextColor:
            if (has(12)) {
                state.textColor = ColorFromRef(r.U32(8));
            }
            break;
        case kSetBkColor:
            if (has(12)) {
                state.backgroundColor = ColorFromRef(r.U32(8));
            }
            break;
        case kSetArcDirection:
            if (has(12)) {
                // 2 is the Win32 value for clockwise; any other value selects counterclockwise
                // arcs.
                state.clockwiseArcs = r.U32(8) == 2;
            }
            break;
        default:
            return false;
    }
    return true;
}

// Pens, brushes, fonts and palettes: made, selected and deleted.
bool PlayObjectRecord(MetafileCanvas& canvas, std::uint32_t type, ByteView r) {
    auto has = [&](std::size_t bytes) { return r.Has(0, bytes); };
    switch (type) {
        case kSelectObject:
            if (has(12)) {
                const std::uint32_t handle = r.U32(8);
                if (handle & kStockObject) {
                    canvas.SelectStockObject(handle & ~kStockObject);
                } else {
                    canvas.SelectObject(handle);
                }
            }
            break;
        case kDeleteObject:
            if (has(12)) {
                canvas.DeleteObject(r.U32(8));
            }
            break;
        case kCreatePen:
            if (has(28)) {
                GdiObject object;
                object.kind = GdiObject::Kind::kPen;
                // The width is the x of a stored point; its y at 20 is not used. The conversion to
                // double comes before abs, since the smallest 32-bit integer has no positive
                // counterpart in its own type.
                object.pen = Pen{r.U32(12), std::abs(double(r.I32(16))), ColorFromRef(r.U32(24))};
                canvas.SetObject(r.U32(8), object);
            }
            break;
        case kExtCreatePen:
            if (has(48)) {
                GdiObject object;
                object.kind = GdiObject::Kind::kPen;
                const std::uint32_t style = r.U32(28);
                // The style packs several fields: the bits of 0x000F0000 give the pen type, the
                // low 16 bits go on as the pen's style. Only a geometric pen takes its width from
                // the record; others get 0. A style of 0x00010002 is thus geometric with style 2.
                const bool geometric = (style & 0x000F0000) == 0x00010000;
                object.pen = Pen{style & 0xFFFF, geometric ? double(r.U32(32)) : 0.0,
                                 ColorFromRef(r.U32(40))};
                // The pen's brush can be null too. Such a pen must draw nothing whatever its line
                // style says, so the style is replaced.
                if (r.U32(36) == kBsNull) {
                    object.pen.style = kPsNull;
                }
                canvas.SetObject(r.U32(8), object);
            }
            break;
        case kCreateBrushIndirect:
            if (has(24)) {
                GdiObject object;
                object.kind = GdiObject::Kind::kBrush;
                object.brush.style = r.U32(12);
                object.brush.color = ColorFromRef(r.U32(16));
                object.brush.hatch = r.U32(20);
                canvas.SetObject(r.U32(8), object);
            }
            break;
        case kCreateMonoBrush:
        case kCreateDibPatternBrushPt:
            if (has(32)) {
                GdiObject object;
                object.kind = GdiObject::Kind::kBrush;
                object.brush.style = kBsDibPatternPt;
                object.brush.color = Color{128, 128, 128};
                auto pixels = std::make_shared<DibPixels>();
                // Only the DIB brush can ask for palette indices; for a mono brush the usage field
                // is not considered. If the bitmap cannot be decoded, the brush is still stored
                // under its handle, with the grey set above and no pattern.
                if (RecordBitmap(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28),
                                 type == kCreateDibPatternBrushPt && r.U32(12) == 1, *pixels)) {
                    object.brush.pattern = std::move(pixels);
                }
                canvas.SetObject(r.U32(8), object);
            }
            break;
        case kExtCreateFontIndirectW:
            if (has(40)) {
                canvas.SetObject(r.U32(8), MakeFont(r));
            }
            break;
        case kCreatePalette:
            if (has(12)) {
                // The palette's entries are not read; a default object is set under its handle.
                canvas.SetObject(r.U32(8), GdiObject{});
            }
            break;
        default:
            return false;
    }
    return true;
}

// Lines, shapes and curves.
bool PlayFigureRecord(MetafileCanvas& canvas, std::uint32_t type, ByteView r) {
    auto has = [&](std::size_t bytes) { return r.Has(0, bytes); };
    switch (type) {
        case kSetPixelV:
            if (has(20)) {
                canvas.SetPixel(PointL(r, 8), ColorFromRef(r.U32(16)));
            }
            break;
        case kMoveToEx:
            if (has(16)) {
                canvas.MoveTo(PointL(r, 8));
            }
            break;
        case kLineTo:
            if (has(16)) {
                canvas.LineTo(PointL(r, 8));
            }
            break;
        case kEllipse:
            if (has(24)) {
                canvas.Ellipse(RectL(r, 8));
            }
            break;
        case kRectangle:
            if (has(24)) {
                canvas.Rectangle(RectL(r, 8));
            }
            break;
        case kRoundRect:
            if (has(32)) {
                canvas.RoundRect(RectL(r, 8), PointL(r, 24));
            }
            break;
        case kArc:
        case kArcTo:
        case kChord:
        case kPie:
            if (has(40)) {
                const auto kind = type == kChord   ? MetafileCanvas::ArcKind::kChord
                                  : type == kPie   ? MetafileCanvas::ArcKind::kPie
                                  : type == kArcTo ? MetafileCanvas::ArcKind::kArcTo
                                                   : MetafileCanvas::ArcKind::kArc;
                // The four arc records share one layout: the box at 8, then the two points at 24
                // and 32 that give the arc's ends. Only the kind differs.
                canvas.Arc(RectL(r, 8), PointL(r, 24), PointL(r, 32), kind);
            }
            break;
        case kAngleArc:
            if (has(28)) {
                canvas.AngleArc(PointL(r, 8), r.U32(16), r.F32(20), r.F32(24));
            }
            break;
        case kPolyBezier:
        case kPolygon:
        case kPolyline:
        case kPolyBezierTo:
        case kPolylineTo:
        case kPolyBezier16:
        case kPolygon16:
        case kPolyline16:
        case kPolyBezierTo16:
        case kPolylineTo16: {
            const bool small = type >= kPolyBezier16;
            // Maps a 16-bit type onto its 32-bit twin so that one switch serves both: 88 - 85 + 2
            // = 5, which is kPolyBezierTo. The offset holds only for the types listed in the cases
            // above.
            const std::uint32_t base = small ? type - kPolyBezier16 + kPolyBezier : type;
            // A record too short for its count gives an empty list, which still goes to the
            // canvas.
            const std::vector<PointD> points = Points(r, 28, r.U32(24), small);
            switch (base) {
                case kPolyBezier:
                    canvas.PolyBezier(points);
                    break;
                case kPolygon:
                    canvas.Polygon(points);
                    break;
                case kPolyline:
                    canvas.Polyline(points);
                    break;
                case kPolyBezierTo:
                    canvas.PolyBezierTo(points);
                    break;
                default:
                    canvas.PolylineTo(points);
                    break;
            }
            break;
        }
        case kPolyPolyline:
        case kPolyPolyline16:
            canvas.PolyPolyline(PolyPoints(r, type == kPolyPolyline16));
            break;
        case kPolyPolygon:
        case kPolyPolygon16:
            canvas.PolyPolygon(PolyPoints(r, type == kPolyPolygon16));
            break;
        case kPolyDraw:
        case kPolyDraw16:
            PolyDraw(canvas, r, type == kPolyDraw16);
            break;
        default:
            return false;
    }
    return true;
}

// Paths, and clipping to paths, rectangles and regions.
bool PlayPathRecord(MetafileCanvas& canvas, std::uint32_t type, ByteView r) {
    auto has = [&](std::size_t bytes) { return r.Has(0, bytes); };
    switch (type) {
        case kExcludeClipRect:
        case kIntersectClipRect:
            if (has(24)) {
                type == kExcludeClipRect ? canvas.ExcludeClipRect(RectL(r, 8))
                                         : canvas.IntersectClipRect(RectL(r, 8));
            }
            break;
        case kBeginPath:
            canvas.BeginPath();
            break;
        case kEndPath:
            canvas.EndPath();
            break;
        case kCloseFigure:
            canvas.CloseFigure();
            break;
        case kFillPath:
            canvas.FillPath();
            break;
        case kStrokePath:
            canvas.StrokePath();
            break;
        case kStrokeAndFillPath:
            canvas.StrokeAndFillPath();
            break;
        case kAbortPath:
            canvas.AbortPath();
            break;
        case kSelectClipPath:
            if (has(12)) {
                canvas.SelectClipPath(r.U32(8));
            }
            break;
        case kExtSelectClipRgn:
            if (has(16)) {
                ClipRegion(canvas, r);
            }
            break;
        default:
            return false;
    }
    return true;
}

// Text and bitmaps.
bool PlayTextOrBitmapRecord(MetafileCanvas& canvas, std::uint32_t type, ByteView r) {
    auto has = [&](std::size_t bytes) { return r.Has(0, bytes); };
    switch (type) {
        case kSmallTextOut:
            SmallText(canvas, r);
            break;
        case kAlphaBlend:
        case kTransparentBlt:
            BlendedBlit(canvas, r, type == kAlphaBlend);
            break;
        case kExtTextOutA:
        case kExtTextOutW:
            Text(canvas, r, type == kExtTextOutW);
            break;
        case kBitBlt:
        case kStretchBlt: {
            // The fields used end at 100 for a plain blit. A stretching one adds the source size
            // at 100, which takes it to 108.
            if (!has(type == kBitBlt ? 100 : 108)) {
                break;
            }
            const PointD origin = PointL(r, 24);
            const PointD size = PointL(r, 32);
            const std::uint32_t rop = r.U32(40);
            DibPixels pixels;
            if (r.U32(88) == 0 || !RecordBitmap(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96),
                                                r.U32(80) == 1, pixels)) {
                // No bitmap header means the operation has no source, so the brush alone fills the
                // area. A bitmap that is present but cannot be decoded draws nothing instead of
                // falling back to the brush.
                if (r.U32(88) == 0) {
                    canvas.PatternBlit(origin, size, rop);
                }
                break;
            }
            // The source is a device context: its rows count from the top.
            const PointD source = PointL(r, 44);
            // A plain blit does not scale, so the source is as large as the target.
            const PointD sourceSize = type == kBitBlt ? size : PointL(r, 100);
            canvas.DrawBitmap(pixels, source, sourceSize, origin, size, rop);
            break;
        }
        case kStretchDiBits:
        case kSetDiBitsToDevice: {
            const bool stretch = type == kStretchDiBits;
            // The target size at 72 exists only in the stretching record and accounts for the
            // larger minimum.
            if (!has(stretch ? 80 : 76)) {
                break;
            }
            DibPixels pixels;
            if (!RecordBitmap(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64) == 1,
                              pixels)) {
                break;
            }
            const PointD origin = PointL(r, 24);
            const PointD source = PointL(r, 32);
            const PointD sourceSize = PointL(r, 40);
            // Without stretching, the source size serves as the target size, and the copy is one
            // to one.
            const PointD size = stretch ? PointL(r, 72) : sourceSize;
            // Unlike the blits above, these records do not count source rows from the top, so
            // SourceTop converts y using the height of the source part. The raster operation at 68
            // is read only for the stretching record; the other one is a plain copy.
            canvas.DrawBitmap(pixels, {source.x, pixels.SourceTop(source.y, sourceSize.y)},
                              sourceSize, origin, size, stretch ? r.U32(68) : kRopSrcCopy);
            break;
        }
        default:
            return false;
    }
    return true;
}

using EmfRecordGroup = bool (*)(MetafileCanvas&, std::uint32_t, ByteView);

// No type appears in two groups, so their order does not affect the result. A new record type
// belongs in exactly one of them, and in DrawsPixels if it draws.
constexpr EmfRecordGroup kRecordGroups[] = {PlayMappingRecord, PlayModeRecord,
                                            PlayObjectRecord,  PlayFigureRecord,
                                            PlayPathRecord,    PlayTextOrBitmapRecord};

}  // namespace

void EmfPlayer::PlayRecord(MetafileCanvas& canvas, std::uint32_t type, ByteView r) const {
    // Each record belongs to one group; no group knows the records that
    // change nothing we draw.
    for (const EmfRecordGroup play : kRecordGroups) {
        // True means that the group knows the type, not that something was drawn: a known record
        // that is too short also ends the search.
        if (play(canvas, type, r)) {
            return;
        }
    }
}

}  // namespace pictavor::metafile
