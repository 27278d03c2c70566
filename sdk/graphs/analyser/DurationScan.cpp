// The duration scans: the span of the trusted video time stamps (the
// one-second rule) plus the frames after the last of them. A file up to
// 10 MiB is walked whole; a larger one up to the lock, and then from a 2 MiB
// window at its end, found by a binary search when the end holds no stamps
// above the first.
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "sdk/graphs/analyser/PackWalk.h"
#include "sdk/graphs/analyser/StampRules.h"
#include "sdk/graphs/analyser/StreamBytes.h"

using namespace qn::analyser;

namespace {

constexpr uint64_t kWholeWalkUpTo = 10 * kMiB;
constexpr uint64_t kFinalReach = 20 * kMiB;  // a window this close below the upper bound is the last
constexpr uint64_t kLowestWindow = 256;

class DurationVisitor : public PacketVisitor {
public:
    DurationVisitor(PackWalk& walk, bool endAtLock, bool stopAtFirst)
        : walk_(walk), endAtLock_(endAtLock), stopAtFirst_(stopAtFirst) {}

    uint32_t Packet(const PacketHead& head) override {
        if (!IsVideoStream(head.id)) {
            return kWalkOn;
        }
        bool has = false;
        int64_t stamp = 0;
        if (walk_.Stamp(head, &has, &stamp) != 0) {
            return kWalkStop;  // a short read or too much stuffing ends the walk quietly
        }
        if (!has) {
            return kWalkOn;
        }
        lastPack_ = head.pack;
        const OneSecondRule::Verdict v = rule_.Take(stamp, endAtLock_);
        if (v.endsWalk) {
            endedAtLock_ = true;
            return kWalkStop;
        }
        return v.accepted && stopAtFirst_ ? kWalkStop : kWalkOn;
    }

    const OneSecondRule& Rule() const { return rule_; }
    uint64_t LastPack() const { return lastPack_; }  // 0 until a video stamp is seen
    bool EndedAtLock() const { return endedAtLock_; }

private:
    PackWalk& walk_;
    OneSecondRule rule_;
    uint64_t lastPack_ = 0;
    bool endAtLock_;
    bool stopAtFirst_;
    bool endedAtLock_ = false;
};

// Rates below this (0.0 among them, and what is not a number) give no
// duration: a frame would last long enough to overflow the frame term.
constexpr float kLowestRate = 0.01f;
bool UsableRate(float frameRate) { return frameRate >= kLowestRate; }

// The frame duration of a rate in 100-ns units, truncated.
int64_t FrameDuration(float frameRate) { return static_cast<int64_t>(10000000.0 / static_cast<double>(frameRate)); }

// The stamps' span plus the frames after the last one; 0 when not positive.
int64_t Duration(int64_t first, int64_t last, uint32_t frames, int64_t frameDuration) {
    const int64_t d = TicksTo100ns(last - first) + static_cast<int64_t>(frames) * frameDuration;
    return d > 0 ? d : 0;
}

}  // namespace

uint32_t CMpegStreamAnalyser::ScanWindow(bool mpeg2, int64_t* duration, uint32_t* frames, int64_t* lastStamp,
                                         float frameRate, uint64_t start, uint64_t end, bool stopAtFirst) {
    if (duration == nullptr || frames == nullptr || lastStamp == nullptr || !UsableRate(frameRate) || !Opened()) {
        return 0;
    }
    m_fileLength = m_file->Length();
    if (m_fileLength == 0) {
        return 0;
    }
    PackWalk walk(*this, SyntaxOf(mpeg2), WalkKind::Durations, m_fileLength);
    if (!walk.Begin(start)) {
        return 0;
    }
    DurationVisitor visitor(walk, false, stopAtFirst);
    walk.Run(end, visitor);
    m_nextWindowPos = visitor.LastPack();
    uint32_t counted = 0;
    if (visitor.LastPack() != 0 && !stopAtFirst) {
        CountFrames(mpeg2, &counted, visitor.LastPack());
    }
    const OneSecondRule& rule = visitor.Rule();
    *frames = counted;
    *lastStamp = rule.LastAccepted();
    *duration = Duration(rule.First(), rule.LastAccepted(), counted, FrameDuration(frameRate));
    return 1;
}

