/*
 * Takes timed pictures, works out when each is due on the output, converts 29.97 and 24 frame
 * sources where the settings call for it, and hands the result to the card's render functions.
 * RenderPicture drives it all: sample history first, then the output time, then blending or field
 * rebuilding, then Deliver. Starts, stops and rate changes are only counted; the next picture
 * compares the counts with those last seen. The output time is stepped before the conversion runs,
 * so a conversion with no frame due takes the step back.
 */
#include "filters/videorenderer/FrameCadence.h"

#include <climits>
#include <cstring>
#include <new>

#include "filters/videorenderer/PictureHelpers.h"

namespace qn::filters {

namespace {

constexpr int kBufferCount = 5;
constexpr std::align_val_t kBufferAlignment{16};
// The slack of a regular step between two sample starts.
constexpr int64_t kRegularSlack = 100;
// One field at 59.94 fields a second, and the field conversion's output step.
constexpr int64_t kSourceField = 166833;
constexpr int64_t kOutputField = 200000;
// The 24-frame conversion's resynchronisation bound.
constexpr int64_t kResync24 = 2085410;
// Close to half of the 255 that BlendSourceFrames scales its weights by, so both pictures count
// about equally.
constexpr int32_t kFieldBlendWeight = 127;

using Wide = __int128;

// Both ends count: 399,900 and 400,100 are near 400,000. The wide type keeps the slack from
// overflowing at the ends of the range.
bool Near(int64_t value, int64_t expected) {
    return Wide{value} >= Wide{expected} - kRegularSlack && Wide{value} <= Wide{expected} + kRegularSlack;
}

// |a - b| > limit, without wrapping.
bool FarApart(int64_t a, int64_t b, Wide limit) {
    const Wide d = Wide{a} - b;
    return (d < 0 ? -d : d) > limit;
}

// Sums that wrap rather than overflow (time stamps from outside).
int64_t Add(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }

}  // namespace

// Rounds to the nearest multiple of the output frame time, halves upwards. Division truncates
// towards 0, so a negative remainder takes one off. With a frame time of 400,000, 590,000 gives
// 400,000, 600,000 gives 800,000 and -250,000 gives -400,000.
int64_t OnOutputGrid(int64_t time) {
    const Wide t = Wide{time} + kOutputFrameTime / 2;
    Wide q = t / kOutputFrameTime;
    if (t % kOutputFrameTime < 0) --q;
    const Wide grid = q * kOutputFrameTime;
    // Stamps from outside may lie at the ends of the range.
    constexpr int64_t kHighest = INT64_MAX / kOutputFrameTime * kOutputFrameTime;
    constexpr int64_t kLowest = INT64_MIN / kOutputFrameTime * kOutputFrameTime;
    return grid > kHighest ? kHighest : grid < kLowest ? kLowest : static_cast<int64_t>(grid);
}

bool PictureFitsFrame(int64_t width, int64_t height) {
    // Two bytes a pixel. The side limits come first because they keep the product within 64 bits.
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
           width * 2 * height <= int64_t{QN_VIDEO_FRAME_CAPACITY};
}

// Memory from the aligned new must go back through the aligned delete with the same alignment.
void FrameCadence::AlignedFree::operator()(uint8_t* p) const { ::operator delete[](p, kBufferAlignment); }

FrameCadence::FrameCadence(const ExchangeTable& exchange, StreamEndRules& rules, CadenceHost& host)
    : exchange_(exchange),
      rules_(rules),
      host_(host),
      buffers_(
          static_cast<uint8_t*>(::operator new[](kBufferCount* kPictureBufferBytes, kBufferAlignment, std::nothrow))) {
    record_.size = kVideoRecordSize;
    record_.source = QnRect{0, 0, 720, 576};
    record_.destination = QnRect{0, 0, 720, 576};
}

FrameCadence::~FrameCadence() = default;

void FrameCadence::StartStreaming() {
    // A count rather than a flag: a stop and a start that both fall between two pictures still
    // show at the next one.
    starts_.fetch_add(1);
    streaming_.store(true);
}

void FrameCadence::StopStreaming() {
    stops_.fetch_add(1);
    streaming_.store(false);
}

void FrameCadence::RateChanged() { rateChanges_.fetch_add(1); }

HRESULT FrameCadence::RenderPicture(const PictureSample* sample, const CadenceSettings& s) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    if (sample->length == 0) {
        return S_OK;
    }
    // A picture the card frame cannot hold, or a sample shorter than its
    // picture, is dropped.
    if (!PictureFitsFrame(s.width, s.height) || sample->data == nullptr ||
        sample->length < int64_t{s.width} * 2 * s.height) {
        return S_OK;
    }
    // One snapshot serves the whole picture. A start that comes while it is being converted is not
    // marked as seen by Deliver, so the next picture still meets it.
    const Marks marks{starts_.load(), stops_.load(), rateChanges_.load()};
    // The seen counts move on when a frame is handed over or RebuildFields restarts, so after a
    // failed first delivery the next picture is first again.
    const bool first = marks.starts != seenStarts_;
    const bool restart = first || marks.rates != seenRates_;
    const Rate rate = s.frameRate == kRate2997 ? Rate::Fps2997 : s.frameRate == kRate24 ? Rate::Fps24 : Rate::Other;
    const bool convert = (s.sourceFormat == 1 || s.sourceFormat == 11) && s.videoStandard == 1 && rate != Rate::Other &&
                         s.height <= 576 && s.width <= 720;

