// The private interfaces of the kit's four filters, through which the SDK's
// graph code configures and polls them: the video renderer, the audio renderer
// and the two push sources of the recording graph.
//
// The method order of each interface is its binary layout, which callers in
// other modules rely on: never reorder, insert or remove a method. Every
// method returns kSettingAccepted (0) when it took the value and
// kSettingRefused (1) when it did not; a 64-bit value travels as two 32-bit
// halves, low first (JoinHalves, SplitHalves), and rectangles travel by value.
#pragma once

#include <cstdint>

#include "platform/com/MediaFormats.h"
#include "platform/com/MediaType.h"
#include "platform/com/Unknown.h"

// One mosaic block of the played picture (six 32-bit values: top, bottom,
// left, right, cell width, cell height), as the engine defines it.
struct MosaicBlock;

namespace qn::filters {

inline constexpr uint32_t kSettingAccepted = 0;
inline constexpr uint32_t kSettingRefused = 1;

inline constexpr int64_t JoinHalves(int32_t low, int32_t high) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                static_cast<uint32_t>(low));
}

struct Halves {
    int32_t low;
    int32_t high;
};

inline constexpr Halves SplitHalves(int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    return Halves{static_cast<int32_t>(static_cast<uint32_t>(bits)), static_cast<int32_t>(bits >> 32)};
}

}  // namespace qn::filters

// The video renderer ("QNVQ8K VideoRenderer").
struct IQuarnelVideoRenderer : IUnknown {
    // The card of every exchange call; also the card the renderer's clock reads.
    virtual uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetReservedMode(int32_t value) = 0;
    // 0: playback graph 0, other: graph 1; 2 also turns the end-of-stream counting off.
    virtual uint32_t STDMETHODCALLTYPE SetRenderChannel(int32_t channel) = 0;
    // 0: the picture goes one line down; other: as it stands.
    virtual uint32_t STDMETHODCALLTYPE SetCopyMode(int32_t mode) = 0;
    // Part of the picture used; (0, 0, 0, 0) is the whole picture.
    virtual uint32_t STDMETHODCALLTYPE SetSourceRect(RECT rect) = 0;
    // Where the picture goes on the 720x576 output.
    virtual uint32_t STDMETHODCALLTYPE SetDestRect(RECT rect) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetTimeBase(int32_t low, int32_t high) = 0;
    // The streaming flag and the time of the last frame handed to the card.
    virtual uint32_t STDMETHODCALLTYPE GetStreamingState(int32_t* streaming, int64_t* lastTime) = 0;
    // A copy of the connected media type.
    virtual uint32_t STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE* type) = 0;
    // 4096: samples are presented on the graph clock; other: rendered as they come.
    virtual uint32_t STDMETHODCALLTYPE SetScheduleMode(int32_t mode) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) = 0;
    // In point, out point and one frame's duration.
    virtual uint32_t STDMETHODCALLTYPE SetPlayRange(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh,
                                                    int32_t frameLow, int32_t frameHigh) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetStreamDuration(int32_t low, int32_t high) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetReservedValue3(int32_t value) = 0;
    virtual uint32_t STDMETHODCALLTYPE EnableRangeEnd(int32_t enable) = 0;
    // Non-zero: samples are consumed without reaching the card.
    virtual uint32_t STDMETHODCALLTYPE SetRenderSuspended(int32_t suspended) = 0;
    virtual uint32_t STDMETHODCALLTYPE GetRenderBusy(int32_t* busy) = 0;
    // The source's frame rate: 25, 24 or 29.97.
    virtual uint32_t STDMETHODCALLTYPE SetFrameRate(float rate) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetSourceFormat(int32_t code) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetMosaicRectangles(const MosaicBlock* blocks, uint32_t count) = 0;
    // 1: playback exchange, 2: captured-stream exchange.
    virtual uint32_t STDMETHODCALLTYPE SetOutputPath(uint32_t path) = 0;
    // 1: the card runs 25 frames a second (other rates are converted), 0: no conversion.
    virtual uint32_t STDMETHODCALLTYPE SetVideoStandard(int32_t standard) = 0;

protected:
    ~IQuarnelVideoRenderer() = default;
};

// The audio renderer ("QNVQ8K AudioRenderer"). Its order differs from the
// video renderer's: the render channel comes first, and the play range before
// its enable and the duration.
struct IQuarnelAudioRenderer : IUnknown {
    virtual uint32_t STDMETHODCALLTYPE SetRenderChannel(int32_t channel) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetReservedMode(int32_t value) = 0;
    // 0..255, carried in every frame record.
    virtual uint32_t STDMETHODCALLTYPE SetVolume(uint32_t level) = 0;
    // 0 stereo, 1 left, 2 right, 3 mixed.
    virtual uint32_t STDMETHODCALLTYPE SetAudioChannel(int32_t mode) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetTimeBase(int32_t low, int32_t high) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetScheduleMode(int32_t mode) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetPlayRange(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh,
                                                    int32_t frameLow, int32_t frameHigh) = 0;
    virtual uint32_t STDMETHODCALLTYPE EnableRangeEnd(int32_t enable) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetStreamDuration(int32_t low, int32_t high) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetRenderSuspended(int32_t suspended) = 0;
    virtual uint32_t STDMETHODCALLTYPE GetRenderBusy(int32_t* busy) = 0;

protected:
    ~IQuarnelAudioRenderer() = default;
};

// The video push source ("QNVQ8K VideoPushSource Filter").
struct IQuarnelVideoPushSource : IUnknown {
    virtual uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) = 0;
    virtual uint32_t STDMETHODCALLTYPE Reserved(uint32_t first, uint32_t second) = 0;
    // The picture size the pin offers, at most 1920x1080.
    virtual uint32_t STDMETHODCALLTYPE SetFrameSize(uint32_t width, uint32_t height) = 0;

protected:
    ~IQuarnelVideoPushSource() = default;
};

// The audio push source ("QNVQ8K AudioPushSource Filter").
struct IQuarnelAudioPushSource : IUnknown {
    virtual uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) = 0;
    virtual uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) = 0;
    virtual uint32_t STDMETHODCALLTYPE Reserved(uint32_t first, uint32_t second) = 0;

protected:
    ~IQuarnelAudioPushSource() = default;
};

QN_COM_INTERFACE_ID(IQuarnelVideoRenderer, IID_IQuarnelVideoRenderer);
QN_COM_INTERFACE_ID(IQuarnelAudioRenderer, IID_IQuarnelAudioRenderer);
QN_COM_INTERFACE_ID(IQuarnelVideoPushSource, IID_IQuarnelVideoPushSource);
QN_COM_INTERFACE_ID(IQuarnelAudioPushSource, IID_IQuarnelAudioPushSource);
