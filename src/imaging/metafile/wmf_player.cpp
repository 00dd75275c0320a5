/*
 * Replays a Windows metafile, a header followed by a chain of self-sized records, onto a
 * MetafileCanvas. ReadHeader has to succeed first: it finds where the records start, chooses the
 * logical window and fixes the raster size that Play and DrawingRecords then rely on. Files
 * without a placeable header are measured by walking their records with ForEachRecord before
 * anything is drawn. Play makes its own walk and hands each record to PlayRecord, which offers it
 * to the group functions in turn until one claims it. Parameters are mostly stored in the reverse
 * order of the matching GDI call, so word indices run backwards from the argument list.
 */
#include "imaging/metafile/wmf_player.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/image.h"
#include "imaging/metafile/metafile_dib.h"
#include "imaging/metafile/metafile_text.h"

namespace pictavor::metafile {

namespace {

// These sizes are in bytes, whereas the sizes stored in the file count 16-bit words and are
// doubled before they are compared.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kRecordHeader = 6;

// The numbers are those stored at byte 4 of a record and are compared with it directly, so they
// cannot be renumbered.
enum Function : std::uint16_t {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetPolyFillMode = 0x0106,
    kRestoreDc = 0x0127,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kCreatePalette = 0x00F7,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kOffsetViewportOrg = 0x0211,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kScaleViewportExt = 0x0412,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kSetDibToDev = 0x0D33,
    kStretchDib = 0x0F43,
};

// The size field counts words: 9 words are the 18 bytes of kHeaderSize.
bool ValidStandardHeader(ByteView header) {
    const std::uint16_t type = header.U16(0);
    const std::uint16_t size = header.U16(2);
    const std::uint16_t version = header.U16(4);
    return header.Has(0, kHeaderSize) && (type == 1 || type == 2) && size == 9 &&
           (version == 0x0100 || version == 0x0300);
}

// The first record must be there and fit: a stricter test than the header
// fields alone, which are few and small.
bool FirstRecordFits(ByteView data, std::size_t offset) {
    if (!data.Has(offset, kRecordHeader)) {
        return false;
    }
    const std::uint64_t words = data.U32(offset);
    // A record's size includes its own 3-word header, so anything smaller is invalid. With 100
    // bytes of data and the record at 18, up to 41 words (82 bytes) pass. The 64-bit type keeps
    // the doubling from wrapping, and the Has test above keeps the subtraction from going below
    // zero.
    return words >= 3 && words * 2 <= data.Size() - offset;
}

// Only the leading key decides whether a placeable header comes first; Probe and ReadHeader both
// use this, so they agree on where the standard header starts.
std::size_t StandardHeaderOffset(ByteView data) {
    return data.U32(0) == kPlaceableKey ? kPlaceableSize : 0;
}

// Parameters are stored last first; word i of the parameter block.
std::int16_t Word(ByteView p, std::size_t i) {
    return p.I16(i * 2);
}

// A run of (x, y) 16-bit points, or nothing when the record is short.
std::vector<PointD> Points16(ByteView p, std::size_t offset, std::size_t count) {
    std::vector<PointD> points;
    // All or nothing: a list that does not fit gives no points instead of a partial outline. A
    // count of 0 gives an empty result too, so a caller that must tell the two apart compares the
    // size with the count.
    if (!p.Has(offset, count * 4)) {
        return points;
    }
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        points.push_back({double(p.I16(offset + i * 4)), double(p.I16(offset + i * 4 + 2))});
    }
    return points;
}

// Rectangles are stored bottom, right, top, left from word `first` on.
RectD Box(ByteView p, std::size_t first) {
    return {double(Word(p, first + 3)), double(Word(p, first + 2)), double(Word(p, first + 1)),
            double(Word(p, first))};
}

// The y word comes before the x word: words 30, 40 give the point (40, 30). Length is left to the
// caller to check.
PointD PointAt(ByteView p, std::size_t first) {
    return {double(Word(p, first + 1)), double(Word(p, first))};
}

// The width is stored as a point of which only x, word 1, is used; its y fills word 2, which is
// why the colour starts at byte 6. The caller checks for the 5 words this reads.
GdiObject MakePen(ByteView p) {
    GdiObject object;
    object.kind = GdiObject::Kind::kPen;
    object.pen.style = p.U16(0);
    object.pen.width = std::abs(double(Word(p, 1)));
    object.pen.color = ColorFromRef(p.U32(6));
    return object;
}

// Style, colour and hatch take 2 + 4 + 2 bytes, the 4 words the caller checks for.
GdiObject MakeBrush(ByteView p) {
    GdiObject object;
    object.kind = GdiObject::Kind::kBrush;
    object.brush.style = p.U16(0);
    object.brush.color = ColorFromRef(p.U32(2));
    object.brush.hatch = p.U16(6);
    return object;
}

GdiObject MakeFont(ByteView p) {
    GdiObject object;
    object.kind = GdiObject::Kind::kFont;
    Font& font = object.font;
    font.height = Word(p, 0);
    font.escapement = Word(p, 2);
    font.weight = Word(p, 4);
    font.italic = p.U8(10) != 0;
    font.underline = p.U8(11) != 0;
    font.strikeout = p.U8(12) != 0;
    // The face name follows 18 fixed bytes and takes at most 32, or whatever the record still
    // holds: a 26-byte block leaves 8. Testing the size first keeps the unsigned subtraction from
    // wrapping on a shorter block.
    const std::size_t faceBytes = p.Size() > 18 ? std::min<std::size_t>(32, p.Size() - 18) : 0;
    font.face = ToUtf8(UntilNul(Text8(p, 18, faceBytes)));
    return object;
}

// Returns a brush even when the bitmap cannot be decoded, so the caller still fills a slot and the
// object numbers of later records keep their meaning. The packed bitmap starts after two words,
// the second of which says whether its colour table holds palette indices.
GdiObject MakePatternBrush(ByteView p) {
    GdiObject object;
    object.kind = GdiObject::Kind::kBrush;
    object.brush.style = kBsDibPatternPt;
    object.brush.color = Color{128, 128, 128};  // shown when the bitmap cannot be read
    auto pixels = std::make_shared<DibPixels>();
    if (DecodePackedDib(p.From(4), p.U16(2) == 1, kMaxImagePixels, *pixels)) {
        object.brush.pattern = std::move(pixels);
    }
    return object;
}

// Handles two layouts. The plain one is length, string, y, x; the extended one is y, x, length,
// options, an optional rectangle, the string and optional advances. In both, a string that does
// not fit its record draws nothing.
void Text(MetafileCanvas& canvas, ByteView p, bool extended) {
    if (!extended) {
        const std::size_t length = p.U16(0);
        // The string is padded to a whole word, so the position after it starts on an even offset:
        // length 5 pads to 6, which puts y at byte 8 and x at byte 10.
        const std::size_t padded = (length + 1) & ~std::size_t{1};
        if (!p.Has(2 + padded, 4)) {
            return;
        }
        const PointD at{double(p.I16(2 + padded + 2)), double(p.I16(2 + padded))};
        canvas.TextOut(at, Text8(p, 2, length), nullptr, 0, nullptr);
        return;
    }
    const PointD at{double(Word(p, 1)), double(Word(p, 0))};
    const std::size_t length = p.U16(4);
    const std::uint32_t options = p.U16(6);
    std::size_t offset = 8;
    RectD rect;
    // The rectangle is present only when one of these options is set; without it the string starts
    // at byte 8, with it at byte 16. Unlike the boxes read by Box, it is stored left, top, right,
    // bottom.
    const bool hasRect = (options & (kEtoOpaque | kEtoClipped)) != 0;
    if (hasRect) {
        rect = {double(p.I16(8)), double(p.I16(10)), double(p.I16(12)), double(p.I16(14))};
        offset += 8;
    }
    if (!p.Has(offset, length)) {
        return;
    }
    const std::u32string text = Text8(p, offset, length);
    const std::size_t dxOffset = offset + ((length + 1) & ~std::size_t{1});
    std::vector<double> advances;
    // The advances are optional and used only when there is one for each byte of the string;
    // otherwise the canvas gets a null pointer instead of a partial list.
    if (length > 0 && p.Has(dxOffset, length * 2)) {
        for (std::size_t i = 0; i < length; ++i) {
            advances.push_back(p.I16(dxOffset + i * 2));
        }
    }
    canvas.TextOut(at, text, advances.empty() ? nullptr : &advances, options,
                   hasRect ? &rect : nullptr);
}

// Shared by the four bitmap records. Decoding has to come first because the source top is worked
// out by the decoded bitmap from ySrc and hSrc; a bitmap that fails to decode draws nothing.
void Bitmap(MetafileCanvas& canvas, ByteView dib, bool paletteIndices, double xSrc, double ySrc,
            double wSrc, double hSrc, PointD origin, PointD size, std::uint32_t rop) {
    DibPixels pixels;
    if (!DecodePackedDib(dib, paletteIndices, kMaxImagePixels, pixels)) {
        return;
    }
    canvas.DrawBitmap(pixels, {xSrc, pixels.SourceTop(ySrc, hSrc)}, {wSrc, hSrc}, origin, size,
                      rop);
}

}  // namespace