    if (sample->timed) {
        start_ = sample->start;
        end_ = sample->end;
    }
    for (int n = rules_.CompletionsFor(start_, end_, s.channel); n > 0; --n) {
        host_.NotifyComplete();
    }
    // Not done on a mere rate change: times relative to the first start go on unbroken.
    if (first) {
        timeBaseCopy_ = s.timeBase;
        firstStart_ = start_;
    }
    UpdateHistory(s.frameTime, restart);
    UpdateOutputTime(s, rate, convert);

    const uint8_t* picture = sample->data;
    bool second = false;
    if (convert && streaming_.load()) {
        if (rate == Rate::Fps2997 && s.width == 352 && s.height == 240) {
            picture = BlendSourceFrames(picture, s, restart, kFrameTime2997, nullptr);
        } else if (rate == Rate::Fps2997) {
            picture = RebuildFields(picture, s, restart, marks);
        } else {
            picture = BlendSourceFrames(picture, s, restart, kFrameTime24, &second);
        }
        if (picture == nullptr) {
            return S_OK;
        }
    }
    // The second frame lies one output frame later and goes only if the first was handed over.
    if (Deliver(picture, s, marks) && second) {
        outputTime_ = Add(outputTime_, kOutputFrameTime);
        Deliver(Work(), s, marks);
    }
    return S_OK;
}

void FrameCadence::UpdateHistory(int64_t frameTime, bool restart) {
    history_.Take(start_, end_, restart);
    if (restart) {
        outputTime_ = start_;
        sourceTime_ = start_;
    }
    const int64_t* st = history_.start;
    // Three starts in a row must each lie one frame time apart, within the slack. A single late
    // stamp therefore makes three pictures irregular: as the newest, the middle and the oldest
    // start.
    regular_ = Near(st[0], Add(st[1], frameTime)) && Near(st[1], Add(st[2], frameTime));
    if (regular_) {
        regularStart_ = st[0];
    }
}

// Where the output time runs by steps, jitter in the stamps does not reach it. It is put back onto
// the samples only when they are regular and have drifted beyond the bound, so one stray stamp
// cannot move it.
void FrameCadence::UpdateOutputTime(const CadenceSettings& s, Rate rate, bool convert) {
    const int64_t frameTime = s.frameTime;
    const Wide fiveFrames = Wide{frameTime} * 5;
    if (s.sourceFormat == 71) {
        outputTime_ = start_;
    } else if (s.videoStandard != 1) {
        // A picture goes a frame after its own time, as the first after a
        // start does, also once the output time is put back onto the samples.
        outputTime_ = Add(outputTime_, frameTime);
        if (regular_ && FarApart(regularStart_, outputTime_, fiveFrames)) {
            outputTime_ = Add(regularStart_, frameTime);
        }
    } else if (frameTime == kOutputFrameTime) {
        outputTime_ = Add(outputTime_, kOutputFrameTime);
        if (regular_ && FarApart(regularStart_, outputTime_, fiveFrames)) {
            outputTime_ = Add(regularStart_, kOutputFrameTime);
        }
    } else if (convert) {
        outputTime_ = Add(outputTime_, kOutputFrameTime);
        const bool is2997 = rate == Rate::Fps2997;
        sourceTime_ = Add(sourceTime_, is2997 ? kFrameTime2997 : kFrameTime24);
        // The samples are compared with the source clock, which moves one source frame for each
        // picture, while the output time moves in output frames.
        if (regular_ && FarApart(regularStart_, sourceTime_, is2997 ? fiveFrames : Wide{kResync24})) {
            sourceTime_ = regularStart_;
            outputTime_ = Add(regularStart_, kOutputFrameTime);
        }
    } else {
        outputTime_ = start_;
    }
}

