/*
 * Answers, per output format, whether transparency and a colour profile survive saving: the first
 * from a fixed table over alpha plane and depth, the second from the format's descriptor.
 */
#include "imaging/format_capabilities.h"

#include "imaging/format_descriptor.h"

namespace pictavor {

bool WriterKeepsTransparency(std::uint32_t format, const Image& image, std::int32_t bpp) {
    const bool plane = image.HasAlpha();
    const bool grey = bpp == 8 && image.IsGrayRamp();
    switch (format) {
        case kFormatPng:
        case kFormatIco:
        case kFormatWebp:
        case kFormatAvif:
        case kFormatHeif:
        case kFormatJxl:
            return true;
        case kFormatTif:
        case kFormatJp2:
        case kFormatJpc:
            return plane;
        case kFormatTga:
            // At 8 bits the plane survives only if palette entry i is grey level i throughout; at
            // 24 bits the palette does not matter.
            return plane && (bpp == 24 || grey);
        case kFormatBmp:
            return plane && bpp == 24;
        case kFormatGif:
            return !plane && bpp != 24;
        default:
            return false;
    }
}

bool WriterCarriesProfile(std::uint32_t format) {
    const FormatDescriptor* descriptor = DescriptorOf(format);
    return descriptor != nullptr && descriptor->Has(kKeepsProfile);
}

}  // namespace pictavor
