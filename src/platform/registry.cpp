/*
 * Layers registry-style calls over one hive file and holds edits in memory until a commit. Opening
 * a key only checks its full path and stores it in the handle; later calls look that path up
 * again. Reads go through View, which loads the file on first use. Edits go to changes_ and
 * deleted_, and also to view_ once it is loaded, so reads show them at once. Commit replays
 * deletions, then changes, on the file's current content and adopts the result as the new view.
 */
#include "platform/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/hive_file.h"

namespace pictavor {

namespace {

constexpr std::u16string_view kCurrentUserName = u"HKEY_CURRENT_USER";

// An empty HOME counts as unset; the user database is asked next, and the working directory is the
// last resort.
std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return ".";
}

}  // namespace

Registry::Registry(std::filesystem::path hive_path) : hive_path_(std::move(hive_path)) {}

std::filesystem::path Registry::DefaultHivePath() {
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else {
        config = HomeFolder() / ".config";
    }
    return config / "Brenholt" / "Pictavor.reg";
}

// With "Software\App" this gives "HKEY_CURRENT_USER\Software\App". An empty sub_key gives the bare
// root without a trailing separator, which IsStorableKeyPath would reject.
std::u16string Registry::FullPath(RegistryRoot root, std::u16string_view sub_key) {
    std::u16string path;
    switch (root) {
        case RegistryRoot::kCurrentUser:
            path = kCurrentUserName;
            break;
    }
    if (!sub_key.empty()) {
        path.push_back(u'\\');
        path.append(sub_key);
    }
    return path;
}

void Registry::Merge(const RegistryHive& changes, RegistryHive& into) {
    for (const auto& [path, values] : changes.keys()) {
        // Needed for keys without values, which the inner loop alone would drop.
        into.CreateKey(path);
        for (const auto& [name, value] : values) {
            into.SetValue(path, name, value);
        }
    }
}

const RegistryHive& Registry::View() {
    if (!view_) {
        // Only the content is taken, not the state, so a file that is missing or cannot be read or
        // parsed looks like an empty hive here.
        view_ = ReadHiveFile(hive_path_).hive;
        Merge(changes_, *view_);
    }
    return *view_;
}

RegistryStatus Registry::OpenKey(RegistryRoot root, std::u16string_view sub_key, RegistryKey& key) {
    key.Close();
    std::u16string path = FullPath(root, sub_key);
    if (!IsStorableKeyPath(path)) {
        return RegistryStatus::kInvalid;
    }
    if (!sub_key.empty() && !View().KeyExists(path)) {
        return RegistryStatus::kNotFound;
    }
    key.path_ = std::move(path);
    key.writable_ = false;
    key.open_ = true;
    return RegistryStatus::kOk;
}

RegistryStatus Registry::CreateKey(RegistryRoot root, std::u16string_view sub_key,
                                   RegistryKey& key) {
    key.Close();
    std::u16string path = FullPath(root, sub_key);
    if (!changes_.CreateKey(path)) {
        return RegistryStatus::kInvalid;
    }
    // Without a loaded view nothing is lost: View merges changes_ in when it loads.
    if (view_) {
        view_->CreateKey(path);
    }
    key.path_ = std::move(path);
    key.writable_ = true;
    key.open_ = true;
    return RegistryStatus::kOk;
}

RegistryStatus Registry::QueryValue(const RegistryKey& key, std::u16string_view name,
                                    std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
    // Passing neither data nor size is allowed and tests whether the value exists.
    if (!key.IsOpen() || (data != nullptr && size == nullptr)) {
        return RegistryStatus::kInvalid;
    }
    const RegistryValue* value = View().FindValue(key.path_, name);
    if (value == nullptr) {
        return RegistryStatus::kNotFound;
    }
    if (type != nullptr) {
        *type = value->type;
    }
    const auto needed = static_cast<std::uint32_t>(value->data.size());
    if (data != nullptr && *size < needed) {
        *size = needed;
        return RegistryStatus::kMoreData;
    }
    if (data != nullptr) {
        std::copy(value->data.begin(), value->data.end(), data);
    }
    if (size != nullptr) {
        *size = needed;
    }
    return RegistryStatus::kOk;
}

RegistryStatus Registry::SetValue(const RegistryKey& key, std::u16string_view name,
                                  std::uint32_t type, std::span<const std::uint8_t> data) {
    if (!key.IsOpen()) {
        return RegistryStatus::kInvalid;
    }
    if (!key.writable_) {
        return RegistryStatus::kAccessDenied;
    }
    RegistryValue value{type, std::vector<std::uint8_t>(data.begin(), data.end())};
    // The value is copied here because the view may need it too; a bad name is refused before the
    // view is touched.
    if (!changes_.SetValue(key.path_, name, value)) {
        return RegistryStatus::kInvalid;
    }
    if (view_) {
        view_->SetValue(key.path_, name, std::move(value));
    }
    return RegistryStatus::kOk;
}

std::vector<std::u16string> Registry::SubKeyNames(const RegistryKey& key) {
    return key.IsOpen() ? View().SubKeyNames(key.path_) : std::vector<std::u16string>{};
}

std::vector<std::u16string> Registry::ValueNames(const RegistryKey& key) {
    std::vector<std::u16string> names;
    if (!key.IsOpen()) {
        return names;
    }
    if (const auto found = View().keys().find(key.path_); found != View().keys().end()) {
        for (const auto& [name, value] : found->second) {
            names.push_back(name);
        }
    }
    return names;
}

RegistryStatus Registry::DeleteKey(RegistryRoot root, std::u16string_view sub_key) {
    const std::u16string path = FullPath(root, sub_key);
    if (sub_key.empty() || !IsStorableKeyPath(path)) {
        return RegistryStatus::kInvalid;
    }
    // This call also loads view_, which the unconditional view_->DeleteKey below relies on.
    if (!View().KeyExists(path)) {
        return RegistryStatus::kNotFound;
    }
    // Edits pending under the key must go as well, or Commit would merge them back in after the
    // deletion.
    changes_.DeleteKey(path);
    view_->DeleteKey(path);
    deleted_.push_back(path);
    return RegistryStatus::kOk;
}

bool Registry::Commit() {
    if (changes_.keys().empty() && deleted_.empty()) {
        return true;
    }
    RegistryHive written;
    const bool ok = UpdateHiveFile(
        hive_path_,
        [this](RegistryHive& hive) {
            // Deleting first lets a key that was deleted and then created again keep its new
            // values while losing the old ones.
            for (const std::u16string& path : deleted_) {
                hive.DeleteKey(path);
            }
            Merge(changes_, hive);
        },
        &written);
    if (ok) {
        // From here on reads also show what other writers had stored by the time of this commit.
        view_ = std::move(written);
        changes_ = RegistryHive();
        deleted_.clear();
    }
    return ok;
}

}  // namespace pictavor