// Keeps a source and an output clock and blends when the output's next frame is not past the
// current picture. With steps of 333,667 and 400,000, the second picture (333,667) yields nothing;
// the third (667,334) yields the frame for 400,000, with the previous picture weighted 267,334 *
// 255 / 333,667 = 204.
const uint8_t* FrameCadence::BlendSourceFrames(const uint8_t* picture, const CadenceSettings& s, bool restart,
                                               int64_t sourceStep, bool* second) {
    const std::size_t bytes = std::size_t(s.width) * 2 * s.height;
    if (restart) {
        std::memcpy(Previous(), picture, bytes);
        blendSource_ = sourceStep;
        blendOutput_ = kOutputFrameTime;
        return picture;
    }
    // The previous picture's weight: how far the source clock is past the output's.
    auto weight = [&] { return static_cast<int32_t>((blendSource_ - blendOutput_) * 255 / sourceStep); };
    const int32_t stride = s.width * 2;
    bool blended = false;
    bool made = false;
    if (blendSource_ >= blendOutput_) {
        made = qn::filters::BlendFrames(Output(), Previous(), picture, weight(), stride, stride, s.width, s.height);
        blendOutput_ += kOutputFrameTime;
        blended = true;
        // A source slower than the output falls behind until one picture has to yield two frames;
        // the weight is worked out anew for the advanced output clock.
        if (second != nullptr && blendSource_ >= blendOutput_) {
            *second =
                qn::filters::BlendFrames(Work(), Previous(), picture, weight(), stride, stride, s.width, s.height);
            blendOutput_ += kOutputFrameTime;
        }
    }
    // Only now, since the blends above read the old previous picture.
    std::memcpy(Previous(), picture, bytes);
    blendSource_ += sourceStep;
    if (!blended) {
        outputTime_ = Add(outputTime_, -kOutputFrameTime);
        return nullptr;
    }
    return made ? Output() : nullptr;
}

// Builds output fields 200,000 apart and weaves each pair into a frame. The second picture, at
// 333,667, gives the field at 200,000 by mixing with the previous picture, which completes a
// frame, and the field at 400,000 by itself, which opens the next.
const uint8_t* FrameCadence::RebuildFields(const uint8_t* picture, const CadenceSettings& s, bool restart,
                                           const Marks& marks) {
    const std::size_t bytes = std::size_t(s.width) * 2 * s.height;
    if (restart) {
        // The first picture only starts the first frame's first field.
        std::memcpy(s.copyMode != 0 ? TopField() : BottomField(), picture, bytes);
        std::memcpy(Previous(), picture, bytes);
        fieldSource_ = kFrameTime2997;
        fieldOutput_ = kOutputField;
        phase_ = 1;
        // Nothing is delivered here, so the counts are marked now; otherwise each following
        // picture would restart again. The rebase count is left alone, so the first frame
        // delivered after a start still carries the mark.
        seenStarts_ = marks.starts;
        seenRates_ = marks.rates;
        seenStops_ = marks.stops;
        outputTime_ = Add(outputTime_, -kOutputFrameTime);
        return nullptr;
    }
    auto ownField = [&] { return fieldSource_ < fieldOutput_ && fieldOutput_ < fieldSource_ + kSourceField; };
    bool framed = false;
    // Switches between 1, a frame's first field, and 2, its second.
    phase_ = 3 - phase_;
    if (ownField()) {
        framed = BuildField(picture, s, false) || framed;
    } else if (fieldSource_ - (kSourceField + 1) < fieldOutput_ && fieldOutput_ < fieldSource_) {
        framed = BuildField(picture, s, true) || framed;
    }
    fieldOutput_ += kOutputField;
    if (ownField()) {
        phase_ = 3 - phase_;
        framed = BuildField(picture, s, false) || framed;
        fieldOutput_ += kOutputField;
    }
    fieldSource_ += kFrameTime2997;
    std::memcpy(Previous(), picture, bytes);
    if (!framed) {
        outputTime_ = Add(outputTime_, -kOutputFrameTime);
        return nullptr;
    }
    return Output();
}

