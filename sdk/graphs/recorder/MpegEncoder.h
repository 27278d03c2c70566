// The base of the MPEG recorders: 21 operations in a fixed order, each a stub
// that does nothing and gives the result in its comment. A recorder overrides
// the ones it serves. The base holds no data; it is never deleted through
// (its destructor is protected): owners delete the recorder through its own
// type.
#pragma once

#include <cstdint>

#include "sdk/api/Vq8800play.h"

template <typename T>
class CKxQueue;

// The video settings a recorder takes for its next opening.
struct EncoderVideoConfig {
    int32_t bitsPerSecond;
    // FFmpeg's pixel-format number: 0 planar YUV 4:2:0, 4 planar YUV 4:2:2.
    int32_t pixelFormat;
    // The display aspect of the picture, width to height.
    float aspectWidth;
    float aspectHeight;
};

// The multiplexer settings of the transport-stream memory output: 77 32-bit
// words as a caller lays them out.
struct TsMuxSettings {
    int32_t muxRate;         // bit/s of the whole stream
    int32_t maxRate;         // the video's bit rate, maximum and minimum rate
    int32_t audioRate;       // not taken: the audio stays at 224,000 bit/s
    int32_t reserved;        // kept, read by nothing
    int32_t identifiers[3];  // transport stream id, service id, original network id
    int32_t programPid;      // 16..8191
    int32_t videoPid;        // 16..8190
    int32_t audioPid;        // 16..8190
    char providerName[128];  // 8-bit text (UTF-8), zero-terminated
    char serviceName[128];
    int32_t pixelFormat;  // FFmpeg's pixel-format number: 0 planar 4:2:0, 4 planar 4:2:2
    float aspectWidth;
    float aspectHeight;
};
static_assert(sizeof(TsMuxSettings) == 77 * 4, "the settings record is 77 words");

class CMpegEncoder {
public:
    CMpegEncoder(const CMpegEncoder&) = delete;
    CMpegEncoder& operator=(const CMpegEncoder&) = delete;

    virtual uint32_t ReservedHead() { return 1; }
    // Frees the codec libraries and what was reserved with them; 1.
    virtual uint32_t UnloadFFmpeg() { return 1; }
    // Opens the file output; 1.
    virtual uint32_t OpenFile(const wchar_t* path) { return 1; }
    virtual uint32_t CloseFile() { return 1; }
    virtual uint32_t SetConfig(const EncoderVideoConfig* config) { return 1; }
    // The transport-stream output into memory.
    virtual uint32_t OpenBuffer() { return 1; }
    virtual uint32_t CloseBuffer() { return 1; }
    virtual uint32_t SetPids(const TsMuxSettings* settings) { return 1; }
    // The engine's recorder queues: the frames to encode and where they go back.
    virtual uint32_t SetVideoQueues(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free) { return 1; }
    virtual uint32_t SetAudioQueues(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free) { return 1; }
    virtual uint32_t SetVideoSize(uint32_t width, uint32_t height) { return 1; }
    virtual uint32_t SetTsReadPosition(uint8_t* position) { return 1; }
    // 0.
    virtual uint32_t GetTsPacketCount() { return 0; }
    virtual uint32_t ReservedA() { return 1; }
    virtual uint32_t ReservedB(uint32_t a, uint32_t b, uint32_t c) { return 1; }
    virtual uint32_t ReservedC(uint32_t a) { return 1; }
    // Told by SetMuxEntry which entry changed.
    virtual uint32_t MuxEntryChanged(uint32_t index) { return 1; }
    virtual uint32_t ReservedD(uint32_t a) { return 1; }
    virtual uint32_t SetMuxEntry(int32_t value, uint32_t ignored, double amount, uint32_t index) { return 1; }
    virtual uint32_t ReservedE(uint32_t a, uint32_t b) { return 1; }
    // The number of 188-byte packets copied out: 0.
    virtual uint32_t ReadTsPackets(uint8_t* destination, int32_t count, uint32_t stride) { return 0; }

protected:
    CMpegEncoder() = default;
    ~CMpegEncoder() = default;
};
