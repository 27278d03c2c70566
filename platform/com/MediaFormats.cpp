/*
 * Computes the byte size of a bitmap's pixels from its header.
 */
#include "platform/com/MediaFormats.h"

DWORD GetBitmapSize(const BITMAPINFOHEADER* header) {
    if (header == nullptr || header->biWidth < 0) {
        return 0;
    }
    // Rows round up to four bytes: 24 bits by width 5 gives (120 + 31) / 32 * 4 = 16.
    const uint64_t rowBytes =
        (static_cast<uint64_t>(header->biBitCount) * static_cast<uint64_t>(header->biWidth) + 31) / 32 * 4;
    // Widened first, so negating the lowest LONG cannot overflow.
    const int64_t height = header->biHeight;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    const uint64_t size = rowBytes * rows;
    return size > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(size);
}
