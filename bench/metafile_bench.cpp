// Rasterising a busy clip-art style metafile: 1600 x 1200 pixels with two
// thousand filled and outlined shapes, two hundred strings and a stretched
// bitmap.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/imaging/metafile_writer.h"
#include "imaging/image.h"

namespace {

using pictavor::testing::ByteWriter;
using pictavor::testing::PackedDib;
using pictavor::testing::WmfWriter;

const std::vector<std::uint8_t>& BusyMetafile() {
    // Built once by the lambda called on the spot; the fixed seed makes the file the same in every
    // run.
    static const std::vector<std::uint8_t> file = [] {
        WmfWriter w;
        w.Record(0x0103, {8}).Record(0x020C, {12000, 16000});
        std::uint32_t seed = 7;
        auto next = [&seed](int range) {
            seed = seed * 1664525u + 1013904223u;
            // The low 8 bits are dropped because they repeat soonest in such a generator. The 24
            // left are just enough for next(1 << 24); the result is 0 to range - 1.
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
        };
        for (int i = 0; i < 2000; ++i) {
            // Each shape gets a fresh pen and brush in slots 0 and 1, deleted
            // after use, as writers commonly do.
            const std::uint32_t colour = static_cast<std::uint32_t>(next(1 << 24));
            w.Pen(0, next(40), colour ^ 0xFFFFFF).Select(0);
            w.SolidBrush(colour).Select(1);
            // The size is 200 to 1699, so shapes reach at most 16698 across and 12698 down: some
            // cross the edge of the 16000 x 12000 area, yet every coordinate fits 16 bits.
            const int x = next(15000), y = next(11000), s = 200 + next(1500);
            switch (i % 3) {
                case 0:
                    w.Rectangle(x, y, x + s, y + s / 2);
                    break;
                case 1:
                    // Here the far corner comes first and y before x, unlike in Rectangle above.
                    w.Record(0x0418, {y + s, x + s, y, x});
                    break;
                default: {
                    ByteWriter polygon;
                    polygon.U16(20);
                    for (int k = 0; k < 20; ++k) {
                        // Twenty steps of 0.314 make 6.28, about one full turn. Even corners lie
                        // at half the radius and odd ones at the full radius, which draws a
                        // ten-pointed star.
                        const double a = k * 0.314;
                        polygon.I16(
                            static_cast<std::int16_t>(x + s * std::cos(a) * (k % 2 ? 1 : 0.5)));
                        polygon.I16(
                            static_cast<std::int16_t>(y + s * std::sin(a) * (k % 2 ? 1 : 0.5)));
                    }
                    w.Record(0x0324, {}, polygon.Bytes());
                    break;
                }
            }
            w.Record(0x01F0, {0}).Record(0x01F0, {1});
        }
        // The name and its closing zero fill two bytes, a whole 16-bit word. The font can be
        // selected as slot 0 because the loop has emptied both slots.
        ByteWriter face;
        face.U8('S');
        face.U8(0);
        w.Record(0x02FB, {-300, 0, 0, 0, 400, 0, 0, 0, 0}, face.Bytes()).Select(0);
        for (int i = 0; i < 200; ++i) {
            ByteWriter text;
            const std::string line = "Sample text " + std::to_string(i);
            // The stored length leaves out the padding byte: "Sample text 0" has 13 characters and
            // is padded to 14, "Sample text 10" has 14 and needs none.
            text.U16(static_cast<std::uint16_t>(line.size()));
            for (char c : line) {
                text.U8(static_cast<std::uint8_t>(c));
            }
            if (line.size() % 2) {
                text.U8(0);
            }
            // The y position goes before x, as the smaller range shows.
            text.I16(static_cast<std::int16_t>(next(11000)));
            text.I16(static_cast<std::int16_t>(next(14000)));
            w.Record(0x0521, {}, text.Bytes());
        }
        std::vector<std::uint32_t> pixels(256 * 256);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Multiplying by an odd number and keeping 24 bits gives all 65536 pixels different
            // colours; pixel 1 becomes 0x3779B1.
            pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
        }
        // The 256 x 256 bitmap is stretched over 4000 x 4000 units, about 15.6 times each way.
        w.Record(0x0F43, {0x20, 0xCC, 0, 256, 256, 0, 0, 4000, 4000, 1000, 1000},
                 PackedDib(256, 256, 24, {}, pixels));
        return w.Build(true, 0, 0, 16000, 12000, 960);
    }();
    return file;
}

void BM_MetafileDecode(benchmark::State& state) {
    // Building the file happens here, before the timed loop.
    const std::vector<std::uint8_t>& file = BusyMetafile();
    for (auto _ : state) {
        pictavor::Image image;
        benchmark::DoNotOptimize(image.Decode(file.data(), file.size()));
    }
    state.SetLabel(std::to_string(file.size()) + " bytes");
}
BENCHMARK(BM_MetafileDecode)->Unit(benchmark::kMillisecond);

}  // namespace
