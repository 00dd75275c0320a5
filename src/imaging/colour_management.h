#pragma once

// Colour management through Little CMS 2: pictures whose colour profile an
// output cannot carry are converted to sRGB, and CMYK pictures are turned
// into sRGB through their own profile when they are decoded.
//
// Every call works in a Little CMS context of its own: its messages are
// kept for the caller (nothing is printed), and the memory it may hold at
// once is bounded (kMaxColourMemoryBytes), so a hostile profile that
// declares huge tables fails instead of costing gigabytes. Threads never
// share a context. The rendering intent is perceptual throughout (what
// transicc and ImageMagick use by default), without black point
// compensation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "imaging/image.h"

namespace pictavor {

// The most memory one conversion's Little CMS context may hold at once.
// Real profiles and their transforms take a few megabytes at most.
inline constexpr std::size_t kMaxColourMemoryBytes = std::size_t{128} << 20;

// Converts the pixels of `image` from the colour profile it carries
// (image.Metadata().icc) to sRGB, then drops that profile, since the pixels
// are now plain sRGB. Nothing to do (true, unchanged) when the image is
// empty, carries no profile, or its profile already describes sRGB.
// - 24-bit pixels (BGR) take an RGB profile;
// - paletted images with an RGB profile have each palette entry converted
//   (the pixels keep their indices);
// - grey pictures (every palette entry grey) with a grey profile go through
//   a grey transform to sRGB's tone curve and stay grey: the 8-bit grey
//   ramp keeps its palette and has its pixels mapped, other grey palettes
//   have their entries mapped.
// Alpha (plane or palette) is untouched. A profile that Little CMS refuses
// (damaged, a colour space that does not match the pixels, no transform
// possible) leaves pixels and profile as they are and returns false, with
// "colour profile refused: ..." in `reason`.
bool ConvertToSrgb(Image& image, std::string& reason);

// True when the profile describes sRGB closely enough that converting would
// change no 8-bit value: an RGB matrix-and-curves profile whose colourants
// match sRGB's and whose curves round to sRGB's at every 8-bit level, or a
// table-based RGB profile that names itself sRGB. Cheap: reads the header
// and a few tags.
bool IsSrgbProfile(std::span<const std::uint8_t> icc);

// Turns rows of 8-bit CMYK inks into 24-bit BGR through a CMYK profile, for
// the decoders of CMYK pictures: one transform per picture, used row by row.
class CmykToSrgb {
  public:
    CmykToSrgb();
    ~CmykToSrgb();
    CmykToSrgb(CmykToSrgb&&) noexcept;
    CmykToSrgb& operator=(CmykToSrgb&&) noexcept;

    // Prepares the transform; false (and the object stays unusable) when the
    // profile is not a CMYK profile or Little CMS refuses it. `inverted`:
    // the inks are stored inverted, 255 meaning no ink (JPEG's Adobe files).
    // `sixteenBitInks`: rows come as 16-bit samples (machine order), else as
    // bytes.
    bool Prepare(std::span<const std::uint8_t> icc, bool inverted, bool sixteenBitInks = false);
    bool Ready() const;

    // `pixels` samples of C, M, Y, K (four each, of the prepared depth) into
    // B, G, R.
    void ConvertRow(const std::uint8_t* cmyk, std::uint8_t* bgr, std::size_t pixels) const;
    void ConvertRow(const std::uint16_t* cmyk, std::uint8_t* bgr, std::size_t pixels) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pictavor
