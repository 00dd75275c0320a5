// Small crafted files that try to make a decoder spend gigabytes or minutes.
// Each runs in a child process under an address-space and CPU limit; the
// row says whether the file must be refused or decoded, and the most
// resident memory the attempt may reach. Below the table, cases checked in
// this process: headers refused before the image is allocated, and hostile
// metadata blocks.

#include <avif/avif.h>
#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <malloc.h>
#include <tiffio.h>
#include <zlib.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "exif_builder.h"
#include "imaging/codec.h"
#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/file_type_box.h"
#include "imaging/colour_management.h"
#include "imaging/exif.h"
#include "imaging/image.h"
#include "imaging/metadata.h"
#include "limited_child.h"
#include "metadata_fixtures.h"
#include "metafile_writer.h"
#include "png_stream.h"
#include "test_images.h"

// GCC mistakes the replaced operator pair below for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The largest single allocation made through operator new, so that tests can
// show a hostile header is refused before the image buffer is allocated.
namespace {
std::atomic<std::size_t> largestAllocation{0};
}

void* operator new(std::size_t size) {
    std::size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kMiB = 1024 * 1024;

using testing::AppendPngChunk;
using testing::BlockWithPosition;
using testing::EncodeOrFail;
using testing::ExifBuilder;
using testing::MakePicture;
using testing::MetadataPicture;
using testing::MinimalIccProfile;
using testing::Picture;
using testing::PutU32BE;
using testing::Transparency;

Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    PutU32BE(ihdr, width);
    PutU32BE(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    AppendPngChunk(png, "IHDR", ihdr);
    return png;
}

// A PNG whose header declares a huge picture and whose data is one empty
// zlib stream.
Bytes PngDeclaringHugeSize() {
    Bytes png = PngHeader(16384, 16384);
    AppendPngChunk(png, "IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    AppendPngChunk(png, "IEND", {});
    return png;
}

// A 1 x 1 PNG with a zTXt chunk whose length field says 1 GiB, cut short.
Bytes PngWithTextChunkClaiming1GiB() {
    Bytes png = PngHeader(1, 1);
    PutU32BE(png, 1u << 30);
    const std::string rest = "zTXtComment";
    png.insert(png.end(), rest.begin(), rest.end());
    png.insert(png.end(), {0, 0, 0x78, 0x9c, 0xab, 0, 0, 0});
    return png;
}

Bytes PngAboveThePixelLimit() {
    Bytes png = PngHeader(100000, 100000);
    AppendPngChunk(png, "IEND", {});
    return png;
}

void PutU32LE(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A small WebP from our encoder whose EXIF chunk is twelve megabytes of
// "Exif\0\0" prefixes in front of a real block.
Bytes WebpWithExifOfManyPrefixes() {
    Image picture;
    picture.Create(4, 4, 24);
    const Bytes block = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // IFD0 without entries
    picture.Metadata().SetExif(block);
    Bytes webp;
    picture.Encode(kFormatWebp, webp);
    Bytes out(webp.begin(), webp.begin() + 12);  // RIFF, size, WEBP
    for (std::size_t at = 12; at + 8 <= webp.size();) {
        const std::uint32_t size = webp[at + 4] | (webp[at + 5] << 8) | (webp[at + 6] << 16) |
                                   (std::uint32_t{webp[at + 7]} << 24);
        Bytes payload(webp.begin() + at + 8, webp.begin() + at + 8 + size);
        if (std::equal(webp.begin() + at, webp.begin() + at + 4, "EXIF")) {
            payload.clear();
            for (int i = 0; i < 2'000'000; ++i) {
                payload.insert(payload.end(), {'E', 'x', 'i', 'f', 0, 0});
            }
            payload.insert(payload.end(), block.begin(), block.end());
        }
        out.insert(out.end(), webp.begin() + at, webp.begin() + at + 4);
        out.resize(out.size() + 4);
        PutU32LE(out, out.size() - 4, static_cast<std::uint32_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        if (payload.size() % 2 != 0) {
            out.push_back(0);
        }
        at += 8 + size + size % 2;
    }
    PutU32LE(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

// ---- PNG: text chunks ----

// A 1 x 1 PNG behind `count` text chunks of `type` (zTXt or iTXt), each
// inflating to almost libpng's per-chunk limit.
Bytes PngBehindTextChunks(const char* type, int count) {
    const Bytes text((8u << 20) - (64u << 10), 'x');
    Bytes packed(compressBound(static_cast<uLong>(text.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packedSize, text.data(), static_cast<uLong>(text.size()), 9);
    packed.resize(packedSize);
    const bool international = std::string(type) == "iTXt";
    Bytes chunk = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    const Bytes flags = international ? Bytes{1, 0, 0, 0} : Bytes{0};
    chunk.insert(chunk.end(), flags.begin(), flags.end());
    chunk.insert(chunk.end(), packed.begin(), packed.end());
    Bytes png = PngHeader(1, 1);
    for (int i = 0; i < count; ++i) {
        AppendPngChunk(png, type, chunk);
    }
    const Bytes row = {0, 10, 20, 30};  // filter byte, one RGB pixel
    Bytes idat(compressBound(static_cast<uLong>(row.size())));
    uLongf idatSize = static_cast<uLongf>(idat.size());
    compress2(idat.data(), &idatSize, row.data(), static_cast<uLong>(row.size()), 9);
    idat.resize(idatSize);
    AppendPngChunk(png, "IDAT", idat);
    AppendPngChunk(png, "IEND", {});
    return png;
}

// ---- WebP: crafted RIFF files ----

void PutU16LE(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU24LE(Bytes& b, std::uint32_t v) {
    PutU16LE(b, v);
    b.push_back(static_cast<std::uint8_t>(v >> 16));
}
void PutU32LE(Bytes& b, std::uint32_t v) {
    PutU16LE(b, v);
    PutU16LE(b, v >> 16);
}

// An Adam7-interlaced RGBA PNG of one colour: rows of each pass deflated
// as they are made, so the generator holds no picture.
Bytes InterlacedRgbaPng(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    PutU32BE(ihdr, width);
    PutU32BE(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 1});  // 8-bit RGBA, Adam7
    AppendPngChunk(png, "IHDR", ihdr);
    z_stream zs{};
    deflateInit(&zs, 6);
    Bytes packed;
    Bytes out(1 << 16);
    const auto deflateSome = [&](Bytes& in, int flush) {
        zs.next_in = in.data();
        zs.avail_in = static_cast<uInt>(in.size());
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            deflate(&zs, flush);
            packed.insert(packed.end(), out.data(), out.data() + (out.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    constexpr std::uint32_t kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    constexpr std::uint32_t kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint32_t columns =
            (width + kStep[pass][0] - 1 - kStart[pass][0]) / kStep[pass][0];
        if (width <= kStart[pass][0] || height <= kStart[pass][1]) {
            continue;
        }
        Bytes row = {0};  // filter: none
        for (std::uint32_t x = 0; x < columns; ++x) {
            row.insert(row.end(), {40, 120, 200, 180});
        }
        for (std::uint32_t y = kStart[pass][1]; y < height; y += kStep[pass][1]) {
            deflateSome(row, Z_NO_FLUSH);
        }
    }
    Bytes none;
    deflateSome(none, Z_FINISH);
    deflateEnd(&zs);
    AppendPngChunk(png, "IDAT", packed);
    AppendPngChunk(png, "IEND", {});
    return png;
}

// The same PNG as the only picture of an icon file.
Bytes IcoHoldingPng(const Bytes& png) {
    Bytes ico = {0, 0, 1, 0, 1, 0};                    // icon, one picture
    ico.insert(ico.end(), {0, 0, 0, 0, 1, 0, 32, 0});  // 256 x 256, planes, bits
    PutU32LE(ico, static_cast<std::uint32_t>(png.size()));
    PutU32LE(ico, 22);
    ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

// Least-significant-bit-first bit writer, as VP8L reads its stream.
class LsbBits {
  public:
    void Put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++used_) {
            if (used_ % 8 == 0) {
                bytes_.push_back(0);
            }
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (used_ % 8));
        }
    }
    const Bytes& bytes() const { return bytes_; }

  private:
    Bytes bytes_;
    int used_ = 0;
};

// A VP8L stream of one colour: five single-symbol prefix codes, so every
// pixel costs no bits at all. With `codes` false the stream ends after its
// header.
Bytes Vp8lOneColour(std::uint32_t width, std::uint32_t height, bool alpha, bool codes = true) {
    LsbBits bits;
    bits.Put(0x2f, 8);
    bits.Put(width - 1, 14);
    bits.Put(height - 1, 14);
    bits.Put(alpha ? 1 : 0, 1);
    bits.Put(0, 3);  // version
    if (codes) {
        bits.Put(0, 1);  // no transform
        bits.Put(0, 1);  // no colour cache
        bits.Put(0, 1);  // one prefix code group
        for (std::uint32_t symbol :
             {0u, 200u, 0u, 255u, 0u}) {  // green, red, blue, alpha, distance
            bits.Put(1, 1);               // simple code
            bits.Put(0, 1);               // of one symbol
            bits.Put(1, 1);               // written in 8 bits
            bits.Put(symbol, 8);
        }
    }
    return bits.bytes();
}

void AppendRiffChunk(Bytes& file, const char* type, const Bytes& data) {
    file.insert(file.end(), type, type + 4);
    PutU32LE(file, static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) {
        file.push_back(0);
    }
}

Bytes Riff(const Bytes& chunks) {
    Bytes file = {'R', 'I', 'F', 'F'};
    PutU32LE(file, static_cast<std::uint32_t>(4 + chunks.size()));
    file.insert(file.end(), {'W', 'E', 'B', 'P'});
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

// A lossless 16384 x 16384 file with alpha whose stream ends after its
// header.
Bytes WebpLosslessHeaderOnly() {
    Bytes chunks;
    AppendRiffChunk(chunks, "VP8L", Vp8lOneColour(16384, 16384, true, false));
    return Riff(chunks);
}

// An animation on a 16384 x 16384 canvas whose only frame is 1 x 1.
Bytes WebpAnimationWithOnePixelFrame(bool alpha) {
    Bytes vp8x = {static_cast<std::uint8_t>(0x02 | (alpha ? 0x10 : 0)), 0, 0, 0};
    PutU24LE(vp8x, 16384 - 1);
    PutU24LE(vp8x, 16384 - 1);
    Bytes anim;
    PutU32LE(anim, 0xffffffff);  // background
    PutU16LE(anim, 0);           // loop forever
    Bytes anmf;
    PutU24LE(anmf, 100);  // x / 2
    PutU24LE(anmf, 50);   // y / 2
    PutU24LE(anmf, 0);    // width - 1
    PutU24LE(anmf, 0);    // height - 1
    PutU24LE(anmf, 100);  // duration
    anmf.push_back(0);
    AppendRiffChunk(anmf, "VP8L", Vp8lOneColour(1, 1, alpha));
    Bytes chunks;
    AppendRiffChunk(chunks, "VP8X", vp8x);
    AppendRiffChunk(chunks, "ANIM", anim);
    AppendRiffChunk(chunks, "ANMF", anmf);
    return Riff(chunks);
}

// An extended header declaring a 105729 x 2091 canvas, and no image chunk.
Bytes WebpCanvasWithoutImage() {
    Bytes vp8x = {0, 0, 0, 0};
    PutU24LE(vp8x, 105729 - 1);
    PutU24LE(vp8x, 2091 - 1);
    Bytes chunks;
    AppendRiffChunk(chunks, "VP8X", vp8x);
    return Riff(chunks);
}

// ---- HEIF: files built around a picture our encoder codes ----

void AppendBox(Bytes& out, const char* type, const Bytes& body) {
    PutU32BE(out, static_cast<std::uint32_t>(8 + body.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
}

void PutU16BE(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// The HEVC configuration and coded data of a grey square of `side` pixels.
struct HevcPicture {
    Bytes hvcc;
    Bytes data;
};

HevcPicture EncodeHevcPicture(std::int32_t side) {
    Image image;
    image.Create(side, side, 24);
    Bytes encoded;
    image.Encode(kFormatHeif, encoded);
    const auto meta = FindBox(encoded, "meta").subspan(4);
    const auto hvcc = FindBox(FindBox(FindBox(meta, "iprp"), "ipco"), "hvcC");
    const auto mdat = FindBox(encoded, "mdat");
    return {Bytes(hvcc.begin(), hvcc.end()), Bytes(mdat.begin(), mdat.end())};
}

// A HEIF file of `items` coded images sharing one picture, the first of
// them primary, each declaring the size `declared` x `declared` in 'ispe'.
Bytes HeifFile(const HevcPicture& picture, std::uint32_t declared, std::uint32_t items) {
    const auto meta = [&](std::uint32_t dataAt) {
        Bytes body = {0, 0, 0, 0};
        AppendBox(body, "hdlr", {0, 0, 0, 0, 0, 0, 0, 0, 'p', 'i', 'c', 't', 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0});
        AppendBox(body, "pitm", {0, 0, 0, 0, 0, 1});
        Bytes iloc = {0, 0, 0, 0, 0x44, 0x00};
        Bytes iinf = {0, 0, 0, 0};
        Bytes ipma = {0, 0, 0, 0};
        PutU16BE(iloc, items);
        PutU16BE(iinf, items);
        PutU32BE(ipma, items);
        for (std::uint32_t id = 1; id <= items; ++id) {
            PutU16BE(iloc, id);
            iloc.insert(iloc.end(), {0, 0, 0, 1});  // data reference, one extent
            PutU32BE(iloc, dataAt);
            PutU32BE(iloc, static_cast<std::uint32_t>(picture.data.size()));
            Bytes infe = {2, 0, 0, 0};
            PutU16BE(infe, id);
            infe.insert(infe.end(), {0, 0, 'h', 'v', 'c', '1', 0});
            AppendBox(iinf, "infe", infe);
            PutU16BE(ipma, id);
            ipma.insert(ipma.end(), {2, 0x81, 0x02});  // hvcC (essential), ispe
        }
        Bytes ispe = {0, 0, 0, 0};
        PutU32BE(ispe, declared);
        PutU32BE(ispe, declared);
        Bytes ipco;
        AppendBox(ipco, "hvcC", picture.hvcc);
        AppendBox(ipco, "ispe", ispe);
        Bytes iprp;
        AppendBox(iprp, "ipco", ipco);
        AppendBox(iprp, "ipma", ipma);
        AppendBox(body, "iloc", iloc);
        AppendBox(body, "iinf", iinf);
        AppendBox(body, "iprp", iprp);
        return body;
    };
    Bytes file;
    AppendBox(file, "ftyp",
              {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    const auto dataAt = static_cast<std::uint32_t>(file.size() + 8 + meta(0).size() + 8);
    AppendBox(file, "meta", meta(dataAt));
    AppendBox(file, "mdat", picture.data);
    return file;
}

// ---- JPEG ----

void AppendJpegSegment(Bytes& jpeg, std::uint8_t marker, const Bytes& body) {
    jpeg.insert(jpeg.end(), {0xFF, marker});
    ByteWriter(jpeg).U16BE(static_cast<std::uint32_t>(body.size() + 2));
    jpeg.insert(jpeg.end(), body.begin(), body.end());
}

// Start marker, a flat quantisation table, a frame of `components` (1x1
// sampling) and Huffman tables with one one-bit code each: DC difference 0,
// and on the AC side `acSymbol`.
Bytes JpegHeaders(std::uint8_t frameMarker, std::uint16_t size, std::uint8_t components,
                  std::uint8_t acSymbol) {
    Bytes jpeg = {0xFF, 0xD8};
    Bytes table = {0x00};
    table.insert(table.end(), 64, 1);
    AppendJpegSegment(jpeg, 0xDB, table);
    Bytes frame = {8};
    ByteWriter(frame).U16BE(size);
    ByteWriter(frame).U16BE(size);
    frame.push_back(components);
    for (std::uint8_t c = 1; c <= components; ++c) {
        frame.insert(frame.end(), {c, 0x11, 0x00});
    }
    AppendJpegSegment(jpeg, frameMarker, frame);
    for (const auto& [tableClass, symbol] :
         {std::pair<std::uint8_t, std::uint8_t>{0x00, 0x00},
          std::pair<std::uint8_t, std::uint8_t>{0x10, acSymbol}}) {
        Bytes huffman = {tableClass, 1};
        huffman.insert(huffman.end(), 15, 0);
        huffman.push_back(symbol);
        AppendJpegSegment(jpeg, 0xC4, huffman);
    }
    return jpeg;
}

void AppendJpegScan(Bytes& jpeg, std::uint8_t components, std::uint8_t firstCoefficient,
                    std::uint8_t lastCoefficient, const Bytes& data) {
    Bytes header = {components};
    for (std::uint8_t c = 1; c <= components; ++c) {
        header.insert(header.end(), {c, 0x00});
    }
    header.insert(header.end(), {firstCoefficient, lastCoefficient, 0x00});
    AppendJpegSegment(jpeg, 0xDA, header);
    jpeg.insert(jpeg.end(), data.begin(), data.end());
}

// A baseline colour JPEG whose headers declare 16384 x 16384 and whose scan
// holds no data at all.
Bytes JpegHeaderOf16384SquaredWithoutScanData() {
    Bytes jpeg = JpegHeaders(0xC0, 16384, 3, 0x00);
    AppendJpegScan(jpeg, 3, 0, 63, {});
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// A progressive grey 16384 x 16384 JPEG with 499 scans and no data in any.
Bytes JpegWithEmptyProgressiveScans() {
    Bytes jpeg = JpegHeaders(0xC2, 16384, 1, 0xE0);
    AppendJpegScan(jpeg, 1, 0, 0, {});
    for (int i = 0; i < 498; ++i) {
        AppendJpegScan(jpeg, 1, 1, 63, {});
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// The same with a complete first scan (one zero bit per block: every DC
// difference 0) and 498 AC scans of four bytes each, each starting with the
// longest run of empty blocks: together they would pass over the picture's
// 4 million blocks 499 times.
Bytes JpegWithManyTinyProgressiveScans() {
    Bytes jpeg = JpegHeaders(0xC2, 16384, 1, 0xE0);
    AppendJpegScan(jpeg, 1, 0, 0, Bytes(16384 / 8 * 16384 / 8 / 8, 0x00));
    for (int i = 0; i < 498; ++i) {
        AppendJpegScan(jpeg, 1, 1, 63, {0x7F, 0xFE, 0xFF, 0x00});
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// A colour 16384 x 16384 JPEG coded arithmetically whose scan holds one
// byte: even the arithmetic coder needs dozens for so many blocks.
Bytes ArithmeticJpegWithOneByteOfScanData() {
    Bytes jpeg = JpegHeaders(0xC9, 16384, 3, 0x00);
    AppendJpegScan(jpeg, 3, 0, 63, {0x00});
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// A progressive colour 16384 x 16384 JPEG coded arithmetically in a few
// hundred bytes: a DC scan, then the AC coefficients of each component,
// enough data for the coder's least cost per block, and 1.5 GiB of
// coefficients held until the last scan.
Bytes ArithmeticProgressiveJpegOfFewBytes() {
    Bytes jpeg = JpegHeaders(0xCA, 16384, 3, 0x00);
    AppendJpegScan(jpeg, 3, 0, 0, Bytes(64, 0x00));
    for (std::uint8_t component = 1; component <= 3; ++component) {
        AppendJpegSegment(jpeg, 0xDA, {1, component, 0x00, 1, 63, 0x00});
        jpeg.insert(jpeg.end(), 64, 0x00);
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// ---- JPEG: colour profiles ----

void AppendU32BE(Bytes& b, std::uint32_t v) {
    PutU32BE(b, v);
}

void AppendS15Fixed16(Bytes& b, double v) {
    PutU32BE(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536)));
}

// An ICC profile of the given class and colour spaces with its tags' data
// laid out one after another, as a writer would; `tagCount` may claim more
// tags than there are.
Bytes IccProfile(const char* deviceClass, const char* space, const char* connection,
                 const std::vector<std::pair<std::string, Bytes>>& tags,
                 std::uint32_t tagCount = 0) {
    Bytes header(128, 0);
    std::memcpy(header.data() + 8, "\x02\x10\x00\x00", 4);
    std::memcpy(header.data() + 12, deviceClass, 4);
    std::memcpy(header.data() + 16, space, 4);
    std::memcpy(header.data() + 20, connection, 4);
    std::memcpy(header.data() + 36, "acsp", 4);
    Bytes illuminant;
    for (const double v : {0.9642, 1.0, 0.8249}) {
        AppendS15Fixed16(illuminant, v);
    }
    std::copy(illuminant.begin(), illuminant.end(), header.begin() + 68);
    Bytes table;
    AppendU32BE(table, tagCount != 0 ? tagCount : static_cast<std::uint32_t>(tags.size()));
    Bytes data;
    std::uint32_t offset = static_cast<std::uint32_t>(128 + 4 + 12 * tags.size());
    for (const auto& [signature, bytes] : tags) {
        table.insert(table.end(), signature.begin(), signature.end());
        AppendU32BE(table, offset);
        AppendU32BE(table, static_cast<std::uint32_t>(bytes.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
        offset += static_cast<std::uint32_t>(bytes.size());
    }
    Bytes profile = header;
    profile.insert(profile.end(), table.begin(), table.end());
    profile.insert(profile.end(), data.begin(), data.end());
    const auto size = static_cast<std::uint32_t>(profile.size());
    for (int i = 0; i < 4; ++i) {
        profile[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
    return profile;
}

Bytes XyzTag(double x, double y, double z) {
    Bytes tag = {'X', 'Y', 'Z', ' ', 0, 0, 0, 0};
    for (const double v : {x, y, z}) {
        AppendS15Fixed16(tag, v);
    }
    return tag;
}

// An RGB display profile whose curves each claim 65535 entries and hold two:
// the profile is whole, its curve tags are cut short.
Bytes RgbProfileWithCurvesCutShort() {
    Bytes curve = {'c', 'u', 'r', 'v', 0, 0, 0, 0};
    AppendU32BE(curve, 65535);
    curve.insert(curve.end(), {0, 0, 0xFF, 0xFF});
    return IccProfile("mntr", "RGB ", "XYZ ",
                      {{"wtpt", XyzTag(0.9642, 1.0, 0.8249)},
                       {"rXYZ", XyzTag(0.4361, 0.2225, 0.0139)},
                       {"gXYZ", XyzTag(0.3851, 0.7169, 0.0971)},
                       {"bXYZ", XyzTag(0.1431, 0.0606, 0.7141)},
                       {"rTRC", curve},
                       {"gTRC", curve},
                       {"bTRC", curve}});
}

// A CMYK printer profile whose table from inks to Lab claims 90 points a
// side (90^4 x 3 16-bit samples: 394 MB) and holds none of them. Little CMS
// alone clears the whole table before it finds the samples missing.
Bytes CmykProfileDeclaringHugeTable() {
    const Bytes emptyCurve = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes outputCurves;
    for (int i = 0; i < 3; ++i) {
        outputCurves.insert(outputCurves.end(), emptyCurve.begin(), emptyCurve.end());
    }
    Bytes table = {90, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    Bytes inputCurves;
    for (int i = 0; i < 4; ++i) {
        inputCurves.insert(inputCurves.end(), emptyCurve.begin(), emptyCurve.end());
    }
    const std::uint32_t outputAt = 32;
    const auto tableAt = static_cast<std::uint32_t>(outputAt + outputCurves.size());
    const auto inputAt = static_cast<std::uint32_t>(tableAt + table.size());
    Bytes lut = {'m', 'A', 'B', ' ', 0, 0, 0, 0, 4, 3, 0, 0};
    for (const std::uint32_t offset : {outputAt, 0u, 0u, tableAt, inputAt}) {
        AppendU32BE(lut, offset);
    }
    for (const Bytes* part : {&outputCurves, &table, &inputCurves}) {
        lut.insert(lut.end(), part->begin(), part->end());
    }
    Bytes profile = IccProfile("prtr", "CMYK", "Lab ", {{"A2B0", lut}});
    profile[8] = 4;  // version 4, where these tables belong
    profile[9] = 0x20;
    return profile;
}

// The profile with its declared size kept and its last bytes missing.
Bytes CutShort(Bytes profile, std::size_t missing) {
    profile.resize(profile.size() - missing);
    return profile;
}

// A profile claiming a billion tags, of which it holds one.
Bytes ProfileClaimingABillionTags() {
    return IccProfile("mntr", "RGB ", "XYZ ", {{"wtpt", XyzTag(0.9642, 1.0, 0.8249)}},
                      1'000'000'000);
}

// A flat JPEG written by libjpeg, CMYK (Adobe, inverted inks) or RGB, with
// `icc` in its APP2 segments when it is not empty, Huffman or arithmetic
// coded, sequential or progressive.
Bytes FlatJpeg(std::uint32_t side, bool cmyk, const Bytes& icc, bool arithmetic = false,
               bool progressive = false) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = info.image_height = side;
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 50, TRUE);
    info.arith_code = arithmetic ? TRUE : FALSE;
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    if (!icc.empty()) {
        jpeg_write_icc_profile(&info, icc.data(), static_cast<unsigned int>(icc.size()));
    }
    std::vector<JSAMPLE> row(static_cast<std::size_t>(side) * info.input_components);
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<JSAMPLE>(60 + 40 * (i % info.input_components));
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(out, out + outSize);
    std::free(out);
    return file;
}

// ---- TIFF: floating-point grey ----

// A little-endian TIFF of one 32-bit floating-point grey sample per pixel,
// `side` pixels a side, whose deflated strips of `rowsPerStrip` rows all
// point at the same data: `strip`, one strip's samples, compressed.
Bytes FloatTiff(std::uint32_t side, std::uint32_t rowsPerStrip, const std::vector<float>& strip) {
    uLongf packedSize = compressBound(static_cast<uLong>(strip.size() * 4));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(strip.data()),
              static_cast<uLong>(strip.size() * 4), 6);
    packed.resize(packedSize);
    const std::uint32_t strips = (side + rowsPerStrip - 1) / rowsPerStrip;
    constexpr std::uint16_t kShort = 3;
    constexpr std::uint16_t kLong = 4;
    constexpr std::uint32_t kEntries = 10;
    const std::uint32_t offsetsAt = 8 + 2 + 12 * kEntries + 4;
    const std::uint32_t countsAt = offsetsAt + 4 * strips;
    const std::uint32_t dataAt = countsAt + 4 * strips;
    struct Field {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::uint32_t value;  // a short sits in the low half, little-endian
    };
    const Field fields[kEntries] = {
        {256, kLong, 1, side},
        {257, kLong, 1, side},
        {258, kShort, 1, 32},
        {259, kShort, 1, 8},  // deflate
        {262, kShort, 1, 1},  // min-is-black
        {273, kLong, strips, offsetsAt},
        {277, kShort, 1, 1},
        {278, kLong, 1, rowsPerStrip},
        {279, kLong, strips, countsAt},
        {339, kShort, 1, 3},  // floating point
    };
    Bytes file = {'I', 'I', 42, 0};
    PutU32LE(file, 8);
    PutU16LE(file, kEntries);
    for (const Field& field : fields) {
        PutU16LE(file, field.tag);
        PutU16LE(file, field.type);
        PutU32LE(file, field.count);
        PutU32LE(file, field.value);
    }
    PutU32LE(file, 0);
    for (std::uint32_t i = 0; i < strips; ++i) {
        PutU32LE(file, dataAt);
    }
    for (std::uint32_t i = 0; i < strips; ++i) {
        PutU32LE(file, static_cast<std::uint32_t>(packed.size()));
    }
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

// 4096 x 4096 samples of NaN, both infinities and values far outside 0..1,
// so that the picture's own range is sought: the grey picture (16 MiB) is
// held once, never a floating-point copy (64 MiB).
Bytes FloatTiffWithNanAndInfinities() {
    constexpr std::uint32_t kSide = 4096;
    constexpr std::uint32_t kRowsPerStrip = 64;
    const float pattern[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1e30f,
                             -1e30f,
                             std::numeric_limits<float>::max(),
                             0.5f,
                             std::numeric_limits<float>::denorm_min()};
    std::vector<float> strip(std::size_t{kSide} * kRowsPerStrip);
    for (std::size_t i = 0; i < strip.size(); ++i) {
        strip[i] = pattern[(i + i / kSide) % std::size(pattern)];
    }
    return FloatTiff(kSide, kRowsPerStrip, strip);
}

// ---- GIF: LZW code sizes above 8; bare DIBs ----

// A GIF without colour maps whose one frame fills a `side` x `side` screen
// and has LZW minimum code size 11 (12-bit codes): `codes` packed in
// sub-blocks.
Bytes WideCodeGif(std::uint16_t side, const std::vector<std::uint16_t>& codes) {
    Bytes lzw;
    std::uint32_t bits = 0;
    int count = 0;
    for (const std::uint16_t code : codes) {
        bits |= std::uint32_t{code} << count;
        for (count += 12; count >= 8; count -= 8, bits >>= 8) {
            lzw.push_back(static_cast<std::uint8_t>(bits));
        }
    }
    if (count > 0) {
        lzw.push_back(static_cast<std::uint8_t>(bits));
    }
    Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
    PutU16LE(file, side);
    PutU16LE(file, side);
    file.insert(file.end(), {0, 0, 0, 0x2C, 0, 0, 0, 0});
    PutU16LE(file, side);
    PutU16LE(file, side);
    file.insert(file.end(), {0, 11});
    for (std::size_t at = 0; at < lzw.size(); at += 255) {
        const std::size_t block = std::min<std::size_t>(255, lzw.size() - at);
        file.push_back(static_cast<std::uint8_t>(block));
        file.insert(file.end(), lzw.begin() + static_cast<std::ptrdiff_t>(at),
                    lzw.begin() + static_cast<std::ptrdiff_t>(at + block));
    }
    file.insert(file.end(), {0, 0x3B});
    return file;
}

// A 16384 x 16384 frame (the pixel limit) of a hundred codes, which could
// make some 400,000 pixels: refused before a picture is allocated.
Bytes WideCodeGifOfHugeFrame() {
    std::vector<std::uint16_t> codes(100, 5);
    codes.front() = 2048;  // clear
    return WideCodeGif(16384, codes);
}

// A 1 x 1 frame behind eight megabytes of clear codes: each costs a step,
// and the data ends without a pixel.
Bytes WideCodeGifOfClearCodesOnly() {
    return WideCodeGif(1, std::vector<std::uint16_t>(5'000'000, 2048));
}

// A bare DIB: a 40-byte info header, then `pixels`, which end the file.
Bytes BareDib(std::int32_t width, std::int32_t height, std::uint16_t bits,
              std::uint32_t compression, std::uint32_t imageSize, const Bytes& pixels) {
    Bytes file;
    PutU32LE(file, 40);
    PutU32LE(file, static_cast<std::uint32_t>(width));
    PutU32LE(file, static_cast<std::uint32_t>(height));
    PutU16LE(file, 1);
    PutU16LE(file, bits);
    PutU32LE(file, compression);
    PutU32LE(file, imageSize);
    for (int i = 0; i < 4; ++i) {
        PutU32LE(file, 0);  // resolution, colours
    }
    if (bits <= 8) {
        for (std::uint32_t i = 0; i < (1u << bits); ++i) {
            PutU32LE(file, i * 0x010101u);
        }
    }
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// 16384 x 16384 at 24 bits (768 MiB of rows), its image size saying so, and
// 64 KiB of them: not a DIB at all.
Bytes BareDibWhoseSizesDisagree() {
    return BareDib(16384, 16384, 24, 0, 16384u * 16384u * 3u, Bytes(64 * 1024, 0x55));
}

// 16384 x 16384 at 8 bits from 2 KiB of run-length data, whose size the
// header gives rightly: too many pixels per byte to be a picture.
Bytes BareDibRunLengthOfHugePicture() {
    Bytes runs;
    for (int i = 0; i < 1023; ++i) {
        runs.insert(runs.end(), {0, 2, 255, 255});  // delta: 255 right, 255 up
    }
    runs.insert(runs.end(), {0, 0, 0, 1});
    return BareDib(16384, 16384, 8, 1, static_cast<std::uint32_t>(runs.size()), runs);
}

// ---- JPEG XL ----

struct JxlEncoderDeleter {
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};

// A still 1024 x 1024 JPEG XL of `layers` zero-duration layers, each the
// whole canvas and flat (lossless, so each is a few hundred bytes).
Bytes JxlOfFlatLayers(int layers) {
    constexpr std::uint32_t kSide = 1024;
    std::unique_ptr<JxlEncoder, JxlEncoderDeleter> encoder(JxlEncoderCreate(nullptr));
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = info.ysize = kSide;
    info.uses_original_profile = JXL_TRUE;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(encoder.get(), &colour) != JXL_ENC_SUCCESS ||
        JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS ||
        JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 1) !=
            JXL_ENC_SUCCESS) {
        return {};
    }
    const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const Bytes pixels(std::size_t{kSide} * kSide * 3, 0x40);
    for (int layer = 0; layer < layers; ++layer) {
        if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) !=
            JXL_ENC_SUCCESS) {
            return {};
        }
    }
    JxlEncoderCloseInput(encoder.get());
    Bytes out(64 * 1024);
    std::uint8_t* next = out.data();
    std::size_t available = out.size();
    while (JxlEncoderProcessOutput(encoder.get(), &next, &available) == JXL_ENC_NEED_MORE_OUTPUT) {
        const std::size_t used = static_cast<std::size_t>(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        available = out.size() - used;
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return out;
}

// The same with 101 layers: every one is decoded and blended before the one
// picture is shown. Encoding them all would take seconds, so the one-layer
// and two-layer files are compared to find the bytes of a layer that is not
// the last, which are then repeated.
Bytes JxlWithHundredFullSizeLayers() {
    const Bytes one = JxlOfFlatLayers(1);
    const Bytes two = JxlOfFlatLayers(2);
    if (one.empty() || two.size() <= one.size()) {
        return {};
    }
    const std::size_t layerBytes = two.size() - one.size();
    std::size_t sameEnd = 0;  // how many final bytes the two files share
    while (sameEnd < one.size() && one[one.size() - 1 - sameEnd] == two[two.size() - 1 - sameEnd]) {
        ++sameEnd;
    }
    // `two` is `one` with a layer inserted where they stop agreeing from the end.
    const std::size_t at = one.size() - sameEnd;
    if (!std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(at), two.begin())) {
        return {};
    }
    Bytes file(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(at));
    for (int layer = 0; layer < 100; ++layer) {
        file.insert(file.end(), two.begin() + static_cast<std::ptrdiff_t>(at),
                    two.begin() + static_cast<std::ptrdiff_t>(at + layerBytes));
    }
    file.insert(file.end(), one.begin() + static_cast<std::ptrdiff_t>(at), one.end());
    return file;
}

// A codestream the fuzzer found: its header declares a large picture and its
// data fails after the decoder has asked for the output buffer.
Bytes JxlFailingAfterItsHeader() {
    Bytes file = {0xff, 0x0a, 0x2c, 0x10, 0x41, 0x00, 0x16, 0x14, 0x97, 0x3a, 0x13,
                  0x48, 0x9b, 0x8d, 0x10, 0x24, 0xe5, 0x19, 0x24, 0xfe, 0xd7, 0x82,
                  0xac, 0x99, 0xe7, 0xd3, 0xde, 0x47, 0x55, 0x32, 0x22};
    file.insert(file.end(), 33, 0x00);
    file.insert(file.end(), {0x35, 0x53, 0x32, 0xbf, 0xbf, 0x81, 0x7a, 0x29, 0x54, 0x89, 0xb3, 0xf6,
                             0xc1, 0x4e, 0x00, 0x08});
    file.insert(file.end(), 34, 0xff);
    file.insert(file.end(),
                {0x08, 0x60, 0x41, 0x00, 0x00, 0x7c, 0x01, 0xcb, 0x12, 0xa5, 0x42, 0x05,
                 0x52, 0x60, 0x43, 0x63, 0x0c, 0xff, 0x0a, 0x28, 0x10, 0x4e, 0x51, 0x31});
    return file;
}

// ---- JPEG 2000 and AVIF: tiny files declaring pictures of hundreds of MiB ----

// A codestream of a 4 x 4 RGB picture whose size marker is rewritten to
// declare another picture size and tile size.
Bytes J2kWithSizeMarker(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                        std::uint32_t tileHeight) {
    Image picture;
    picture.Create(4, 4, 24);
    Bytes j2k;
    picture.Encode(kFormatJpc, j2k);
    // The start marker, then the size marker: its code, length and
    // capabilities, then width, height, origin x and y, tile width and height.
    constexpr std::size_t kFields = 8;
    if (j2k.size() < kFields + 24 || j2k[2] != 0xFF || j2k[3] != 0x51) {
        return {};
    }
    const std::uint32_t fields[] = {width, height, 0, 0, tileWidth, tileHeight};
    for (std::size_t i = 0; i < 6; ++i) {
        for (int byte = 0; byte < 4; ++byte) {
            j2k[kFields + 4 * i + byte] = static_cast<std::uint8_t>(fields[i] >> (24 - 8 * byte));
        }
    }
    return j2k;
}

// 162 x 524294 pixels in one tile: 256 MiB in the image; the library's
// 32-bit samples of the whole picture would take 1 GiB.
Bytes J2kDeclaringHugePicture() {
    return J2kWithSizeMarker(162, 524294, 162, 524294);
}

// 1048624 x 146 pixels of three components in one tile: within the pixel
// limit, above the limit on samples (a fuzz finding).
Bytes J2kAboveTheSampleLimit() {
    return J2kWithSizeMarker(1048624, 146, 1048624, 146);
}

// 74504 x 45 pixels in tiles of 8 x 8: 55890 tiles, whose coding parameters
// the library sets up as it reads the header (a fuzz finding).
Bytes J2kOfManyTinyTiles() {
    return J2kWithSizeMarker(74504, 45, 8, 8);
}

// The bytes of a fuzz finding, kept as it was found.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// 8 x 5373969 pixels in tiles of 406280 rows, of which the file codes only
// the first: a legal picture of 123 MiB from 286 bytes (a fuzz finding). It
// costs about three pictures: its 32-bit samples (217 MB) are within the
// one-pass budget, so the library holds them all beside the picture. The
// bound keeps it from growing.
Bytes J2kOfTallTiles() {
    return FromHex(
        "ff4fff51002f000000000008005200110000000000000000000000080006330800000000"
        "0000000000030707010101011e0140ff52000c00000001000304040001ff5c000d404048"
        "4850484850434850ff6400250001437265614e0064206279234f60656e4a504547207665"
        "7273696f6e20322e352e30ff90000a0000000000a50001ff93c7d40405dfc7d40408dfc3"
        "e70209cfc00802bfa708dfc3e70209cf557c000040610000bfc1f38183e7051f1009cb09"
        "bf0003c7da0a000cff61b13fd3ed05000b3c63b18fc3ea043f300b6087d40c0405dfc7d4"
        "0408dfc3e70209cf40f002bfa708dfc3e70209cf557c000040610000bfc1f38183e7051f"
        "1009cb09bf0003c7da0a000cff61b13f23ed05000b3c63b18fc3ea040630427fffd9");
}

// A lossless WebP of 11272 x 7297 pixels (235 MiB as our picture) in 90
// bytes, a fuzz finding: libwebp keeps the whole picture as 32-bit pixels
// while it decodes, so it costs the picture, four thirds of it beside and
// the decoder's tables: under three pictures.
Bytes WebpLosslessOf82Megapixels() {
    return FromHex(
        "5249464652000000574542505650384c440000002f072c2017993244f43f3511d1ff8041"
        "b6910a73efeff8771002811406f3028124b5fda156c837028cab70048f802421690c4711"
        "a6ffffffffffffffff0a83eac66f1d85c100");
}

// A lossless WebP of 16383 x 16384 pixels in 90 bytes whose data runs out
// (a fuzz finding): refused at once. libwebp reserves its 32-bit picture
// (1 GiB) before it decodes, but touches only the rows it reached.
Bytes WebpLosslessOfTheLargestSizeCutShort() {
    return FromHex(
        "5249464652000000574542505650384c460000002ffeffff0f993244f43f3611d1ff8041"
        "b6910a73efeff8771002811406f3028124b5fda156c836028cab70048f802421690c4711"
        "a68fca08b470b28ec10a83eac66f1d85c100");
}

struct AvifDeleter {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};

// A flat 4:2:0 picture coded by libavif at its fastest and coarsest: a few
// hundred bytes for 48 MiB of picture.
Bytes FlatAvif(std::uint32_t width, std::uint32_t height) {
    std::unique_ptr<avifImage, AvifDeleter> image(
        avifImageCreate(width, height, 8, AVIF_PIXEL_FORMAT_YUV420));
    std::unique_ptr<avifEncoder, AvifDeleter> encoder(avifEncoderCreate());
    if (!image || !encoder) {
        return {};
    }
    // libavif 1.0 reports a failed allocation; 0.11 returns nothing.
#if AVIF_VERSION >= 1000000
    if (avifImageAllocatePlanes(image.get(), AVIF_PLANES_YUV) != AVIF_RESULT_OK) {
        return {};
    }
#else
    avifImageAllocatePlanes(image.get(), AVIF_PLANES_YUV);
#endif
    for (int plane = 0; plane < 3; ++plane) {
        const std::uint32_t rows = plane == 0 ? height : (height + 1) / 2;
        std::memset(image->yuvPlanes[plane], 100 + 20 * plane,
                    static_cast<std::size_t>(image->yuvRowBytes[plane]) * rows);
    }
    encoder->speed = AVIF_SPEED_FASTEST;
    encoder->maxThreads = 1;
    encoder->minQuantizer = encoder->maxQuantizer = AVIF_QUANTIZER_WORST_QUALITY;
    avifRWData out = AVIF_DATA_EMPTY;
    Bytes file;
    if (avifEncoderWrite(encoder.get(), image.get(), &out) == AVIF_RESULT_OK) {
        file.assign(out.data, out.data + out.size);
    }
    avifRWDataFree(&out);
    return file;
}

// An AVIF grid of `columns` x `rows` tiles, each declaring `tileSide`
// pixels a side in its 'ispe' and all sharing the coded data of one flat
// 64 x 64 picture; the grid declares the picture its tiles would make,
// clamped to 16384 a side (within the pixel limit).
Bytes AvifGrid(std::uint32_t columns, std::uint32_t rows, std::uint32_t tileSide) {
    const Bytes tile = FlatAvif(64, 64);
    if (tile.empty()) {
        return {};
    }
    const auto meta = FindBox(tile, "meta").subspan(4);
    const auto av1c = FindBox(FindBox(FindBox(meta, "iprp"), "ipco"), "av1C");
    const auto coded = FindBox(tile, "mdat");
    const std::uint32_t tiles = columns * rows;
    const std::uint32_t outputWidth = std::min<std::uint32_t>(16384, columns * tileSide);
    const std::uint32_t outputHeight = std::min<std::uint32_t>(16384, rows * tileSide);
    Bytes grid = {0, 1, static_cast<std::uint8_t>(rows - 1),
                  static_cast<std::uint8_t>(columns - 1)};
    PutU32BE(grid, outputWidth);  // 32-bit fields (flags 1)
    PutU32BE(grid, outputHeight);
    const auto body = [&](std::uint32_t dataAt) {
        Bytes out = {0, 0, 0, 0};
        AppendBox(out, "hdlr", {0, 0, 0, 0, 0, 0, 0, 0, 'p', 'i', 'c', 't', 0,
                                0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0});
        AppendBox(out, "pitm", {0, 0, 0, 0, 0, 1});
        Bytes iloc = {1, 0, 0, 0, 0x44, 0x00};  // version 1: a construction method
        PutU16BE(iloc, tiles + 1);
        Bytes iinf = {0, 0, 0, 0};
        PutU16BE(iinf, tiles + 1);
        Bytes dimg;
        PutU16BE(dimg, 1);
        PutU16BE(dimg, tiles);
        Bytes ipma = {0, 0, 0, 0};
        PutU32BE(ipma, tiles + 1);
        for (std::uint32_t id = 1; id <= tiles + 1; ++id) {
            const bool isGrid = id == 1;
            PutU16BE(iloc, id);
            iloc.insert(iloc.end(), {0, 0, 0, 0, 0, 1});  // file offsets, no base, one extent
            PutU32BE(iloc, isGrid ? dataAt : dataAt + static_cast<std::uint32_t>(grid.size()));
            PutU32BE(iloc, static_cast<std::uint32_t>(isGrid ? grid.size() : coded.size()));
            Bytes infe = {2, 0, 0, 0};
            PutU16BE(infe, id);
            infe.insert(infe.end(), {0, 0});
            const char* type = isGrid ? "grid" : "av01";
            infe.insert(infe.end(), type, type + 4);
            infe.push_back(0);
            AppendBox(iinf, "infe", infe);
            if (!isGrid) {
                PutU16BE(dimg, id);
            }
            PutU16BE(ipma, id);
            if (isGrid) {
                ipma.insert(ipma.end(), {1, 0x03});  // the grid's ispe
            } else {
                ipma.insert(ipma.end(), {2, 0x81, 0x02});  // av1C (essential), the tiles' ispe
            }
        }
        Bytes iref = {0, 0, 0, 0};
        AppendBox(iref, "dimg", dimg);
        Bytes tileExtent = {0, 0, 0, 0};
        PutU32BE(tileExtent, tileSide);
        PutU32BE(tileExtent, tileSide);
        Bytes gridExtent = {0, 0, 0, 0};
        PutU32BE(gridExtent, outputWidth);
        PutU32BE(gridExtent, outputHeight);
        Bytes ipco;
        AppendBox(ipco, "av1C", Bytes(av1c.begin(), av1c.end()));
        AppendBox(ipco, "ispe", tileExtent);
        AppendBox(ipco, "ispe", gridExtent);
        Bytes iprp;
        AppendBox(iprp, "ipco", ipco);
        AppendBox(iprp, "ipma", ipma);
        AppendBox(out, "iloc", iloc);
        AppendBox(out, "iinf", iinf);
        AppendBox(out, "iref", iref);
        AppendBox(out, "iprp", iprp);
        return out;
    };
    Bytes file;
    AppendBox(file, "ftyp", {'a', 'v', 'i', 'f', 0,   0,   0,   0,   'a', 'v',
                             'i', 'f', 'm', 'i', 'f', '1', 'm', 'i', 'a', 'f'});
    const auto dataAt = static_cast<std::uint32_t>(file.size() + 8 + body(0).size() + 8);
    AppendBox(file, "meta", body(dataAt));
    Bytes mdat = grid;
    mdat.insert(mdat.end(), coded.begin(), coded.end());
    AppendBox(file, "mdat", mdat);
    return file;
}

// ---- WMF ----

// A placeable WMF of `side` x `side` pixels (96 units to the inch) with a
// grey brush and `count` squares of `square` pixels a side, spread over the
// picture (each the whole picture when `square` is `side`).
Bytes WmfOfSquares(int side, int count, int square) {
    testing::WmfWriter wmf;
    wmf.Brush(testing::Rgb(90, 90, 90)).NullPen();
    const int room = side - square;
    for (int i = 0; i < count; ++i) {
        const int x = room > 0 ? (i * 37) % room : 0;
        const int y = room > 0 ? (i * 91) % room : 0;
        wmf.Rectangle(x, y, x + square, y + square);
    }
    return wmf.Build(true, 0, 0, side, side, 96);
}

// ---- TIFF ----

// One directory entry: SHORT (3) or LONG (4) values.
struct TiffField {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> values;
};
constexpr std::uint32_t kTiffDataOffset = 0xFFFFFFFF;  // stands for where `data` lands

// A little-endian TIFF of one directory (fields in tag order), the values
// that do not fit an entry behind it, then `data`.
Bytes TiffFile(const std::vector<TiffField>& fields, const Bytes& data) {
    const std::size_t ifdBytes = 2 + 12 * fields.size() + 4;
    std::size_t extraBytes = 0;
    for (const TiffField& f : fields) {
        const std::size_t bytes = f.values.size() * (f.type == 3 ? 2 : 4);
        extraBytes += bytes > 4 ? bytes : 0;
    }
    const auto dataAt = static_cast<std::uint32_t>(8 + ifdBytes + extraBytes);
    Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    Bytes extra;
    file.push_back(static_cast<std::uint8_t>(fields.size()));
    file.push_back(0);
    const auto put = [](Bytes& out, std::uint16_t type, std::uint32_t value) {
        const std::uint32_t v = value == kTiffDataOffset ? 0 : value;
        for (int i = 0; i < (type == 3 ? 2 : 4); ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    for (const TiffField& f : fields) {
        Bytes values;
        for (const std::uint32_t v : f.values) {
            put(values, f.type, v == kTiffDataOffset ? dataAt : v);
        }
        file.insert(file.end(),
                    {static_cast<std::uint8_t>(f.tag), static_cast<std::uint8_t>(f.tag >> 8),
                     static_cast<std::uint8_t>(f.type), 0});
        put(file, 4, static_cast<std::uint32_t>(f.values.size()));
        if (values.size() <= 4) {
            values.resize(4, 0);
            file.insert(file.end(), values.begin(), values.end());
        } else {
            put(file, 4, static_cast<std::uint32_t>(8 + ifdBytes + extra.size()));
            extra.insert(extra.end(), values.begin(), values.end());
        }
    }
    file.insert(file.end(), 4, 0);  // no next directory
    file.insert(file.end(), extra.begin(), extra.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// A Deflate-compressed picture whose strips or tiles (`pieces` of them) all
// point at the same ten bytes of a zlib stream.
Bytes TiffWithoutData(std::uint32_t side, std::uint16_t samples, std::uint16_t bits,
                      std::uint32_t tileHeight = 0, std::uint32_t tileWidth = 0) {
    const std::uint32_t pieces = tileHeight == 0 ? 1 : (side / tileWidth) * (side / tileHeight);
    const std::vector<std::uint32_t> offsets(pieces, kTiffDataOffset);
    const std::vector<std::uint32_t> counts(pieces, 10);
    std::vector<TiffField> fields = {
        {256, 4, {side}},
        {257, 4, {side}},
        {258, 3, {bits}},
        {259, 3, {8}},                       // Deflate
        {262, 3, {samples >= 3 ? 2u : 1u}},  // RGB or grey
    };
    if (tileHeight == 0) {
        fields.push_back({273, 4, offsets});
    }
    fields.push_back({277, 3, {samples}});
    if (tileHeight == 0) {
        fields.push_back({278, 4, {side}});
        fields.push_back({279, 4, counts});
    }
    fields.push_back({284, 3, {1}});
    if (tileHeight != 0) {
        fields.push_back({322, 4, {tileWidth}});
        fields.push_back({323, 4, {tileHeight}});
        fields.push_back({324, 4, offsets});
        fields.push_back({325, 4, counts});
    }
    return TiffFile(fields, {0x78, 0x9c, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x60, 0x14, 0x0c});
}

struct TiffDeleter {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// An ordinary RGB TIFF written by libtiff, all of it one strip: JPEG (as
// `tiffcp -c jpeg -r N` writes it, YCbCr) or Deflate in separate planes.
Bytes TiffInOneStrip(std::uint32_t side, bool jpeg) {
    std::FILE* temporary = std::tmpfile();
    if (temporary == nullptr) {
        return {};
    }
    const int fd = ::dup(::fileno(temporary));
    std::unique_ptr<TIFF, TiffDeleter> tif(TIFFFdOpen(fd, "one-strip.tif", "w"));
    if (!tif) {
        std::fclose(temporary);
        return {};
    }
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, side);
    if (jpeg) {
        TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif.get(), TIFFTAG_JPEGQUALITY, 75);
    } else {
        TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    }
    const std::uint16_t planes = jpeg ? 1 : 3;
    Bytes row(static_cast<std::size_t>(side) * (jpeg ? 3 : 1));
    for (std::uint16_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t y = 0; y < side; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                row[i] = static_cast<std::uint8_t>((i * 3 + y + 70 * plane) / 16);
            }
            if (TIFFWriteScanline(tif.get(), row.data(), y, plane) < 0) {
                std::fclose(temporary);
                return {};
            }
        }
    }
    tif.reset();
    Bytes file;
    std::rewind(temporary);
    std::uint8_t buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, temporary)) > 0;) {
        file.insert(file.end(), buffer, buffer + n);
    }
    std::fclose(temporary);
    return file;
}

enum class Expect { kRefused, kDecoded };

struct HostileCase {
    const char* name;
    std::function<Bytes()> make;
    Expect expect;
    std::uint64_t peakMiB;  // most resident memory the attempt may reach
    int cpuSeconds = 10;    // CPU time the child may take
    // Address space a refused file may reserve (0: as much as peakMiB); a
    // buffer reserved for the picture the stream declares, never touched,
    // costs no memory.
    std::uint64_t addressMiB = 0;
    // Decoded as shrink-on-load asks, as small as the decoder can.
    bool shrunkOnLoad = false;
};

// What the child reports: "ok WxH" or "refused <reason>". A decoded
// picture is also converted to sRGB, as a batch does when its output cannot
// carry the profile; a profile refused then is said after a semicolon.
std::string DecodeAndDescribe(const Bytes& file, bool shrunkOnLoad) {
    const SmallestDecodeSize smallest = [](std::int32_t, std::int32_t, const ImageMetadata&) {
        return std::pair<std::int32_t, std::int32_t>{1, 1};
    };
    Image image;
    if (image.Decode(file.data(), file.size(), kFormatUnknown,
                     shrunkOnLoad ? &smallest : nullptr)) {
        std::string reason;
        const bool converted = ConvertToSrgb(image, reason);
        return "ok " + std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) +
               (image.DecodedInPart() ? " damaged" : "") + (converted ? "" : "; " + reason);
    }
    return std::string("refused ") + Describe(image.LastStatus());
}

const HostileCase kHostileCases[] = {
    {"PngHeaderOf16384SquaredWithoutPixels", PngDeclaringHugeSize, Expect::kRefused, 300},
    {"PngAboveThePixelLimit", PngAboveThePixelLimit, Expect::kRefused, 100},
    // An interlaced RGBA picture (64 MiB: colour and alpha planes) is held
    // once, the passes combined into it row by row, also inside an icon.
    {"InterlacedRgbaPng", [] { return InterlacedRgbaPng(4096, 4096); }, Expect::kDecoded, 64 + 16},
    {"IcoOfInterlacedRgbaPng", [] { return IcoHoldingPng(InterlacedRgbaPng(4096, 4096)); },
     Expect::kDecoded, 64 + 16},
    {"WebpWithExifOfManyPrefixes", WebpWithExifOfManyPrefixes, Expect::kDecoded, 100},
    // ---- PNG, WebP, HEIF: small files that used to cost gigabytes ----
    {"PngBehind300ZtxtChunks", [] { return PngBehindTextChunks("zTXt", 300); }, Expect::kDecoded,
     100},
    {"PngBehind300ItxtChunks", [] { return PngBehindTextChunks("iTXt", 300); }, Expect::kDecoded,
     100},
    {"WebpLosslessHeaderOnly", WebpLosslessHeaderOnly, Expect::kRefused, 100},
    {"WebpCanvasWithoutImage", WebpCanvasWithoutImage, Expect::kRefused, 100},
    {"PngTextChunkClaiming1GiB", PngWithTextChunkClaiming1GiB, Expect::kRefused, 100},
    // The canvas is the picture shown (1 GiB with alpha, 768 MiB without):
    // it may be held once, with a little to spare, never twice.
    {"WebpAnimationOnePixelOnHugeCanvas", [] { return WebpAnimationWithOnePixelFrame(true); },
     Expect::kDecoded, 1024 * 13 / 10},
    {"WebpOpaqueAnimationOnePixelOnHugeCanvas",
     [] { return WebpAnimationWithOnePixelFrame(false); }, Expect::kDecoded, 768 * 13 / 10},
    {"HeifStreamLargerThanItsDeclaredSize", [] { return HeifFile(EncodeHevcPicture(512), 64, 1); },
     Expect::kRefused, 100},
    {"HeifWith19990Items", [] { return HeifFile(EncodeHevcPicture(16), 16, 19990); },
     Expect::kRefused, 100},
    {"JpegHeaderOf16384SquaredWithoutScanData", JpegHeaderOf16384SquaredWithoutScanData,
     Expect::kRefused, 100},
    {"JpegWithEmptyProgressiveScans", JpegWithEmptyProgressiveScans, Expect::kRefused, 100},
    {"JpegWithManyTinyProgressiveScans", JpegWithManyTinyProgressiveScans, Expect::kRefused, 100},
    // Arithmetic coding: the least data follows from the coder's least cost
    // per block; a progressive picture's held coefficients from the data.
    {"ArithmeticJpegWithOneByteOfScanData", ArithmeticJpegWithOneByteOfScanData, Expect::kRefused,
     100},
    {"ArithmeticProgressiveJpegOfFewBytes", ArithmeticProgressiveJpegOfFewBytes, Expect::kRefused,
     100},
    // Flat pictures the coder writes in a few hundred bytes still decode: the
    // picture (48 MiB) once, and the progressive one's coefficients beside it.
    {"ArithmeticJpegFlat", [] { return FlatJpeg(4096, false, {}, true); }, Expect::kDecoded, 100},
    {"ArithmeticProgressiveJpegFlat", [] { return FlatJpeg(4096, false, {}, true, true); },
     Expect::kDecoded, 48 + 96 + 30},
    {"JxlFailingAfterItsHeader", JxlFailingAfterItsHeader, Expect::kRefused, 100, 10, 300},
    {"JxlWithHundredFullSizeLayers", JxlWithHundredFullSizeLayers, Expect::kRefused, 100, 2},
    // The picture is held once; the library's samples of a band come on top.
    {"J2kDeclaringHugePicture", J2kDeclaringHugePicture, Expect::kDecoded, 256 * 14 / 10, 30},
    // The picture is held once, libavif's 4:2:0 planes (half as much) beside it.
    {"AvifFlatPicture", [] { return FlatAvif(4096, 4096); }, Expect::kDecoded, 48 * 2},
    // AVIF grids: libavif makes a decoder per tile before decoding any, so
    // a grid may have one tile per 512 x 512 pixels of its picture.
    {"AvifGridOf64x64TilesOf4096", [] { return AvifGrid(64, 64, 4096); }, Expect::kRefused, 100},
    {"AvifGridOf128x128TilesOf8192", [] { return AvifGrid(128, 128, 8192); }, Expect::kRefused,
     100},
    {"AvifGridOf64x64TilesOf256", [] { return AvifGrid(64, 64, 256); }, Expect::kRefused, 100},
    {"AvifGridOf48x48TilesOf256", [] { return AvifGrid(48, 48, 256); }, Expect::kRefused, 100},
    // A grid at its bound: the picture (48 MiB), libavif's planes and the
    // tiles' 64 decoders.
    {"AvifGridOf8x8TilesOf512", [] { return AvifGrid(8, 8, 512); }, Expect::kDecoded, 150},
    {"J2kOfManyTinyTiles", J2kOfManyTinyTiles, Expect::kRefused, 100},
    {"J2kAboveTheSampleLimit", J2kAboveTheSampleLimit, Expect::kRefused, 100},
    {"J2kOfTallTiles", J2kOfTallTiles, Expect::kDecoded, 123 * 7 / 2, 30},
    // Shrink-on-load leaves out every level coded: two in the huge
    // picture, whose picture (16 MiB) and library samples of one pass
    // (64 MiB, held twice while it decodes) are a sixteenth of the whole
    // ones; three in the tall tiles, a sixty-fourth (3 MiB and 8 MiB).
    {"J2kDeclaringHugePictureShrunkOnLoad", J2kDeclaringHugePicture, Expect::kDecoded,
     16 + 2 * 64 + 10, 30, 0, true},
    {"J2kOfTallTilesShrunkOnLoad", J2kOfTallTiles, Expect::kDecoded, 3 + 2 * 8 + 10, 30, 0, true},
    {"WebpLosslessOf82Megapixels", WebpLosslessOf82Megapixels, Expect::kDecoded, 235 * 3, 30},
    {"WebpLosslessOfTheLargestSizeCutShort", WebpLosslessOfTheLargestSizeCutShort, Expect::kRefused,
     100, 10, 1024 + 100},
    // ---- WMF: the canvas follows the records that draw, the work the canvas ----
    // 60 bytes declaring 16384 x 16384 and drawing nothing.
    {"WmfDeclaring16384SquaredDrawingNothing", [] { return WmfOfSquares(16384, 0, 0); },
     Expect::kRefused, 100},
    // 840 KB of rectangles, each over the whole 4096 x 4096 picture: the
    // raster (64 MiB) until the work budget stops the playing.
    {"WmfOf60000FullPictureRectangles", [] { return WmfOfSquares(4096, 60000, 4096); },
     Expect::kRefused, 100},
    // Forty of them are within the budget: the raster and the picture.
    // A dense drawing of 200000 small shapes is no work to refuse.
    {"WmfOf200000SmallSquares", [] { return WmfOfSquares(1024, 200000, 12); }, Expect::kDecoded,
     100},
    {"WmfOf40FullPictureRectangles", [] { return WmfOfSquares(4096, 40, 4096); }, Expect::kDecoded,
     64 + 48 + 20},
    // ---- TIFF: data before buffers, strips read once ----
    {"TiffDeflateStripOf16384SquaredWithoutData", [] { return TiffWithoutData(16384, 3, 8); },
     Expect::kRefused, 100},
    {"TiffOf16SamplesOf16BitsWithoutData", [] { return TiffWithoutData(4096, 16, 16); },
     Expect::kRefused, 100},
    {"TiffOf16384RowTilesWithoutData", [] { return TiffWithoutData(16384, 3, 8, 16384, 1024); },
     Expect::kRefused, 100},
    // A whole picture in one strip is decoded once, row by row: the picture
    // (48 MiB) and libtiff's strip of coded data. Decoding it again for each
    // band took minutes.
    {"TiffJpegInOneStrip", [] { return TiffInOneStrip(4096, true); }, Expect::kDecoded, 48 + 24, 5},
    {"TiffPlanarDeflateInOneStrip", [] { return TiffInOneStrip(4096, false); }, Expect::kDecoded,
     48 + 24, 5},
    // ---- colour profiles: the picture decodes, a bad profile goes or is refused ----
    // The picture (12 MiB) once; the plain conversion, a row at a time.
    {"CmykJpegWithoutProfile", [] { return FlatJpeg(2048, true, {}); }, Expect::kDecoded, 100},
    // Little CMS would clear the whole table before reading it; the
    // context's memory bound refuses it, and the inks take the plain way.
    {"CmykJpegWithProfileDeclaringHugeTable",
     [] { return FlatJpeg(256, true, CmykProfileDeclaringHugeTable()); }, Expect::kDecoded, 100},
    {"JpegWithProfileCutShort",
     [] { return FlatJpeg(256, false, CutShort(RgbProfileWithCurvesCutShort(), 20)); },
     Expect::kDecoded, 100},
    {"JpegWithProfileCurvesCutShort",
     [] { return FlatJpeg(256, false, RgbProfileWithCurvesCutShort()); }, Expect::kDecoded, 100},
    {"JpegWithProfileClaimingABillionTags",
     [] { return FlatJpeg(256, false, ProfileClaimingABillionTags()); }, Expect::kDecoded, 100},
    // ---- variants other readers take: floating-point TIFF, GIF of code size 11, bare DIBs ----
    {"FloatTiffWithNanAndInfinities", FloatTiffWithNanAndInfinities, Expect::kDecoded, 40},
    {"WideCodeGifOfHugeFrame", WideCodeGifOfHugeFrame, Expect::kRefused, 40},
    {"WideCodeGifOfClearCodesOnly", WideCodeGifOfClearCodesOnly, Expect::kRefused, 40},
    {"BareDibWhoseSizesDisagree", BareDibWhoseSizesDisagree, Expect::kRefused, 40},
    {"BareDibRunLengthOfHugePicture", BareDibRunLengthOfHugePicture, Expect::kRefused, 40},
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, IsRefusedOrDecodedWithinItsMemoryBound) {
    if (!testing::AddressSpaceLimitsWork()) {
        GTEST_SKIP() << "address-space limits do not work under sanitizers";
    }
    const HostileCase& c = GetParam();
    const Bytes file = c.make();
    // A generator's freed memory may stay resident, and the child would
    // start with it.
    ::malloc_trim(0);
    // The address-space limit only keeps a runaway attempt off the machine;
    // the bound is on what the child really touched.
    const testing::ChildOutcome outcome = testing::RunInLimitedChild(
        4096 * kMiB, c.cpuSeconds, [&] { return DecodeAndDescribe(file, c.shrunkOnLoad); });
    ASSERT_TRUE(outcome.finished) << c.name << ": child ended by signal " << outcome.signal
                                  << " after " << outcome.cpuSeconds << " s of CPU";
    if (c.expect == Expect::kRefused) {
        EXPECT_EQ(outcome.report.rfind("refused", 0), 0u) << c.name << ": " << outcome.report;
    } else {
        EXPECT_EQ(outcome.report.rfind("ok", 0), 0u) << c.name << ": " << outcome.report;
    }
    EXPECT_LE(static_cast<std::uint64_t>(outcome.peakKiB), c.peakMiB * 1024)
        << c.name << " (" << file.size() << " bytes): " << outcome.report;
    // A refusal must come before the big allocations, not from one that failed.
    if (c.expect == Expect::kRefused) {
        EXPECT_LE(static_cast<std::uint64_t>(outcome.addressGrowthKiB),
                  (c.addressMiB != 0 ? c.addressMiB : c.peakMiB) * 1024)
            << c.name << ": address space grew while the file was refused";
    }
    std::cout << c.name << ": peak resident " << outcome.peakKiB / 1024 << " MiB, address space +"
              << outcome.addressGrowthKiB / 1024 << " MiB, " << outcome.cpuSeconds
              << " s CPU: " << outcome.report << "\n";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- checked in this process: headers refused before the image is allocated ----

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           p[0];
}

void PutLittleEndian(std::uint8_t* p, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8) {
        p[i] = static_cast<std::uint8_t>(value);
    }
}

void PutBigEndian(std::uint8_t* p, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) {
        p[i] = static_cast<std::uint8_t>(value);
    }
}

// A file of `format` whose declared size is above the pixel limit: a valid
// file with its size patched to 20000 x 20000 where our encoder writes the
// format, a header written by hand where it does not or where the patch
// would not reach the limit.
Bytes WithHugeSize(std::uint32_t format) {
    const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    switch (format) {
        case kFormatWbmp:  // type 0, fixed header, 20000 x 20000 as multi-byte integers
            return {0, 0, 0x81, 0x9C, 0x20, 0x81, 0x9C, 0x20, 0xFF, 0x00};
        case kFormatPnm:
            return text("P6 20000 20000 255\n\x01\x02\x03");
        case kFormatPgx:
            return text("PG ML + 8 40000 40000\n\x01");
        case kFormatRas: {  // magic, 70000 x 70000, 8 bits, standard type, no map
            Bytes ras(32);
            const std::uint32_t fields[8] = {0x59A66A95u, 70000, 70000, 8, 0, 1, 0, 0};
            for (int i = 0; i < 8; ++i) {
                PutBigEndian(&ras[4 * static_cast<std::size_t>(i)], fields[i], 4);
            }
            return ras;
        }
        case kFormatWmf:  // a placeable box of 30000 inches
            return testing::WmfWriter().Build(true, 0, 0, 30000, 30000, 1);
        default:
            break;
    }
    const bool grey = format == kFormatJpg || format == kFormatJp2 || format == kFormatJpc;
    Bytes data = EncodeOrFail(
        MakePicture(grey ? Picture::kGrey : Picture::kPalette, Transparency::kNone, 8, 8), format);
    switch (format) {
        case kFormatJpg:
            for (std::size_t i = 2; i + 9 < data.size(); ++i) {
                if (data[i] == 0xFF && data[i + 1] == 0xC0) {
                    PutBigEndian(&data[i + 5], 20000, 2);
                    PutBigEndian(&data[i + 7], 20000, 2);
                    break;
                }
            }
            break;
        case kFormatPng:  // IHDR data starts at 16; its CRC follows at 29
            PutBigEndian(&data[16], 20000, 4);
            PutBigEndian(&data[20], 20000, 4);
            PutBigEndian(&data[29], static_cast<std::uint32_t>(crc32(0, &data[12], 17)), 4);
            EXPECT_EQ(BigEndian32(&data[16]), 20000u);
            break;
        case kFormatGif:  // screen size, then the frame's size after the colour map
            data[6] = data[8] = static_cast<std::uint8_t>(20000 & 0xFF);
            data[7] = data[9] = static_cast<std::uint8_t>(20000 >> 8);
            for (std::size_t i = 13 + 3 * 256; i + 9 < data.size(); ++i) {
                if (data[i] == 0x2C) {
                    data[i + 5] = data[i + 7] = static_cast<std::uint8_t>(20000 & 0xFF);
                    data[i + 6] = data[i + 8] = static_cast<std::uint8_t>(20000 >> 8);
                    break;
                }
            }
            break;
        case kFormatBmp:  // width and height of the info header
        case kFormatIco:  // the same in the first entry's header (twice the height)
        {
            const std::size_t header = format == kFormatBmp ? 14 : LittleEndian32(&data[18]);
            PutLittleEndian(&data[header + 4], 20000, 4);
            PutLittleEndian(&data[header + 8], format == kFormatBmp ? 20000 : 40000, 4);
        } break;
        case kFormatTga:
            PutLittleEndian(&data[12], 20000, 2);
            PutLittleEndian(&data[14], 20000, 2);
            break;
        case kFormatPcx:  // window and bytes per line
            PutLittleEndian(&data[8], 19999, 2);
            PutLittleEndian(&data[10], 19999, 2);
            PutLittleEndian(&data[66], 20000, 2);
            break;
        case kFormatJp2:  // the image header box, then the code stream's size marker
        case kFormatJpc:
            for (std::size_t i = 0; i + 30 < data.size(); ++i) {
                if (format == kFormatJp2 && data[i] == 'i' && data[i + 1] == 'h' &&
                    data[i + 2] == 'd' && data[i + 3] == 'r') {
                    PutBigEndian(&data[i + 4], 20000, 4);
                    PutBigEndian(&data[i + 8], 20000, 4);
                }
                if (data[i] == 0xFF && data[i + 1] == 0x51) {
                    for (const std::size_t field : {6, 10, 22, 26}) {  // image and tile sides
                        PutBigEndian(&data[i + field], 20000, 4);
                    }
                    break;
                }
            }
            break;
        case kFormatTif: {  // little-endian; width and length entries of the first directory
            std::uint32_t ifd = data[4] | (data[5] << 8) | (data[6] << 16) | (data[7] << 24);
            const unsigned entries = data[ifd] | (data[ifd + 1] << 8);
            for (unsigned e = 0; e < entries; ++e) {
                std::uint8_t* entry = &data[ifd + 2 + 12 * e];
                const unsigned tag = entry[0] | (entry[1] << 8);
                if (tag == 256 || tag == 257) {
                    entry[8] = static_cast<std::uint8_t>(20000 & 0xFF);
                    entry[9] = static_cast<std::uint8_t>(20000 >> 8);
                }
            }
            break;
        }
    }
    return data;
}

// Every decoder refuses a declared size above the limit before it allocates
// the image (the allocation probe above sees every operator new). TGA and
// WBMP check first that the data can hold the rows, and say so.
TEST(HostileHeaders, HugeDeclaredSizeIsRefusedBeforeAllocating) {
    const std::pair<std::uint32_t, ImageStatus> cases[] = {
        {kFormatBmp, ImageStatus::kTooLarge},    {kFormatGif, ImageStatus::kTooLarge},
        {kFormatJpg, ImageStatus::kTooLarge},    {kFormatPng, ImageStatus::kTooLarge},
        {kFormatIco, ImageStatus::kTooLarge},    {kFormatTif, ImageStatus::kTooLarge},
        {kFormatTga, ImageStatus::kNotAnImage},  {kFormatPcx, ImageStatus::kTooLarge},
        {kFormatWbmp, ImageStatus::kNotAnImage}, {kFormatWmf, ImageStatus::kTooLarge},
        {kFormatJp2, ImageStatus::kTooLarge},    {kFormatJpc, ImageStatus::kTooLarge},
        {kFormatPgx, ImageStatus::kTooLarge},    {kFormatPnm, ImageStatus::kTooLarge},
        {kFormatRas, ImageStatus::kTooLarge},
    };
    for (const auto& [format, status] : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        const Bytes data = WithHugeSize(format);
        const Codec* codec = CodecForFormat(format);
        ASSERT_NE(codec, nullptr);
        Image image;
        largestAllocation = 0;
        EXPECT_EQ(codec->Decode(data, image), status);
        EXPECT_LT(largestAllocation.load(), std::size_t{1} << 20);
        EXPECT_FALSE(image.IsValid());
    }
}

// Where the entropy-coded data of the first scan of `jpeg` begins.
std::size_t FirstScanData(const Bytes& jpeg) {
    for (std::size_t i = 2; i + 3 < jpeg.size();) {
        const std::size_t segmentEnd = i + 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
        if (jpeg[i + 1] == 0xDA) {
            return segmentEnd;
        }
        i = segmentEnd;
    }
    return jpeg.size();
}

// Headers of a picture with nothing, or next to nothing, where its pixels
// belong: refused, rather than converted into a grey picture of that size.
TEST(HostileHeaders, JpegWithoutImageDataIsRefused) {
    const Bytes baseline =
        EncodeOrFail(MakePicture(Picture::kColour, Transparency::kNone, 64, 64), kFormatJpg);
    const std::size_t data = FirstScanData(baseline);
    ASSERT_LT(data + 100, baseline.size());
    std::size_t scanHeader = data - 2;
    while (baseline[scanHeader] != 0xFF || baseline[scanHeader + 1] != 0xDA) {
        --scanHeader;
    }
    // The headers up to `headersEnd`, then `dataBytes` of the scan's data.
    const auto cut = [&](std::size_t headersEnd, std::size_t dataBytes) {
        Bytes file(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(headersEnd));
        file.insert(file.end(), baseline.begin() + static_cast<std::ptrdiff_t>(data),
                    baseline.begin() + static_cast<std::ptrdiff_t>(data + dataBytes));
        file.insert(file.end(), {0xFF, 0xD9});
        return file;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"a scan without data", cut(data, 0)},
        {"no scan at all", cut(scanHeader, 0)},
        // 64 x 64 in 4:2:0 is 96 blocks; even a flat picture needs a bit each.
        {"four bytes of data for 96 blocks", cut(data, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        EXPECT_FALSE(image.Decode(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(image.LastStatus(), ImageStatus::kNoImageData);
        EXPECT_STREQ(Describe(image.LastStatus()), "no image data");
    }
}

// ---- hostile metadata: EXIF, XMP and profile blocks ----

// Hostile blocks: none may crash, loop or be taken as readable when its
// first directory does not lie inside it.
TEST(HostileMetadata, ExifBlocksAreRefusedOrReadWithinBounds) {
    const Bytes good = ExifBuilder().Build(1, 640, 480);
    auto with = [&good](const std::function<void(Bytes&)>& change) {
        Bytes block = good;
        change(block);
        return block;
    };
    struct Case {
        const char* name;
        Bytes block;
        bool readable;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"header only", Bytes(good.begin(), good.begin() + 8), false},
        {"wrong magic", with([](Bytes& b) { b[2] = 43; }), false},
        {"first directory past the end", with([](Bytes& b) {
             b[4] = 0xF0;
             b[5] = 0xFF;
         }),
         false},
        {"entry count past the end", with([](Bytes& b) {
             b[8] = 0xFF;
             b[9] = 0xFF;
         }),
         false},
        {"cut inside the first directory", Bytes(good.begin(), good.begin() + 40), false},
        // The sub-directory link points back at IFD0, or past the end.
        {"sub-directory loops to IFD0", with([](Bytes& b) { b[10 + 4 * 12 + 8] = 8; }), true},
        {"sub-directory past the end", with([](Bytes& b) { b[10 + 4 * 12 + 9] = 0x7F; }), true},
    };
    for (const Case& c : cases) {
        Bytes block = c.block;
        EXPECT_EQ(exif::IsReadable(block), c.readable) << c.name;
        exif::ReadNumber(block, exif::kTagPixelXDimension);
        exif::ReadEntries(block, exif::Directory::kExif, ImageMetadata::kMaxExifBytes);
        EXPECT_EQ(exif::SetPixelDimensions(block, 10, 10), c.readable) << c.name;
        EXPECT_EQ(exif::DropThumbnail(block), c.readable) << c.name;
        EXPECT_EQ(block.size(), c.block.size()) << c.name;
    }
}

TEST(HostileMetadata, DroppingTheLocationOfExifBlocksStaysInside) {
    const Bytes good = BlockWithPosition(false);
    const auto read32 = [](const Bytes& b, std::size_t at) {
        return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                          b[at + 3] << 24);
    };
    const auto write32 = [](Bytes& b, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    // Where the GPS link of IFD0 (little-endian) keeps its offset.
    const std::uint32_t ifd0 = read32(good, 4);
    std::size_t link = 0;
    for (std::size_t entry = ifd0 + 2; entry + 12 <= good.size(); entry += 12) {
        if (good[entry] == 0x25 && good[entry + 1] == 0x88) {
            link = entry + 8;
            break;
        }
    }
    ASSERT_NE(link, 0u);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
    };
    const Case cases[] = {
        {"GPS directory is IFD0", [&](Bytes& b) { write32(b, link, ifd0); }},
        {"GPS directory overlaps IFD0", [&](Bytes& b) { write32(b, link, ifd0 + 12); }},
        {"GPS directory past the end", [&](Bytes& b) { write32(b, link, 0x7F000000); }},
        {"GPS value past the end",
         [&](Bytes& b) {
             const std::uint32_t gps = read32(b, link);
             write32(b, gps + 2 + 12 + 8, 0x7FFFFFF0);  // the latitude's offset
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = good;
        c.change(block);
        const std::size_t size = block.size();
        EXPECT_TRUE(exif::DropLocation(block));
        EXPECT_TRUE(block.empty() || block.size() == size);
        EXPECT_TRUE(exif::ReadEntries(block, exif::Directory::kGps, 1 << 16).empty());
    }
}

// A packet with far more GPS properties than a camera writes (a hostile one,
// megabytes of them) cannot cost a pass per property: it goes whole.
TEST(HostileMetadata, AnXmpPacketTooFullOfPositionsIsDroppedWhole) {
    std::string packet = R"(<rdf:Description xmlns:exif="http://ns.adobe.com/exif/1.0/")";
    for (int i = 0; i < 20000; ++i) {
        packet += " exif:GPSLatitude" + std::to_string(i) + "=\"52\"";
    }
    packet += "/>";
    std::vector<std::uint8_t> xmp(packet.begin(), packet.end());
    RemoveXmpLocation(xmp);
    EXPECT_TRUE(xmp.empty());
}

TEST(HostileMetadata, DamagedOrOversizedBlocksAreDropped) {
    ImageMetadata metadata;
    EXPECT_TRUE(metadata.SetExif(ExifBuilder().Build(1, 8, 8)));
    EXPECT_FALSE(metadata.SetExif(Bytes{'I', 'I', 42, 0, 99, 0, 0, 0}));
    EXPECT_TRUE(metadata.exif.empty());
    Bytes bigExif = ExifBuilder().Build(1, 8, 8);
    bigExif.resize(ImageMetadata::kMaxExifBytes + 1);
    EXPECT_FALSE(metadata.SetExif(bigExif));

    Bytes icc = MinimalIccProfile("RGB ");
    Bytes padded = icc;
    padded.resize(200, 0xEE);
    EXPECT_TRUE(metadata.SetIcc(padded));
    EXPECT_EQ(metadata.icc, icc);  // the padding after the declared size is left out
    Bytes lying = icc;
    lying[2] = 1;  // declares more than it holds
    EXPECT_FALSE(metadata.SetIcc(lying));
    EXPECT_FALSE(metadata.SetIcc(Bytes(132, 0)));

    EXPECT_FALSE(metadata.SetXmp(Bytes(ImageMetadata::kMaxXmpBytes + 1, 'x')));
    EXPECT_TRUE(metadata.SetXmp(Bytes{'<', 'x', '/', '>'}));
}

// A TIFF file whose EXIF sub-directory link loops back to IFD0, points past
// the end or at a directory that does not fit: the picture is read, and the
// camera's tags still come with it.
TEST(HostileMetadata, TiffDirectoryLinksAreReadWithinBounds) {
    Bytes good;
    ASSERT_TRUE(MetadataPicture(false).Encode(kFormatTif, good));
    const std::uint32_t ifd0 = (std::uint32_t{good[4]} << 24) | (std::uint32_t{good[5]} << 16) |
                               (std::uint32_t{good[6]} << 8) |
                               good[7];  // big-endian like the block
    const struct {
        const char* name;
        std::uint32_t offset;
    } cases[] = {
        {"loops to IFD0", ifd0},
        {"past the end", 0xFFFFFFF0u},
        {"on the last two bytes", static_cast<std::uint32_t>(good.size() - 2)},
    };
    for (const auto& c : cases) {
        Bytes file = good;
        ASSERT_TRUE(exif::SetLink(file, exif::kTagExifIfd, c.offset)) << c.name;
        Image back;
        ASSERT_TRUE(back.Decode(file.data(), file.size())) << c.name;
        EXPECT_EQ(back.GetWidth(), 12) << c.name;
        EXPECT_EQ(exif::ReadNumber(back.Metadata().exif, exif::kTagOrientation), 6u) << c.name;
        EXPECT_FALSE(exif::ReadNumber(back.Metadata().exif, exif::kTagPixelXDimension).has_value())
            << c.name;
    }
}

}  // namespace
}  // namespace pictavor
