/*
 * Moves settings between a SettingValues store and the registry, turning values into little-endian
 * bytes and back. LoadSettings and SaveSettings take the names from the store's entry copies, so
 * the store must be filled with its defaults before loading: a name it lacks is not looked up.
 * Reads go through ReadUnderKey and writes through WriteValue, which both open the key for one
 * value and close it again. Saved values reach the file at the final Commit.
 */
#include "settings/settings_registry.h"

#include <vector>

namespace pictavor {

namespace {

// Joins byte pairs, low byte first: 41 00 42 00 00 00 with 3 units gives "AB". The caller
// guarantees that `bytes` holds at least 2 * units bytes.
std::u16string TextFromUnits(const std::vector<std::uint8_t>& bytes, std::size_t units) {
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit == 0) {
            break;  // a registry text ends at its first NUL
        }
        text.push_back(unit);
    }
    return text;
}

// Does no range check; AcceptedText tests the unit count before it calls this.
bool UnitIsNul(const std::vector<std::uint8_t>& bytes, std::size_t unit) {
    return bytes[2 * unit] == 0 && bytes[2 * unit + 1] == 0;
}

// Checks the type and the terminator before decoding, and gives empty text for whatever fails. A
// multi-string holding the units A, 0, B, 0, 0 ends in two NULs and is accepted, but decoding
// stops at the first NUL and gives "A".
std::u16string AcceptedText(std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() % 2 != 0) {
        return {};
    }
    const std::size_t units = bytes.size() / 2;
    const bool single = type == registry_type::kText || type == registry_type::kExpandText;
    if (single && units >= 1 && UnitIsNul(bytes, units - 1)) {
        return TextFromUnits(bytes, units);
    }
    if (type == registry_type::kMultiText && units >= 2 && UnitIsNul(bytes, units - 1) &&
        UnitIsNul(bytes, units - 2)) {
        return TextFromUnits(bytes, units);
    }
    return {};
}

// What `read(key)` gives for the key at `path`, which is opened for it and
// closed after; `missing` when the key cannot be opened.
template <typename T, typename Read>
T ReadUnderKey(Registry& registry, const std::u16string& path, T missing, Read read) {
    RegistryKey key;
    if (registry.OpenKey(RegistryRoot::kCurrentUser, path, key) != RegistryStatus::kOk) {
        return missing;
    }
    T value = read(key);
    registry.CloseKey(key);
    return value;
}

}  // namespace

SettingsRegistry::SettingsRegistry(Registry& registry, std::u16string_view product_path)
    : registry_(registry), key_path_(u"Software\\") {
    // For the product path "Brenholt\Pictavor" the result is "Software\Brenholt\Pictavor"; KeyPath
    // adds a subkey behind a further backslash.
    key_path_.append(product_path);
}

std::u16string SettingsRegistry::KeyPath(std::u16string_view sub_key) const {
    std::u16string path = key_path_;
    if (!sub_key.empty()) {
        path.push_back(u'\\');
        path.append(sub_key);
    }
    return path;
}

std::u16string SettingsRegistry::ReadText(std::u16string_view name, std::u16string_view sub_key) {
    return ReadUnderKey(registry_, KeyPath(sub_key), std::u16string{}, [&](RegistryKey& key) {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        std::u16string text;
        // The first query passes no buffer and only learns the size; the second fetches the bytes.
        // The buffer is then cut to the size the second call reported, because AcceptedText looks
        // for the terminator at the very end. If either query fails, the text stays empty.
        if (registry_.QueryValue(key, name, &type, nullptr, &size) == RegistryStatus::kOk) {
            std::vector<std::uint8_t> bytes(size);
            if (registry_.QueryValue(key, name, &type, bytes.data(), &size) ==
                RegistryStatus::kOk) {
                bytes.resize(size);
                text = AcceptedText(type, bytes);
            }
        }
        return text;
    });
}

