#pragma once

// One zlib stream compressed in stripes on the cores of the work pool. Each
// stripe is deflated on its own, primed with the last 32 KiB of the data
// before it and flushed to a byte boundary, so that the pieces, laid end to
// end, form one valid stream; their Adler-32 values are combined in order.
//
// Stripes are coded with run-length matches only (by ISA-L where the build
// has it, about twice as fast as zlib, else by zlib's run-length strategy),
// the fast choice for rows of small residuals such as filtered photographs,
// where the matches of a search cost more than they save. Stripes with
// repeats at a distance (drawings, patterns), found on samples, take zlib's
// full search instead, and so does a stripe that run lengths already shrink
// to a quarter or less (flat areas) when the search makes it smaller still.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pictavor {

// How much of the data before a stripe serves as its dictionary.
inline constexpr std::size_t kDeflateWindowBytes = 32768;

// Fills `bytes` with the data of stripe `index`, preceded by up to
// kDeflateWindowBytes of the data just before the stripe in the stream (any
// more is ignored); returns how many leading bytes are that earlier data.
using StripeProducer =
    std::function<std::size_t(std::size_t index, std::vector<std::uint8_t>& bytes)>;

// Receives the pieces of the stream in order: the first starts with the zlib
// header, the last ends with the Adler-32 of all the data. Called on any of
// the pool's threads, never two at once.
using PieceConsumer = std::function<void(std::span<const std::uint8_t> piece)>;

// False when zlib fails; the consumer may have seen a part of the stream.
bool DeflateInStripes(std::size_t stripes, const StripeProducer& produce,
                      const PieceConsumer& consume);

}  // namespace pictavor
