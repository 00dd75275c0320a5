#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

namespace pictavor {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// A file's identity (device and inode), whatever path reaches it.
using FileId = std::pair<dev_t, ino_t>;

// The identity of what `path` names, links followed; false when it cannot be
// reached.
bool FileIdOf(const std::filesystem::path& path, FileId& id);

// Writes the whole buffer, resuming after interrupted or short writes.
// False when the file refuses more bytes (disk full, I/O error).
bool WriteAllBytes(int fd, const void* data, std::size_t size);

// The process's file-creation mask, read without changing it (changing it,
// even for a moment, would race with threads that create files).
mode_t CurrentUmask();

enum class ReplaceResult {
    kReplaced,        // the name holds the new bytes, whole
    kNotRegularFile,  // the name is something a save must not replace
    kFailed,          // the file could not be created, written or put in place (errno says why)
    kExists,          // CreateFileContents only: the name was taken
};

// Puts `bytes` at `path` whole or not at all, replacing a regular file of
// that name. The bytes go to a new file in the same folder, flushed to disk
// before it takes the name, so a crash, a power cut, a full disk or a kill
// leaves either the old file or the new one. The new file is nameless until
// it is complete where the file system allows; elsewhere it has a hidden
// `.pictavor-` name until it is renamed.
//
// A symbolic link stays a link, and the regular file at the end of its chain
// gets the bytes. A name that is a FIFO, device, socket or folder, a link to
// one of those, a link that names nothing (dangling, into a missing folder)
// or a loop of links is refused: kNotRegularFile, and it stays as it was.
//
// A replaced file keeps its permission bits (rwx only: set-user-ID, set-group-ID
// and sticky are never copied); a new file gets 0666 less the umask.
//
// With `mode`, the file gets exactly those permission bits, new or replaced
// (a private settings file stays private whatever it had).
ReplaceResult ReplaceFileContents(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes,
                                  std::optional<mode_t> mode = std::nullopt);

// As ReplaceFileContents, but the name is claimed only if nothing holds it
// (no file, folder or link of any kind), in one step with putting the whole
// file there: of two processes creating one name, exactly one succeeds and
// the other gets kExists, and nothing is ever replaced.
ReplaceResult CreateFileContents(const std::filesystem::path& path,
                                 std::span<const std::uint8_t> bytes);

// Tests turn nameless temporary files off to exercise the named fallback.
void AllowNamelessTemporaryFiles(bool allowed);

}  // namespace pictavor
