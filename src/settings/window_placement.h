#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/registry.h"

namespace pictavor {

// Show commands of a stored placement.
namespace show_command {
inline constexpr std::uint32_t kNormal = 1;
inline constexpr std::uint32_t kMinimized = 2;
inline constexpr std::uint32_t kMaximized = 3;
inline constexpr std::uint32_t kMinimize = 6;
}  // namespace show_command

struct PlacementPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const PlacementPoint&, const PlacementPoint&) = default;
};

struct PlacementRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend bool operator==(const PlacementRect&, const PlacementRect&) = default;
};

// The main window's placement as it is stored: eleven little-endian 32-bit
// fields, 44 bytes in all.
struct WindowPlacement {
    static constexpr std::uint32_t kSize = 44;

    std::uint32_t length = kSize;
    std::uint32_t flags = 0;
    std::uint32_t show = show_command::kNormal;
    PlacementPoint min_position;
    PlacementPoint max_position;
    PlacementRect normal;

    std::array<std::uint8_t, kSize> ToBytes() const;
    static WindowPlacement FromBytes(const std::array<std::uint8_t, kSize>& bytes);

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The registry value holding the record, beside the settings.
inline constexpr std::u16string_view kWindowPlacementValue = u"MainFrameWindowPlacement";

// Defaults: length 44, flags 0, shown normally, both positions (0, 0), and the
// normal rectangle the given work area shrunk by 100 on every side.
void InitWindowPlacement(WindowPlacement& record, const PlacementRect& work_area);

// Reads the stored value into the record, whatever its type. A value of at
// most 44 bytes is copied over the beginning of the record and the rest keeps
// what the caller put there; a longer value is not read. True when read.
// `key_path` is below HKEY_CURRENT_USER, e.g. "Software\Brenholt\Pictavor".
bool ReadWindowPlacement(WindowPlacement& record, Registry& registry, std::u16string_view key_path);

// Stores the 44 bytes as REG_BINARY, creating the key when missing, and
// commits the registry's changes. True when the value reached the file.
bool WriteWindowPlacement(const WindowPlacement& record, Registry& registry,
                          std::u16string_view key_path);

}  // namespace pictavor
