// Positions and rate, in media time only. Seeking goes to each renderer's
// pass-through (and so upstream to the sources); one renderer taking it is
// enough. A running graph pauses for the seek and runs anew from stream time
// 0; a paused one shows the new first sample; a stopped one stores it.
#include <algorithm>

#include "platform/graph/manager/FilterGraph.h"
#include "platform/graph/manager/PinHelpers.h"

namespace qn::graph {

using com::ComPtr;

namespace {

// Answers position, stop, duration, rate and capability queries by asking the renderers and
// merging what they say, and passes seeks and rate changes on to them. Both changes follow one
// order under lock_: pause if running, pass the values, reset seekStart_, heldPosition_ and
// pausedAt_, arm completion, then run again. The helpers named Locked expect the caller to hold
// lock_; it is recursive, so entry points that take it can also call one another.
bool IsMediaTime(const GUID* format) { return format == nullptr || *format == TIME_FORMAT_MEDIA_TIME; }

}  // namespace

// The list is built anew for each call, so it follows the graph's present renderers. Those without
// IMediaSeeking are left out, and each entry holds a reference while the list lives.
std::vector<ComPtr<IMediaSeeking>> CFilterGraph::RendererSeeking() {
    std::vector<ComPtr<IMediaSeeking>> seeking;
    for (IBaseFilter* f : Renderers()) {
        ComPtr<IMediaSeeking> s;
        if (SUCCEEDED(f->QueryInterface(QN_IID_PPV_ARGS(s.Put()))) && s) {
            seeking.push_back(std::move(s));
        }
    }
    return seeking;
}

// The latest stop among the renderers wins: stops of 80 and 100 give 100. When none answers, the
// output is left untouched.
HRESULT CFilterGraph::StopPositionLocked(LONGLONG* stop) {
    bool found = false;
    for (const ComPtr<IMediaSeeking>& s : RendererSeeking()) {
        LONGLONG value = 0;
        if (SUCCEEDED(s->GetStopPosition(&value))) {
            *stop = found ? std::max(*stop, value) : value;
            found = true;
        }
    }
    return found ? S_OK : E_NOTIMPL;
}

HRESULT CFilterGraph::PositionLocked(LONGLONG* current) {
    // A stopped graph answers from the stored position without asking a renderer, so this succeeds
    // even when none can seek.
    if (state_ == State_Stopped) {
        *current = heldPosition_;
        return S_OK;
    }
    const std::vector<ComPtr<IMediaSeeking>> seeking = RendererSeeking();
    if (seeking.empty()) {
        return E_NOTIMPL;
    }
    bool found = false;
    for (const ComPtr<IMediaSeeking>& s : seeking) {
        LONGLONG value = 0;
        if (SUCCEEDED(s->GetCurrentPosition(&value))) {
            *current = found ? std::max(*current, value) : value;
            found = true;
        }
    }
    // Renderers that can seek but cannot tell their position leave the start of the present
    // segment as the best answer.
    if (!found) {
        *current = seekStart_;
    }
    LONGLONG stop = 0;
    // The position never reads beyond a known stop: 105 with a stop of 100 gives 100. A stop of 0
    // or less sets no limit.
    if (SUCCEEDED(StopPositionLocked(&stop)) && stop > 0 && *current > stop) {
        *current = stop;
    }
    return S_OK;
}

// Offers the positions to each renderer even after one has taken them. The result is S_OK if any
// did, otherwise the first failure other than E_NOTIMPL, which is also the answer when there is no
// renderer to ask.
HRESULT CFilterGraph::PassPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    HRESULT result = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& s : RendererSeeking()) {
        // Fresh copies for each renderer, so that one writing back an adjusted time changes
        // neither the next one's request nor the caller's values.
        LONGLONG c = current != nullptr ? *current : 0;
        LONGLONG e = stop != nullptr ? *stop : 0;
        const HRESULT hr = s->SetPositions(&c, currentFlags, &e, stopFlags);
        if (SUCCEEDED(hr)) {
            result = S_OK;
        } else if (FAILED(result) && result == E_NOTIMPL) {
            result = hr;
        }
    }
    return result;
}

