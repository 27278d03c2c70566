// The window preview: BGRA pixels drawn into a preview target and presented.
#include "platform/display/Display.h"
#include "sdk/engine/ImageProcess.h"

uint32_t CImageProcess::ShowBgraInWindow(QnWindow window, const uint8_t* pixels, int32_t x, int32_t y, int32_t width,
                                         int32_t height) {
    if (window == nullptr) return 0;
    qn::display::DeviceContext* dc = qn::display::GetDC(window);
    if (dc == nullptr) return 0;
    if (pixels == nullptr) {
        qn::display::ReleaseDC(window, dc);
        return 0;
    }
    // A top-down bitmap (negative height) of all the rows, from its first pixel.
    qn::display::BitmapHeader header;
    header.width = width;
    header.height = -height;
    header.bitCount = 32;
    qn::display::DrawBitmap(dc, x, y, header, pixels);
    qn::display::ReleaseDC(window, dc);
    return 1;
}
