#include "conversion/format_table.h"

#include "conversion/display_text.h"

namespace pictavor {

FormatTable::FormatTable()
    : rows_{
          {0, PICTAVOR_DISPLAY_TEXT("FormatTable", "Remain Original Format"), u"", u""},
          {1, PICTAVOR_DISPLAY_TEXT("FormatTable", "BMP files"), u".bmp", u"*.bmp"},
          {2, PICTAVOR_DISPLAY_TEXT("FormatTable", "GIF files"), u".gif", u"*.gif"},
          {3, PICTAVOR_DISPLAY_TEXT("FormatTable", "JPG files"), u".jpg", u"*.jpg;*.jpeg"},
          {4, PICTAVOR_DISPLAY_TEXT("FormatTable", "PNG files"), u".png", u"*.png"},
          {5, PICTAVOR_DISPLAY_TEXT("FormatTable", "ICO CUR files"), u".ico", u"*.ico;*.cur"},
          {6, PICTAVOR_DISPLAY_TEXT("FormatTable", "TIF files"), u".tif", u"*.tif;*.tiff"},
          {7, PICTAVOR_DISPLAY_TEXT("FormatTable", "TGA files"), u".tga", u"*.tga"},
          {8, PICTAVOR_DISPLAY_TEXT("FormatTable", "PCX files"), u".pcx", u"*.pcx"},
          {12, PICTAVOR_DISPLAY_TEXT("FormatTable", "JPC files"), u".j2c", u"*.j2c;*.jpc"},
          {13, PICTAVOR_DISPLAY_TEXT("FormatTable", "PGX files"), u".pgx", u"*.pgx"},
          {14, PICTAVOR_DISPLAY_TEXT("FormatTable", "PNM files"), u".pnm", u"*.pnm;*.pgm;*.ppm"},
          {9, PICTAVOR_DISPLAY_TEXT("FormatTable", "WBMP files"), u".wbmp", u"*.wbmp"},
          {11, PICTAVOR_DISPLAY_TEXT("FormatTable", "JP2 files"), u".jp2", u"*.j2k;*.jp2"},
          {10, PICTAVOR_DISPLAY_TEXT("FormatTable", "WMF EMF files"), u".wmf", u"*.wmf,*.emf"},
          // Added after the first fifteen, whose stored indices keep their meaning.
          {16, PICTAVOR_DISPLAY_TEXT("FormatTable", "WEBP files"), u".webp", u"*.webp"},
          {17, PICTAVOR_DISPLAY_TEXT("FormatTable", "AVIF files"), u".avif", u"*.avif"},
          {18, PICTAVOR_DISPLAY_TEXT("FormatTable", "HEIF files"), u".heic", u"*.heic;*.heif"},
          {19, PICTAVOR_DISPLAY_TEXT("FormatTable", "JPEG XL files"), u".jxl", u"*.jxl"},
      } {}

const FormatEntry& FormatTable::Row(std::size_t index) const {
    return index < rows_.size() ? rows_[index] : rows_.front();
}

const FormatTable& FormatTable::Instance() {
    static const FormatTable table;
    return table;
}

}  // namespace pictavor