// Checks the request and turns relative values into absolute ones before touching the graph, so an
// invalid request does not interrupt a run and all renderers get the same target.
HRESULT CFilterGraph::SeekLocked(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    const DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentMode != AM_SEEKING_NoPositioning && current == nullptr) ||
        (stopMode != AM_SEEKING_NoPositioning && stop == nullptr)) {
        return E_POINTER;
    }
    // Nothing is to move, so a running graph is spared the pause.
    if (currentMode == AM_SEEKING_NoPositioning && stopMode == AM_SEEKING_NoPositioning) {
        return S_OK;
    }
    if (currentMode == AM_SEEKING_IncrementalPositioning || stopMode == AM_SEEKING_IncrementalPositioning) {
        return E_INVALIDARG;
    }
    LONGLONG newCurrent = 0;
    if (currentMode == AM_SEEKING_AbsolutePositioning) {
        newCurrent = *current;
    } else if (currentMode == AM_SEEKING_RelativePositioning) {
        LONGLONG now = 0;
        const HRESULT hr = PositionLocked(&now);
        if (FAILED(hr)) {
            return hr;
        }
        newCurrent = now + *current;
    }
    // A relative seek may reach back before the start: at 5 s an offset of -8 s gives -3 s, which
    // becomes 0.
    newCurrent = std::max<LONGLONG>(0, newCurrent);
    LONGLONG newStop = 0;
    if (stopMode == AM_SEEKING_AbsolutePositioning) {
        newStop = *stop;
    } else if (stopMode == AM_SEEKING_RelativePositioning) {
        LONGLONG now = 0;
        // A relative stop counts from the present stop, not from the new position: a stop of 100
        // and an offset of -20 give 80.
        const HRESULT hr = StopPositionLocked(&now);
        if (FAILED(hr)) {
            return hr;
        }
        newStop = now + *stop;
    }
    // Of the caller's modifier flags only the key frame one goes on; returning the time is done
    // here at the end.
    const DWORD passCurrent = currentMode == AM_SEEKING_NoPositioning
                                  ? AM_SEEKING_NoPositioning
                                  : AM_SEEKING_AbsolutePositioning | (currentFlags & AM_SEEKING_SeekToKeyFrame);
    const DWORD passStop =
        stopMode == AM_SEEKING_NoPositioning ? AM_SEEKING_NoPositioning : AM_SEEKING_AbsolutePositioning;

    // Read before the pause, because state_ no longer tells afterwards whether the graph has to
    // run again.
    const bool wasRunning = state_ == State_Running;
    if (wasRunning) {
        const HRESULT hr = PauseLocked(true);
        if (FAILED(hr)) {
            return hr;
        }
    }
    const HRESULT hr = PassPositions(&newCurrent, passCurrent, &newStop, passStop);
    // A change of the stop alone starts no new segment, so the stored start and position stay as
    // they are.
    if (SUCCEEDED(hr) && currentMode != AM_SEEKING_NoPositioning) {
        seekStart_ = newCurrent;
        heldPosition_ = newCurrent;
        pausedAt_ = 0;  // the new segment starts at stream time 0
        if (state_ != State_Stopped) {
            // Completion is armed for the new segment before the graph runs again; a stopped graph
            // has none under way.
            ArmCompletion();
        }
    }
    // Done even when the renderers refused the seek, so that a refusal does not by itself leave a
    // running graph paused.
    if (wasRunning) {
        RunLocked(0, false);
    }
    if (SUCCEEDED(hr)) {
        // The caller gets the absolute time, even where it passed an offset, and only after a
        // successful seek.
        if ((currentFlags & AM_SEEKING_ReturnTime) != 0 && current != nullptr) {
            *current = newCurrent;
        }
        if ((stopFlags & AM_SEEKING_ReturnTime) != 0 && stop != nullptr) {
            *stop = newStop;
        }
    }
    return hr;
}

HRESULT CFilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return SeekLocked(current, currentFlags, stop, stopFlags);
}

HRESULT CFilterGraph::SetRate(double rate) {
    // Written as a negation so that NaN is refused along with 0 and negative rates.
    if (!(rate > 0.0)) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    LONGLONG position = 0;
    // Taken before the pause and the rate change, so the new segment can start where playback
    // stood.
    const bool positioned = SUCCEEDED(PositionLocked(&position));
    const bool wasRunning = state_ == State_Running;
    if (wasRunning) {
        const HRESULT hr = PauseLocked(true);
        if (FAILED(hr)) {
            return hr;
        }
    }
    HRESULT result = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& s : RendererSeeking()) {
        const HRESULT hr = s->SetRate(rate);
        if (SUCCEEDED(hr)) {
            // One renderer taking the rate is enough; a later failure does not replace S_OK.
            result = S_OK;
        } else if (result == E_NOTIMPL) {
            result = hr;
        }
    }
    if (SUCCEEDED(result)) {
        rate_ = rate;
        // The new rate starts a new segment at the present position.
        if (positioned &&
            SUCCEEDED(PassPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning))) {
            // Reached only when a renderer took the position too; otherwise the new rate stands
            // but the old segment's values are kept.
            seekStart_ = position;
            heldPosition_ = position;
            pausedAt_ = 0;
            if (state_ != State_Stopped) {
                ArmCompletion();
            }
        }
    }
    if (wasRunning) {
        RunLocked(0, false);
    }
    return result;
}

