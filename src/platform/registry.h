#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_hive.h"

namespace pictavor {

enum class RegistryRoot { kCurrentUser };

enum class RegistryStatus {
    kOk,
    kNotFound,      // no such key or value
    kMoreData,      // the buffer is smaller than the value; the size is reported
    kAccessDenied,  // writing through a key opened for reading
    kInvalid,       // a closed key, a missing size, or a name the hive cannot hold
};

// An open key. Closing it (or destroying it) ends its use; there is nothing
// else to release.
class RegistryKey {
  public:
    bool IsOpen() const { return open_; }
    void Close() { open_ = false; }

  private:
    friend class Registry;
    std::u16string path_;
    bool writable_ = false;
    bool open_ = false;
};

// Registry operations over one hive file. Reads see the file as it was read
// once (at the first read) with this object's own changes on top. Changes are
// kept until Commit, which merges them into the file as it is then, in one
// locked, atomic write; values and keys that others stored are kept. An
// object is used by one thread at a time; other threads use their own.
class Registry {
  public:
    explicit Registry(std::filesystem::path hive_path);

    // $XDG_CONFIG_HOME/Brenholt/Pictavor.reg, or ~/.config/Brenholt/Pictavor.reg.
    static std::filesystem::path DefaultHivePath();

    const std::filesystem::path& hive_path() const { return hive_path_; }

    // Opens an existing key for reading; kNotFound when it does not exist.
    RegistryStatus OpenKey(RegistryRoot root, std::u16string_view sub_key, RegistryKey& key);
    // Opens a key for reading and writing, creating it and the keys on its path.
    RegistryStatus CreateKey(RegistryRoot root, std::u16string_view sub_key, RegistryKey& key);

    // Size-first protocol: with no buffer, reports the value's size; with a
    // buffer of `*size` bytes, copies the value when it fits and otherwise
    // reports kMoreData and the size needed, leaving the buffer untouched.
    // `type` may be null.
    RegistryStatus QueryValue(const RegistryKey& key, std::u16string_view name, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* size);
    RegistryStatus SetValue(const RegistryKey& key, std::u16string_view name, std::uint32_t type,
                            std::span<const std::uint8_t> data);
    void CloseKey(RegistryKey& key) { key.Close(); }

    // The names of the keys directly below an open key, and of its values,
    // in name order.
    std::vector<std::u16string> SubKeyNames(const RegistryKey& key);
    std::vector<std::u16string> ValueNames(const RegistryKey& key);
    // Removes a key, its values and every key below it (kNotFound when it
    // does not exist). Like other changes, it reaches the file at Commit.
    RegistryStatus DeleteKey(RegistryRoot root, std::u16string_view sub_key);

    // Writes the changes made since the last commit; true when there were
    // none or they are in the file. After a failure they are kept for the
    // next commit.
    bool Commit();

  private:
    const RegistryHive& View();
    static std::u16string FullPath(RegistryRoot root, std::u16string_view sub_key);
    static void Merge(const RegistryHive& changes, RegistryHive& into);

    std::filesystem::path hive_path_;
    std::optional<RegistryHive> view_;  // the file as read plus `changes_`
    RegistryHive changes_;              // created keys and set values not yet written
    // Keys deleted since the last commit; removed from the file before
    // `changes_` (made later) are merged in.
    std::vector<std::u16string> deleted_;
};

}  // namespace pictavor
