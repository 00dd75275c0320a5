#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/depth_table.h"
#include "conversion/format_table.h"
#include "conversion/resizer_table.h"

namespace pictavor {
namespace {

TEST(FormatTable, RowsInComboOrder) {
    struct Row {
        std::uint32_t type;
        std::u16string label, extension, filter;
    };
    const std::vector<Row> expected = {
        {0, u"Remain Original Format", u"", u""},
        {1, u"BMP files", u".bmp", u"*.bmp"},
        {2, u"GIF files", u".gif", u"*.gif"},
        {3, u"JPG files", u".jpg", u"*.jpg;*.jpeg"},
        {4, u"PNG files", u".png", u"*.png"},
        {5, u"ICO CUR files", u".ico", u"*.ico;*.cur"},
        {6, u"TIF files", u".tif", u"*.tif;*.tiff"},
        {7, u"TGA files", u".tga", u"*.tga"},
        {8, u"PCX files", u".pcx", u"*.pcx"},
        {12, u"JPC files", u".j2c", u"*.j2c;*.jpc"},
        {13, u"PGX files", u".pgx", u"*.pgx"},
        {14, u"PNM files", u".pnm", u"*.pnm;*.pgm;*.ppm"},
        {9, u"WBMP files", u".wbmp", u"*.wbmp"},
        {11, u"JP2 files", u".jp2", u"*.j2k;*.jp2"},
        {10, u"WMF EMF files", u".wmf", u"*.wmf,*.emf"},
        {16, u"WEBP files", u".webp", u"*.webp"},
        {17, u"AVIF files", u".avif", u"*.avif"},
        {18, u"HEIF files", u".heic", u"*.heic;*.heif"},
        {19, u"JPEG XL files", u".jxl", u"*.jxl"},
    };
    const FormatTable& table = FormatTable::Instance();
    ASSERT_EQ(table.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.Row(i).Type, expected[i].type);
        EXPECT_EQ(table.Row(i).Label, expected[i].label);
        EXPECT_EQ(table.Row(i).Extension, expected[i].extension);
        EXPECT_EQ(table.Row(i).Filter, expected[i].filter);
    }
}

TEST(DepthTable, RowsInComboOrder) {
    const std::vector<std::pair<std::u16string, int>> expected = {
        {u"Remain Original", 0},   {u"1 bit per pixel", 1}, {u"2 bit per pixel", 2},
        {u"3 bit per pixel", 3},   {u"4 bit per pixel", 4}, {u"5 bit per pixel", 5},
        {u"6 bit per pixel", 6},   {u"7 bit per pixel", 7}, {u"8 bit per pixel", 8},
        {u"24 bit per pixel", 24},
    };
    const DepthTable& table = DepthTable::Instance();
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

TEST(ChoiceTables, IndexOutsideATableAnswersRowZero) {
    // 19 is the first index past the format table, 15 past the other two.
    for (std::size_t index : {19u, 99u, 0xFFFFFFFFu}) {
        EXPECT_EQ(&FormatTable::Instance().Row(index), &FormatTable::Instance().Row(0));
    }
    for (std::size_t index : {15u, 99u, 0xFFFFFFFFu}) {
        EXPECT_EQ(&DepthTable::Instance().Row(index), &DepthTable::Instance().Row(0));
        EXPECT_EQ(&ResizerTable::Instance().Row(index), &ResizerTable::Instance().Row(0));
    }
    EXPECT_NE(&FormatTable::Instance().Row(18), &FormatTable::Instance().Row(0));
    EXPECT_NE(&DepthTable::Instance().Row(9), &DepthTable::Instance().Row(0));
    EXPECT_NE(&ResizerTable::Instance().Row(5), &ResizerTable::Instance().Row(0));
}

}  // namespace
}  // namespace pictavor
