/* The public preview header compiled as C99: a record made from C, for the
 * C++ test to read. */
#include "sdk/api/Vq8800playPreview.h"

static void Present(void* user, const void* pixels, int32_t width, int32_t height, int32_t stride) {
    (void)pixels;
    *(int32_t*)user = width * 10000 + height * 100 + stride / 4;
}

uint32_t PreviewTargetSizeFromC(void) { return (uint32_t)sizeof(QnPreviewTarget); }

void MakePreviewTargetFromC(QnPreviewTarget* target, int32_t* presented) {
    QnPreviewTargetInit(target);
    target->clientWidth = 7;
    target->clientHeight = 3;
    target->screenX = 100;
    target->screenY = 200;
    target->user = presented;
    target->present = Present;
}
