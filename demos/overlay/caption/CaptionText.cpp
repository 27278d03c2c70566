// Drawing the caption with FreeType.
#include "demos/overlay/caption/CaptionText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "platform/os/Os.h"

namespace qn::demo::overlay::caption {

namespace {

// The pen starts with the cell's top on this row.
constexpr int kTopRow = 1;

// Writes the glyph's coverage into the picture at (left, top), cut at its edges.
void Blit(const FT_Bitmap& bitmap, int left, int top, Picture& picture) {
    // Signed, because a glyph may start left of or above the picture and its coordinates are then
    // negative.
    const int w = static_cast<int>(picture.width);
    const int h = static_cast<int>(picture.height);
    for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
        const int y = top + row;
        if (y < 0 || y >= h) continue;
        // Rows are `pitch` bytes apart, which can be more than the glyph's width.
        const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
            const int x = left + col;
            if (x < 0 || x >= w) continue;
            const uint32_t g = src[col];
            if (g == 0) continue;
            uint32_t& pixel = picture.pixels[static_cast<std::size_t>(y) * picture.width + static_cast<std::size_t>(x)];
            // Overlapping glyphs keep the brighter coverage.
            const uint32_t old = pixel & 0xFF;
            const uint32_t value = std::max(old, g);
            // The alpha byte stays 0 here; MakeOpaque sets it later for pixels that are not 0.
            pixel = value | (value << 8) | (value << 16);
        }
    }
}

}  // namespace

std::u32string CaptionCodePoints() {
    const std::wstring wide = qn::os::Utf8ToWide(kCaptionUtf8);
    std::u32string text;
    // Takes one wchar_t as one code point. The caption's characters all lie below 0x10000, so this
    // holds for 16-bit wchar_t as well.
    for (const wchar_t c : wide) text.push_back(static_cast<char32_t>(c));
    return text;
}

Picture DrawText(const std::u32string& text, const std::string& fontFile) {
    Picture picture;
    // The caption's 9 characters give (9 + 1) x 30 = 300 columns, one cell more than their
    // full-width advances use.
    picture.width = (static_cast<uint32_t>(text.size()) + 1) * kCellWidth;
    picture.height = kCellHeight + 2;
    picture.pixels.assign(std::size_t{picture.width} * picture.height, 0u);
    if (fontFile.empty()) return picture;

    FT_Library library = nullptr;
    // Whichever FreeType step fails, the caller still gets a black picture of the full size, never
    // an error.
    if (FT_Init_FreeType(&library) != 0) return picture;
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) == 0) {
        if (FT_Set_Pixel_Sizes(face, kCellWidth, kCellHeight) == 0) {
            // The ascender is in 26.6 fixed point, so the shift gives whole pixels: 6600 >> 6 =
            // 103, which puts the baseline on row 104.
            const int baseline = kTopRow + static_cast<int>(face->size->metrics.ascender >> 6);
            long pen = 0;  // 26.6 pixels
            for (const char32_t c : text) {
                // A character that fails to load is skipped without moving the pen, so the next
                // one takes its place.
                if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) continue;
                // The face has a single glyph slot, which the next load overwrites; the bitmap
                // must be used within this pass.
                const FT_GlyphSlot glyph = face->glyph;
                // Blit reads one byte per pixel, which only the grey mode provides. A glyph in
                // another mode is left blank but still advances the pen.
                if (glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    // bitmap_top counts upwards from the baseline while picture rows count
                    // downwards, hence the subtraction.
                    Blit(glyph->bitmap, static_cast<int>(pen >> 6) + glyph->bitmap_left, baseline - glyph->bitmap_top,
                         picture);
                }
                // Added with its fraction, so that rounding to whole pixels does not build up
                // along the line.
                pen += glyph->advance.x;
            }
        }
        // The face belongs to the library and is released before it.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return picture;
}

std::vector<uint32_t> RenderCaptionFrame() { return CaptionFrame(DrawText(CaptionCodePoints(), CaptionFontFile())); }

}  // namespace qn::demo::overlay::caption
