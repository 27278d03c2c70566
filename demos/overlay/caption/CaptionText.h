// Drawing the demo's caption "字幕卡字幕显示演示" with FreeType: white on
// black, 8-bit grey coverage g written as the pixel (g, g, g), in a text
// picture of (characters + 1) x 30 by 122 pixels. The font's cell is 30
// pixels wide and 120 high (a full-width glyph advances 30 pixels); the pen
// starts at column 0 with the cell's top on row 1, and whatever falls outside
// the picture is cut.
//
// The face: QN_CAPTION_FONT (a font file) when set; else fontconfig's
// "方正宋三简体", else a face that covers the caption for zh-cn, else any
// face. With none the picture stays black (the caption frame is then
// transparent).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "demos/overlay/caption/CaptionPicture.h"

namespace qn::demo::overlay::caption {

inline constexpr uint32_t kCellWidth = 30;
inline constexpr uint32_t kCellHeight = 120;

// The caption, as UTF-8.
inline constexpr std::string_view kCaptionUtf8 = "字幕卡字幕显示演示";
inline constexpr const char* kPreferredFace = "方正宋三简体";

// The caption's code points.
std::u32string CaptionCodePoints();

// The font file the caption is drawn with ("" when there is none).
std::string CaptionFontFile();

// The text picture of `text` drawn with the face in `fontFile`.
Picture DrawText(const std::u32string& text, const std::string& fontFile);

// The caption's overlay frame (720 x 576), ready to publish.
std::vector<uint32_t> RenderCaptionFrame();

}  // namespace qn::demo::overlay::caption