bool WmfPlayer::Probe(std::span<const std::uint8_t> data) {
    const ByteView view(data);
    const std::size_t offset = StandardHeaderOffset(view);
    // The key alone takes 4 bytes, so data can carry it and still end before the placeable header
    // does.
    if (offset == kPlaceableSize && !view.Has(0, kPlaceableSize)) {
        return false;
    }
    return ValidStandardHeader(view.From(offset)) && FirstRecordFits(view, offset + kHeaderSize);
}

// Probe runs first, so the header fields read below are known to lie inside the data. A placeable
// file takes its window and size from its box; any other has to be measured from its records and
// is refused when that yields nothing.
bool WmfPlayer::ReadHeader() {
    if (!Probe(data_.Bytes())) {
        return false;
    }
    headerOffset_ = StandardHeaderOffset(data_);
    recordsOffset_ = headerOffset_ + kHeaderSize;
    // Play sizes the canvas's object table with this count before the first record.
    objectCount_ = data_.U16(headerOffset_ + 10);
    if (headerOffset_ == kPlaceableSize) {
        // The box is in logical units, `inch` of them to the inch; a file
        // that leaves the unit out is taken to count in twips.
        const double left = data_.I16(6);
        const double top = data_.I16(8);
        const double right = data_.I16(10);
        const double bottom = data_.I16(12);
        const double inch = data_.U16(14) != 0 ? data_.U16(14) : 1440;
        // The extent keeps its sign, so a box with right < left stays mirrored in the mapping,
        // while the raster size below uses absolute values.
        windowOrg_ = {left, top};
        windowExt_ = {right - left, bottom - top};
        // A box 2880 units wide at 1440 units to the inch is 2 inches, so 192 pixels. The lower
        // limit of 1 keeps a very thin or empty box from giving a raster without pixels.
        width_ = std::max<std::int64_t>(1, std::llround(std::abs(right - left) * 96 / inch));
        height_ = std::max<std::int64_t>(1, std::llround(std::abs(bottom - top) * 96 / inch));
        // One zero side replaces the whole extent with 1 by 1; the raster size computed above is
        // kept.
        if (windowExt_.x == 0 || windowExt_.y == 0) {
            windowExt_ = {1, 1};
        }
        return true;
    }
    // The order matters: the drawing box is tried only when no record sets a usable window.
    // FindWindow may already have written an origin by then, which FindDrawingBox overwrites when
    // it succeeds.
    if (!FindWindow(windowOrg_, windowExt_) && !FindDrawingBox(windowOrg_, windowExt_)) {
        return false;
    }
    double w = std::abs(windowExt_.x);
    double h = std::abs(windowExt_.y);
    const double longer = std::max(w, h);
    // Only the raster shrinks, windowExt_ stays as found, and the mapping set up in Play does the
    // scaling. A 4096 by 1024 window gives a raster of 2048 by 512.
    if (longer > kMaxHeaderlessSide) {
        w = w * kMaxHeaderlessSide / longer;
        h = h * kMaxHeaderlessSide / longer;
    }
    width_ = std::max<std::int64_t>(1, std::llround(w));
    height_ = std::max<std::int64_t>(1, std::llround(h));
    return true;
}

