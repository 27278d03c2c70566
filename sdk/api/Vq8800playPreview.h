/* Vq8800play preview targets: where the kit draws previews and level bars.
 *
 * Every call of the kit that takes a window (a QnWindow) takes a pointer to a
 * QnPreviewTarget record that the application owns. The kit never draws on a
 * screen itself: it keeps a BGRA picture of the target's client area and hands
 * the whole picture to the record's present callback whenever it has drawn
 * into it. The application shows the pixels in its own window system.
 *
 * Lifetime: the record must stay valid, unchanged in place, from the call
 * that hands it to the card until the window is set to another value or the
 * card closes. The application may change clientWidth and clientHeight in
 * between (a resized window); the kit reads the record afresh before each
 * drawing.
 *
 * The present callback runs on the kit's drawing thread (the preview thread,
 * for previews and window bars). It must return promptly and must not close
 * the card from inside it: closing the card waits, within its time bound, for
 * the thread that runs the callback. The pixels are valid only during the
 * call.
 *
 * A record whose size, version or pixel format the kit does not know, or
 * without a present callback, is refused: the call that uses it fails with 0
 * and nothing is drawn. The kit reads no more of the record than its size
 * field declares.
 *
 * Plain C (C99) and C++.
 */
#ifndef QN_VQ8800PLAY_PREVIEW_H
#define QN_VQ8800PLAY_PREVIEW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The record version this header describes. */
#define QN_PREVIEW_TARGET_VERSION 1u

/* Pixel formats a target may ask for. Bytes of a pixel: blue, green, red,
 * alpha (255 opaque). */
#define QN_PIXEL_FORMAT_BGRA32 1u

/* Called with the whole client picture: width x height pixels, rows top-down,
 * stride bytes apart (width x 4). */
typedef void (*QnPresentFn)(void* user, const void* pixels, int32_t width, int32_t height, int32_t stride);

typedef struct QnPreviewTarget {
    uint32_t size;        /* sizeof(QnPreviewTarget) */
    uint32_t version;     /* QN_PREVIEW_TARGET_VERSION */
    uint32_t pixelFormat; /* QN_PIXEL_FORMAT_BGRA32 */
    int32_t clientWidth;  /* size of the drawing area in pixels (0 or more) */
    int32_t clientHeight;
    int32_t screenX; /* position of the drawing area's top-left corner on the screen */
    int32_t screenY;
    void* user;          /* handed back to present unchanged */
    QnPresentFn present; /* required */
} QnPreviewTarget;

/* Sets size, version and pixel format, and clears every other field. */
static inline void QnPreviewTargetInit(QnPreviewTarget* target) {
    QnPreviewTarget blank = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    *target = blank;
    target->size = (uint32_t)sizeof(QnPreviewTarget);
    target->version = QN_PREVIEW_TARGET_VERSION;
    target->pixelFormat = QN_PIXEL_FORMAT_BGRA32;
}

#ifdef __cplusplus
}
#endif

#endif /* QN_VQ8800PLAY_PREVIEW_H */
