#include "platform/shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace pictavor {

namespace {

std::mutex& OpenerLock() {
    static std::mutex lock;
    return lock;
}

FolderOpener& CurrentOpener() {
    static FolderOpener opener;
    return opener;
}

void SpawnXdgOpen(const std::filesystem::path& folder) {
    std::string program = "xdg-open";
    std::string argument = folder.native();
    char* argv[] = {program.data(), argument.data(), nullptr};
    // The child starts with no blocked signals, whatever the caller's thread
    // had blocked (the command line blocks SIGINT to take it synchronously).
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int failed = ::posix_spawnp(&child, "xdg-open", nullptr, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        return;  // no file manager to open: nothing to report
    }
    // Reap the child off the caller's thread, so the caller never waits.
    try {
        std::thread([child] {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a reaper the child stays a zombie until this process ends.
    }
}

}  // namespace

FolderOpener DefaultFolderOpener() {
    return SpawnXdgOpen;
}

void SetFolderOpener(FolderOpener opener) {
    std::lock_guard guard(OpenerLock());
    CurrentOpener() = std::move(opener);
}

void OpenFolder(const std::filesystem::path& folder) {
    FolderOpener opener;
    {
        std::lock_guard guard(OpenerLock());
        opener = CurrentOpener();
    }
    if (opener) {
        opener(folder);
    } else {
        SpawnXdgOpen(folder);
    }
}

bool CreateFolderWithParents(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

}  // namespace pictavor