// Play makes the viewport exactly width_ by height_, so device units already are raster pixels and
// no further transform is needed.
cairo_matrix_t WmfPlayer::DeviceToRaster() const {
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    return identity;
}

// The first window origin and extent the records set (origin 0, 0 if none).
template <typename Visit>
void WmfPlayer::ForEachRecord(Visit visit) const {
    std::size_t offset = recordsOffset_;
    while (data_.Has(offset, kRecordHeader)) {
        // Widened before doubling: in 32 bits a size of 0x80000000 words would wrap to 0.
        const std::uint64_t bytes = std::uint64_t{data_.U32(offset)} * 2;
        const std::uint16_t function = data_.U16(offset + 4);
        // The tests run in this order so that the visitor sees only records that fit completely.
        // Refusing sizes below the record header also guarantees that the offset advances on each
        // turn and the walk ends.
        if (bytes < kRecordHeader || bytes > data_.Size() - offset || function == kEof ||
            !visit(function, data_.Sub(offset + kRecordHeader, bytes - kRecordHeader))) {
            return;
        }
        offset += bytes;
    }
}

// Takes the first extent with two nonzero sides and the first origin, in whichever order they
// come. Zero extents are passed over so that a later one can still count. The result depends on
// the extent alone; without an origin record the origin stays at 0, 0.
bool WmfPlayer::FindWindow(PointD& origin, PointD& extent) const {
    origin = {0, 0};
    bool found = false;
    bool originSeen = false;
    ForEachRecord([&](std::uint16_t function, ByteView p) {
        if (function == kSetWindowExt && !found && p.Has(0, 4) && Word(p, 0) != 0 &&
            Word(p, 1) != 0) {
            extent = PointAt(p, 0);
            found = true;
        } else if (function == kSetWindowOrg && !originSeen && p.Has(0, 4)) {
            origin = PointAt(p, 0);
            originSeen = true;
        }
        // Stops the walk once both are known; a file that lacks either is walked to its end.
        return !(found && originSeen);
    });
    return found;
}

