#!/usr/bin/python3
"""(Re)creates the generated fuzz seeds under fuzz/seeds/<format>/.

Small valid files of each format in its common variants, written with Pillow,
zlib and the Debian encoders (cjxl, avifenc, heif-enc), plus crafted files of
the kinds that have made decoders spend too much memory or time. Files in the
seed folders that this script does not write are left alone.

Usage: fuzz/make_seeds.py [SEEDS_DIR]   (needs python3-pil, libjxl-tools,
libavif-bin, libheif-examples and libgs-common's colour profiles; the system
python3 has Pillow)
"""

import io
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

SEEDS = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds")
written = {}


def put(fmt, name, data):
    folder = os.path.join(SEEDS, fmt)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    written[fmt] = written.get(fmt, 0) + 1


def pillow(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


# Small test pictures: a gradient with a diagonal so rows and columns differ.
def rgb(w=8, h=8):
    image = Image.new("RGB", (w, h))
    image.putdata([((x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, 1), 255 if x == y else 64)
                   for y in range(h) for x in range(w)])
    return image


def rgba(w=8, h=8):
    image = rgb(w, h).convert("RGBA")
    image.putalpha(Image.linear_gradient("L").resize((w, h)))
    return image


def grey(w=8, h=8):
    return rgb(w, h).convert("L")


def paletted(w=8, h=8, colours=16):
    return rgb(w, h).quantize(colours)


def bilevel(w=13, h=5):
    return grey(w, h).point(lambda v: 255 if v > 100 else 0).convert("1")


def run(tool, *args, suffix):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out" + suffix)
        subprocess.run([tool, *[a.replace("{out}", out).replace("{tmp}", tmp) for a in args]],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, "rb") as f:
            return f.read()


def png_file(tmp, image, name="in.png"):
    path = os.path.join(tmp, name)
    image.save(path)
    return path


# --- PNG, written by hand where Pillow cannot (interlaced, 16-bit colour) ---

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_header(w, h, depth, colour, interlace=0):
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour,
                                                                    0, 0, interlace))


def png_rows(rows):
    return png_chunk(b"IDAT", zlib.compress(b"".join(b"\x00" + r for r in rows), 9))


def png_adam7(image):
    """8-bit RGB, interlaced: each pass is its own small picture of filtered rows."""
    w, h = image.size
    px = image.load()
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, h, dy):
            xs = range(x0, w, dx)
            if len(xs):
                raw += b"\x00" + bytes(c for x in xs for c in px[x, y])
    return (png_header(w, h, 8, 2, 1) + png_chunk(b"IDAT", zlib.compress(raw, 9)) +
            png_chunk(b"IEND", b""))


def png_seeds():
    put("png", "rgb.png", pillow(rgb(), "PNG"))
    put("png", "rgba.png", pillow(rgba(), "PNG"))
    put("png", "grey.png", pillow(grey(), "PNG"))
    put("png", "grey_alpha.png", pillow(rgba().convert("LA"), "PNG"))
    put("png", "p8_trns.png", pillow(paletted(), "PNG", transparency=3))
    put("png", "p2.png", pillow(paletted(colours=4), "PNG", bits=2))
    put("png", "bilevel.png", pillow(bilevel(), "PNG"))
    put("png", "grey16.png", pillow(grey().convert("I").point(lambda v: v * 257), "PNG"))
    put("png", "interlaced.png", png_adam7(rgb(9, 7)))
    rows = [b"".join(struct.pack(">HHH", x * 8000, y * 9000, 30000) for x in range(5))
            for y in range(4)]
    put("png", "rgb16.png", png_header(5, 4, 16, 2) + png_rows(rows) + png_chunk(b"IEND", b""))
    # Crafted: a 1x1 picture behind many compressed text chunks, each of which
    # inflates to far more than the file holds.
    bomb = zlib.compress(b"\x00" * (128 * 1024), 9)
    png = png_header(1, 1, 8, 0)
    for i in range(20):
        png += png_chunk(b"zTXt", b"Comment%d\x00\x00" % i + bomb)
    put("png", "ztxt_many.png", png + png_rows([b"\x80"]) + png_chunk(b"IEND", b""))


# --- JPEG ---