std::uint32_t SettingsRegistry::ReadNumber(std::u16string_view name, std::u16string_view sub_key) {
    return ReadUnderKey(registry_, KeyPath(sub_key), std::uint32_t{0}, [&](RegistryKey& key) {
        std::uint32_t type = 0;
        std::uint8_t bytes[4] = {};
        std::uint32_t size = sizeof bytes;
        std::uint32_t number = 0;
        // `size` goes in as the buffer's capacity and comes back as the value's length, so a DWORD
        // shorter than 4 bytes is refused as well.
        if (registry_.QueryValue(key, name, &type, bytes, &size) == RegistryStatus::kOk &&
            type == registry_type::kDword && size == sizeof bytes) {
            // The bytes 01 02 00 00 give 1 + 2 * 256 = 513. The top byte is widened to unsigned
            // first, since shifting it by 24 as an int could reach the sign bit.
            number = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                     (static_cast<std::uint32_t>(bytes[3]) << 24);
        }
        return number;
    });
}

// Tells a missing value from a stored 0 or empty text, which ReadNumber and ReadText cannot do.
// LoadSettings depends on this to keep defaults.
bool SettingsRegistry::Stored(std::u16string_view name, std::u16string_view sub_key) {
    return ReadUnderKey(registry_, KeyPath(sub_key), false, [&](RegistryKey& key) {
        return registry_.QueryValue(key, name, nullptr, nullptr, nullptr) == RegistryStatus::kOk;
    });
}

// Success means that the registry took the value, not that it is in the file: the caller still has
// to commit.
bool SettingsRegistry::WriteValue(std::u16string_view name, std::uint32_t type,
                                  std::span<const std::uint8_t> bytes,
                                  std::u16string_view sub_key) {
    RegistryKey key;
    if (registry_.CreateKey(RegistryRoot::kCurrentUser, KeyPath(sub_key), key) !=
        RegistryStatus::kOk) {
        return false;
    }
    const bool ok = registry_.SetValue(key, name, type, bytes) == RegistryStatus::kOk;
    registry_.CloseKey(key);
    return ok;
}

bool SettingsRegistry::WriteText(std::u16string_view name, std::u16string_view text,
                                 std::u16string_view sub_key) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * (text.size() + 1));
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // Adds the two-byte NUL that AcceptedText demands when reading; without it the text would come
    // back empty. "AB" is stored as 6 bytes.
    bytes.insert(bytes.end(), {0, 0});
    return WriteValue(name, registry_type::kText, bytes, sub_key);
}

bool SettingsRegistry::WriteNumber(std::u16string_view name, std::uint32_t number,
                                   std::u16string_view sub_key) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
        static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
    return WriteValue(name, registry_type::kDword, bytes, sub_key);
}

void LoadSettings(SettingValues& store, Registry& registry, std::u16string_view product_path) {
    SettingsRegistry settings(registry, product_path);
    // Walks a copy of the map, so the setter can take the store's lock and change the entry during
    // the loop.
    for (const auto& [name, ignored] : store.TextEntries()) {
        if (settings.Stored(name)) {
            store.Text(name, settings.ReadText(name));
        }
    }
    for (const auto& [name, ignored] : store.NumberEntries()) {
        if (settings.Stored(name)) {
            store.Number(name, settings.ReadNumber(name));
        }
    }
    for (const auto& [name, ignored] : store.FlagEntries()) {
        if (settings.Stored(name)) {
            // Flags are stored as numbers, and a nonzero one counts as true.
            store.Flag(name, settings.ReadNumber(name) != 0);
        }
    }
}

bool SaveSettings(SettingValues& store, Registry& registry, std::u16string_view product_path) {
    SettingsRegistry settings(registry, product_path);
    // A value that cannot be written is skipped; the others still are.
    for (const auto& [name, text] : store.TextEntries()) {
        settings.WriteText(name, text);
    }
    for (const auto& [name, number] : store.NumberEntries()) {
        settings.WriteNumber(name, number);
    }
    for (const auto& [name, flag] : store.FlagEntries()) {
        settings.WriteNumber(name, flag ? 1 : 0);
    }
    // The result is that of the commit alone; what the single writes returned is not part of it.
    return registry.Commit();
}

void LoadSettings(std::u16string_view product_path) {
    Registry registry(Registry::DefaultHivePath());
    LoadSettings(SettingValues::Global(), registry, product_path);
}

bool SaveSettings(std::u16string_view product_path) {
    Registry registry(Registry::DefaultHivePath());
    return SaveSettings(SettingValues::Global(), registry, product_path);
}

}  // namespace pictavor