// The box around the points of the common drawing records, for files that
// set no window: they draw in device pixels.
bool WmfPlayer::FindDrawingBox(PointD& origin, PointD& extent) const {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    // The first point sets all four sides. Starting from the zeros instead would stretch the box
    // to 0, 0 even when the drawing lies far from it.
    auto take = [&](double x, double y) {
        left = any ? std::min(left, x) : x;
        right = any ? std::max(right, x) : x;
        top = any ? std::min(top, y) : y;
        bottom = any ? std::max(bottom, y) : y;
        any = true;
    };
    ForEachRecord([&](std::uint16_t function, ByteView p) {
        switch (function) {
            case kMoveTo:
            case kLineTo:
                if (p.Has(0, 4)) {
                    take(Word(p, 1), Word(p, 0));
                }
                break;
            case kRectangle:
            case kEllipse:
            case kRoundRect:
            case kArc:
            case kChord:
            case kPie: {
                // The word where the box starts: a rounded rectangle has its corner size in words
                // 0 and 1 before it, and the arc family has two points in words 0 to 3. For arcs
                // the box of the whole ellipse is taken, not just the part drawn.
                const std::size_t first =
                    function == kRoundRect
                        ? 2
                        : (function == kRectangle || function == kEllipse ? 0 : 4);
                if (p.Has(0, (first + 4) * 2)) {
                    const RectD box = Box(p, first);
                    take(box.left, box.top);
                    take(box.right, box.bottom);
                }
                break;
            }
            case kPolygon:
            case kPolyline:
                // A record too short for its count yields no points here and so leaves the box as
                // it was.
                for (const PointD& point : Points16(p, 2, p.U16(0))) {
                    take(point.x, point.y);
                }
                break;
            default:
                break;
        }
        return true;
    });
    // A box without area is refused: a drawing that is one horizontal line has bottom == top, and
    // ReadHeader then fails.
    if (!any || right <= left || bottom <= top) {
        return false;
    }
    origin = {left, top};
    extent = {right - left, bottom - top};
    return true;
}