def jpeg_segments(data):
    """The marker segments before the scan data, and the offset of the scan data."""
    at, segments = 2, []
    while True:
        marker = data[at + 1]
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        segments.append((marker, data[at:at + 2 + length]))
        at += 2 + length
        if marker == 0xDA:
            return segments, at


def jpeg_seeds():
    put("jpeg", "rgb.jpg", pillow(rgb(), "JPEG", quality=50))
    put("jpeg", "rgb444.jpg", pillow(rgb(), "JPEG", quality=50, subsampling=0))
    put("jpeg", "rgb422_odd.jpg", pillow(rgb(13, 7), "JPEG", quality=50, subsampling=1))
    put("jpeg", "grey.jpg", pillow(grey(), "JPEG", quality=50))
    put("jpeg", "progressive.jpg", pillow(rgb(16, 16), "JPEG", quality=50, progressive=True))
    put("jpeg", "optimized.jpg", pillow(rgb(), "JPEG", quality=50, optimize=True))
    put("jpeg", "cmyk.jpg", pillow(rgb().convert("CMYK"), "JPEG", quality=50))
    exif = Image.Exif()
    exif[0x0112] = 6  # orientation: rotated
    put("jpeg", "exif_orientation.jpg", pillow(rgb(8, 4), "JPEG", quality=50, exif=exif.tobytes()))
    # Crafted: the frame header declares 16384 x 16384 and no scan data follows.
    small = pillow(grey(8, 8), "JPEG", quality=50, optimize=True)
    segments, _ = jpeg_segments(small)
    out = b"\xff\xd8"
    for marker, segment in segments:
        if marker == 0xE0:
            continue
        if marker == 0xC0:
            segment = segment[:5] + struct.pack(">HH", 16384, 16384) + segment[9:]
        out += segment
    put("jpeg", "huge_no_scan.jpg", out + b"\xff\xd9")


# --- GIF ---

def gif_seeds():
    put("gif", "p16.gif", pillow(paletted(), "GIF", interlace=False))
    put("gif", "interlaced.gif", pillow(paletted(8, 11), "GIF", interlace=True))
    put("gif", "grey.gif", pillow(grey(), "GIF"))
    put("gif", "bilevel.gif", pillow(bilevel(), "GIF"))
    put("gif", "transparent.gif", pillow(paletted(), "GIF", transparency=2))
    frames = [paletted(6, 6, 8), paletted(6, 6, 8).rotate(90), paletted(6, 6, 8).rotate(180)]
    put("gif", "animated.gif", pillow(frames[0], "GIF", save_all=True, append_images=frames[1:],
                                      duration=[50, 80, 120], loop=0, disposal=[1, 2, 3]))
    put("gif", "p256.gif", pillow(rgb(16, 16).quantize(256), "GIF"))
    # LZW minimum code size 11 (12-bit codes from the start), which giflib
    # refuses and our own decoder reads; one clear, literals, the end.
    pixels = [(x * 5 + y * 3) % 16 for y in range(6) for x in range(7)]
    codes = [2048] + pixels + [2049]
    packed = 0
    for i, code in enumerate(codes):
        packed |= code << (12 * i)
    data = packed.to_bytes((12 * len(codes) + 7) // 8, "little")
    palette = b"".join(bytes([i * 16, 255 - i * 16, i * 5]) for i in range(16))
    put("gif", "code_size_11.gif", b"GIF89a" + struct.pack("<HHBBB", 7, 6, 0xF3, 0, 0) + palette +
        b"\x2c" + struct.pack("<HHHHB", 0, 0, 7, 6, 0) + b"\x0b" + bytes([len(data)]) + data +
        b"\x00\x3b")


# --- BMP, ICO/CUR, TGA, PCX, PNM ---

def classic_seeds():
    put("bmp", "p1.bmp", pillow(bilevel(), "BMP"))
    put("bmp", "p8_pillow.bmp", pillow(paletted(5, 3), "BMP"))
    put("bmp", "rgb24_odd.bmp", pillow(rgb(5, 3), "BMP"))
    put("bmp", "rgba32.bmp", pillow(rgba(4, 4), "BMP"))
    # Bare DIBs, without the file header, as the clipboard keeps them.
    put("bmp", "bare_p8.dib", pillow(paletted(5, 3), "DIB"))
    put("bmp", "bare_rgb24.dib", pillow(rgb(5, 3), "DIB"))
    masks = struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)
    bitfields = struct.pack("<IiiHHIIiiII", 40, 3, 2, 1, 32, 3, 24, 0, 0, 0, 0) + masks
    put("bmp", "bare_bitfields.dib", bitfields + bytes(range(0, 240, 10)))

    put("ico", "png_entry.ico", pillow(rgba(16, 16), "ICO", sizes=[(16, 16)]))
    put("ico", "two_sizes.ico", pillow(rgba(16, 16), "ICO", sizes=[(16, 16), (8, 8)],
                                       bitmap_format="bmp"))
    cursor = bytearray(pillow(rgba(16, 16), "ICO", sizes=[(16, 16)], bitmap_format="bmp"))
    cursor[2] = 2                                # resource type: cursor
    cursor[6 + 4:6 + 8] = struct.pack("<HH", 3, 5)  # hot spot instead of planes and depth
    put("ico", "cursor.cur", bytes(cursor))

    put("tga", "rgb_pillow.tga", pillow(rgb(5, 3), "TGA"))
    put("tga", "rgba_rle_top.tga", pillow(rgba(6, 4), "TGA", compression="tga_rle",
                                          orientation=-1))
    put("tga", "p_rle.tga", pillow(paletted(6, 4), "TGA", compression="tga_rle"))

    put("pcx", "grey_pillow.pcx", pillow(grey(7, 5), "PCX"))
    put("pcx", "rgb_pillow.pcx", pillow(rgb(7, 5), "PCX"))
    put("pcx", "bilevel_pillow.pcx", pillow(bilevel(), "PCX"))

    put("pnm", "bilevel.pbm", pillow(bilevel(), "PPM"))
    put("pnm", "grey_pillow.pgm", pillow(grey(5, 3), "PPM"))
    put("pnm", "rgb_pillow.ppm", pillow(rgb(5, 3), "PPM"))
    put("pnm", "grey16.pgm", b"P5\n# 16-bit\n3 2\n65535\n" + bytes(range(0, 120, 10)))
    put("pnm", "maxval100.ppm", b"P6 2 2 100\n" + bytes([0, 50, 100] * 4))


