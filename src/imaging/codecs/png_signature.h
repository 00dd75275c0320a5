#pragma once

// The eight bytes that open every PNG stream, on their own or inside an
// icon's directory.

#include <cstdint>
#include <cstring>
#include <span>

namespace pictavor {

inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline bool StartsWithPngSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kPngSignature &&
           std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
}

}  // namespace pictavor
