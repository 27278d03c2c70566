// Positions, time formats and rate. The seconds operations work in media
// time (100-ns units), the format QueryGraphInterfaces selects; each
// operation in another format switches back before it returns.
#include <limits>

#include "sdk/graphs/DXGraph.h"

namespace {

constexpr double kUnitsPerSecond = 10000000.0;

// Seconds as a count of 100-ns units, truncated toward zero.
LONGLONG ToUnits(double seconds) { return static_cast<LONGLONG>(seconds * kUnitsPerSecond); }

// Moves the current position only; the stop position is not touched.
HRESULT SeekCurrent(IMediaSeeking* seeking, LONGLONG current, DWORD flags) {
    // SetPositions wants an address for the stop value even though NoPositioning tells it to leave
    // the stop alone. `current` is a copy, so the caller's variable is out of the call's reach.
    LONGLONG unused = 0;
    return seeking->SetPositions(&current, flags, &unused, AM_SEEKING_NoPositioning);
}

}  // namespace

template <class Call>
BOOL CDXGraph::InTimeFormat(const GUID& format, Call call) {
    IMediaSeeking* seeking = m_pMediaSeeking.Get();
    // An unsupported format is answered with S_FALSE, which SUCCEEDED would accept, hence the
    // comparison with S_OK.
    if (seeking == nullptr || seeking->IsFormatSupported(&format) != S_OK) {
        return 0;
    }
    GUID saved = GUID_NULL;
    if (FAILED(seeking->GetTimeFormat(&saved)) || FAILED(seeking->SetTimeFormat(&format))) {
        return 0;
    }
    // The saved format comes back whatever the call gave, so that later
    // positions are never read in the units of this one.
    const HRESULT hr = call(seeking);
    // A failed switch back gives 0 even when the call itself worked, so after a 0 the position may
    // have moved or the caller's output may have been written.
    const HRESULT restored = seeking->SetTimeFormat(&saved);
    return SUCCEEDED(hr) && SUCCEEDED(restored) ? 1 : 0;
}

// The choice lasts, unlike one made through InTimeFormat. The seconds methods assume media time
// without checking: with frames selected, frame 250 would read as 0.000025 seconds. Select media
// time again before using them.
BOOL CDXGraph::SelectTimeFormat(GUID format) {
    if (!m_pMediaSeeking || m_pMediaSeeking->IsFormatSupported(&format) != S_OK) {
        return 0;
    }
    return SUCCEEDED(m_pMediaSeeking->SetTimeFormat(&format)) ? 1 : 0;
}

BOOL CDXGraph::GetCurrentSeconds(double* seconds) {
    if (!m_pMediaSeeking || seconds == nullptr) {
        return 0;
    }
    LONGLONG current = 0;
    LONGLONG stop = 0;
    // GetPositions fills both values; the stop position is dropped here.
    if (FAILED(m_pMediaSeeking->GetPositions(&current, &stop))) {
        return 0;
    }
    *seconds = static_cast<double>(current) / kUnitsPerSecond;
    return 1;
}

BOOL CDXGraph::GetStopSeconds(double* seconds) {
    if (!m_pMediaSeeking || seconds == nullptr) {
        return 0;
    }
    LONGLONG stop = 0;
    if (FAILED(m_pMediaSeeking->GetStopPosition(&stop))) {
        return 0;
    }
    *seconds = static_cast<double>(stop) / kUnitsPerSecond;
    return 1;
}

BOOL CDXGraph::SeekToSeconds(double seconds) {
    if (!m_pMediaSeeking) {
        return 0;
    }
    // The key frame flag lets the graph settle on a nearby key frame, so the position reached can
    // differ from the one asked for. 1.5 seconds is sent as 15000000 units.
    const DWORD flags = AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame;
    return SUCCEEDED(SeekCurrent(m_pMediaSeeking.Get(), ToUnits(seconds), flags)) ? 1 : 0;
}

BOOL CDXGraph::SetRangeSeconds(double start, double stop) {
    if (!m_pMediaSeeking) {
        return 0;
    }
    // SetPositions takes addresses, so both ends go in as local copies. Their order is not checked
    // before they are passed on.
    LONGLONG current = ToUnits(start);
    LONGLONG end = ToUnits(stop);
    const DWORD flags = AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame;
    return SUCCEEDED(m_pMediaSeeking->SetPositions(&current, flags, &end, flags)) ? 1 : 0;
}

BOOL CDXGraph::ConvertFrameToField(LONGLONG* field, LONGLONG frame) {
    if (!m_pMediaSeeking || field == nullptr) {
        return 0;
    }
    // The call names both formats itself, so the selected time format neither matters nor changes.
    // When the conversion fails the field is set to 0; when seeking is absent it is left
    // untouched.
    if (FAILED(m_pMediaSeeking->ConvertTimeFormat(field, &TIME_FORMAT_FIELD, frame, &TIME_FORMAT_FRAME))) {
        *field = 0;
        return 0;
    }
    return 1;
}

BOOL CDXGraph::SetRate(double rate) { return m_pMediaSeeking && SUCCEEDED(m_pMediaSeeking->SetRate(rate)) ? 1 : 0; }