# --- TIFF ---

def tiff_by_hand(width, height, rows_per_strip, orientation, pixels):
    """Uncompressed 8-bit grey, little-endian, strips of rows_per_strip rows."""
    strips = [pixels[y * width:(y + rows_per_strip) * width]
              for y in range(0, height, rows_per_strip)]
    entries = 10
    ifd_at = 8
    data_at = ifd_at + 2 + entries * 12 + 4
    offsets_at = data_at
    counts_at = offsets_at + 4 * len(strips)
    pixels_at = counts_at + 4 * len(strips)
    offsets, at = [], pixels_at
    for s in strips:
        offsets.append(at)
        at += len(s)

    def entry(tag, kind, count, value):
        return struct.pack("<HHII", tag, kind, count, value)

    ifd = struct.pack("<H", entries) + b"".join([
        entry(256, 4, 1, width), entry(257, 4, 1, height), entry(258, 3, 1, 8),
        entry(259, 3, 1, 1), entry(262, 3, 1, 1),
        entry(273, 4, len(strips), offsets_at if len(strips) > 1 else offsets[0]),
        entry(274, 3, 1, orientation), entry(277, 3, 1, 1), entry(278, 4, 1, rows_per_strip),
        entry(279, 4, len(strips), counts_at if len(strips) > 1 else len(strips[0])),
    ]) + b"\x00\x00\x00\x00"
    out = b"II*\x00" + struct.pack("<I", ifd_at) + ifd
    out += b"".join(struct.pack("<I", o) for o in offsets)
    out += b"".join(struct.pack("<I", len(s)) for s in strips)
    return out + b"".join(strips)


