#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace pictavor {

// Opens a folder in the desktop's file manager without waiting for it. The
// function can be replaced (tests, other front ends); the default asks the
// session's file manager over D-Bus (`dbus-send`, org.freedesktop.FileManager1
// ShowFolders) and, where none answers, starts `xdg-open` with the path as
// its single argument; never through a shell.
using FolderOpener = std::function<void(const std::filesystem::path& folder)>;

void OpenFolder(const std::filesystem::path& folder);
// The "file://" URI of a path made absolute, every byte but letters, digits
// and "/-._~" percent-encoded.
std::string FileUri(const std::filesystem::path& path);
void SetFolderOpener(FolderOpener opener);  // an empty function restores the default
FolderOpener DefaultFolderOpener();

// Creates the folder and every missing parent. True when it exists afterwards.
bool CreateFolderWithParents(const std::filesystem::path& folder);

}  // namespace pictavor
