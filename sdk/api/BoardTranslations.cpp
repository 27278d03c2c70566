/*
 * Maps codes between the application's numbering and the board's with plain switches that keep no
 * state and cannot fail: an unknown code falls to a default. The two directions are therefore not
 * exact inverses, and a value that goes there and back may come out changed.
 */
#include "sdk/api/BoardTranslations.h"

namespace qn::api {

uint32_t SyncToBoard(uint32_t sync) {
    switch (sync) {
        case 1:
            return 0x10u;
        case 2:
            return 0x00u;
        default:
            return kInternalSync;
    }
}

uint32_t SyncFromBoard(uint32_t boardValue) {
    switch (boardValue) {
        // Two board codes share one application code, so 0x01 read here and written back through
        // SyncToBoard becomes 0x00.
        case 0x00u:
        case 0x01u:
            return 2;
        case 0x10u:
            return 1;
        default:
            return 0;  // 0x80 (internal) and every unknown code
    }
}

uint32_t VideoSourceFromBoard(uint32_t boardValue) {
    switch (boardValue) {
        case 7u:
            return 2;
        case 1u:
            return 1;
        case kCaptureDevice720:
            return 10;
        case kCaptureDevice1080:
            return 11;
        default:
            return 0;
    }
}

uint32_t VideoSourceToBoard(uint32_t source) {
    switch (source) {
        case 2:
            return 7u;
        case 1:
            return 1u;
        default:
            return 0u;
    }
}

uint32_t VideoSourceExToBoard(uint32_t source) {
    switch (source) {
        case 10:
            return kCaptureDevice720;
        case 11:
            return kCaptureDevice1080;
        default:
            // Codes other than 10 and 11 share the decoder mapping, so a new decoder input needs
            // adding in one place only.
            return VideoSourceToBoard(source);
    }
}

uint32_t VideoOutputFromBoard(uint32_t boardValue) {
    switch (boardValue) {
        case kCaptureDevice720:
            return 10;
        case kCaptureDevice1080:
            return 11;
        default:
            // Board code 0 reads as 1, and VideoOutputToBoard turns 1 back into 0. An application
            // code of 0 also becomes 0 and so reads back as 1.
            return 1;
    }
}

uint32_t VideoOutputToBoard(uint32_t output) {
    switch (output) {
        case 10:
            return kCaptureDevice720;
        case 11:
            return kCaptureDevice1080;
        default:
            return 0u;
    }
}

}  // namespace qn::api
