/*
 * Tells whether a format can take a picture as it stands: the answer is a sentence naming the
 * obstacle and a way round it, or an empty string where there is no objection. RefusalReason picks
 * the tests by format code; small helpers judge palette and size, and others build the sentence.
 * The advice comes in two wordings, one for the window and one for the command line.
 */
#include "conversion/refusal_reason.h"

namespace pictavor {

namespace {

struct Advice {
    const char* window;
    const char* commandLine;
};

std::string Choose(const Advice& advice, AdviceFor reader) {
    return reader == AdviceFor::kWindow ? advice.window : advice.commandLine;
}

// These remedies pass the tests below: a 24-bit picture is never PaletteNotGrey, and PNG has no
// case in RefusalReason.
constexpr Advice kTo24Bits{"choose 24 bit per pixel (Effects) or PNG", "choose -d 24 or -f png"};
constexpr Advice kSmaller{"choose a smaller size (Resize Options) or PNG",
                          "choose a smaller size (-r) or -f png"};

std::string PaletteRefused(const char* name, AdviceFor reader) {
    return std::string(name) + " cannot store a palette picture: " + Choose(kTo24Bits, reader);
}

std::string TooLarge(const char* name, int side, AdviceFor reader) {
    const std::string limit = std::to_string(side);
    return std::string(name) + " holds pictures up to " + limit + " x " + limit +
           " pixels: " + Choose(kSmaller, reader);
}

// The limit itself is allowed: with 256, a 256 x 256 picture passes and a 257 x 10 one does not.
bool Exceeds(const Image& image, int side) {
    return image.GetWidth() > side || image.GetHeight() > side;
}

// Any depth other than 24 counts as a palette picture; a grey ramp is let through.
bool PaletteNotGrey(const Image& image) {
    return image.GetBpp() != 24 && !image.IsGrayRamp();
}

}  // namespace

std::string RefusalReason(std::uint32_t format, const Image& image, AdviceFor reader) {
    switch (format) {
        case kFormatJpg:
            return PaletteNotGrey(image) ? PaletteRefused("JPEG", reader) : "";
        case kFormatJp2:
        case kFormatJpc:
            return PaletteNotGrey(image) ? PaletteRefused("JPEG 2000", reader) : "";
        case kFormatPnm:
            return PaletteNotGrey(image) ? PaletteRefused("PNM", reader) : "";
        // Depth is no exemption here: a 24-bit picture passes only if IsGrayRamp accepts it.
        case kFormatPgx:
            return image.IsGrayRamp() ? ""
                                      : "PGX stores only grey pictures: " +
                                            Choose({"choose Gray Scaling (Effects) or PNG",
                                                    "choose --grayscale or -f png"},
                                                   reader);
        case kFormatTga:
            // Depth comes before size, so a 4-bit picture 70000 pixels wide is told only about its
            // depth.
            if (image.GetBpp() < 8) {
                return "TGA cannot store pictures of fewer than 8 bits per pixel: " +
                       Choose({"choose 8 or 24 bit per pixel (Effects) or PNG",
                               "choose -d 8, -d 24 or -f png"},
                              reader);
            }
            return Exceeds(image, 65535) ? TooLarge("TGA", 65535, reader) : "";
        case kFormatWbmp:
            if (image.GetBpp() != 1) {
                return "WBMP stores only black-and-white pictures: " +
                       Choose({"choose 1 bit per pixel (Effects)", "choose -d 1"}, reader);
            }
            return Exceeds(image, 255) ? TooLarge("WBMP", 255, reader) : "";
        case kFormatIco:
            return Exceeds(image, 256) ? TooLarge("ICO", 256, reader) : "";
        case kFormatGif:
            return Exceeds(image, 65535) ? TooLarge("GIF", 65535, reader) : "";
        case kFormatPcx:
            return Exceeds(image, 65535) ? TooLarge("PCX", 65535, reader) : "";
        case kFormatWebp:
            return Exceeds(image, 16383) ? TooLarge("WebP", 16383, reader) : "";
        // Refused whatever the picture, so the only advice is another format.
        case kFormatWmf:
            return "WMF and EMF cannot be written: " +
                   Choose({"choose another Destination Format", "choose another format (-f)"},
                          reader);
        // Formats without a case, an unknown code included, get no refusal.
        default:
            return "";
    }
}

}  // namespace pictavor
