#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "settings/setting_values.h"

namespace pictavor {

// Whether a setting belongs in a preset: every catalogue setting except the
// folders and the panels' states, which say where and how the window was
// left, not how pictures are converted.
bool IsPresetSetting(std::u16string_view name);

// Why `name` cannot name a preset (empty, too long, a backslash, a control
// character), or empty text when it can.
std::string PresetNameProblem(std::u16string_view name);

// What applying a preset did.
struct AppliedPreset {
    bool found = false;
    // Values the preset holds that this program has no setting for (a
    // preset saved by a later version): left out.
    std::vector<std::u16string> unknown;
};

// Named sets of settings in the settings file, one key each under
// "Presets" beside the settings themselves. Changes reach the file at once.
class PresetStore {
  public:
    PresetStore(Registry& registry, std::u16string_view productPath);

    // The presets' names, in name order (letter case ignored, as the file's
    // names are).
    std::vector<std::u16string> Names();
    bool Exists(std::u16string_view name);

    // Stores the preset settings of `store` under `name`, replacing a preset
    // of that name. False for a name PresetNameProblem refuses or when the
    // file cannot be written.
    bool Save(std::u16string_view name, SettingValues& store);
    // Assigns the settings the preset holds to `store`; settings it does not
    // hold (added after it was saved) keep their values.
    AppliedPreset Apply(std::u16string_view name, SettingValues& store);
    // False when `from` does not exist, `to` is refused or names another
    // preset, or the file cannot be written.
    bool Rename(std::u16string_view from, std::u16string_view to);
    bool Delete(std::u16string_view name);

  private:
    std::u16string KeyOf(std::u16string_view name) const;

    Registry& registry_;
    std::u16string productPath_;
};

}  // namespace pictavor