def tiff_seeds():
    put("tiff", "rgb_raw.tif", pillow(rgb(), "TIFF"))
    put("tiff", "rgb_lzw.tif", pillow(rgb(), "TIFF", compression="tiff_lzw"))
    put("tiff", "rgba_deflate.tif", pillow(rgba(), "TIFF", compression="tiff_adobe_deflate"))
    put("tiff", "grey_packbits.tif", pillow(grey(), "TIFF", compression="packbits"))
    put("tiff", "grey16.tif", pillow(grey().convert("I;16"), "TIFF"))
    put("tiff", "p16.tif", pillow(paletted(), "TIFF", compression="tiff_lzw"))
    put("tiff", "bilevel_g4.tif", pillow(bilevel(), "TIFF", compression="group4"))
    put("tiff", "bilevel_g3.tif", pillow(bilevel(), "TIFF", compression="group3"))
    put("tiff", "rgb_jpeg.tif", pillow(rgb(16, 16), "TIFF", compression="jpeg", quality=50))
    put("tiff", "cmyk.tif", pillow(rgb().convert("CMYK"), "TIFF", compression="tiff_lzw"))
    put("tiff", "big_endian.tif", _big_endian_tiff())
    pixels = bytes((x * 40 + y * 3) & 0xFF for y in range(12) for x in range(5))
    put("tiff", "strips.tif", tiff_by_hand(5, 12, 4, 1, pixels))
    # Crafted: mirrored top to bottom and taller than one strip, so rows of
    # the first strip land at the bottom of the picture.
    put("tiff", "orientation4_strips.tif", tiff_by_hand(5, 12, 4, 4, pixels))
    # Floating-point grey with NaN, infinities and values beyond 0..1, which
    # take the picture's own range; 32-bit unsigned RGB, which keeps its top
    # eight bits.
    floats = Image.new("F", (9, 7))
    floats.putdata([float("nan") if i % 11 == 0 else float("inf") if i % 13 == 0 else
                    float("-inf") if i % 17 == 0 else (i - 20) / 7 for i in range(63)])
    put("tiff", "float_grey.tif", pillow(floats, "TIFF"))
    put("tiff", "rgb32.tif", tiff_rgb32(5, 3))


def tiff_rgb32(width, height):
    """Uncompressed 32-bit unsigned RGB, little-endian, one strip."""
    pixels = b"".join(struct.pack("<I", (i * 2654435761) & 0xFFFFFFFF)
                      for i in range(width * height * 3))
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, "bits"), (259, 3, 1, 1),
               (262, 3, 1, 2), (273, 4, 1, "pixels"), (277, 3, 1, 3), (278, 4, 1, height),
               (279, 4, 1, len(pixels)), (339, 3, 3, "formats")]
    extra_at = 8 + 2 + len(entries) * 12 + 4
    places = {"bits": extra_at, "formats": extra_at + 6, "pixels": extra_at + 12}
    ifd = struct.pack("<H", len(entries)) + b"".join(
        struct.pack("<HHII", tag, kind, count, places.get(value, value) if isinstance(value, str)
                    else value) for tag, kind, count, value in entries) + b"\x00" * 4
    return (b"II*\x00" + struct.pack("<I", 8) + ifd + struct.pack("<3H", 32, 32, 32) +
            struct.pack("<3H", 1, 1, 1) + pixels)


def _big_endian_tiff():
    little = tiff_by_hand(3, 2, 2, 1, bytes(range(6)))
    # Rewrite the same file big-endian: header, the entries and the strip offset.
    count = struct.unpack_from("<H", little, 8)[0]
    out = bytearray(b"MM\x00*" + struct.pack(">I", 8) + struct.pack(">H", count))
    for i in range(count):
        tag, kind, n, value = struct.unpack_from("<HHII", little, 10 + i * 12)
        packed = struct.pack(">H", value) + b"\x00\x00" if kind == 3 else struct.pack(">I", value)
        out += struct.pack(">HHI", tag, kind, n) + packed
    out += little[10 + count * 12:]
    return bytes(out)


# --- WBMP, PGX, metafiles ---