// Makes the field that phase_ names; copyMode decides whether top or bottom comes first. True only
// when a second field completed the frame in Output().
bool FrameCadence::BuildField(const uint8_t* current, const CadenceSettings& s, bool mixed) {
    const int32_t stride = s.width * 2;
    const int32_t lines = s.height;
    const bool topFirst = s.copyMode != 0;
    uint8_t* work = Work();
    if (phase_ == 2) {
        // The frame's second field from the current picture, then the weave.
        const uint8_t* a = mixed ? Previous() : current;
        bool ok = LineDoubleField(work, current, stride, stride, topFirst ? Field::Even : Field::Odd, stride, lines);
        ok = ok && BlendPictures(topFirst ? BottomField() : TopField(), a, work, topFirst ? Lines::Odd : Lines::Even,
                                 kFieldBlendWeight, stride, stride, stride, lines);
        return ok && WeaveFrames(Output(), TopField(), BottomField(), stride, stride, stride, lines);
    }
    // The frame's first field.
    const uint8_t* doubled = mixed ? Previous() : current;
    // When mixed, the previous picture is line-doubled and the current one blended in as it is;
    // the second field does the reverse.
    const bool ok = LineDoubleField(work, doubled, stride, stride, topFirst ? Field::Odd : Field::Even, stride, lines);
    if (ok) {
        BlendPictures(topFirst ? TopField() : BottomField(), work, current, topFirst ? Lines::Even : Lines::Odd,
                      kFieldBlendWeight, stride, stride, stride, lines);
    }
    return false;
}

bool FrameCadence::Deliver(const uint8_t* picture, const CadenceSettings& s, const Marks& marks) {
    if (host_.StopRequested()) {
        return false;
    }
    // Both functions must come from the same path, as the buffer one gives is handed over by the
    // other.
    uint32_t (*get)(MediaFrame*, uint32_t) = nullptr;
    uint32_t (*render)(MediaFrame, uint32_t) = nullptr;
    if (s.outputPath == 1 && s.channel == 0) {
        get = exchange_.render0GetVideoFrameBuffer;
        render = exchange_.render0RenderOneVideoFrame;
    } else if (s.outputPath == 1) {
        get = exchange_.render1GetVideoFrameBuffer;
        render = exchange_.render1RenderOneVideoFrame;
    } else if (s.outputPath == 2) {
        get = exchange_.renderCaptureGetVideoFrameBuffer;
        render = exchange_.renderCaptureRenderOneVideoFrame;
    } else {
        return false;  // no output path: nothing is delivered
    }
    MediaFrame frame{};
    if (get(&frame, s.card) == 0) {
        return false;
    }
    auto* data = static_cast<uint8_t*>(frame.data);
    const int32_t stride = s.width * 2;
    const bool copied = s.copyMode == 0
                            ? CopyPictureShifted(picture, data, s.width, s.height, stride)
                            : PlacePicture(picture, s.width, s.height, stride, QnRect{0, 0, s.width, s.height}, data,
                                           stride, s.width, s.height, 0, 0);
    if (!copied) {
        return false;  // the frame stays the engine's free one
    }
    record_.data = frame.data;
    record_.firstSampleTime = firstStart_;
    if (firstInPause_) {
        record_.time = 0;
        firstInPause_ = false;
    } else {
        // On path 2, a base of 1,000,000, an output time of 900,000 and a first start of 500,000
        // give 1,400,000.
        record_.time = s.outputPath == 2      ? Add(Add(timeBaseCopy_, outputTime_), -firstStart_)
                       : s.videoStandard == 1 ? OnOutputGrid(outputTime_)
                                              : outputTime_;
    }
    record_.rebase = marks.starts != seenRebase_ ? 1 : 0;
    record_.end = marks.stops != seenStops_ ? 1 : 0;
    record_.source = s.source;
    record_.destination = s.destination;
    record_.sourceWidth = s.width;
    record_.sourceHeight = s.height;
    render(record_, s.card);
    lastHandOver_.store(record_.time);
    // Reached only after the hand-over: a failed delivery leaves the counts, so the rebase and end
    // marks go out with the next frame delivered.
    seenRebase_ = marks.starts;
    seenStops_ = marks.stops;
    seenStarts_ = marks.starts;
    seenRates_ = marks.rates;
    return true;
}

}  // namespace qn::filters
