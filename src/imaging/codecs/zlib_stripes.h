#pragma once

// One zlib stream compressed in stripes on the cores of the work pool. Each
// stripe is deflated on its own, primed with the last 32 KiB of the data
// before it and flushed to a byte boundary, so that the pieces, laid end to
// end, form one valid stream; their Adler-32 values are combined in order.
//
// Each stripe takes the coding that makes a sample of it smallest, tried
// with run lengths only and with a fast search over the whole window (by
// ISA-L where the build has it, twice as fast as zlib's fastest level or
// more, and smaller; else by zlib). Filtered photographs are mostly coded
// by run lengths, where the matches of a search cost more bits than they
// save; grain and repeats at a distance favour the search, and stripes
// where the search makes half of what run lengths make or less (drawings,
// patterns) take zlib's deeper search.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pictavor {

// How much of the data before a stripe serves as its dictionary.
inline constexpr std::size_t kDeflateWindowBytes = 32768;

// How a stripe is deflated.
enum class StripeCoding : std::uint8_t {
    kRuns,        // matches of the byte or pixel just before only
    kSearch,      // the fastest search over the whole window
    kDeepSearch,  // zlib's default search, for drawings
};

struct StripeTrial {
    StripeCoding coding = StripeCoding::kRuns;
    std::size_t bytes = 0;  // the sample's deflated size with that coding
};

// The coding that suits data like `sample` (a few rows' worth is enough) and
// what it makes of the sample; run lengths win a tie.
StripeTrial TryStripeCodings(std::span<const std::uint8_t> sample);

// What the producer of a stripe says about it.
struct StripePlan {
    // How many leading bytes of the stripe's buffer are earlier data.
    std::size_t leadBytes = 0;
    // Without a coding, one is tried on a sample of the stripe.
    std::optional<StripeCoding> coding;
};

// Fills `bytes` with the data of stripe `index`, preceded by up to
// kDeflateWindowBytes of the data just before the stripe in the stream (any
// more is ignored).
using StripeProducer =
    std::function<StripePlan(std::size_t index, std::vector<std::uint8_t>& bytes)>;

// Receives the pieces of the stream in order: the first starts with the zlib
// header, the last ends with the Adler-32 of all the data. Called on any of
// the pool's threads, never two at once.
using PieceConsumer = std::function<void(std::span<const std::uint8_t> piece)>;

// False when zlib fails; the consumer may have seen a part of the stream.
bool DeflateInStripes(std::size_t stripes, const StripeProducer& produce,
                      const PieceConsumer& consume);

}  // namespace pictavor
