#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace pictavor {

// The process-wide store of named settings: one ordered map per kind. Names
// are compared by UTF-16 code unit, so case matters. Every single access is
// made under the store's own lock; no caller holds it across two accesses, so
// the worker thread always sees whole values while the user interface writes.
class SettingValues {
  public:
    SettingValues() = default;
    // A copy of every value as it is at this moment, taken under the other
    // store's lock: a batch converts with it while the user edits the original.
    SettingValues(const SettingValues& other);
    SettingValues& operator=(const SettingValues&) = delete;

    // Reading a name the map does not hold inserts it with the empty value of
    // its kind (empty text, 0, false) and yields that value.
    std::u16string Text(std::u16string_view name);
    std::uint32_t Number(std::u16string_view name);
    bool Flag(std::u16string_view name);

    void Text(std::u16string_view name, std::u16string value);
    void Number(std::u16string_view name, std::uint32_t value);
    void Flag(std::u16string_view name, bool value);

    // Copies of each map, in ascending name order, for loading and saving.
    std::map<std::u16string, std::u16string> TextEntries() const;
    std::map<std::u16string, std::uint32_t> NumberEntries() const;
    std::map<std::u16string, bool> FlagEntries() const;

    // The one store of the running program.
    static SettingValues& Global();

  private:
    mutable std::mutex lock_;
    std::map<std::u16string, std::u16string, std::less<>> texts_;
    std::map<std::u16string, std::uint32_t, std::less<>> numbers_;
    std::map<std::u16string, bool, std::less<>> flags_;
};

}  // namespace pictavor
