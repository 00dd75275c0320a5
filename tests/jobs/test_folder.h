/*
 * Gives file tests a folder of their own, which lives as long as the TestFolder object, and
 * helpers that write and read whole files as bytes.
 */
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace pictavor {

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
class TestFolder {
  public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pictavor-XXXXXX").string();
        // Replaces the X characters in place, hence the writable string. On failure path_ stays
        // empty, which callers can test.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TestFolder() {
        std::error_code error;
        // The error_code overload reports failure without throwing, as a destructor must not.
        std::filesystem::remove_all(path_, error);
    }
    // A copy would remove the same folder while the other still uses it.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pictavor
