/*
 * Parses a rename template once into a list of pieces, then runs that list for each file. The
 * parser alternates literal text and tokens and keeps the pieces in template order. MakeName hands
 * them one context holding the file's values and the current counter, which it advances
 * afterwards.
 */
#include "conversion/name_template.h"

#include <algorithm>

namespace pictavor {

namespace {

// The piece for the text between a pair of braces. Tokens are case-sensitive;
// a token made only of "#" (or empty) is a counter of that many digits.
std::unique_ptr<NameGenerator> PieceForToken(std::u16string token) {
    if (token == u"title") {
        return std::make_unique<TitleGen>();
    }
    if (token == u"oext") {
        return std::make_unique<ExtGen>();
    }
    if (token == u"ext") {
        return std::make_unique<RExtGen>();
    }
    if (token == u"bpp") {
        return std::make_unique<BppGen>();
    }
    if (token == u"rbpp") {
        return std::make_unique<RequestedGen>();
    }
    // all_of holds for an empty token too, so "{}" is a counter of 0 digits, printed without
    // padding.
    if (std::all_of(token.begin(), token.end(), [](char16_t c) { return c == u'#'; })) {
        const auto digits = std::min<std::size_t>(token.size(), CountGen::kMaxDigits);
        return std::make_unique<CountGen>(static_cast<std::int32_t>(digits));
    }
    // The braces are gone by now: "{foo}" puts "foo" in the name.
    return std::make_unique<Simple>(std::move(token));
}

}  // namespace

NameTemplate::NameTemplate(std::u16string_view text) {
    bool insideBraces = false;
    std::u16string accumulator;
    for (const char16_t c : text) {
        // A brace that does not fit the state is plain text: "a}" keeps its "}", and "{a{b}" has
        // the token "a{b".
        if (!insideBraces && c == u'{') {
            pieces_.push_back(std::make_unique<Simple>(std::move(accumulator)));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            accumulator.clear();
            insideBraces = true;
        } else if (insideBraces && c == u'}') {
            pieces_.push_back(PieceForToken(std::move(accumulator)));
            accumulator.clear();
            insideBraces = false;
        } else {
            accumulator.push_back(c);
        }
    }
    // An unclosed token keeps its text, without its brace.
    pieces_.push_back(std::make_unique<Simple>(std::move(accumulator)));
}

std::u16string NameTemplate::MakeName(std::u16string_view title,
                                      std::u16string_view originalExtension,
                                      std::u16string_view formatExtension,
                                      const BitsPerPixelSource& image,
                                      std::int32_t requestedDepth) {
    // Holds a reference to the image, so it serves this call only. An empty format extension falls
    // back to the original one.
    const NameContext context{
        std::u16string(title),
        std::u16string(originalExtension),
        std::u16string(formatExtension.empty() ? originalExtension : formatExtension),
        image,
        counter_,
        requestedDepth,
    };
    std::u16string name;
    for (const auto& piece : pieces_) {
        piece->AppendTo(name, context);
    }
    // Wraps instead of overflowing after 2^31 names.
    counter_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter_) + 1U);
    return name;
}

}  // namespace pictavor
