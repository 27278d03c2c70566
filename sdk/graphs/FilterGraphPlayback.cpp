// Playback control of a graph holding an opened file: running from a time
// base, pausing, stopping and rewinding, the play range with the renderers'
// end of range, and the positions.
#include <cstdint>

#include "sdk/graphs/FilterGraph.h"
#include "sdk/graphs/TimeCode.h"

using qn::filters::SplitHalves;
using qn::graphs::TimeCodeToUnits;
using qn::graphs::UnitsToTimeCode;

namespace {

// The masks whose renderers end the stream at the out point: RealMedia, or
// a file with video and no audio of its own.
bool EndsAtRange(uint32_t mask) {
    return (mask & CFilterGraph::kMaskRealMedia) != 0 || mask == CFilterGraph::kMaskVideo ||
           mask == (CFilterGraph::kMaskVideo | CFilterGraph::kMaskCompanionAudio);
}

}  // namespace

BOOL CFilterGraph::Play() {
    const qn::filters::Halves base = SplitHalves(m_llTimeBase);
    if (m_pVideoRendererControl) {
        m_pVideoRendererControl->SetTimeBase(base.low, base.high);
    }
    if (m_pAudioRendererControl) {
        m_pAudioRendererControl->SetTimeBase(base.low, base.high);
        m_pAudioRendererControl->SetVolume(m_nVolume);
    }
    // A graph that cannot run says so: the manager's run poll would
    // otherwise call again for ever.
    return Run();
}

BOOL CFilterGraph::PlayRange(uint32_t inHours, uint32_t inMinutes, uint32_t inSeconds, uint32_t inFrames,
                             uint32_t outHours, uint32_t outMinutes, uint32_t outSeconds, uint32_t outFrames) {
    const int64_t frameTime = qn::graphs::CountedFrameTime(AverageFrameTime());
    uint32_t rangeEnd = 1;
    // Compared as the unsigned values they are: a time code beyond the signed
    // range lies past the end of any file, not before its start.
    const uint64_t inUnits = TimeCodeToUnits(MediaTimeCode{inHours, inMinutes, inSeconds, inFrames}, frameTime);
    const uint64_t outUnits = TimeCodeToUnits(MediaTimeCode{outHours, outMinutes, outSeconds, outFrames}, frameTime);
    if (outUnits < inUnits && outUnits != 0) {
        return 0;
    }
    const uint64_t end = m_llDuration > 0 ? static_cast<uint64_t>(m_llDuration) : 0;
    LONGLONG in = static_cast<LONGLONG>(inUnits);
    LONGLONG out = static_cast<LONGLONG>(outUnits);
    if (inUnits >= end) {
        in = m_llDuration;
        rangeEnd = 0;
    }
    if (outUnits >= end) {
        out = m_llDuration;
        rangeEnd = 0;
    }
    if (out == 0) {
        rangeEnd = 0;
    }
    LONGLONG current = in;
    // A range to the end moves the stop position to the file's end: the out
    // point of an earlier range would otherwise end the file at once. A file
    // of no duration keeps its stop position.
    LONGLONG stop = out != 0 ? out : m_llDuration.load();
    if (!SetMediaPositions(&current, &stop)) {
        return 0;
    }
    m_llInPoint = in;
    m_llOutPoint = out;
    m_bRangeEndEnabled = rangeEnd;
    const qn::filters::Halves i = SplitHalves(in);
    const qn::filters::Halves o = SplitHalves(out);
    const qn::filters::Halves f = SplitHalves(frameTime);
    const bool endsAtRange = EndsAtRange(m_nStreamMask);
    if (m_pVideoRendererControl) {
        m_pVideoRendererControl->SetPlayRange(i.low, i.high, o.low, o.high, f.low, f.high);
        if (endsAtRange) {
            m_pVideoRendererControl->EnableRangeEnd(static_cast<int32_t>(rangeEnd));
        }
    }
    if (m_pAudioRendererControl) {
        m_pAudioRendererControl->SetPlayRange(i.low, i.high, o.low, o.high, f.low, f.high);
        if (endsAtRange) {
            m_pAudioRendererControl->EnableRangeEnd(static_cast<int32_t>(rangeEnd));
        }
    }
    return 1;
}

BOOL CFilterGraph::Stop() {
    CDXGraph::Stop();
    if (!WaitUntilStopped("Stop")) {
        return 0;
    }
    double seconds = 0.0;
    if (GetCurrentSeconds(&seconds)) {
        m_dSavedPosition = seconds;
    }
    // The rewind's failure is not the stop's.
    SeekToSeconds(0.0);
    m_llInPoint = 0;
    return 1;
}

BOOL CFilterGraph::GetCurrentFrame(LONGLONG* frame) { return CDXGraph::GetCurrentFrame(frame); }

BOOL CFilterGraph::GetCurrentPosition(LONGLONG* position) {
    LONGLONG current = 0;
    LONGLONG stop = 0;
    if (position == nullptr || !GetMediaPositions(&current, &stop)) {
        return 0;
    }
    if (m_llOutPoint != 0 && current > m_llOutPoint) {
        *position = m_llOutPoint;
    } else if (current > m_llDuration) {
        *position = m_llDuration;
    } else {
        *position = current;
    }
    return 1;
}

BOOL CFilterGraph::Pause() {
    if (!IsPaused()) {
        CDXGraph::Pause();
    }
    return 1;
}

BOOL CFilterGraph::SeekForward(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames) {
    LONGLONG position = 0;
    if (!GetCurrentPosition(&position)) {
        return 0;
    }
    const uint64_t offset = TimeCodeToUnits(MediaTimeCode{hours, minutes, seconds, frames}, AverageFrameTime());
    LONGLONG target = static_cast<LONGLONG>(static_cast<uint64_t>(position) + offset);
    // An offset beyond the signed range is past any duration too.
    if (offset > static_cast<uint64_t>(INT64_MAX) || target < position || target > m_llDuration) {
        return 0;
    }
    LONGLONG keep = 0;  // the stop position stays
    return SetMediaPositions(&target, &keep);
}

BOOL CFilterGraph::GetRangeTimeCodes(MediaTimeCode* in, MediaTimeCode* out) {
    const int64_t frameTime = AverageFrameTime();
    if (in != nullptr) {
        *in = UnitsToTimeCode(m_llInPoint, frameTime);
    }
    if (out != nullptr) {
        *out = UnitsToTimeCode(m_llOutPoint, frameTime);
    }
    return 1;
}

BOOL CFilterGraph::GetRangePositions(LONGLONG* in, LONGLONG* out) {
    if (in != nullptr) {
        *in = m_llInPoint;
    }
    if (out != nullptr) {
        *out = m_llOutPoint;
    }
    return 1;
}

BOOL CFilterGraph::SetStartTime(uint32_t low, uint32_t high) {
    m_llTimeBase = qn::filters::JoinHalves(static_cast<int32_t>(low), static_cast<int32_t>(high));
    return 1;
}
