#pragma once

#include <cstddef>
#include <cstdint>

namespace pictavor {

// Fixed-width fields in a stated byte order, read from and written to raw
// bytes. Callers check bounds first; every reader and writer of file
// headers (cursors, record views, EXIF directories) goes through these.

inline std::uint16_t LoadU16LE(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint16_t LoadU16BE(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t LoadU32LE(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(LoadU16LE(p)) |
           (static_cast<std::uint32_t>(LoadU16LE(p + 2)) << 16);
}
inline std::uint32_t LoadU32BE(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(LoadU16BE(p)) << 16) | LoadU16BE(p + 2);
}
inline std::uint16_t LoadU16(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? LoadU16BE(p) : LoadU16LE(p);
}
inline std::uint32_t LoadU32(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? LoadU32BE(p) : LoadU32LE(p);
}

inline void StoreU16LE(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void StoreU16BE(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}
inline void StoreU32LE(std::uint8_t* p, std::uint32_t value) {
    StoreU16LE(p, value);
    StoreU16LE(p + 2, value >> 16);
}
inline void StoreU32BE(std::uint8_t* p, std::uint32_t value) {
    StoreU16BE(p, value >> 16);
    StoreU16BE(p + 2, value);
}
inline void StoreU16(std::uint8_t* p, std::uint32_t value, bool bigEndian) {
    bigEndian ? StoreU16BE(p, value) : StoreU16LE(p, value);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t value, bool bigEndian) {
    bigEndian ? StoreU32BE(p, value) : StoreU32LE(p, value);
}

}  // namespace pictavor
