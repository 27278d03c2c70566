// The two outside libraries of the overlay modes: the keying library
// ("Sirdwel.dll", loaded as libSirdwel.so) of mode 4 and the matting library
// ("Orvelan.dll", libOrvelan.so) of mode 3. Their entry points as the engine
// calls them; the test fakes define them from the same declarations.
//
// Images are BGRA (rows of width x 4 bytes). The keying library writes its
// whole result image; the matting library leaves its result in the background
// image. Neither return value is looked at.
#pragma once

#include <cstdint>

inline constexpr const char* kKeyingLibraryName = "Sirdwel.dll";
inline constexpr const char* kMattingLibraryName = "Orvelan.dll";
inline constexpr const char* kKeyingInitExport = "Quarnel_VideoKeyingInit";
inline constexpr const char* kKeyingExport = "Quarnel_VideoKeying";
inline constexpr const char* kKeyingReleaseExport = "Quarnel_VideoKeyingRelease";
inline constexpr const char* kMattingExport = "Quarnel_VideoMatting";

// The keying parameters: 14 floats handed over by value as one 56-byte record.
struct VideoKeyingParams {
    float values[14];
};
static_assert(sizeof(VideoKeyingParams) == 56, "14 floats");

// The matting library's parameter block (22 values), handed over as it stands.
struct VideoMattingParams {
    int32_t values[16];       // -60, -130, 0, 720, 0, 576, 0, 0, 1, then seven zeros
    const wchar_t* texts[2];  // two empty wide strings
    int32_t tail[4];
};

extern "C" {
// Resolved and required, never called.
typedef int32_t (*VideoKeyingInitFn)();
typedef int32_t (*VideoKeyingReleaseFn)();
// (foreground, background, result, 0, parameters, width, height).
typedef int32_t (*VideoKeyingFn)(uint8_t* foreground, uint8_t* background, uint8_t* result, uintptr_t reserved,
                                 VideoKeyingParams params, int32_t width, int32_t height);
// (foreground cw x ch, background W x H, the 22 parameter values, effect,
// duration, trigger, the captured source window left, top, width, height, the
// captured destination window likewise, W, H, cw, ch): 39 arguments.
typedef int32_t (*VideoMattingFn)(uint8_t* foreground, uint8_t* background, int32_t p0, int32_t p1, int32_t p2,
                                  int32_t p3, int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8, int32_t p9,
                                  int32_t p10, int32_t p11, int32_t p12, int32_t p13, int32_t p14, int32_t p15,
                                  const wchar_t* text0, const wchar_t* text1, int32_t p18, int32_t p19, int32_t p20,
                                  int32_t p21, int32_t effect, int32_t duration, int32_t trigger, int32_t sourceLeft,
                                  int32_t sourceTop, int32_t sourceWidth, int32_t sourceHeight, int32_t destLeft,
                                  int32_t destTop, int32_t destWidth, int32_t destHeight, int32_t width, int32_t height,
                                  int32_t capturedWidth, int32_t capturedHeight);
}
