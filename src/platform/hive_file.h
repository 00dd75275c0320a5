#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include "platform/registry_hive.h"

namespace pictavor {

// A hive file larger than this is not read; it counts as unparsable and is
// set aside like any other file we cannot understand.
inline constexpr std::size_t kMaxHiveFileSize = 16 * 1024 * 1024;

enum class HiveFileState {
    kMissing,     // no file: an empty hive
    kLoaded,      // parsed
    kUnparsable,  // not in the export syntax, or too large: read as empty
    kUnreadable,  // exists but cannot be read (permissions, a folder, ...)
};

struct HiveFileContent {
    HiveFileState state = HiveFileState::kMissing;
    RegistryHive hive;  // empty unless loaded
};

// One read of the file, without locking: writers replace it by rename, so a
// reader always sees one whole version.
HiveFileContent ReadHiveFile(const std::filesystem::path& path);

// Applies `change` to the current content of the file and replaces the file
// with the result, all under an exclusive lock on "<path>.lock" so that
// concurrent updates (other processes or threads) are merged, not lost. The
// folder is created (0700) when missing. An unparsable file is first renamed
// to "<path>.bad" (or ".bad.1", ".bad.2", ...) and the change applies to an
// empty hive; an unreadable file fails the update and is left alone. The new
// file is written to a temporary file of mode 0600 in the same folder, synced
// and renamed over the old one. On success `written`, when given, receives the
// hive as written.
bool UpdateHiveFile(const std::filesystem::path& path,
                    const std::function<void(RegistryHive&)>& change,
                    RegistryHive* written = nullptr);

}  // namespace pictavor
