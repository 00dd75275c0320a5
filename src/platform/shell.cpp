#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// Runs a program (looked up on PATH, never through a shell) with its output
// discarded and waits for it; its exit status, or -1 when it could not run.
int RunAndWait(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The child starts with no blocked signals, whatever the caller's thread
    // had blocked (the command line blocks SIGINT to take it synchronously).
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Asks the session's file manager to show the folder (the FreeDesktop
// FileManager1 interface), and only where none answers hands the folder to
// xdg-open: whatever program claims folders there, the file manager is asked
// first.
void OpenInFileManager(const std::filesystem::path& folder) {
    const int shown = RunAndWait(
        {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
         "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
         "org.freedesktop.FileManager1.ShowFolders", "array:string:" + FileUri(folder), "string:"});
    if (shown != 0) {
        RunAndWait({"xdg-open", folder.native()});
    }
}

// Off the caller's thread: the caller (a run's end, a button) never waits
// for the desktop.
void OpenFolderBeside(const std::filesystem::path& folder) {
    try {
        std::thread([folder] { OpenInFileManager(folder); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the folder stays closed, as with no file manager.
    }
}

}  // namespace

std::string FileUri(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    const std::string text = std::filesystem::absolute(path).native();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = std::isalnum(byte) != 0 || std::strchr("/-._~", c) != nullptr;
        if (plain && byte < 0x80) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 15]);
        }
    }
    return uri;
}

FolderOpener DefaultFolderOpener() {
    return OpenFolderBeside;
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
        OpenFolderBeside(folder);
    }
}

bool CreateFolderWithParents(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

}  // namespace pictavor