BOOL CDXGraph::GetRate(double* rate) {
    return m_pMediaSeeking && rate != nullptr && SUCCEEDED(m_pMediaSeeking->GetRate(rate)) ? 1 : 0;
}

// ---------------------------------------------------------------- frames and bytes

BOOL CDXGraph::StepOneFrame() { return StepFrames(1); }

BOOL CDXGraph::StepFrames(uint32_t count) {
    // Reading the position and seeking share one switch of format, so that `count` is added to a
    // number of frames and not of 100-ns units.
    return InTimeFormat(TIME_FORMAT_FRAME, [count](IMediaSeeking* seeking) {
        LONGLONG current = 0;
        LONGLONG stop = 0;
        const HRESULT hr = seeking->GetPositions(&current, &stop);
        if (FAILED(hr)) {
            return hr;
        }
        // Forward only, also at the far end of the range.
        const LONGLONG step = static_cast<LONGLONG>(count);
        // The test subtracts from the maximum because current + step could overflow. With current
        // at the maximum less 2 and a step of 5, current is above the maximum less 5, so the
        // target becomes the maximum.
        const LONGLONG target = current > std::numeric_limits<LONGLONG>::max() - step
                                    ? std::numeric_limits<LONGLONG>::max()
                                    : current + step;
        return SeekCurrent(seeking, target, AM_SEEKING_AbsolutePositioning);
    });
}

BOOL CDXGraph::SeekToFrame(LONGLONG frame) {
    return InTimeFormat(TIME_FORMAT_FRAME, [frame](IMediaSeeking* seeking) {
        // No key frame flag here, in contrast to SeekToSeconds: the frame itself is asked for.
        return SeekCurrent(seeking, frame, AM_SEEKING_AbsolutePositioning);
    });
}

BOOL CDXGraph::GetCurrentFrame(LONGLONG* frame) {
    if (frame == nullptr) {
        return 0;
    }
    return InTimeFormat(TIME_FORMAT_FRAME,
                        [frame](IMediaSeeking* seeking) { return seeking->GetCurrentPosition(frame); });
}

BOOL CDXGraph::GetFrameCount(LONGLONG* frames) {
    if (frames == nullptr) {
        return 0;
    }
    return InTimeFormat(TIME_FORMAT_FRAME, [frames](IMediaSeeking* seeking) { return seeking->GetDuration(frames); });
}

BOOL CDXGraph::SeekToByte(LONGLONG offset) {
    // A graph that cannot seek by bytes gives 0 before anything is moved.
    return InTimeFormat(TIME_FORMAT_BYTE, [offset](IMediaSeeking* seeking) {
        return SeekCurrent(seeking, offset, AM_SEEKING_AbsolutePositioning);
    });
}

// ---------------------------------------------------------------- media time

BOOL CDXGraph::GetMediaPositions(LONGLONG* current, LONGLONG* stop) {
    if (current == nullptr || stop == nullptr) {
        return 0;
    }
    // Selects media time explicitly, so the values are in 100-ns units even after SelectTimeFormat
    // has chosen something else.
    return InTimeFormat(TIME_FORMAT_MEDIA_TIME,
                        [current, stop](IMediaSeeking* seeking) { return seeking->GetPositions(current, stop); });
}

BOOL CDXGraph::SetMediaPositions(LONGLONG* current, LONGLONG* stop) {
    if (current == nullptr) {
        return 0;
    }
    return InTimeFormat(TIME_FORMAT_MEDIA_TIME, [current, stop](IMediaSeeking* seeking) {
        // A stop of 0 means the same as no stop: the present one stays. A stop position of 0
        // therefore cannot be set through this method.
        if (stop == nullptr || *stop == 0) {
            return SeekCurrent(seeking, *current, AM_SEEKING_AbsolutePositioning);
        }
        // Copies, so that SetPositions cannot change the caller's values.
        LONGLONG position = *current;
        LONGLONG end = *stop;
        return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, &end, AM_SEEKING_AbsolutePositioning);
    });
}

BOOL CDXGraph::SeekRelative(LONGLONG* delta) {
    if (delta == nullptr) {
        return 0;
    }
    return InTimeFormat(TIME_FORMAT_MEDIA_TIME, [delta](IMediaSeeking* seeking) {
        // A delta of 0 succeeds without a seek. Otherwise the sign gives the direction: -10000000
        // goes back one second.
        return *delta == 0 ? S_OK : SeekCurrent(seeking, *delta, AM_SEEKING_RelativePositioning);
    });
}

BOOL CDXGraph::SeekToMediaTime(LONGLONG time) {
    return InTimeFormat(TIME_FORMAT_MEDIA_TIME, [time](IMediaSeeking* seeking) {
        return SeekCurrent(seeking, time, AM_SEEKING_AbsolutePositioning);
    });
}

BOOL CDXGraph::GetMediaDuration(LONGLONG* duration) {
    if (duration == nullptr) {
        return 0;
    }
    // The duration comes in 100-ns units; 25000000 is 2.5 seconds.
    return InTimeFormat(TIME_FORMAT_MEDIA_TIME,
                        [duration](IMediaSeeking* seeking) { return seeking->GetDuration(duration); });
}