def varint(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def wbmp(w, h):
    stride = (w + 7) // 8
    rows = bytes(((x * 37 + y * 11) & 0xFF) for y in range(h) for x in range(stride))
    return b"\x00\x00" + varint(w) + varint(h) + rows


def small_formats_seeds():
    put("wbmp", "odd.wbmp", wbmp(9, 3))
    put("wbmp", "wide.wbmp", wbmp(200, 2))

    put("pgx", "grey16_be.pgx", b"PG ML +16 3 2\n" + bytes(range(12)))
    put("pgx", "grey16_le.pgx", b"PG LM +16 3 2\n" + bytes(range(12)))
    put("pgx", "grey12.pgx", b"PG ML +12 4 1\n" + bytes([0x0F, 0xFF, 0x08, 0x00, 0, 1, 0, 2]))
    put("pgx", "signed4.pgx", b"PG ML -4 2 2\n" + bytes([0xF8, 7, 0, 3]))

    # Windows metafile: placeable header, standard header, a few drawing records.
    records = b""

    def wmf_record(function, *words, body=b""):
        nonlocal records
        body = b"".join(struct.pack("<h", w) for w in words) + body
        body += b"\x00" * (len(body) % 2)
        records += struct.pack("<IH", 3 + len(body) // 2, function) + body

    wmf_record(0x020B, 0, 0)                 # window origin
    wmf_record(0x020C, 40, 60)               # window extent (height, width)
    wmf_record(0x02FC, 0, 0x00FF, 0x0020, 0)  # solid brush
    wmf_record(0x012D, 0)
    wmf_record(0x02FA, 0, 2, 0, 0x0000, 0x00FF)  # pen
    wmf_record(0x012D, 1)
    wmf_record(0x041B, 30, 50, 5, 5)         # rectangle (bottom, right, top, left)
    wmf_record(0x0418, 38, 58, 20, 30)       # ellipse
    wmf_record(0x0324, 3, 2, 2, 20, 35, 40, 2)  # polygon
    wmf_record(0x0521, body=struct.pack("<h", 2) + b"Hi" + struct.pack("<hh", 10, 10))  # text
    wmf_record(0x0000)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 60, 40, 1440, 0)
    checksum = 0
    for i in range(0, 20, 2):
        checksum ^= struct.unpack_from("<H", placeable, i)[0]
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(records) // 2, 2, 16, 0)
    put("metafile", "shapes.wmf", placeable + struct.pack("<H", checksum) + header + records)
    put("metafile", "no_placeable.wmf", header + records)

    # Enhanced metafile: header, a few records, end record.
    emf = b""
    count = 0

    def emf_record(kind, *ints, body=b""):
        nonlocal emf, count
        body = b"".join(struct.pack("<i", v) for v in ints) + body
        body += b"\x00" * (-len(body) % 4)
        emf += struct.pack("<II", kind, 8 + len(body)) + body
        count += 1

    emf_record(9, 200, 150)                 # window extent
    emf_record(39, 1, 0, 0x3366CC, 0)       # create brush 1
    emf_record(37, 1)                       # select it
    emf_record(43, 10, 10, 120, 90)         # rectangle
    emf_record(42, 60, 40, 190, 140)        # ellipse
    emf_record(86, 0, 0, 200, 150, 3, body=struct.pack("<6h", 5, 5, 100, 20, 30, 140))  # polyline16
    emf_record(14, 0, 16, 20)               # end of file
    frame_w, frame_h = 2540, 1905           # 0.01 mm: 96 x 72 pixels at 96 dpi
    head = struct.pack("<II4i4iIIIIHHIII4i", 1, 88, 0, 0, 95, 71, 0, 0, frame_w, frame_h,
                       0x464D4520, 0x10000, 88 + len(emf), count + 1, 2, 0, 0, 0, 0,
                       960, 960, 254, 254)
    put("metafile", "shapes.emf", head + emf)


# --- JPEG 2000 ---

def jpeg2000_seeds():
    for fmt, suffix in (("jp2", ".jp2"), ("j2k", ".j2k")):
        options = {"no_jp2": True} if fmt == "j2k" else {}
        put(fmt, "rgb_lossless" + suffix, pillow(rgb(), "JPEG2000", **options))
        put(fmt, "grey_lossy" + suffix, pillow(grey(), "JPEG2000", irreversible=True,
                                               quality_mode="rates", quality_layers=[20], **options))
        put(fmt, "rgba_tiled" + suffix, pillow(rgba(16, 16), "JPEG2000", tile_size=(8, 8),
                                               **options))
        put(fmt, "rgb_rpcl" + suffix, pillow(rgb(9, 5), "JPEG2000", progression="RPCL",
                                             num_resolutions=2, **options))
        put(fmt, "grey16" + suffix, pillow(grey().convert("I;16"), "JPEG2000", **options))


# --- WebP ---

def riff(chunks):
    body = b"WEBP" + chunks
    return b"RIFF" + struct.pack("<I", len(body)) + body


def webp_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + b"\x00" * (len(data) % 2)


def webp_chunks(data):
    at, chunks = 12, {}
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        chunks[kind] = data[at + 8:at + 8 + size]
        at += 8 + size + size % 2
    return chunks


def webp_seeds():
    put("webp", "lossy.webp", pillow(rgb(), "WEBP", quality=50))
    put("webp", "lossy_alpha.webp", pillow(rgba(), "WEBP", quality=50))
    put("webp", "lossless.webp", pillow(rgb(), "WEBP", lossless=True))
    put("webp", "lossless_alpha.webp", pillow(rgba(), "WEBP", lossless=True))
    frames = [rgba(6, 6), rgba(6, 6).rotate(90), rgba(6, 6).rotate(180)]
    put("webp", "animated.webp", pillow(frames[0], "WEBP", save_all=True, append_images=frames[1:],
                                        duration=60, loop=0, lossless=True))
    put("webp", "animated_lossy.webp", pillow(frames[0], "WEBP", save_all=True,
                                              append_images=frames[1:], duration=60, quality=40))
    # Crafted: a header and a lossy chunk that promises data it does not hold.
    put("webp", "header_only.webp",
        b"RIFF" + struct.pack("<I", 0x10000) + b"WEBPVP8 " + struct.pack("<I", 0x10000) +
        b"\x10\x02\x00\x9d\x01\x2a")
    # Crafted: a lossless stream declaring 16384 x 16384, with almost no data.
    size_bits = (16383) | (16383 << 14)
    put("webp", "lossless_huge.webp", riff(webp_chunk(b"VP8L", b"\x2f" +
                                                       struct.pack("<I", size_bits) + bytes(10))))
    # Crafted: an animation on a 16384 x 16384 canvas whose one frame is 1x1.
    pixel = webp_chunks(pillow(Image.new("RGBA", (1, 1), (200, 10, 10, 255)), "WEBP",
                               lossless=True))[b"VP8L"]
    canvas = struct.pack("<I", 0x02)[:4] + (16383).to_bytes(3, "little") * 2
    frame = (0).to_bytes(3, "little") * 2 + (0).to_bytes(3, "little") * 2 + \
        (100).to_bytes(3, "little") + b"\x00"
    put("webp", "anim_huge_canvas.webp",
        riff(webp_chunk(b"VP8X", canvas) + webp_chunk(b"ANIM", bytes(4) + struct.pack("<H", 0)) +
             webp_chunk(b"ANMF", frame + webp_chunk(b"VP8L", pixel))))


# --- AVIF, HEIF, JPEG XL (Debian encoders) ---

def modern_seeds():
    with tempfile.TemporaryDirectory() as tmp:
        src_rgb = png_file(tmp, rgb(), "rgb.png")
        src_rgba = png_file(tmp, rgba(), "rgba.png")
        src_grey = png_file(tmp, grey(), "grey.png")
        src_odd = png_file(tmp, rgb(7, 5), "odd.png")

        fast = ["-s", "10", "-j", "1"]
        put("avif", "yuv420.avif", run("avifenc", *fast, "-y", "420", src_rgb, "{out}",
                                       suffix=".avif"))
        put("avif", "yuv444_10bit.avif", run("avifenc", *fast, "-y", "444", "-d", "10", src_rgb,
                                             "{out}", suffix=".avif"))
        put("avif", "grey400.avif", run("avifenc", *fast, "-y", "400", src_grey, "{out}",
                                        suffix=".avif"))
        put("avif", "alpha.avif", run("avifenc", *fast, src_rgba, "{out}", suffix=".avif"))
        put("avif", "odd_lossless.avif", run("avifenc", *fast, "-l", src_odd, "{out}",
                                             suffix=".avif"))

        put("heif", "q50.heic", run("heif-enc", "-q", "50", src_rgb, "-o", "{out}",
                                    suffix=".heic"))
        put("heif", "alpha.heic", run("heif-enc", "-q", "50", src_rgba, "-o", "{out}",
                                      suffix=".heic"))
        put("heif", "odd.heic", run("heif-enc", "-q", "50", src_odd, "-o", "{out}",
                                    suffix=".heic"))
        # Crafted: the image's declared size (ispe) disagrees with its stream.
        heic = bytearray(run("heif-enc", "-q", "50", src_rgb, "-o", "{out}", suffix=".heic"))
        at = heic.find(b"ispe")
        big = bytearray(heic)
        big[at + 8:at + 16] = struct.pack(">II", 16384, 16384)
        put("heif", "ispe_larger.heic", bytes(big))
        heic[at + 8:at + 16] = struct.pack(">II", 2, 3)
        put("heif", "ispe_smaller.heic", bytes(heic))

        put("jxl", "lossless.jxl", run("cjxl", "-d", "0", "-e", "1", src_rgb, "{out}",
                                       suffix=".jxl"))
        put("jxl", "lossy.jxl", run("cjxl", "-d", "2", "-e", "3", src_rgb, "{out}", suffix=".jxl"))
        put("jxl", "alpha.jxl", run("cjxl", "-d", "1", "-e", "3", src_rgba, "{out}",
                                    suffix=".jxl"))
        put("jxl", "grey_lossless.jxl", run("cjxl", "-d", "0", "-e", "2", src_grey, "{out}",
                                            suffix=".jxl"))
        put("jxl", "container.jxl", run("cjxl", "-d", "0", "-e", "1", "--container=1", src_odd,
                                        "{out}", suffix=".jxl"))
        gif = os.path.join(tmp, "anim.gif")
        frames = [paletted(6, 6, 8), paletted(6, 6, 8).rotate(90)]
        frames[0].save(gif, save_all=True, append_images=frames[1:], duration=50, loop=0)
        put("jxl", "animated.jxl", run("cjxl", "-d", "0", "-e", "1", gif, "{out}", suffix=".jxl"))

        # Crafted: one bare codestream, split over many partial-codestream
        # boxes, and placed behind many free boxes.
        code = run("cjxl", "-d", "0", "-e", "1", src_odd, "{out}", suffix=".jxl")
        assert code[:2] == b"\xff\x0a"

        def box(kind, data):
            return struct.pack(">I", 8 + len(data)) + kind + data

        head = box(b"JXL ", b"\r\n\x87\n") + box(b"ftyp", b"jxl \x00\x00\x00\x00jxl ")
        pieces = [code[i:i + 2] for i in range(0, len(code), 2)]
        split = b"".join(
            box(b"jxlp", struct.pack(">I", i | (0x80000000 if i == len(pieces) - 1 else 0)) + p)
            for i, p in enumerate(pieces))
        put("jxl", "jxlp_many.jxl", head + split)
        put("jxl", "free_many.jxl", head + box(b"free", b"") * 200 + box(b"jxlc", code))


# --- colour profiles ---

GHOSTSCRIPT_PROFILES = "/usr/share/color/icc/ghostscript"  # Debian's libgs-common


def ghostscript_profile(name):
    with open(os.path.join(GHOSTSCRIPT_PROFILES, name), "rb") as f:
        return f.read()


def profile_seeds():
    """Profiles for fuzz_colour_profile, and JPEG and TIFF files that carry
    them (CMYK ones go through their profile when decoded)."""
    from PIL import ImageCms
    put("colour_profile", "srgb_pillow.icc", ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())
    put("colour_profile", "lab_pillow.icc", ImageCms.ImageCmsProfile(ImageCms.createProfile("LAB")).tobytes())
    for name in ("a98.icc", "sgray.icc", "ps_cmyk.icc", "srgb.icc"):
        put("colour_profile", name, ghostscript_profile(name))
    cmyk = ghostscript_profile("ps_cmyk.icc")
    put("jpeg", "cmyk_profile.jpg", pillow(rgb().convert("CMYK"), "JPEG", quality=50, icc_profile=cmyk))
    put("jpeg", "rgb_profile.jpg", pillow(rgb(), "JPEG", quality=50,
                                          icc_profile=ghostscript_profile("a98.icc")))
    put("tiff", "cmyk_profile.tif", pillow(rgb().convert("CMYK"), "TIFF", icc_profile=cmyk))


def main():
    for make in (png_seeds, jpeg_seeds, gif_seeds, classic_seeds, tiff_seeds, small_formats_seeds,
                 jpeg2000_seeds, webp_seeds, modern_seeds, profile_seeds):
        make()
    for fmt in sorted(written):
        print("%-9s %d generated" % (fmt, written[fmt]))


if __name__ == "__main__":
    main()
