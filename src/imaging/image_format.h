#pragma once

#include <cstdint>

namespace pictavor {

// Format codes of the image model; 0 means "none / detect".
enum ImageFormat : std::uint32_t {
    kFormatUnknown = 0,
    kFormatBmp = 1,
    kFormatGif = 2,
    kFormatJpg = 3,
    kFormatPng = 4,
    kFormatIco = 5,
    kFormatTif = 6,
    kFormatTga = 7,
    kFormatPcx = 8,
    kFormatWbmp = 9,
    kFormatWmf = 10,
    kFormatJp2 = 11,
    kFormatJpc = 12,
    kFormatPgx = 13,
    kFormatPnm = 14,
    kFormatRas = 15,
    kFormatWebp = 16,
    kFormatAvif = 17,
    kFormatHeif = 18,
    kFormatJxl = 19,
};

// Why a load or save did not succeed; the user interface ignores it, the
// command line prints it.
enum class ImageStatus {
    kOk,
    kCannotRead,    // missing, unreadable, or not a regular file
    kNotAnImage,    // no decoder accepts the content
    kTooLarge,      // decoded size above kMaxImagePixels, or file above kMaxFileBytes, or
                    // decoding work far above what a picture that size needs
    kNoEncoder,     // the format has no encoder (WMF/EMF, unknown code)
    kRefused,       // the encoder refuses this image (depth, size, palette)
    kCannotWrite,   // the output file cannot be created or written
    kInvalidImage,  // saving an empty image
    kUnsupported,   // a variant of a known format the decoder cannot read
    // The output name is a FIFO, device, socket or folder, a link to one, or
    // a link that ends nowhere: a save replaces only a regular file.
    kNotRegularFile,
    kNoImageData,   // headers of a picture without its image data, or with far too
                    // little of it to be a picture of the size they declare
    kOutputExists,  // a save that may not replace found the name taken
};

const char* Describe(ImageStatus status);

}  // namespace pictavor
