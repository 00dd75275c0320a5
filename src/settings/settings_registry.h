#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "settings/setting_values.h"

namespace pictavor {

// The product's own part of the key path under "Software\".
inline constexpr std::u16string_view kProductPath = u"Brenholt\\Pictavor";

// Reads and writes single values under HKEY_CURRENT_USER\Software\<product>,
// or under a subkey of it when one is named. Each operation opens the key,
// handles one value and closes the key. Writes reach the file when the
// registry's changes are committed.
class SettingsRegistry {
  public:
    SettingsRegistry(Registry& registry, std::u16string_view product_path);

    // Text of a REG_SZ or REG_EXPAND_SZ (not expanded) with an even byte
    // count ending in NUL, or the first string of a REG_MULTI_SZ ending in two
    // NULs; empty text for anything else.
    std::u16string ReadText(std::u16string_view name, std::u16string_view sub_key = {});
    // A REG_DWORD of exactly 4 bytes; 0 for anything else.
    std::uint32_t ReadNumber(std::u16string_view name, std::u16string_view sub_key = {});

    // Whether the value exists at all, whatever its type.
    bool Stored(std::u16string_view name, std::u16string_view sub_key = {});

    bool WriteText(std::u16string_view name, std::u16string_view text,
                   std::u16string_view sub_key = {});
    bool WriteNumber(std::u16string_view name, std::uint32_t number,
                     std::u16string_view sub_key = {});

    // "Software\<product>", with "\<sub_key>" when one is given.
    std::u16string KeyPath(std::u16string_view sub_key = {}) const;

  private:
    // Creates the key when missing and sets the value's type and bytes.
    bool WriteValue(std::u16string_view name, std::uint32_t type,
                    std::span<const std::uint8_t> bytes, std::u16string_view sub_key);

    Registry& registry_;
    std::u16string key_path_;
};

// Assigns every entry of the store that the registry holds a value for (an
// unreadable value assigns empty text, 0 or false). An entry with no stored
// value keeps what the store holds (its entered value at start-up): a first
// run, or a file older than the setting, starts from the defaults. The hive
// is read once.
void LoadSettings(SettingValues& store, Registry& registry, std::u16string_view product_path);

// Writes every entry of the store (texts as REG_SZ, numbers as REG_DWORD,
// flags as DWORD 1 or 0) in one atomic update of the hive, leaving every
// other value alone. Returns whether the update reached the file.
bool SaveSettings(SettingValues& store, Registry& registry, std::u16string_view product_path);

// The same for the program's store and the user's hive file.
void LoadSettings(std::u16string_view product_path);
bool SaveSettings(std::u16string_view product_path);

}  // namespace pictavor
