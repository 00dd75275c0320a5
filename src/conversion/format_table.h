#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pictavor {

// One output format of the format combo box.
struct FormatEntry {
    std::uint32_t Type;  // imaging format code used to save; 0 keeps the loaded format
    std::u16string_view Label;
    std::u16string_view Extension;  // with its leading dot; empty for row 0
    std::u16string_view Filter;     // file patterns; informational only
};

// The output formats in combo-box order; the setting "Format" is a row index.
// Row 0 keeps the loaded format; every other row is a format's descriptor,
// at the row it names.
class FormatTable {
  public:
    FormatTable();

    std::size_t Count() const { return rows_.size(); }
    // An index outside the table (a hand-edited stored value) answers row 0,
    // "keep the original format", which is also what the combo box shows for it.
    const FormatEntry& Row(std::size_t index) const;

    static const FormatTable& Instance();

  private:
    std::vector<FormatEntry> rows_;
};

}  // namespace pictavor
