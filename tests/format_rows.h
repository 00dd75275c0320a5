#pragma once

// The format combo box's rows by name: settings store a format as its row,
// and the row is the format's descriptor's.

#include <cstdint>

#include "imaging/format_descriptor.h"

namespace pictavor {

inline std::uint32_t FormatRowOf(ImageFormat format) {
    return DescriptorOf(format)->row;
}

inline constexpr std::uint32_t kRowOriginal = 0;  // each file keeps its format
inline const std::uint32_t kRowBmp = FormatRowOf(kFormatBmp);
inline const std::uint32_t kRowGif = FormatRowOf(kFormatGif);
inline const std::uint32_t kRowJpg = FormatRowOf(kFormatJpg);
inline const std::uint32_t kRowPng = FormatRowOf(kFormatPng);
inline const std::uint32_t kRowIco = FormatRowOf(kFormatIco);
inline const std::uint32_t kRowTif = FormatRowOf(kFormatTif);
inline const std::uint32_t kRowTga = FormatRowOf(kFormatTga);
inline const std::uint32_t kRowPcx = FormatRowOf(kFormatPcx);
inline const std::uint32_t kRowJpc = FormatRowOf(kFormatJpc);
inline const std::uint32_t kRowPgx = FormatRowOf(kFormatPgx);
inline const std::uint32_t kRowPnm = FormatRowOf(kFormatPnm);
inline const std::uint32_t kRowWbmp = FormatRowOf(kFormatWbmp);
inline const std::uint32_t kRowJp2 = FormatRowOf(kFormatJp2);
inline const std::uint32_t kRowWmf = FormatRowOf(kFormatWmf);
inline const std::uint32_t kRowWebp = FormatRowOf(kFormatWebp);
inline const std::uint32_t kRowAvif = FormatRowOf(kFormatAvif);
inline const std::uint32_t kRowHeif = FormatRowOf(kFormatHeif);
inline const std::uint32_t kRowJxl = FormatRowOf(kFormatJxl);

}  // namespace pictavor
