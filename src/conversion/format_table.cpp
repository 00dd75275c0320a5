/*
 * Builds the list of output formats once from the descriptors: row 0 by hand, the rest sorted by
 * row number.
 */
#include "conversion/format_table.h"

#include <algorithm>

#include "imaging/format_descriptor.h"
#include "platform/display_text.h"

namespace pictavor {

FormatTable::FormatTable()
    : rows_{{kFormatUnknown, PICTAVOR_DISPLAY_TEXT("FormatTable", "Remain Original Format"), u"",
             u""}} {
    std::vector<const FormatDescriptor*> offered;
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        // Row 0 here means not offered for output.
        if (format->row != 0) {
            offered.push_back(format);
        }
    }
    // Position decides the index: rows 1, 2 and 4 would land at 1, 2 and 3, so the numbers need to
    // be unbroken.
    std::ranges::sort(offered, {}, &FormatDescriptor::row);
    for (const FormatDescriptor* format : offered) {
        rows_.push_back({format->format, format->rowText, format->extension, format->patterns});
    }
}

const FormatEntry& FormatTable::Row(std::size_t index) const {
    return index < rows_.size() ? rows_[index] : rows_.front();
}

const FormatTable& FormatTable::Instance() {
    static const FormatTable table;
    return table;
}

}  // namespace pictavor
