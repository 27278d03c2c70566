// What the video renderer does with each decoded picture (RenderPicture): the
// time the picture is due on the card, the conversion of 29.97 and 23.976
// frames-a-second material to the card's 25 (blends of whole frames, or
// fields rebuilt from two pictures), and the hand-over of each resulting
// picture in a free card frame with its time, rectangles and size.
//
// Free of COM: it takes a plain view of the sample and a copy of the
// renderer's settings, and reaches the card through the exchange table.
//
// Threads: RenderPicture runs on the streaming thread. The streaming marks
// (StartStreaming, StopStreaming, RateChanged) come from the graph's and the
// SDK's threads; they are counters, so that a mark raised while a sample is
// under way is kept for the next one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "filters/common/ExchangeTable.h"
#include "filters/common/RendererRules.h"
#include "platform/com/Types.h"

namespace qn::filters {

// The source frame rates the renderer tells apart (SetFrameRate, media types).
inline constexpr float kRate25 = 25.0f;
inline constexpr float kRate24 = 24.0f;
inline constexpr float kRate2997 = 29.97f;

// Frame times in 100-ns units.
inline constexpr int64_t kOutputFrameTime = 400000;
inline constexpr int64_t kFrameTime2997 = 333667;
inline constexpr int64_t kFrameTime24 = 417082;

// The size word of every video record the renderer sends (one 720x576 frame).
inline constexpr uint32_t kVideoRecordSize = 829440;

// The frame period of the stream's 40 ms grid nearest `time` (the one it
// starts in, from half a period on the next). A picture handed to the card on
// a 25 frames-a-second output goes at the period of the grid nearest its own
// time, the grid the audio renderer puts its frames on, so that a picture and
// the sound stamped with it leave in the same period whatever the card
// clock's time base.
int64_t OnOutputGrid(int64_t time);

// A picture size the card frames hold: both sides above 0 and width x 2 x
// height within the frame buffer.
bool PictureFitsFrame(int64_t width, int64_t height);

// The sample as the cadence sees it.
struct PictureSample {
    const uint8_t* data = nullptr;
    int64_t length = 0;  // the actual data length
    bool timed = false;  // false: the previous sample's times are kept
    int64_t start = 0;
    int64_t end = 0;
};

// The renderer's settings, copied once per sample.
struct CadenceSettings {
    uint32_t card = 0;
    int32_t channel = 0;      // 0: Render0, other: Render1
    uint32_t outputPath = 1;  // 1: Render0/Render1, 2: RenderCapture, 0: nothing is delivered
    int32_t copyMode = 1;     // 0: one line down, and the bottom field first
    int32_t videoStandard = 1;
    int32_t sourceFormat = 1;
    float frameRate = kRate25;
    int32_t width = 0;
    int32_t height = 0;
    int64_t frameTime = 0;  // AvgTimePerFrame
    QnRect source{0, 0, 720, 576};
    QnRect destination{0, 0, 720, 576};
    int64_t timeBase = 0;
};

// What the cadence asks of its renderer.
class CadenceHost {
public:
    // The graph is stopping or flushing: a picture not yet handed over is dropped.
    virtual bool StopRequested() = 0;
    // One EC_COMPLETE (late samples, range end).
    virtual void NotifyComplete() = 0;

protected:
    ~CadenceHost() = default;
};

class FrameCadence {
public:
    // Bytes of each picture buffer: room for a 720x576 picture twice over.
    static constexpr std::size_t kPictureBufferBytes = 1658880;

    FrameCadence(const ExchangeTable& exchange, StreamEndRules& rules, CadenceHost& host);
    ~FrameCadence();
    FrameCadence(const FrameCadence&) = delete;
    FrameCadence& operator=(const FrameCadence&) = delete;

    // False when the picture buffers could not be had.
    bool Allocated() const { return buffers_ != nullptr; }

    void StartStreaming();
    void StopStreaming();
    void RateChanged();
    // The next frame handed over (from the streaming thread) is stamped 0.
    void FirstSampleInPause() { firstInPause_ = true; }

    bool Streaming() const { return streaming_.load(); }
    // The time of the last frame handed to the card (0 before the first).
    int64_t LastHandOverTime() const { return lastHandOver_.load(); }
    // Rate changes marked so far.
    uint32_t RateChangeCount() const { return rateChanges_.load(); }

    // E_POINTER for a null sample, else S_OK (a picture that cannot be
    // delivered is dropped).
    HRESULT RenderPicture(const PictureSample* sample, const CadenceSettings& settings);

private:
    struct Marks {
        uint32_t starts;
        uint32_t stops;
        uint32_t rates;
    };
    enum class Rate { Other, Fps24, Fps2997 };

    // Steps of one sample.
    void UpdateHistory(int64_t frameTime, bool restart);
    void UpdateOutputTime(const CadenceSettings& s, Rate rate, bool convert);
    // The conversions: the picture to send, or null when the sample sends nothing.
    // Blends of whole frames on the blend clocks, the source clock stepping by
    // `sourceStep`; with `second`, a sample may give a second frame (in the
    // work buffer).
    const uint8_t* BlendSourceFrames(const uint8_t* picture, const CadenceSettings& s, bool restart, int64_t sourceStep,
                                     bool* second);
    // Fields rebuilt from the current and the previous picture.
    const uint8_t* RebuildFields(const uint8_t* picture, const CadenceSettings& s, bool restart, const Marks& marks);
    // One field of the phase into the top- or bottom-field buffer; true when
    // it completed a frame (the output buffer then holds it).
    bool BuildField(const uint8_t* current, const CadenceSettings& s, bool mixed);
    // Hands one picture over; false when no frame was obtained or filled.
    bool Deliver(const uint8_t* picture, const CadenceSettings& s, const Marks& marks);

    uint8_t* Buffer(int index) const { return buffers_.get() + index * kPictureBufferBytes; }
    uint8_t* Work() const { return Buffer(0); }
    uint8_t* Previous() const { return Buffer(1); }
    uint8_t* TopField() const { return Buffer(2); }
    uint8_t* BottomField() const { return Buffer(3); }
    uint8_t* Output() const { return Buffer(4); }

    const ExchangeTable& exchange_;
    StreamEndRules& rules_;
    CadenceHost& host_;

    struct AlignedFree {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], AlignedFree> buffers_;

    // Marks from other threads.
    std::atomic<uint32_t> starts_{0};
    std::atomic<uint32_t> stops_{0};
    std::atomic<uint32_t> rateChanges_{0};
    std::atomic<bool> streaming_{false};
    std::atomic<int64_t> lastHandOver_{0};

    // The streaming thread's own. Marks taken in: the first sample after a
    // start, after a rate change, and the record's re-base and end flags.
    uint32_t seenStarts_ = 0;
    uint32_t seenRates_ = 0;
    uint32_t seenRebase_ = 0;
    uint32_t seenStops_ = 0;
    bool firstInPause_ = false;

    int64_t start_ = 0;
    int64_t end_ = 0;
    SampleHistory history_;
    int64_t regularStart_ = 0;
    bool regular_ = false;
    int64_t outputTime_ = 0;
    int64_t sourceTime_ = 0;
    int64_t firstStart_ = 0;
    int64_t timeBaseCopy_ = 0;
    int64_t blendSource_ = 0;
    int64_t blendOutput_ = 0;
    int64_t fieldSource_ = 0;
    int64_t fieldOutput_ = 0;
    int phase_ = 1;

    MediaFrame record_{};
};

}  // namespace qn::filters
