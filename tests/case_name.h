#pragma once

// Names for the rows of parameterised tests, so a listing says what each row
// shows and stays the same from build to build.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace pictavor {

// A test name made of any text: letters and digits are kept, every run of
// other characters becomes one '_' (none at either end).
inline std::string CaseName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty()) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

// The name generator of rows that carry their own name in `name`.
struct ByName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return CaseName(info.param.name);
    }
};

}  // namespace pictavor
