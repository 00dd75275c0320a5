// EXIF payloads framed by "Exif\0\0" prefixes: a hostile one repeats the
// prefix millions of times.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exif_builder.h"
#include "imaging/exif.h"
#include "imaging/metadata.h"
#include "limited_child.h"

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kMiB = 1024 * 1024;

Bytes Prefixed(std::size_t prefixes, const Bytes& block) {
    static constexpr std::uint8_t kPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    Bytes payload;
    payload.reserve(prefixes * sizeof kPrefix + block.size());
    for (std::size_t i = 0; i < prefixes; ++i) {
        payload.insert(payload.end(), std::begin(kPrefix), std::end(kPrefix));
    }
    payload.insert(payload.end(), block.begin(), block.end());
    return payload;
}

TEST(ExifFramingTest, BlocksAfterAFewPrefixesAreFound) {
    const Bytes block = testing::ExifBuilder().Build(6, 8, 8);
    for (const std::size_t prefixes : {0, 1, 2, 5}) {
        ImageMetadata metadata;
        EXPECT_TRUE(metadata.SetExifPayload(Prefixed(prefixes, block), false)) << prefixes;
        EXPECT_EQ(metadata.exif, block) << prefixes;
    }
}

// Two million prefixes (12 MB): the search must not take a stack frame per
// prefix. In a child, so that a stack overflow fails the test alone.
TEST(ExifFramingTest, MillionsOfPrefixesNeitherOverflowTheStackNorPassAsABlock) {
    const Bytes block = testing::ExifBuilder().Build(6, 8, 8);
    const Bytes payload = Prefixed(2'000'000, block);
    const testing::ChildOutcome outcome = testing::RunInLimitedChild(1024 * kMiB, 20, [&] {
        const auto structure = exif::TiffStructureIn(payload);
        ImageMetadata metadata;
        const bool kept = metadata.SetExifPayload(payload, false);
        return std::string(Bytes(structure.begin(), structure.end()) == block ? "found" : "lost") +
               (kept || !metadata.exif.empty() ? " kept" : " refused");
    });
    ASSERT_TRUE(outcome.finished) << "ended by signal " << outcome.signal;
    // The structure is there, but a payload this far above what one block
    // may hold is refused before it is searched.
    EXPECT_EQ(outcome.report, "found refused");
}

}  // namespace
}  // namespace pictavor
