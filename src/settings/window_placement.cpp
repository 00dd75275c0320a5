/*
 * Converts a window placement to and from its fixed 44-byte record and keeps that record as one
 * registry value. Put and Get fix the byte order, while ToBytes and FromBytes fix which field has
 * which index, and the two must agree. Reading starts from the caller's record, so the caller
 * should initialise it first, for example with InitWindowPlacement. Writing commits at once.
 */
#include "settings/window_placement.h"

#include <algorithm>
#include <limits>

namespace pictavor {

namespace {

constexpr std::int32_t kWorkAreaMargin = 100;

// Field n takes bytes 4n to 4n + 3, low byte first whatever the machine's own order: field 2 with
// value 3 sets bytes 8 to 11 to 03 00 00 00.
void Put(std::array<std::uint8_t, WindowPlacement::kSize>& bytes, std::size_t field,
         std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[4 * field + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t Get(const std::array<std::uint8_t, WindowPlacement::kSize>& bytes,
                  std::size_t field) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes[4 * field + i]) << (8 * i);
    }
    return value;
}

// Adds in 64 bits and clamps, because the 32-bit sum could overflow, which is undefined for signed
// integers. The largest 32-bit value shifted by 100 stays as it is.
std::int32_t Shifted(std::int32_t coordinate, std::int32_t by) {
    const std::int64_t moved = static_cast<std::int64_t>(coordinate) + by;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        moved, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::array<std::uint8_t, WindowPlacement::kSize> WindowPlacement::ToBytes() const {
    std::array<std::uint8_t, kSize> bytes{};
    // This order is the stored format: moving a field would misread records already saved.
    // Negative coordinates survive the casts; -8 becomes FFFFFFF8 and FromBytes turns it back into
    // -8.
    const std::uint32_t fields[11] = {
        length,
        flags,
        show,
        static_cast<std::uint32_t>(min_position.x),
        static_cast<std::uint32_t>(min_position.y),
        static_cast<std::uint32_t>(max_position.x),
        static_cast<std::uint32_t>(max_position.y),
        static_cast<std::uint32_t>(normal.left),
        static_cast<std::uint32_t>(normal.top),
        static_cast<std::uint32_t>(normal.right),
        static_cast<std::uint32_t>(normal.bottom),
    };
    for (std::size_t i = 0; i < 11; ++i) {
        Put(bytes, i, fields[i]);
    }
    return bytes;
}

WindowPlacement WindowPlacement::FromBytes(const std::array<std::uint8_t, kSize>& bytes) {
    const auto signed_field = [&](std::size_t i) {
        return static_cast<std::int32_t>(Get(bytes, i));
    };
    WindowPlacement record;
    record.length = Get(bytes, 0);
    record.flags = Get(bytes, 1);
    record.show = Get(bytes, 2);
    record.min_position = {signed_field(3), signed_field(4)};
    record.max_position = {signed_field(5), signed_field(6)};
    record.normal = {signed_field(7), signed_field(8), signed_field(9), signed_field(10)};
    return record;
}

// Discards whatever the record held. A work area of (0, 0, 1920, 1040) gives the normal rectangle
// (100, 100, 1820, 940).
void InitWindowPlacement(WindowPlacement& record, const PlacementRect& work_area) {
    record = WindowPlacement{};
    record.normal = {
        Shifted(work_area.left, kWorkAreaMargin), Shifted(work_area.top, kWorkAreaMargin),
        Shifted(work_area.right, -kWorkAreaMargin), Shifted(work_area.bottom, -kWorkAreaMargin)};
}

bool ReadWindowPlacement(WindowPlacement& record, Registry& registry,
                         std::u16string_view key_path) {
    RegistryKey key;
    if (registry.OpenKey(RegistryRoot::kCurrentUser, key_path, key) != RegistryStatus::kOk) {
        return false;
    }
    // The query writes over the record's own bytes, so a shorter value leaves
    // the tail of the record as it was.
    auto bytes = record.ToBytes();
    // The size passed in is the buffer's capacity. A stored value of 12 bytes replaces length,
    // flags and show, and leaves the positions and the rectangle as the caller set them.
    std::uint32_t size = WindowPlacement::kSize;
    const bool read = registry.QueryValue(key, kWindowPlacementValue, nullptr, bytes.data(),
                                          &size) == RegistryStatus::kOk;
    registry.CloseKey(key);
    if (read) {
        record = WindowPlacement::FromBytes(bytes);
    }
    return read;
}

bool WriteWindowPlacement(const WindowPlacement& record, Registry& registry,
                          std::u16string_view key_path) {
    RegistryKey key;
    if (registry.CreateKey(RegistryRoot::kCurrentUser, key_path, key) != RegistryStatus::kOk) {
        return false;
    }
    const auto bytes = record.ToBytes();
    const bool set = registry.SetValue(key, kWindowPlacementValue, registry_type::kBinary, bytes) ==
                     RegistryStatus::kOk;
    registry.CloseKey(key);
    // Nothing is committed when the value could not be set.
    return set && registry.Commit();
}

}  // namespace pictavor
