#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace pictavor {

namespace {

namespace fs = std::filesystem;

std::atomic<bool> namelessAllowed{true};

// Where /proc is missing the mask can only be read by setting it; done once
// while the library loads, before the program starts any thread.
const mode_t umaskAtStart = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}();

enum class NameKind { kFree, kRegularFile, kRefused, kUnreachable };

struct Destination {
    NameKind kind = NameKind::kUnreachable;
    fs::path path;           // the name to give the bytes: the end of a chain of links
    mode_t permissions = 0;  // of the regular file there
};

Destination Classify(fs::path path, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        return {NameKind::kRefused, std::move(path), 0};
    }
    return {NameKind::kRegularFile, std::move(path), info.st_mode & 0777};
}

// What a save to `path` would replace. A link is followed to the end of its
// chain; a link that ends nowhere is refused rather than creating the file it
// names: it is left from a moved or deleted file, or was planted to steer the
// image to a place its user never chose.
Destination FindDestination(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return {errno == ENOENT ? NameKind::kFree : NameKind::kUnreachable, path, 0};
    }
    if (!S_ISLNK(info.st_mode)) {
        return Classify(path, info);
    }
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (resolved == nullptr || ::stat(resolved.get(), &info) != 0) {
        const bool broken = errno == ENOENT || errno == ELOOP || errno == ENOTDIR;
        return {broken ? NameKind::kRefused : NameKind::kUnreachable, path, 0};
    }
    return Classify(resolved.get(), info);
}

fs::path FolderOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// A short, fixed-length name, so any name the file system takes for the
// target can be saved; it never collides with a user's file and is hidden
// from file managers.
fs::path HiddenNameIn(const fs::path& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".pictavor-%016llx",
                  static_cast<unsigned long long>(random()));
    return folder / name;
}

// The new file of a save, private (0600) until it is complete. Nameless where
// the file system allows it, so a save killed half-way leaves nothing; else
// under a hidden name, removed when the save fails.
class TemporaryFile {
  public:
    explicit TemporaryFile(const fs::path& folder) : folder_(folder), fd_(Open(folder_, name_)) {}
    ~TemporaryFile() {
        if (!name_.empty()) {
            ::unlink(name_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_.get(); }

    // Gives the complete file the name `target`, replacing what is there.
    bool MoveTo(const fs::path& target, bool nameFree) {
        if (name_.empty()) {
            // A free name is taken at once, never showing a temporary one.
            if (nameFree && LinkTo(target)) {
                return true;
            }
            // A link cannot replace a file (nor a name taken since it was
            // found free): take a hidden name, renamed below.
            if ((nameFree && errno != EEXIST) || !LinkToHiddenName()) {
                return false;
            }
        }
        if (::rename(name_.c_str(), target.c_str()) != 0) {
            return false;
        }
        name_.clear();
        return true;
    }

    // Gives the complete file the name `target` only if it is free: a link
    // of the nameless file, or a rename that refuses to replace.
    bool ClaimFreeName(const fs::path& target) {
        if (name_.empty()) {
            return LinkTo(target);
        }
        if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            name_.clear();
            return true;
        }
        // File systems without the no-replace rename may still take a link.
        if ((errno != EINVAL && errno != ENOSYS) || ::link(name_.c_str(), target.c_str()) != 0) {
            return false;
        }
        return true;  // the hidden name goes with the destructor
    }

  private:
    static int Open(const fs::path& folder, fs::path& name) {
        // Linking a nameless file in goes through /proc.
        if (namelessAllowed && ::access("/proc/self/fd", X_OK) == 0) {
            const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) {
                return fd;
            }
        }
        for (int attempt = 0; attempt < 16; ++attempt) {
            const fs::path candidate = HiddenNameIn(folder);
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                name = candidate;
                return fd;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        return -1;
    }

    bool LinkTo(const fs::path& name) const {
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_.get());
        return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }

    bool LinkToHiddenName() {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const fs::path candidate = HiddenNameIn(folder_);
            if (LinkTo(candidate)) {
                name_ = candidate;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    fs::path folder_;
    fs::path name_;  // the file's own name, while it has one
    FileDescriptor fd_;
};

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FileIdOf(const std::filesystem::path& path, FileId& id) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    id = {info.st_dev, info.st_ino};
    return true;
}

bool WriteAllBytes(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

mode_t CurrentUmask() {
    const FileDescriptor fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char text[4096];
    std::size_t size = 0;
    while (fd.get() >= 0 && size < sizeof text - 1) {
        const ssize_t n = ::read(fd.get(), text + size, sizeof text - 1 - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    text[size] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (line == nullptr) {
        return umaskAtStart;
    }
    return static_cast<mode_t>(std::strtoul(line + std::strlen("\nUmask:"), nullptr, 8)) & 0777;
}

namespace {

// The failure's errno, taken where it happened: the temporary file's clean-up
// afterwards may set another.
ReplaceResult FailedWith(int& error, int cause) {
    error = cause;
    return ReplaceResult::kFailed;
}

ReplaceResult PutContents(const fs::path& path, std::span<const std::uint8_t> bytes,
                          std::optional<mode_t> mode, int& error) {
    if (path.filename().empty()) {
        return FailedWith(error, EISDIR);
    }
    errno = 0;
    const Destination destination = FindDestination(path);
    if (destination.kind == NameKind::kRefused) {
        return ReplaceResult::kNotRegularFile;
    }
    if (destination.kind == NameKind::kUnreachable) {
        return FailedWith(error, errno != 0 ? errno : ENOENT);
    }
    const mode_t permissions = mode ? *mode
                               : destination.kind == NameKind::kRegularFile
                                   ? destination.permissions
                                   : 0666 & ~CurrentUmask();
    TemporaryFile file(FolderOf(destination.path));
    // Flushed before it takes the name: after a power cut the name holds the
    // old file or the new one, whole. The folder itself is not flushed; that
    // would only make the new name, not either file, survive a power cut.
    const bool complete = file.fd() >= 0 && WriteAllBytes(file.fd(), bytes.data(), bytes.size()) &&
                          ::fsync(file.fd()) == 0 && ::fchmod(file.fd(), permissions) == 0;
    if (!complete || !file.MoveTo(destination.path, destination.kind == NameKind::kFree)) {
        return FailedWith(error, errno);
    }
    return ReplaceResult::kReplaced;
}

ReplaceResult ClaimContents(const fs::path& path, std::span<const std::uint8_t> bytes, int& error) {
    if (path.filename().empty()) {
        return FailedWith(error, EISDIR);
    }
    TemporaryFile file(FolderOf(path));
    const bool complete = file.fd() >= 0 && WriteAllBytes(file.fd(), bytes.data(), bytes.size()) &&
                          ::fsync(file.fd()) == 0 &&
                          ::fchmod(file.fd(), 0666 & ~CurrentUmask()) == 0;
    if (!complete) {
        return FailedWith(error, errno);
    }
    if (file.ClaimFreeName(path)) {
        return ReplaceResult::kReplaced;
    }
    return errno == EEXIST ? ReplaceResult::kExists : FailedWith(error, errno);
}

// errno as the failure left it, once everything is cleaned up.
ReplaceResult WithErrno(ReplaceResult result, int error) {
    if (result == ReplaceResult::kFailed) {
        errno = error != 0 ? error : EIO;
    }
    return result;
}

}  // namespace

ReplaceResult ReplaceFileContents(const fs::path& path, std::span<const std::uint8_t> bytes,
                                  std::optional<mode_t> mode) {
    int error = 0;
    const ReplaceResult result = PutContents(path, bytes, mode, error);
    return WithErrno(result, error);
}

ReplaceResult CreateFileContents(const fs::path& path, std::span<const std::uint8_t> bytes) {
    int error = 0;
    const ReplaceResult result = ClaimContents(path, bytes, error);
    return WithErrno(result, error);
}

void AllowNamelessTemporaryFiles(bool allowed) {
    namelessAllowed = allowed;
}

}  // namespace pictavor
