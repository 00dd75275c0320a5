/*
 * Appends one piece of an output name at a time, leaving earlier text alone, so the order of calls
 * is the order in the name.
 */
#include "conversion/name_generator.h"

#include "platform/text.h"

namespace pictavor {

void Simple::AppendTo(std::u16string& name, const NameContext&) const {
    name += text_;
}

void TitleGen::AppendTo(std::u16string& name, const NameContext& context) const {
    name += context.Title;
}

void ExtGen::AppendTo(std::u16string& name, const NameContext& context) const {
    name += context.OriginalExtension;
}

void RExtGen::AppendTo(std::u16string& name, const NameContext& context) const {
    name += context.ResultExtension;
}

void BppGen::AppendTo(std::u16string& name, const NameContext& context) const {
    name += ToDecimal(context.Image.GetBpp());
}

void RequestedGen::AppendTo(std::u16string& name, const NameContext& context) const {
    // With 0 requested, a 24-bit picture gives "24".
    const std::int32_t depth =
        context.RequestedDepth != 0 ? context.RequestedDepth : context.Image.GetBpp();
    name += ToDecimal(depth);
}

void CountGen::AppendTo(std::u16string& name, const NameContext& context) const {
    const std::u16string digits = ToDecimal(context.Counter);
    // Pads but never cuts: with 3 digits, 7 becomes "007" and 1234 stays whole. The test also
    // keeps the unsigned subtraction below from wrapping.
    if (static_cast<std::int32_t>(digits.size()) < digits_) {
        name.append(static_cast<std::size_t>(digits_) - digits.size(), u'0');
    }
    name += digits;
}

}  // namespace pictavor
