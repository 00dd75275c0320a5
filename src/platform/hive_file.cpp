#include "platform/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace pictavor {

namespace {

// A file descriptor that closes itself.
class FileHandle {
  public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close itself succeeded.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

std::filesystem::path WithSuffix(const std::filesystem::path& path, const std::string& suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    const auto parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

bool EnsureFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    if (errno != ENOENT) {
        return false;
    }
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !EnsureFolder(parent)) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Reads at most kMaxHiveFileSize + 1 bytes, so that a larger file is noticed
// without reading (or allocating for) all of it.
bool ReadCapped(int fd, std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kChunk = 64 * 1024;
    while (bytes.size() <= kMaxHiveFileSize) {
        const std::size_t old_size = bytes.size();
        bytes.resize(old_size + kChunk);
        const ssize_t n = ::read(fd, bytes.data() + old_size, kChunk);
        if (n < 0 && errno == EINTR) {
            bytes.resize(old_size);
            continue;
        }
        if (n < 0) {
            return false;
        }
        bytes.resize(old_size + static_cast<std::size_t>(n));
        if (n == 0) {
            break;
        }
    }
    return true;
}

// Renames without replacing an existing file, so an older set-aside copy is
// never lost.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without that flag: a hard link fails just the same when the
    // name is taken.
    return ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
}

bool SetAside(const std::filesystem::path& path) {
    constexpr int kMaxCopies = 1000;
    for (int n = 0; n < kMaxCopies; ++n) {
        const auto target = WithSuffix(path, n == 0 ? ".bad" : ".bad." + std::to_string(n));
        if (RenameNoReplace(path, target)) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// The settings file is written as pictures are (ReplaceFileContents): whole
// or not at all, nameless until complete, so a kill leaves no temporary
// file. A link stays a link and the file it names is replaced. A link that
// names nothing is not written through: its target may be on a drive that is
// not mounted, or was never the user's choice; the settings are then not
// saved and the link is left as it is.
bool ReplaceFile(const std::filesystem::path& path, const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return ReplaceFileContents(path, {bytes, text.size()}, mode_t{0600}) ==
           ReplaceResult::kReplaced;
}

// The file a link names, to set an unreadable one aside; the path itself when
// it is no link or names nothing.
std::filesystem::path ResolveLink(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) {
        return path;
    }
    auto target = std::filesystem::canonical(path, error);
    return error ? path : target;
}

// Holds flock on a side file: the hive itself is replaced by rename, so a lock
// on its inode would not exclude a writer that opened the new file.
class HiveLock {
  public:
    explicit HiveLock(const std::filesystem::path& hive)
        : fd_(::open(WithSuffix(hive, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        while (fd_.valid() && ::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                fd_.Close();
            }
        }
    }
    bool held() const { return fd_.valid(); }

  private:
    FileHandle fd_;  // closing it releases the lock
};

}  // namespace

HiveFileContent ReadHiveFile(const std::filesystem::path& path) {
    HiveFileContent content;
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        content.state = errno == ENOENT ? HiveFileState::kMissing : HiveFileState::kUnreadable;
        return content;
    }
    struct stat info {};
    std::vector<std::uint8_t> bytes;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        content.state = HiveFileState::kUnreadable;
        return content;
    }
    // The size is checked before reading and again while reading, in case the
    // file grows meanwhile.
    const bool too_large = static_cast<std::uint64_t>(info.st_size) > kMaxHiveFileSize;
    if (!too_large && !ReadCapped(fd.get(), bytes)) {
        content.state = HiveFileState::kUnreadable;
        return content;
    }
    auto hive =
        too_large || bytes.size() > kMaxHiveFileSize ? std::nullopt : ParseRegistryHive(bytes);
    if (!hive) {
        content.state = HiveFileState::kUnparsable;
        return content;
    }
    content.state = HiveFileState::kLoaded;
    content.hive = std::move(*hive);
    return content;
}

bool UpdateHiveFile(const std::filesystem::path& path,
                    const std::function<void(RegistryHive&)>& change, RegistryHive* written) {
    if (!EnsureFolder(FolderOf(path))) {
        return false;
    }
    HiveLock lock(path);
    if (!lock.held()) {
        return false;
    }
    HiveFileContent current = ReadHiveFile(path);
    if (current.state == HiveFileState::kUnreadable) {
        return false;
    }
    const std::filesystem::path target = ResolveLink(path);
    if (current.state == HiveFileState::kUnparsable && !SetAside(target)) {
        return false;
    }
    change(current.hive);
    if (!ReplaceFile(path, SerializeRegistryHive(current.hive))) {
        return false;
    }
    if (written != nullptr) {
        *written = std::move(current.hive);
    }
    return true;
}

}  // namespace pictavor
