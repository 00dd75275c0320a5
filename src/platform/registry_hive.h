#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pictavor {

// Registry value type codes, as the registry stores them.
namespace registry_type {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kText = 1;        // REG_SZ
inline constexpr std::uint32_t kExpandText = 2;  // REG_EXPAND_SZ
inline constexpr std::uint32_t kBinary = 3;      // REG_BINARY
inline constexpr std::uint32_t kDword = 4;       // REG_DWORD, little-endian
inline constexpr std::uint32_t kMultiText = 7;   // REG_MULTI_SZ
}  // namespace registry_type

// One value: its type code and its exact bytes. Texts are UTF-16LE bytes with
// whatever terminator (or none) they were stored with.
struct RegistryValue {
    std::uint32_t type = registry_type::kNone;
    std::vector<std::uint8_t> data;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// Key and value names match regardless of ASCII letter case, as registry
// names do; the case first written is kept.
struct RegistryNameLess {
    bool operator()(std::u16string_view a, std::u16string_view b) const;
    using is_transparent = void;
};

// The whole content of a hive file in memory: keys by full path (root name
// first, components separated by backslashes), each with its values. The
// default value of a key has the empty name.
class RegistryHive {
  public:
    using Values = std::map<std::u16string, RegistryValue, RegistryNameLess>;
    using Keys = std::map<std::u16string, Values, RegistryNameLess>;

    // A key exists when it was created itself or when any key below it was:
    // creating a key creates the keys on its path.
    bool KeyExists(std::u16string_view path) const;
    // Creates the key when missing; false for a path the file cannot carry.
    bool CreateKey(std::u16string_view path);
    // Removes the key and every key below it.
    void DeleteKey(std::u16string_view path);
    // The names of the keys directly below `path`, in name order.
    std::vector<std::u16string> SubKeyNames(std::u16string_view path) const;

    const RegistryValue* FindValue(std::u16string_view path, std::u16string_view name) const;
    // Creates the key when missing; false for a name the file cannot carry.
    bool SetValue(std::u16string_view path, std::u16string_view name, RegistryValue value);
    void DeleteValue(std::u16string_view path, std::u16string_view name);

    const Keys& keys() const { return keys_; }

    friend bool operator==(const RegistryHive&, const RegistryHive&) = default;

  private:
    Keys keys_;
};

// Whether a key path can be written to and read back from a hive file:
// non-empty components, no line breaks or NULs, text that survives UTF-8.
bool IsStorableKeyPath(std::u16string_view path);
// The same for a value name; the empty name is the key's default value.
bool IsStorableValueName(std::u16string_view name);

// Parses the text of a registry export ("Windows Registry Editor Version
// 5.00"), in UTF-8 with or without a byte-order mark or in UTF-16LE with one.
// Deletions ("[-Key]", "Name"=-) remove what was parsed before them. Returns
// nothing when the text does not follow the syntax.
std::optional<RegistryHive> ParseRegistryHive(std::span<const std::uint8_t> bytes);

// The UTF-8 export text of the hive. Texts that the quoted form cannot carry
// exactly are written as hex(1); parsing the result gives the hive back.
std::string SerializeRegistryHive(const RegistryHive& hive);

}  // namespace pictavor
