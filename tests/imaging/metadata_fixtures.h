#pragma once

// Pictures and EXIF blocks carrying metadata, for the metadata tests and the
// hostile variants built from them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "exif_builder.h"
#include "imaging/exif.h"
#include "imaging/image.h"

namespace pictavor::testing {

// A 24-bit picture or a grey one, with a full set of metadata (EXIF with
// the orientation given, XMP and a colour profile).
inline Image MetadataPicture(bool grey, std::uint16_t orientation = 6) {
    Image image;
    image.Create(12, 7, grey ? 8 : 24);
    if (grey) {
        image.SetGrayPalette();
    }
    for (std::int32_t y = 0; y < 7; ++y) {
        for (std::int32_t x = 0; x < 12; ++x) {
            if (grey) {
                image.SetPixelIndex(x, y, static_cast<std::uint8_t>(20 * x + y));
            } else {
                image.SetPixelColor(x, y,
                                    {static_cast<std::uint8_t>(20 * x),
                                     static_cast<std::uint8_t>(30 * y), 90, 255});
            }
        }
    }
    image.Metadata().SetExif(ExifBuilder(true).Build(orientation, 12, 7));
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>Pictavor</x:xmpmeta>";
    image.Metadata().SetXmp(std::vector<std::uint8_t>(xmp.begin(), xmp.end()));
    image.Metadata().SetIcc(MinimalIccProfile("RGB "));
    return image;
}

// A photo's block with a GPS directory: latitude and longitude as three
// RATIONALs each (24 bytes, stored after the directories), a reference
// letter and an altitude.
inline std::vector<std::uint8_t> BlockWithPosition(bool bigEndian) {
    const auto rational = [bigEndian](std::initializer_list<std::uint32_t> parts) {
        std::vector<std::uint8_t> bytes;
        for (const std::uint32_t part : parts) {
            for (int shift : {24, 16, 8, 0}) {
                bytes.push_back(
                    static_cast<std::uint8_t>(part >> (bigEndian ? shift : 24 - shift)));
            }
        }
        return bytes;
    };
    const std::vector<exif::Entry> ifd0 = {
        {0x010F, 2, 4, {'C', 'a', 'm', 0}},
        {0x0112, 3, 1,
         bigEndian ? std::vector<std::uint8_t>{0, 6} : std::vector<std::uint8_t>{6, 0}}};
    const std::vector<exif::Entry> exifIfd = {{0x9003, 2, 20, std::vector<std::uint8_t>(20, '2')}};
    const std::vector<exif::Entry> gps = {{0x0001, 2, 2, {'N', 0}},
                                          {0x0002, 5, 3, rational({52, 1, 31, 1, 1234, 100})},
                                          {0x0004, 5, 3, rational({13, 1, 24, 1, 5678, 100})},
                                          {0x0006, 5, 1, rational({345, 10})}};
    return exif::BuildBlock(bigEndian, ifd0, exifIfd, gps);
}

}  // namespace pictavor::testing
