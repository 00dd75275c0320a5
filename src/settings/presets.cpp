/*
 * Keeps named presets of the program's settings in the registry, one key per preset below the
 * product's "Presets" key. Save copies the eligible settings of a store into such a key, and Apply
 * reads them back into a store. Rename and Delete work on the key itself without interpreting its
 * values. Names pass PresetNameProblem before they become part of a key path, and the operations
 * that change the registry end with Commit.
 */
#include "settings/presets.h"

#include <algorithm>

#include "platform/registry_hive.h"
#include "settings/setting_catalogue.h"
#include "settings/settings_registry.h"

namespace pictavor {

namespace {

constexpr std::u16string_view kPresetsKey = u"Presets";
// Counted in UTF-16 units. The message in PresetNameProblem spells the number out, so change both
// together.
constexpr std::size_t kLongestName = 64;

struct NamedValue {
    std::u16string name;
    RegistryValue value;
};

// Reads the raw values of a key. Each value is queried twice: without a buffer to learn its size,
// then with one of that size. A value that fails either query is left out, and a key that does not
// open gives an empty list.
std::vector<NamedValue> ValuesOf(Registry& registry, const std::u16string& path) {
    std::vector<NamedValue> values;
    RegistryKey key;
    if (registry.OpenKey(RegistryRoot::kCurrentUser, path, key) != RegistryStatus::kOk) {
        return values;
    }
    for (const std::u16string& name : registry.ValueNames(key)) {
        NamedValue entry{name, {}};
        std::uint32_t size = 0;
        if (registry.QueryValue(key, name, &entry.value.type, nullptr, &size) !=
            RegistryStatus::kOk) {
            continue;
        }
        entry.value.data.resize(size);
        if (registry.QueryValue(key, name, &entry.value.type, entry.value.data.data(), &size) ==
            RegistryStatus::kOk) {
            values.push_back(std::move(entry));
        }
    }
    return values;
}

// Writes type and bytes back unchanged, so a rename also carries values that Apply would report as
// unknown.
void StoreValues(Registry& registry, const std::u16string& path,
                 const std::vector<NamedValue>& values) {
    RegistryKey key;
    if (registry.CreateKey(RegistryRoot::kCurrentUser, path, key) != RegistryStatus::kOk) {
        return;
    }
    for (const NamedValue& entry : values) {
        registry.SetValue(key, entry.name, entry.value.type, entry.value.data);
    }
}

// Two names are the same when neither sorts before the other, which ties this test to the order
// RegistryNameLess defines.
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return !RegistryNameLess()(a, b) && !RegistryNameLess()(b, a);
}

}  // namespace

// True for a catalogue setting that is not on the left-out list. Save and Apply both ask this, so
// a left-out setting found in a preset's key is reported as unknown and not applied. The
// comparison respects letter case.
bool IsPresetSetting(std::u16string_view name) {
    static constexpr std::u16string_view kLeftOut[] = {
        setting::kSourcePath, setting::kDestPath, setting::kPanel0, setting::kPanel1,
        setting::kPanel2,     setting::kPanel3,   setting::kPanel4};
    const auto catalogue = SettingCatalogue();
    const bool known = std::any_of(catalogue.begin(), catalogue.end(),
                                   [name](const SettingDefinition& d) { return d.name == name; });
    return known && std::find(std::begin(kLeftOut), std::end(kLeftOut), name) == std::end(kLeftOut);
}

// An empty result means that the name is acceptable. The first test catches the empty name as well
// as one made only of spaces.
std::string PresetNameProblem(std::u16string_view name) {
    if (name.find_first_not_of(u' ') == std::u16string_view::npos) {
        return "a preset needs a name";
    }
    if (name.size() > kLongestName) {
        return "a preset's name has at most 64 characters";
    }
    // A backslash separates path components, so "a\b" would name a key "b" below a preset "a".
    if (name.find(u'\\') != std::u16string_view::npos) {
        return "a preset's name cannot hold a backslash";
    }
    const bool control =
        std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; });
    if (control || !IsStorableValueName(name)) {
        return "a preset's name cannot hold control characters";
    }
    return {};
}

PresetStore::PresetStore(Registry& registry, std::u16string_view productPath)
    : registry_(registry), productPath_(productPath) {}

// With product path "X" and name "Web" this gives Software\X\Presets\Web. An empty name gives the
// key that holds all presets, so code that deletes must check the name first.
std::u16string PresetStore::KeyOf(std::u16string_view name) const {
    std::u16string path = u"Software\\" + productPath_ + u"\\" + std::u16string(kPresetsKey);
    if (!name.empty()) {
        path += u"\\" + std::u16string(name);
    }
    return path;
}

