#pragma once

// What libjpeg reads of a JPEG stream's quantisation tables, and the tables
// it derives for quality 90, for the tests of the encoders' defaults.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <vector>

namespace pictavor::testing {

// The quantisation tables libjpeg derives for quality 90 from the example
// tables of the JPEG standard (natural order): (base * 20 + 50) / 100, at
// least 1.
inline std::vector<unsigned> QualityNinetyTable(bool chroma) {
    static const unsigned kLuma[64] = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const unsigned kChroma[64] = {
        17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
        99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    std::vector<unsigned> table;
    for (const unsigned base : chroma ? kChroma : kLuma) {
        table.push_back(std::max(1u, (base * 20 + 50) / 100));
    }
    return table;
}

// The first two quantisation tables of a JPEG stream (a whole file, or the
// tables-only stream a JPEG-compressed TIFF carries); empty on failure.
struct JumpingErrors {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
};

inline std::vector<std::vector<unsigned>> QuantisationTables(
    const std::vector<std::uint8_t>& stream) {
    jpeg_decompress_struct info{};
    JumpingErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JumpingErrors*>(common->err)->jump, 1);
    };
    std::vector<std::vector<unsigned>> tables;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump) == 0) {
        jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
        jpeg_read_header(&info, FALSE);
        for (int t = 0; t < 2 && info.quant_tbl_ptrs[t] != nullptr; ++t) {
            tables.emplace_back(info.quant_tbl_ptrs[t]->quantval,
                                info.quant_tbl_ptrs[t]->quantval + 64);
        }
    } else {
        tables.clear();
    }
    jpeg_destroy_decompress(&info);
    return tables;
}

}  // namespace pictavor::testing
