// One zlib stream deflated in stripes: whatever the data, the split and the
// coding (chosen on samples or named by the producer), the pieces laid end to
// end inflate to the data with a valid Adler-32, and the chosen codings
// shrink what they should. Built twice, once
// as the library has it and once with zlib alone (the build without ISA-L).

#include "imaging/codecs/zlib_stripes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes as the filtered rows of a photograph: small residuals around zero.
Bytes Residuals(std::size_t size) {
    std::mt19937 random(7);
    std::normal_distribution<double> spread(0.0, 3.0);
    Bytes data(size);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>(static_cast<int>(spread(random)) & 0xff);
    }
    return data;
}

Bytes Noise(std::size_t size) {
    std::mt19937 random(11);
    Bytes data(size);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    return data;
}

// Long runs of one value: what flat areas become.
Bytes Runs(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>((i / 5000) * 37);
    }
    return data;
}

// A random block of 3000 bytes over and over: repeats far beyond a run
// length's reach, which only a search finds (also across stripe edges, where
// the dictionary must serve).
Bytes Tiled(std::size_t size) {
    const Bytes tile = Noise(3000);
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = tile[i % tile.size()];
    }
    return data;
}

struct Deflated {
    bool ok = false;
    Bytes stream;
    std::size_t pieces = 0;
};

Deflated DeflateSplit(const Bytes& data, std::size_t stripes,
                      std::optional<StripeCoding> coding = std::nullopt) {
    const std::size_t stripeBytes = (data.size() + stripes - 1) / stripes;
    Deflated result;
    result.ok = DeflateInStripes(
        stripes,
        [&](std::size_t index, Bytes& bytes) {
            const std::size_t begin = std::min(data.size(), index * stripeBytes);
            const std::size_t end = std::min(data.size(), begin + stripeBytes);
            const std::size_t lead = std::min(begin, kDeflateWindowBytes + 100);
            bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(begin - lead),
                         data.begin() + static_cast<std::ptrdiff_t>(end));
            return StripePlan{lead, coding};
        },
        [&](std::span<const std::uint8_t> piece) {
            ++result.pieces;
            result.stream.insert(result.stream.end(), piece.begin(), piece.end());
        });
    return result;
}

// Inflates a whole zlib stream; empty on any error, a missing end or bytes
// after it (inflate checks the header and the Adler-32).
bool Inflate(const Bytes& stream, std::size_t expected, Bytes& out) {
    out.assign(expected + 1, 0);
    uLongf size = static_cast<uLongf>(out.size());
    uLong consumed = static_cast<uLong>(stream.size());
    if (uncompress2(out.data(), &size, stream.data(), &consumed) != Z_OK ||
        consumed != stream.size()) {
        return false;
    }
    out.resize(size);
    return true;
}

TEST(ZlibStripes, PiecesInflateToTheDataForEveryKindSplitAndCoding) {
    constexpr std::size_t kSize = 300000;
    const struct {
        std::string name;
        Bytes data;
        // At most this many compressed bytes per 100 of data, with the
        // codings chosen on samples.
        std::size_t percent;
    } kinds[] = {
        {"residuals", Residuals(kSize), 60},
        {"noise", Noise(kSize), 101},
        {"runs", Runs(kSize), 2},
        {"tiled", Tiled(kSize), 5},
    };
    const std::optional<StripeCoding> codings[] = {
        std::nullopt, StripeCoding::kRuns, StripeCoding::kSearch, StripeCoding::kDeepSearch};
    for (const auto& kind : kinds) {
        for (std::size_t stripes : {1u, 2u, 7u, 40u}) {
            for (const std::optional<StripeCoding> coding : codings) {
                SCOPED_TRACE(kind.name + ", " + std::to_string(stripes) + " stripes, coding " +
                             (coding ? std::to_string(static_cast<int>(*coding)) : "chosen"));
                const Deflated deflated = DeflateSplit(kind.data, stripes, coding);
                ASSERT_TRUE(deflated.ok);
                EXPECT_EQ(deflated.pieces, stripes);
                if (!coding) {
                    EXPECT_LE(deflated.stream.size() * 100, kind.data.size() * kind.percent);
                }
                Bytes inflated;
                ASSERT_TRUE(Inflate(deflated.stream, kind.data.size(), inflated));
                EXPECT_TRUE(inflated == kind.data);
            }
        }
    }
}

// The trial on a sample names the coding that suits it: run lengths for
// small residuals, the deep search for repeats at a distance.
TEST(ZlibStripes, TrialsChooseRunLengthsForResidualsAndTheSearchForRepeats) {
    const Bytes residuals = Residuals(65536);
    const Bytes tiled = Tiled(65536);
    EXPECT_EQ(TryStripeCodings(residuals).coding, StripeCoding::kRuns);
    const StripeTrial repeats = TryStripeCodings(tiled);
    EXPECT_EQ(repeats.coding, StripeCoding::kDeepSearch);
    EXPECT_LT(repeats.bytes, tiled.size() / 10);
}

TEST(ZlibStripes, AStreamOfEmptyStripesIsValidAndNoStripesIsRefused) {
    const Deflated empty = DeflateSplit({}, 3);
    ASSERT_TRUE(empty.ok);
    Bytes inflated;
    ASSERT_TRUE(Inflate(empty.stream, 0, inflated));
    EXPECT_TRUE(inflated.empty());

    EXPECT_FALSE(DeflateInStripes(
        0, [](std::size_t, Bytes&) { return StripePlan{}; },
        [](std::span<const std::uint8_t>) { ADD_FAILURE() << "no piece expected"; }));
}

}  // namespace
}  // namespace pictavor
