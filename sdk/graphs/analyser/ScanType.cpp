// The scan kind of a stream's pictures: progressive, interlaced (with the
// field order) or telecine. ProbeScanType looks at the first 2 MiB of the
// file as they lie; SurveyScanType walks the video payloads of an MPEG-2
// program stream as the frame counter does.
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "sdk/graphs/analyser/PackWalk.h"
#include "sdk/graphs/analyser/PayloadBuffer.h"
#include "sdk/graphs/analyser/StreamBytes.h"

using namespace qn::analyser;

namespace {

constexpr uint32_t kTelecineFrames = 51;  // telecine frames that decide the survey
constexpr uint32_t kInterlacedFrames = 50;

// Decides the scan kind while the walk runs. A progressive sequence settles it at once; otherwise
// frame pictures are tallied until one tally is large enough, and Kind() falls back on the tallies
// when the walk ends first.
class SurveyVisitor final : public PayloadVisitor {
public:
    using PayloadVisitor::PayloadVisitor;

    uint32_t Payload(bool complete) override {
        const uint8_t* b = payload_.Bytes();
        const uint32_t size = payload_.Size();
        // Only the first sequence header is tested. If its extension is not in the same buffer,
        // the flag stays set and the picture tallies decide.
        if (!sequenceSeen_) {
            const size_t header = FindCode(b, size, 0, kSequenceHeaderCode);
            if (header != kNotFound) {
                sequenceSeen_ = true;
                const size_t extension = FindSequenceExtension(b, size, header);
                if (extension != kNotFound && IsProgressiveSequence(b, size, extension)) {
                    kind_ = kScanProgressive;
                    return kWalkStop;
                }
            }
        }
        // The 8 is the furthest byte needed behind the extension's start. With carried bytes, an
        // extension at index 23 needs byte 31, inside the 32 carried ones, and was counted before;
        // one at 24 needs byte 32 and is counted now.
        ForEachCodedPicture(b, size, payload_.Carried(), 8, [&](size_t, size_t e) {
            if (PictureStructure(b, e) != kFramePicture) {
                return true;
            }
            if (!ProgressiveFrame(b, e)) {
                ++(TopFieldFirst(b, e) ? topFirst_ : bottomFirst_);
            } else if (RepeatFirstField(b, e)) {
                ++telecine_;
            }
            // One telecine frame blocks the interlaced verdict from then on: even 60 top-first
            // frames after it leave the survey undecided, and Kind() answers telecine at the end.
            if (telecine_ >= kTelecineFrames) {
                kind_ = kScanTelecine;
            } else if (telecine_ == 0 && (topFirst_ > kInterlacedFrames || bottomFirst_ > kInterlacedFrames)) {
                kind_ = kScanInterlaced;
            }
            return kind_ == 0;
        });
        if (kind_ != 0) {
            return kWalkStop;
        }
        // A payload cut short is still tallied before it ends the walk.
        return complete ? kWalkOn : kWalkStop;
    }

    // A survey that ends undecided calls a stream with telecine frames telecine.
    uint32_t Kind() const { return kind_ != 0 ? kind_ : (telecine_ > 0 ? kScanTelecine : kScanInterlaced); }
    bool BottomFirst() const { return bottomFirst_ > topFirst_; }

private:
    bool sequenceSeen_ = false;
    uint32_t kind_ = 0;  // 0 while undecided
    uint32_t topFirst_ = 0;
    uint32_t bottomFirst_ = 0;
    uint32_t telecine_ = 0;
};

}  // namespace

// Returns 0 only for a null pointer or when nothing could be read; otherwise 1, with the
// interlaced, top-field-first defaults standing where the window shows nothing else.
uint32_t CMpegStreamAnalyser::ProbeScanType(uint32_t* topFieldFirst, uint32_t* kind) {
    if (topFieldFirst == nullptr || kind == nullptr) {
        return 0;
    }
    *topFieldFirst = 1;
    *kind = kScanInterlaced;
    const uint32_t n = ReadStart(kWindowBytes);
    if (n == 0) {
        return 0;
    }
    const uint8_t* b = m_workBuffer.get();
    const size_t header = FindCode(b, n, 0, kSequenceHeaderCode);
    if (header == kNotFound) {
        return 1;
    }
    const size_t extension = FindSequenceExtension(b, n, header);
    if (extension != kNotFound && IsProgressiveSequence(b, n, extension)) {
        *kind = kScanProgressive;
        return 1;
    }
    bool telecine = false;
    bool progressive = false;
    const size_t from = (extension != kNotFound ? extension : header) + 4;
    for (size_t i = FindCode(b, n, from, kPictureCode); i != kNotFound; i = FindCode(b, n, i + 1, kPictureCode)) {
        if (i + 5 >= n) {
            break;
        }
        // Unlike the survey, which passes such a picture over, the probe stops here with a kind of
        // its own.
        if (!IsCodedPictureType(PictureCodingType(b, i))) {
            *kind = kScanUnknownPicture;
            break;
        }
        const CodingExtension e = FindCodingExtension(b, n, i);
        if (e.result != CodingExtension::Found || e.index + 6 >= n) {
            break;
        }
        if (PictureStructure(b, e.index) != kFramePicture) {
            continue;
        }
        if (e.index + 8 >= n) {
            break;
        }
        // Each interlaced or telecine frame overwrites the field order, so the last one looked at
        // wins.
        if (!ProgressiveFrame(b, e.index)) {
            *topFieldFirst = TopFieldFirst(b, e.index) ? 1 : 0;
        } else if (RepeatFirstField(b, e.index)) {
            telecine = true;
            *topFieldFirst = TopFieldFirst(b, e.index) ? 1 : 0;
        } else {
            progressive = true;
        }
        // Telecine needs both sorts of progressive frame, with and without a repeated field;
        // either sort alone leaves the default kind.
        if (telecine && progressive) {
            *kind = kScanTelecine;
            break;
        }
    }
    return 1;
}

uint32_t CMpegStreamAnalyser::SurveyScanType(uint32_t* topFieldFirst, uint32_t* kind, uint64_t start, uint64_t end) {
    if (topFieldFirst == nullptr || kind == nullptr) {
        return 0;
    }
    *topFieldFirst = 1;
    *kind = kScanInterlaced;
    PayloadWalk walk(*this, true, start);
    if (!walk.Ready()) {
        return 0;
    }
    SurveyVisitor visitor(walk.Walk(), walk.Payload());
    // The walk's status is not passed on: the tallies reached so far give the kind, however it
    // ended.
    walk.Walk().Run(end, visitor);
    *kind = visitor.Kind();
    *topFieldFirst = *kind == kScanInterlaced && visitor.BottomFirst() ? 0 : 1;
    return 1;
}