namespace {

// Records that put pixels on the canvas (the others set state).
bool DrawsPixels(std::uint16_t function) {
    // Goes by function code alone. A new drawing record has to be added here as well as to its
    // group function, or DrawingRecords will not count it.
    switch (function) {
        case kLineTo:
        case kPolyline:
        case kPolygon:
        case kPolyPolygon:
        case kRectangle:
        case kRoundRect:
        case kEllipse:
        case kArc:
        case kChord:
        case kPie:
        case kSetPixel:
        case kTextOut:
        case kExtTextOut:
        case kPatBlt:
        case kStretchDib:
        case kDibStretchBlt:
        case kDibBitBlt:
        case kSetDibToDev:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Parameters are not checked, so a record that Play skips as too short still counts. The end
// record ends the walk before it is visited.
std::size_t WmfPlayer::DrawingRecords() const {
    std::size_t drawing = 0;
    ForEachRecord([&drawing](std::uint16_t function, ByteView) {
        drawing += DrawsPixels(function) ? 1 : 0;
        return true;
    });
    return drawing;
}

bool WmfPlayer::Play(MetafileCanvas& canvas) const {
    // The picture's window fills the raster, as when a viewer plays the file
    // into a rectangle; the records may move and scale the window themselves.
    canvas.SetMapMode(kMmAnisotropic);
    // GDI honours freely chosen extents only in the scalable mapping modes, so the mode is set
    // before them.
    canvas.SetWindowOrg(windowOrg_);
    canvas.SetWindowExt(windowExt_);
    canvas.SetViewportOrg({0, 0});
    canvas.SetViewportExt({double(width_), double(height_)});
    // Create records fill free slots, and select and delete records name objects by slot number,
    // so the table has to be ready before the first record.
    canvas.ResizeObjectTable(objectCount_);

    // A walk separate from ForEachRecord because it also has to count the end record, stop when
    // the canvas is over its budget and pass on the raw record size.
    std::size_t offset = recordsOffset_;
    std::size_t played = 0;
    while (data_.Has(offset, kRecordHeader)) {
        const std::uint64_t words = data_.U32(offset);
        const std::uint16_t function = data_.U16(offset + 4);
        const std::uint64_t bytes = words * 2;
        if (bytes < kRecordHeader || bytes > data_.Size() - offset) {
            break;
        }
        // Counted before the end test, so a file that holds nothing but an end record still plays
        // successfully, as an empty picture.
        ++played;
        if (function == kEof || canvas.OverBudget()) {
            break;
        }
        PlayRecord(canvas, function, data_.Sub(offset + kRecordHeader, bytes - kRecordHeader),
                   static_cast<std::size_t>(words));
        offset += bytes;
    }
    return played > 0;
}

namespace {

// The mapping from logical units to the raster, and the save stack.
bool PlayMappingRecord(MetafileCanvas& canvas, std::uint16_t function, ByteView p,
                       std::size_t /*recordWords*/) {
    DcState& state = canvas.State();
    auto has = [&](std::size_t words) { return p.Has(0, words * 2); };
    switch (function) {
        case kSaveDc:
            canvas.SaveDc();
            break;
        case kRestoreDc:
            if (has(1)) {
                // Read as signed, because GDI takes a negative number as a count of levels back
                // from the current state.
                canvas.RestoreDc(Word(p, 0));
            }
            break;
        case kSetMapMode:
            if (has(1)) {
                canvas.SetMapMode(p.U16(0));
            }
            break;
        case kSetWindowOrg:
            if (has(2)) {
                canvas.SetWindowOrg(PointAt(p, 0));
            }
            break;
        case kSetWindowExt:
            if (has(2)) {
                canvas.SetWindowExt(PointAt(p, 0));
            }
            break;
        case kSetViewportOrg:
            if (has(2)) {
                canvas.SetViewportOrg(PointAt(p, 0));
            }
            break;
        case kSetViewportExt:
            if (has(2)) {
                canvas.SetViewportExt(PointAt(p, 0));
            }
            break;
        case kOffsetWindowOrg:
            if (has(2)) {
                const PointD d = PointAt(p, 0);
                canvas.SetWindowOrg({state.windowOrg.x + d.x, state.windowOrg.y + d.y});
            }
            break;
        case kOffsetViewportOrg:
            if (has(2)) {
                const PointD d = PointAt(p, 0);
                canvas.SetViewportOrg({state.viewportOrg.x + d.x, state.viewportOrg.y + d.y});
            }
            break;
        case kScaleWindowExt:
        case kScaleViewportExt:
            // Words 0 and 2 are the divisors for y and x; a zero in either skips the whole record.
            if (has(4) && Word(p, 0) != 0 && Word(p, 2) != 0) {
                const bool window = function == kScaleWindowExt;
                const PointD ext = window ? state.windowExt : state.viewportExt;
                // Each side becomes extent * multiplier / divisor, multiplied first: an x extent
                // of 1000 with word 3 = 1 and word 2 = 2 becomes 500.
                const PointD scaled{ext.x * Word(p, 3) / Word(p, 2),
                                    ext.y * Word(p, 1) / Word(p, 0)};
                window ? canvas.SetWindowExt(scaled) : canvas.SetViewportExt(scaled);
            }
            break;
        default:
            return false;
    }
    return true;
}

// Modes and colours of the device context.
bool PlayModeRecord(MetafileCanvas& canvas, std::uint16_t function, ByteView p,
                    std::size_t /*recordWords*/) {
    DcState& state = canvas.State();
    auto has = [&](std::size_t words) { return p.Has(0, words * 2); };
    switch (function) {
        case kSetBkMode:
            if (has(1)) {
                state.backgroundMode = p.U16(0);
            }
            break;
        case kSetBkColor:
            if (has(2)) {
                state.backgroundColor = ColorFromRef(p.U32(0));
            }
            break;
        case kSetTextColor:
            if (has(2)) {
                state.textColor = ColorFromRef(p.U32(0));
            }
            break;
        case kSetTextAlign:
            if (has(1)) {
                state.textAlign = p.U16(0);
            }
            break;
        case kSetPolyFillMode:
            if (has(1)) {
                // Any value other than winding is stored as alternate, so the state holds just
                // these two modes.
                state.fillMode = p.U16(0) == kWinding ? kWinding : kAlternate;
            }
            break;
        default:
            return false;
    }
    return true;
}

// Pens, brushes, fonts, palettes and regions: made, selected and deleted.
bool PlayObjectRecord(MetafileCanvas& canvas, std::uint16_t function, ByteView p,
                      std::size_t /*recordWords*/) {
    auto has = [&](std::size_t words) { return p.Has(0, words * 2); };
    switch (function) {
        case kCreatePenIndirect:
            if (has(5)) {
                canvas.AddObjectInFreeSlot(MakePen(p));
            }
            break;
        case kCreateBrushIndirect:
            if (has(4)) {
                canvas.AddObjectInFreeSlot(MakeBrush(p));
            }
            break;
        case kCreateFontIndirect:
            // No length test here: MakeFont limits the face name to what the record holds.
            canvas.AddObjectInFreeSlot(MakeFont(p));
            break;
        case kDibCreatePatternBrush:
            canvas.AddObjectInFreeSlot(MakePatternBrush(p));
            break;
        case kCreatePatternBrush: {
            // A device-dependent bitmap we do not read: a grey brush keeps
            // the shape visible.
            GdiObject object;
            object.kind = GdiObject::Kind::kBrush;
            object.brush.color = Color{128, 128, 128};
            canvas.AddObjectInFreeSlot(object);
            break;
        }
        case kCreatePalette:
        case kCreateRegion:
            // Palettes and regions are not drawn with, but their empty objects still occupy slots;
            // without them, objects created later would land in lower slots than the file's select
            // records expect.
            canvas.AddObjectInFreeSlot(GdiObject{});
            break;
        case kSelectObject:
            if (has(1)) {
                canvas.SelectObject(p.U16(0));
            }
            break;
        case kDeleteObject:
            if (has(1)) {
                canvas.DeleteObject(p.U16(0));
            }
            break;
        default:
            return false;
    }
    return true;
}

// Lines and shapes, and clipping to rectangles.
bool PlayFigureRecord(MetafileCanvas& canvas, std::uint16_t function, ByteView p,
                      std::size_t /*recordWords*/) {
    auto has = [&](std::size_t words) { return p.Has(0, words * 2); };
    switch (function) {
        case kMoveTo:
            if (has(2)) {
                canvas.MoveTo(PointAt(p, 0));
            }
            break;
        case kLineTo:
            if (has(2)) {
                canvas.LineTo(PointAt(p, 0));
            }
            break;
        case kPolyline:
        case kPolygon: {
            // The points follow the count, from byte 2. If they do not fit, the canvas gets an
            // empty list.
            const std::vector<PointD> points = Points16(p, 2, p.U16(0));
            function == kPolygon ? canvas.Polygon(points) : canvas.Polyline(points);
            break;
        }
        case kPolyPolygon: {
            const std::size_t count = p.U16(0);
            // The point counts of all polygons come first, then all the points in one run. Two
            // polygons of 3 and 4 points have their counts at bytes 2 and 4 and their points at
            // bytes 6 and 18.
            if (!p.Has(2, count * 2)) {
                break;
            }
            std::vector<std::vector<PointD>> polygons;
            std::size_t offset = 2 + count * 2;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t n = p.U16(2 + i * 2);
                polygons.push_back(Points16(p, offset, n));
                // A polygon with a stated count of 0 passes this test, as its empty list matches.
                if (polygons.back().size() != n) {
                    return true;  // a polygon runs past the record: nothing is drawn
                }
                offset += n * 4;
            }
            canvas.PolyPolygon(polygons);
            break;
        }
        case kRectangle:
            if (has(4)) {
                canvas.Rectangle(Box(p, 0));
            }
            break;
        case kRoundRect:
            if (has(6)) {
                // Words 0 and 1 hold the corner's height and width, ahead of the box.
                canvas.RoundRect(Box(p, 2), PointAt(p, 0));
            }
            break;
        case kEllipse:
            if (has(4)) {
                canvas.Ellipse(Box(p, 0));
            }
            break;
        case kArc:
        case kChord:
        case kPie:
            if (has(8)) {
                const auto kind = function == kArc     ? MetafileCanvas::ArcKind::kArc
                                  : function == kChord ? MetafileCanvas::ArcKind::kChord
                                                       : MetafileCanvas::ArcKind::kPie;
                // From the end of the argument list backwards: end point in words 0 and 1, start
                // point in 2 and 3, box in 4 to 7.
                canvas.Arc(Box(p, 4), PointAt(p, 2), PointAt(p, 0), kind);
            }
            break;
        case kSetPixel:
            if (has(4)) {
                canvas.SetPixel(PointAt(p, 2), ColorFromRef(p.U32(0)));
            }
            break;
        case kIntersectClipRect:
            if (has(4)) {
                canvas.IntersectClipRect(Box(p, 0));
            }
            break;
        case kExcludeClipRect:
            if (has(4)) {
                canvas.ExcludeClipRect(Box(p, 0));
            }
            break;
        default:
            return false;
    }
    return true;
}

// Text, pattern fills and bitmaps.
bool PlayTextOrBitmapRecord(MetafileCanvas& canvas, std::uint16_t function, ByteView p,
                            std::size_t recordWords) {
    auto has = [&](std::size_t words) { return p.Has(0, words * 2); };
    switch (function) {
        case kTextOut:
            Text(canvas, p, false);
            break;
        case kExtTextOut:
            // Covers only the four fixed words; Text checks the string and what follows it.
            if (has(4)) {
                Text(canvas, p, true);
            }
            break;
        case kPatBlt:
            if (has(6)) {
                canvas.PatternBlit(PointAt(p, 4), {double(Word(p, 3)), double(Word(p, 2))},
                                   p.U32(0));
            }
            break;
        case kStretchDib:
            if (has(11)) {
                // U16, U32 and From take byte offsets, while Word and PointAt take word indices:
                // the usage flag at byte 4 is word 2, and the bitmap at byte 22 follows the 11
                // words checked above.
                Bitmap(canvas, p.From(22), p.U16(4) == 1, Word(p, 6), Word(p, 5), Word(p, 4),
                       Word(p, 3), PointAt(p, 9), {double(Word(p, 8)), double(Word(p, 7))},
                       p.U32(0));
            }
            break;
        case kDibStretchBlt:
            // 14 words are the 3 of the header plus 11 parameters, which leaves no room for a
            // bitmap, so only the brush is applied. This form has an extra word before the
            // destination, which is why its indices are one higher than in the branch below.
            if (recordWords == 14u && has(11)) {
                canvas.PatternBlit(PointAt(p, 9), {double(Word(p, 8)), double(Word(p, 7))},
                                   p.U32(0));
            } else if (has(10)) {
                Bitmap(canvas, p.From(20), false, Word(p, 5), Word(p, 4), Word(p, 3), Word(p, 2),
                       PointAt(p, 8), {double(Word(p, 7)), double(Word(p, 6))}, p.U32(0));
            }
            break;
        case kDibBitBlt:
            // The same distinction: 3 + 9 words carry no bitmap, and the destination again sits
            // one word later than in the form with one.
            if (recordWords == 12u && has(9)) {
                canvas.PatternBlit(PointAt(p, 7), {double(Word(p, 6)), double(Word(p, 5))},
                                   p.U32(0));
            } else if (has(8)) {
                const double width = Word(p, 5);
                const double height = Word(p, 4);
                // This record has a single size, used for both source and destination, so the
                // bitmap is not stretched.
                Bitmap(canvas, p.From(16), false, Word(p, 3), Word(p, 2), width, height,
                       PointAt(p, 6), {width, height}, p.U32(0));
            }
            break;
        case kSetDibToDev:
            if (has(9)) {
                const double width = Word(p, 6);
                const double height = Word(p, 5);
                // The record carries no raster operation, so a plain copy is used.
                Bitmap(canvas, p.From(18), p.U16(0) == 1, Word(p, 4), Word(p, 3), width, height,
                       PointAt(p, 7), {width, height}, kRopSrcCopy);
            }
            break;
        default:
            return false;
    }
    return true;
}

using WmfRecordGroup = bool (*)(MetafileCanvas&, std::uint16_t, ByteView, std::size_t);

// No function code appears in two groups, so the order does not affect the result. The shared
// signature is why groups that ignore the record size still take it.
constexpr WmfRecordGroup kRecordGroups[] = {PlayMappingRecord, PlayModeRecord, PlayObjectRecord,
                                            PlayFigureRecord, PlayTextOrBitmapRecord};

}  // namespace

void WmfPlayer::PlayRecord(MetafileCanvas& canvas, std::uint16_t function, ByteView p,
                           std::size_t recordWords) const {
    // Each record belongs to one group; no group knows the records that
    // change nothing we draw.
    for (const WmfRecordGroup play : kRecordGroups) {
        if (play(canvas, function, p, recordWords)) {
            return;
        }
    }
}

}  // namespace pictavor::metafile
