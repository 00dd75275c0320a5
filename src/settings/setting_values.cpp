/*
 * Keeps named values in three maps, one per kind, behind a single mutex. The getters and setters
 * take the lock and go through EntryOf, so both create a name that is absent; a name that was only
 * read therefore also appears in the entry copies. Getters and entry methods return copies made
 * before the lock is released, so no reference into the maps leaves the class.
 */
#include "settings/setting_values.h"

namespace pictavor {

namespace {

// The maps' transparent comparator lets find() take the view directly; a string is built only for
// an insertion. The reference points into the map, so callers use it only while they hold the
// lock.
template <typename Map>
typename Map::mapped_type& EntryOf(Map& map, std::u16string_view name) {
    auto it = map.find(name);
    if (it == map.end()) {
        it = map.emplace(std::u16string(name), typename Map::mapped_type{}).first;
    }
    return it->second;
}

template <typename Map>
auto CopyOf(const Map& map) {
    return std::map<std::u16string, typename Map::mapped_type>(map.begin(), map.end());
}

}  // namespace

// The maps are assigned in the body rather than in an initialiser list so that the other store's
// lock is already held. The new object gets its own fresh mutex.
SettingValues::SettingValues(const SettingValues& other) {
    std::lock_guard guard(other.lock_);
    texts_ = other.texts_;
    numbers_ = other.numbers_;
    flags_ = other.flags_;
}

std::u16string SettingValues::Text(std::u16string_view name) {
    std::lock_guard guard(lock_);
    return EntryOf(texts_, name);
}

std::uint32_t SettingValues::Number(std::u16string_view name) {
    std::lock_guard guard(lock_);
    return EntryOf(numbers_, name);
}

bool SettingValues::Flag(std::u16string_view name) {
    std::lock_guard guard(lock_);
    return EntryOf(flags_, name);
}

void SettingValues::Text(std::u16string_view name, std::u16string value) {
    std::lock_guard guard(lock_);
    EntryOf(texts_, name) = std::move(value);
}

void SettingValues::Number(std::u16string_view name, std::uint32_t value) {
    std::lock_guard guard(lock_);
    EntryOf(numbers_, name) = value;
}

void SettingValues::Flag(std::u16string_view name, bool value) {
    std::lock_guard guard(lock_);
    EntryOf(flags_, name) = value;
}

std::map<std::u16string, std::u16string> SettingValues::TextEntries() const {
    std::lock_guard guard(lock_);
    return CopyOf(texts_);
}

std::map<std::u16string, std::uint32_t> SettingValues::NumberEntries() const {
    std::lock_guard guard(lock_);
    return CopyOf(numbers_);
}

std::map<std::u16string, bool> SettingValues::FlagEntries() const {
    std::lock_guard guard(lock_);
    return CopyOf(flags_);
}

// Built on the first call; the language makes that initialisation safe when several threads arrive
// together.
SettingValues& SettingValues::Global() {
    static SettingValues store;
    return store;
}

}  // namespace pictavor