std::vector<std::u16string> PresetStore::Names() {
    RegistryKey key;
    if (registry_.OpenKey(RegistryRoot::kCurrentUser, KeyOf({}), key) != RegistryStatus::kOk) {
        return {};
    }
    return registry_.SubKeyNames(key);
}

// The name is checked first, since an empty one would open the "Presets" key itself and seem to
// exist.
bool PresetStore::Exists(std::u16string_view name) {
    RegistryKey key;
    return PresetNameProblem(name).empty() &&
           registry_.OpenKey(RegistryRoot::kCurrentUser, KeyOf(name), key) == RegistryStatus::kOk;
}

bool PresetStore::Save(std::u16string_view name, SettingValues& store) {
    if (!PresetNameProblem(name).empty()) {
        return false;
    }
    // A preset saved again holds exactly what is saved now.
    registry_.DeleteKey(RegistryRoot::kCurrentUser, KeyOf(name));
    SettingsRegistry settings(registry_, productPath_);
    // The part of KeyOf(name) that follows the product path. Both must lead to the same key,
    // because the deletion above uses KeyOf and the writes below use this.
    const std::u16string subKey = std::u16string(kPresetsKey) + u"\\" + std::u16string(name);
    for (const auto& [setting, text] : store.TextEntries()) {
        if (IsPresetSetting(setting)) {
            settings.WriteText(setting, text, subKey);
        }
    }
    for (const auto& [setting, number] : store.NumberEntries()) {
        if (IsPresetSetting(setting)) {
            settings.WriteNumber(setting, number, subKey);
        }
    }
    for (const auto& [setting, flag] : store.FlagEntries()) {
        if (IsPresetSetting(setting)) {
            // Flags are stored as the numbers 1 and 0; Apply takes any non-zero number as true.
            settings.WriteNumber(setting, flag ? 1 : 0, subKey);
        }
    }
    return registry_.Commit();
}

// Changes only `store`; the registry is just read. Settings that the preset does not hold keep
// their present value, and `found` stays false when the name is unusable or its key does not open.
AppliedPreset PresetStore::Apply(std::u16string_view name, SettingValues& store) {
    AppliedPreset applied;
    RegistryKey key;
    if (!PresetNameProblem(name).empty() ||
        registry_.OpenKey(RegistryRoot::kCurrentUser, KeyOf(name), key) != RegistryStatus::kOk) {
        return applied;
    }
    applied.found = true;
    SettingsRegistry settings(registry_, productPath_);
    const std::u16string subKey = std::u16string(kPresetsKey) + u"\\" + std::u16string(name);
    // The store's present entries decide whether a value is read as text, number or flag; the type
    // code in the registry is not consulted here.
    const auto texts = store.TextEntries();
    const auto numbers = store.NumberEntries();
    const auto flags = store.FlagEntries();
    for (const std::u16string& setting : registry_.ValueNames(key)) {
        if (!IsPresetSetting(setting)) {
            applied.unknown.push_back(setting);
        } else if (texts.contains(setting)) {
            store.Text(setting, settings.ReadText(setting, subKey));
        } else if (numbers.contains(setting)) {
            store.Number(setting, settings.ReadNumber(setting, subKey));
        } else if (flags.contains(setting)) {
            store.Flag(setting, settings.ReadNumber(setting, subKey) != 0);
        }
    }
    return applied;
}

bool PresetStore::Rename(std::u16string_view from, std::u16string_view to) {
    // An existing target blocks the rename unless it is the same key in other letter case, as from
    // "web" to "Web".
    if (!Exists(from) || !PresetNameProblem(to).empty() ||
        (Exists(to) && !SameIgnoringCase(from, to))) {
        return false;
    }
    // Read first: a change of letter case alone names the same key.
    const std::vector<NamedValue> values = ValuesOf(registry_, KeyOf(from));
    // Deleting comes before storing: with a change of case alone, the reverse order would delete
    // the values just written.
    registry_.DeleteKey(RegistryRoot::kCurrentUser, KeyOf(from));
    StoreValues(registry_, KeyOf(to), values);
    return registry_.Commit();
}

bool PresetStore::Delete(std::u16string_view name) {
    // Each step runs only if the one before succeeded, so a missing preset gives false without a
    // commit.
    return Exists(name) &&
           registry_.DeleteKey(RegistryRoot::kCurrentUser, KeyOf(name)) == RegistryStatus::kOk &&
           registry_.Commit();
}

}  // namespace pictavor
