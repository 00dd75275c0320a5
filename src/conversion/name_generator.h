#pragma once

#include <cstdint>
#include <string>

#include "imaging/bits_per_pixel_source.h"

namespace pictavor {

// Everything one output name is made from.
struct NameContext {
    std::u16string Title;              // source name without its extension
    std::u16string OriginalExtension;  // without its dot; empty when there is none
    std::u16string ResultExtension;    // format's extension, or the original one
    const BitsPerPixelSource& Image;
    std::int32_t Counter;
    std::int32_t RequestedDepth;  // 0 = keep the depth
};

// One piece of a parsed rename template.
class NameGenerator {
  public:
    virtual ~NameGenerator() = default;
    virtual void AppendTo(std::u16string& name, const NameContext& context) const = 0;
};

// Literal text, or a token the template language does not know.
class Simple : public NameGenerator {
  public:
    explicit Simple(std::u16string text) : text_(std::move(text)) {}
    void AppendTo(std::u16string& name, const NameContext& context) const override;
    const std::u16string& Text() const { return text_; }

  private:
    std::u16string text_;
};

class TitleGen : public NameGenerator {  // {title}
  public:
    void AppendTo(std::u16string& name, const NameContext& context) const override;
};

class ExtGen : public NameGenerator {  // {oext}
  public:
    void AppendTo(std::u16string& name, const NameContext& context) const override;
};

class RExtGen : public NameGenerator {  // {ext}
  public:
    void AppendTo(std::u16string& name, const NameContext& context) const override;
};

class BppGen : public NameGenerator {  // {bpp}
  public:
    void AppendTo(std::u16string& name, const NameContext& context) const override;
};

class RequestedGen : public NameGenerator {  // {rbpp}
  public:
    void AppendTo(std::u16string& name, const NameContext& context) const override;
};

// {#}, {##}, ...: the counter left-padded with zeros to Digits characters.
class CountGen : public NameGenerator {
  public:
    static constexpr std::int32_t kMaxDigits = 99;
    explicit CountGen(std::int32_t digits) : digits_(digits) {}
    void AppendTo(std::u16string& name, const NameContext& context) const override;
    std::int32_t Digits() const { return digits_; }

  private:
    std::int32_t digits_;
};

}  // namespace pictavor