HRESULT CFilterGraph::GetRate(double* rate) {
    if (rate == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The first renderer that answers decides; the last rate set through the graph serves when
    // none does.
    for (const ComPtr<IMediaSeeking>& s : RendererSeeking()) {
        if (SUCCEEDED(s->GetRate(rate))) {
            return S_OK;
        }
    }
    *rate = rate_;
    return S_OK;
}

HRESULT CFilterGraph::GetCapabilities(DWORD* capabilities) {
    if (capabilities == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    bool found = false;
    // Starting from all bits, each answer removes what that renderer lacks: 0x7 and 0x5 leave 0x5.
    // The found flag keeps the untouched start value from being reported when nobody answers.
    DWORD all = ~DWORD{0};
    for (const ComPtr<IMediaSeeking>& s : RendererSeeking()) {
        DWORD caps = 0;
        if (SUCCEEDED(s->GetCapabilities(&caps))) {
            all &= caps;
            found = true;
        }
    }
    *capabilities = found ? all : 0;
    return found ? S_OK : E_NOTIMPL;
}

HRESULT CFilterGraph::CheckCapabilities(DWORD* capabilities) {
    if (capabilities == nullptr) {
        return E_POINTER;
    }
    DWORD ours = 0;
    // The result can be ignored, since ours is 0 when no renderer answers.
    GetCapabilities(&ours);
    const DWORD asked = *capabilities;
    *capabilities = asked & ours;
    // Asking for 0x7 where 0x5 is served writes back 0x5 and gives S_FALSE; no bit in common gives
    // E_FAIL, and asking for nothing gives S_OK.
    if (*capabilities == asked) {
        return S_OK;
    }
    return *capabilities != 0 ? S_FALSE : E_FAIL;
}

HRESULT CFilterGraph::IsFormatSupported(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::QueryPreferredFormat(GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CFilterGraph::GetTimeFormat(GUID* format) { return QueryPreferredFormat(format); }

HRESULT CFilterGraph::IsUsingTimeFormat(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::SetTimeFormat(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    // Unlike the queries, which answer S_FALSE, setting another format is an error, because times
    // stay in media time.
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : VFW_E_NO_TIME_FORMAT;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* duration) {
    if (duration == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    bool found = false;
    for (const ComPtr<IMediaSeeking>& s : RendererSeeking()) {
        LONGLONG value = 0;
        // The longest renderer sets the duration: 90 and 120 give 120.
        if (SUCCEEDED(s->GetDuration(&value))) {
            *duration = found ? std::max(*duration, value) : value;
            found = true;
        }
    }
    return found ? S_OK : E_NOTIMPL;
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* stop) {
    if (stop == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return StopPositionLocked(stop);
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* current) {
    if (current == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return PositionLocked(current);
}

// Only media time to media time is accepted, so the value is copied unchanged. A null format
// stands for the present one, which is media time.
HRESULT CFilterGraph::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                        const GUID* sourceFormat) {
    if (target == nullptr) {
        return E_POINTER;
    }
    if (!IsMediaTime(targetFormat) || !IsMediaTime(sourceFormat)) {
        return VFW_E_NO_TIME_FORMAT;
    }
    *target = source;
    return S_OK;
}

// Either pointer may be null to skip that value. Both are read under one hold of lock_, so no seek
// through the graph can fall between them.
HRESULT CFilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (current != nullptr) {
        const HRESULT hr = PositionLocked(current);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (stop != nullptr) {
        return StopPositionLocked(stop);
    }
    return S_OK;
}

HRESULT CFilterGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest != nullptr) {
        *earliest = 0;
    }
    // The whole duration counts as available; if it cannot be had, that failure is returned with
    // earliest already set.
    if (latest != nullptr) {
        return GetDuration(latest);
    }
    return S_OK;
}

HRESULT CFilterGraph::GetPreroll(LONGLONG* preroll) {
    if (preroll == nullptr) {
        return E_POINTER;
    }
    *preroll = 0;
    return S_OK;
}

}  // namespace qn::graph
