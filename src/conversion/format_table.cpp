#include "conversion/format_table.h"

namespace pictavor {

FormatTable::FormatTable()
    : rows_{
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
          // Added after the first fifteen, whose stored indices keep their meaning.
          {16, u"WEBP files", u".webp", u"*.webp"},
          {17, u"AVIF files", u".avif", u"*.avif"},
          {18, u"HEIF files", u".heic", u"*.heic;*.heif"},
          {19, u"JPEG XL files", u".jxl", u"*.jxl"},
      } {}

const FormatEntry& FormatTable::Row(std::size_t index) const {
    return index < rows_.size() ? rows_[index] : rows_.front();
}

const FormatTable& FormatTable::Instance() {
    static const FormatTable table;
    return table;
}

}  // namespace pictavor
