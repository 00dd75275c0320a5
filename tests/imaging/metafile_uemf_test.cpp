// Enhanced metafiles written by an independent library (libUEMF) must draw
// as they say: a cross-check of our reading of the record layouts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <uemf.h>
#include <uemf_utf.h>
}

#include "imaging/image.h"
#include "jobs/test_folder.h"

namespace pictavor {
namespace {

// Each channel is compared on its own with an inclusive tolerance of 40, and alpha is ignored. For
// an expected 255, a channel of 215 matches and 214 does not.
bool Near(const Image& image, int x, int y, int r, int g, int b) {
    const PaletteEntry c = image.GetPixelColor(x, y);
    return std::abs(c.red - r) <= 40 && std::abs(c.green - g) <= 40 && std::abs(c.blue - b) <= 40;
}

// Owns the library's output track and handle table until destruction. The header record has to be
// added first, then the drawing records, then Finish.
class UemfWriter {
  public:
    explicit UemfWriter(const std::string& path) {
        emf_start(path.c_str(), 100000, 25000, &track_);
        emf_htable_create(64, 64, &handles_);
    }
    ~UemfWriter() {
        emf_free(&track_);
        emf_htable_free(&handles_);
    }
    // The final 1 makes the library free the record once it is copied into the track, so callers
    // must not keep or free the pointer they pass.
    void Add(char* record) { emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), track_, 1); }
    EMFHANDLES* Handles() { return handles_; }
    // Call once, after the last drawing record: the end record has to be in the track before
    // emf_finish completes the header totals and writes the file.
    void Finish() {
        Add(U_EMREOF_set(0, nullptr, track_));
        emf_finish(track_, handles_);
    }

  private:
    EMFTRACK* track_ = nullptr;
    EMFHANDLES* handles_ = nullptr;
};

TEST(MetafileUemfTest, ShapesBitmapAndTextFromAnotherWriterLandWhereTheySay) {
    const TestFolder folder;
    const std::filesystem::path path = folder.path() / "shapes.emf";
    {
        UemfWriter w(path.string());
        // 100 x 100 pixels: the frame is 26.46 mm on a 96 dpi reference device.
        w.Add(U_EMRHEADER_set(rectl_set(pointl_set(0, 0), pointl_set(99, 99)),
                              rectl_set(pointl_set(0, 0), pointl_set(2646, 2646)), nullptr, 0,
                              nullptr, sizel_set(960, 960), sizel_set(254, 254), 0));
        std::uint32_t brush = 0;
        // The handle table picks the slot and stores its index in `brush`, so this must run before
        // the selection that follows.
        w.Add(createbrushindirect_set(&brush, w.Handles(),
                                      logbrush_set(U_BS_SOLID, U_RGB(255, 0, 0), 0)));
        w.Add(selectobject_set(brush, w.Handles()));
        // A stock object takes no slot in the handle table. Without it the default black pen would
        // outline the rectangle.
        w.Add(selectobject_set(U_NULL_PEN, w.Handles()));
        w.Add(U_EMRRECTANGLE_set(rectl_set(pointl_set(0, 0), pointl_set(40, 100))));

        // A 2 x 2 bitmap: top row blue, green; bottom row yellow, white.
        U_BITMAPINFOHEADER header = bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 0, 0, 0, 0);
        PU_BITMAPINFO info = bitmapinfo_set(header, nullptr);
        // Stored bottom-up, blue-green-red: yellow, white, then blue, green.
        const unsigned char rows[16] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                                        0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0, 0};
        // Plain char may be signed, and then 0xFF cannot be brace-initialised into it, so the
        // bytes are copied over. Each row is 2 * 3 = 6 bytes padded to 8, which gives the 16
        // passed below.
        char bits[16];
        std::memcpy(bits, rows, sizeof bits);
        w.Add(U_EMRSTRETCHDIBITS_set(
            rectl_set(pointl_set(50, 0), pointl_set(90, 40)), pointl_set(50, 0), pointl_set(40, 40),
            pointl_set(0, 0), pointl_set(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, info, 16, bits));
        std::free(info);

        uint16_t* face = U_Utf8ToUtf16le("Sans", 0, nullptr);
        // A negative height asks for a character height of 30 rather than a cell height; 700 is
        // bold.
        U_LOGFONT font = logfont_set(-30, 0, 0, 0, 700, 0, 0, 0, U_DEFAULT_CHARSET,
                                     U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY,
                                     U_DEFAULT_PITCH | U_FF_DONTCARE, face);
        std::free(face);
        std::uint32_t fontHandle = 0;
        w.Add(extcreatefontindirectw_set(&fontHandle, w.Handles(),
                                         reinterpret_cast<const char*>(&font), nullptr));
        w.Add(selectobject_set(fontHandle, w.Handles()));
        w.Add(U_EMRSETTEXTCOLOR_set(U_RGB(0, 0, 255)));
        size_t length = 0;
        uint16_t* text = U_Utf8ToUtf16le("HH", 0, &length);
        std::uint32_t advances[2] = {20, 20};  // the writer requires them
        char* emrtext =
            emrtext_set(pointl_set(50, 55), static_cast<U_NUM_STR>(length), 2, text, U_ETO_NONE,
                        rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), advances);
        w.Add(U_EMREXTTEXTOUTW_set(rectl_set(pointl_set(50, 55), pointl_set(100, 100)),
                                   U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(emrtext)));
        std::free(emrtext);
        std::free(text);
        w.Finish();
    }
    Image image;
    ASSERT_TRUE(image.Load(path)) << Describe(image.LastStatus());
    EXPECT_EQ(image.GetType(), kFormatWmf);
    // The frame decides this: 26.46 mm at 960 pixels per 254 mm is 100.006 pixels.
    ASSERT_EQ(image.GetWidth(), 100);
    ASSERT_EQ(image.GetHeight(), 100);
    EXPECT_TRUE(Near(image, 20, 50, 255, 0, 0));  // rectangle
    EXPECT_TRUE(Near(image, 45, 50, 255, 255, 255));
    // Stretched to 40 x 40, each source pixel covers a 20 x 20 block, and the samples hit the
    // block centres. Rows read top-down would show yellow here, and swapped red and blue would
    // show red.
    EXPECT_TRUE(Near(image, 60, 10, 0, 0, 255));    // bitmap, top left
    EXPECT_TRUE(Near(image, 80, 10, 0, 255, 0));    // top right
    EXPECT_TRUE(Near(image, 60, 30, 255, 255, 0));  // bottom left
    EXPECT_TRUE(Near(image, 80, 30, 255, 255, 255));
    // Glyph shapes depend on the font that "Sans" resolves to, so blue pixels are counted instead
    // of testing fixed points.
    int blue = 0;
    for (int y = 55; y < 100; ++y) {
        for (int x = 50; x < 100; ++x) {
            blue += Near(image, x, y, 0, 0, 255) ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 20);  // the text
    // Between the bitmap, which ends at y = 40, and the text, which starts at y = 55.
    EXPECT_TRUE(Near(image, 75, 50, 255, 255, 255));
}

}  // namespace
}  // namespace pictavor
