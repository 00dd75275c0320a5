/*
 * Pins down the three choice tables of the conversion options: output format, colour depth and
 * resizing. Each table is a shared instance whose rows are read by index. The format rows are
 * checked against the format descriptors, while the depth and resize rows are checked against
 * lists written out here. Row order is itself under test, so reordering a table fails here even
 * when its contents stay the same.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "conversion/depth_table.h"
#include "conversion/format_table.h"
#include "conversion/output_options.h"
#include "conversion/resizer_table.h"
#include "imaging/format_descriptor.h"

namespace pictavor {
namespace {

TEST(FormatTable, RowZeroKeepsTheFormatAndEveryOtherRowIsItsDescriptor) {
    const FormatTable& table = FormatTable::Instance();
    EXPECT_EQ(table.Row(0).Type, kFormatUnknown);
    EXPECT_EQ(table.Row(0).Label, u"Remain Original Format");
    EXPECT_TRUE(table.Row(0).Extension.empty());
    // A descriptor with row 0 is not offered as a choice, so it is left out of the count. The
    // table then holds the offered formats plus the "Remain Original Format" row.
    std::size_t offered = 0;
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        offered += format->row != 0 ? 1 : 0;
    }
    ASSERT_EQ(table.Count(), offered + 1);
    for (std::size_t row = 1; row < table.Count(); ++row) {
        SCOPED_TRACE(row);
        const FormatDescriptor* format = DescriptorOf(table.Row(row).Type);
        ASSERT_NE(format, nullptr);
        // Checked in both directions: the row's type leads to a descriptor, and that descriptor
        // must name the same row. Two rows therefore cannot share one format.
        EXPECT_EQ(format->row, row);
        EXPECT_EQ(table.Row(row).Label, format->rowText);
        EXPECT_EQ(table.Row(row).Extension, format->extension);
        EXPECT_EQ(table.Row(row).Filter, format->patterns);
    }
}

// Stored settings hold the row's number: a row keeps its format for good.
TEST(FormatTable, StoredRowNumbersKeepTheirFormats) {
    // The position in this array is the stored number, from 0 to 18. A new format belongs at the
    // end, because an insertion in the middle would change what saved settings mean.
    const std::uint32_t formatOfRow[] = {
        kFormatUnknown, kFormatBmp,  kFormatGif,  kFormatJpg,  kFormatPng, kFormatIco,  kFormatTif,
        kFormatTga,     kFormatPcx,  kFormatJpc,  kFormatPgx,  kFormatPnm, kFormatWbmp, kFormatJp2,
        kFormatWmf,     kFormatWebp, kFormatAvif, kFormatHeif, kFormatJxl};
    for (std::size_t row = 0; row < std::size(formatOfRow); ++row) {
        EXPECT_EQ(FormatTable::Instance().Row(row).Type, formatOfRow[row]) << "row " << row;
    }
}

// The writers that take a quality are the formats whose descriptor says so.
TEST(FormatTable, QualityGoesToTheFormatsThatTakeIt) {
    std::set<std::uint32_t> described;
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        if (format->Has(kTakesQuality)) {
            described.insert(format->format);
        }
    }
    // Comparing as sets ignores the order in which the formats are listed.
    const auto withQuality = FormatsWithQuality();
    EXPECT_EQ(std::set<std::uint32_t>(withQuality.begin(), withQuality.end()), described);
}

TEST(DepthTable, RowsInComboOrder) {
    const std::vector<std::pair<std::u16string, int>> expected = {
        {u"Remain Original", 0},   {u"1 bit per pixel", 1}, {u"2 bit per pixel", 2},
        {u"3 bit per pixel", 3},   {u"4 bit per pixel", 4}, {u"5 bit per pixel", 5},
        {u"6 bit per pixel", 6},   {u"7 bit per pixel", 7}, {u"8 bit per pixel", 8},
        {u"24 bit per pixel", 24},
    };
    // For rows 0 to 8 the index happens to equal the depth, but row 9 is 24 bits, so a row index
    // cannot stand in for a depth.
    const DepthTable& table = DepthTable::Instance();
    // Fatal on a mismatch, because a row past the end answers row zero and would only add
    // misleading failures below.
    ASSERT_EQ(table.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.Row(i).Label, expected[i].first);
        EXPECT_EQ(table.Row(i).Bpp, expected[i].second);
    }
}

TEST(ResizerTable, RowsInComboOrderWithTheirInputs) {
    struct Row {
        std::u16string label;
        bool width, height, percentage;
    };
    const std::vector<Row> expected = {
        {u"No Resize", false, false, false},   {u"In Percentage Wise", false, false, true},
        {u"Exact Size", true, true, false},    {u"Fixed Width", true, false, false},
        {u"Fixed Height", false, true, false}, {u"Best Fit", true, true, false},
    };
    const ResizerTable& table = ResizerTable::Instance();
    ASSERT_EQ(table.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.Row(i).Label(), expected[i].label);
        EXPECT_EQ(table.Row(i).UsesWidth(), expected[i].width);
        EXPECT_EQ(table.Row(i).UsesHeight(), expected[i].height);
        EXPECT_EQ(table.Row(i).UsesPercentage(), expected[i].percentage);
    }
}

// Addresses are compared, not contents, so the answer has to be the row zero object itself and not
// a row that looks like it.
TEST(ChoiceTables, IndexOutsideATableAnswersRowZero) {
    // 19 is the first index past the format table, 15 past the other two.
    for (std::size_t index : {19u, 99u, 0xFFFFFFFFu}) {
        EXPECT_EQ(&FormatTable::Instance().Row(index), &FormatTable::Instance().Row(0));
    }
    for (std::size_t index : {15u, 99u, 0xFFFFFFFFu}) {
        EXPECT_EQ(&DepthTable::Instance().Row(index), &DepthTable::Instance().Row(0));
        EXPECT_EQ(&ResizerTable::Instance().Row(index), &ResizerTable::Instance().Row(0));
    }
    // The last real rows, 18, 9 and 5, must still be themselves, which catches a bound that is one
    // too low.
    EXPECT_NE(&FormatTable::Instance().Row(18), &FormatTable::Instance().Row(0));
    EXPECT_NE(&DepthTable::Instance().Row(9), &DepthTable::Instance().Row(0));
    EXPECT_NE(&ResizerTable::Instance().Row(5), &ResizerTable::Instance().Row(0));
}

}  // namespace
}  // namespace pictavor