uint32_t CMpegStreamAnalyser::GetDuration(bool mpeg2, int64_t* duration, float frameRate, uint64_t start) {
    if (duration == nullptr || !UsableRate(frameRate) || !Opened()) {
        return 0;
    }
    const int64_t frameDuration = FrameDuration(frameRate);
    m_fileLength = m_file->Length();
    const uint64_t length = m_fileLength;
    if (length == 0) {
        return 0;
    }
    PackWalk walk(*this, SyntaxOf(mpeg2), WalkKind::Durations, length);
    if (!walk.Begin(start)) {
        return 0;
    }
    DurationVisitor forward(walk, length > kWholeWalkUpTo, false);
    walk.Run(0, forward);
    const int64_t first = forward.Rule().First();
    int64_t last = forward.Rule().LastAccepted();
    uint32_t frames = 0;

    if (!forward.EndedAtLock()) {
        m_nextWindowPos = forward.LastPack();
        CountFrames(mpeg2, &frames, forward.LastPack());
    } else {
        // The end from the last window holding trusted stamps above the first.
        uint64_t low = 0;
        uint64_t high = length;
        uint64_t window = length - kWindowBytes;
        uint8_t* b = m_workBuffer.get();
        for (;;) {
            const uint32_t n = ReadFile(window, b, kWindowBytes);
            if (n < 4) {
                break;
            }
            const size_t pack = FindCode(b, n, 0, kPackCode);
            int64_t stamp = 0;
            int64_t ignored = 0;
            uint32_t none = 0;
            if (pack != kNotFound) {
                ScanWindow(mpeg2, &ignored, &none, &stamp, frameRate, window + pack, window + kWindowBytes - 1, true);
            }
            const uint64_t previous = window;
            if (pack == kNotFound || stamp <= first) {
                if (window <= kLowestWindow) {
                    break;
                }
                high = window;
                window = (low + window) / 2;
            } else if (high - window < kFinalReach) {
                int64_t windowLast = 0;
                uint32_t windowFrames = 0;
                if (ScanWindow(mpeg2, &ignored, &windowFrames, &windowLast, frameRate, window + pack, 0, false)) {
                    last = windowLast;
                    frames = windowFrames;
                }
                break;
            } else {
                low = window;
                window = (window + high) / 2;
            }
            // A file that changes while it is read can leave the window where
            // it was: the search ends rather than read it again.
            if (window == previous) {
                break;
            }
        }
    }
    *duration = Duration(first, last, frames, frameDuration);
    return 1;
}

uint32_t CMpegStreamAnalyser::GetMpeg2Duration(int64_t* duration, float frameRate, uint64_t start) {
    return GetDuration(true, duration, frameRate, start);
}

uint32_t CMpegStreamAnalyser::GetMpeg1Duration(int64_t* duration, float frameRate, uint64_t start) {
    return GetDuration(false, duration, frameRate, start);
}

uint32_t CMpegStreamAnalyser::ScanMpeg2Window(int64_t* duration, uint32_t* frames, int64_t* lastStamp, float frameRate,
                                              uint64_t start, uint64_t end, bool stopAtFirst) {
    return ScanWindow(true, duration, frames, lastStamp, frameRate, start, end, stopAtFirst);
}

uint32_t CMpegStreamAnalyser::ScanMpeg1Window(int64_t* duration, uint32_t* frames, int64_t* lastStamp, float frameRate,
                                              uint64_t start, uint64_t end, bool stopAtFirst) {
    return ScanWindow(false, duration, frames, lastStamp, frameRate, start, end, stopAtFirst);
}
