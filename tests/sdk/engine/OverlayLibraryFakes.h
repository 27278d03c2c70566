// What the fake keying and matting libraries (built beside the test
// executables as libSirdwel.so and libOrvelan.so) record of their calls. Each
// library exports its record under the name below.
#pragma once

#include <cstdint>

#include "sdk/engine/KeyingMattingLibraries.h"

struct FakeKeyingRecord {
    uint32_t calls;
    uint8_t* foreground;
    uint8_t* background;
    uint8_t* result;
    uintptr_t reserved;
    VideoKeyingParams params;
    int32_t width;
    int32_t height;
};

struct FakeMattingRecord {
    uint32_t calls;
    uint32_t triggers;  // calls with the trigger set
    int64_t args[39];   // the last call's arguments in order (pointers as addresses)
};

inline constexpr const char* kFakeKeyingRecordExport = "QnFakeKeyingRecord";
inline constexpr const char* kFakeMattingRecordExport = "QnFakeMattingRecord";
using FakeKeyingRecordFn = FakeKeyingRecord* (*)();
using FakeMattingRecordFn = FakeMattingRecord* (*)();

// The fake keying: result = foreground where a pixel's blue, green and red
// differ from the key colour (params 0, 1, 2) by more than the tolerance
// (param 3) in any of them, background elsewhere.
// The fake matting: the foreground's source window is laid (nearest pixel)
// into the background's destination window.
