#pragma once

// Pillow, an independent implementation of the image formats, as the oracle
// of the interoperation tests: one way to find it and to run a script.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace pictavor::testing {

// The first python3 that imports PIL, Debian's own first (one earlier on PATH
// may lack it); empty when there is none, and the tests skip.
inline const std::string& PillowPython() {
    static const std::string found = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"}) {
            const std::string probe = std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1";
            if (std::system(probe.c_str()) == 0) {
                return std::string(candidate);
            }
        }
        return std::string();
    }();
    return found;
}

// Writes `script` into `folder` and runs it with `arguments` (quoted by the
// caller); true when it exits with status 0.
inline bool RunPillowScript(const std::filesystem::path& folder, std::string_view script,
                            const std::string& arguments) {
    const std::filesystem::path file = folder / "pillow_script.py";
    std::ofstream(file) << script;
    const std::string command = PillowPython() + " '" + file.string() + "' " + arguments;
    return !PillowPython().empty() && std::system(command.c_str()) == 0;
}

}  // namespace pictavor::testing
