/*
 * Relays a filter's seeking calls to the pin connected upstream, looking that peer up again on
 * each call, so a reconnection needs no bookkeeping here. The renderer form adds one remembered
 * media time under its own lock: rendering a sample sets it and a flush clears it. Its
 * current-position query tries that value before the relay, while GetPositions and the other calls
 * still go upstream.
 */
#include "platform/graph/PositionPassThru.h"

#include "platform/com/ComPtr.h"

using qn::com::ComPtr;

CPosPassThru::CPosPassThru(const wchar_t* objectName, IUnknown* outer, HRESULT*, IPin* input)
    : CUnknown(objectName, outer), input_(input) {}

// A filter that exposes this object calls this method directly, since the plain QueryInterface is
// routed to the filter and would come back round.
HRESULT CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking) {
    *seeking = nullptr;
    ComPtr<IPin> peer;
    // A missing pin, an unconnected pin and a peer without seeking all end in the same E_NOTIMPL,
    // so callers cannot tell them apart.
    if (input_ == nullptr || FAILED(input_->ConnectedTo(peer.Put())) || !peer) {
        return E_NOTIMPL;
    }
    // The pointer is nulled again on failure, so that the caller's ComPtr has nothing to release.
    if (FAILED(peer->QueryInterface(QN_IID_PPV_ARGS(seeking))) || *seeking == nullptr) {
        *seeking = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}

// Every call goes upstream unchanged.
#define QN_PASS_UPSTREAM(call)                           \
    ComPtr<IMediaSeeking> seeking;                       \
    const HRESULT found = GetPeerSeeking(seeking.Put()); \
    if (FAILED(found)) {                                 \
        return found;                                    \
    }                                                    \
    return seeking->call

// The macro expands to several statements and a return, so it has to be the whole body of a
// method. Its local ComPtr keeps the peer's interface referenced until the forwarded call has
// returned. Arguments are passed on unchecked, and without a peer the output parameters stay
// untouched.
HRESULT CPosPassThru::GetCapabilities(DWORD* capabilities) { QN_PASS_UPSTREAM(GetCapabilities(capabilities)); }
HRESULT CPosPassThru::CheckCapabilities(DWORD* capabilities) { QN_PASS_UPSTREAM(CheckCapabilities(capabilities)); }
HRESULT CPosPassThru::IsFormatSupported(const GUID* format) { QN_PASS_UPSTREAM(IsFormatSupported(format)); }
HRESULT CPosPassThru::QueryPreferredFormat(GUID* format) { QN_PASS_UPSTREAM(QueryPreferredFormat(format)); }
HRESULT CPosPassThru::GetTimeFormat(GUID* format) { QN_PASS_UPSTREAM(GetTimeFormat(format)); }
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* format) { QN_PASS_UPSTREAM(IsUsingTimeFormat(format)); }
HRESULT CPosPassThru::SetTimeFormat(const GUID* format) { QN_PASS_UPSTREAM(SetTimeFormat(format)); }
HRESULT CPosPassThru::GetDuration(LONGLONG* duration) { QN_PASS_UPSTREAM(GetDuration(duration)); }
HRESULT CPosPassThru::GetStopPosition(LONGLONG* stop) { QN_PASS_UPSTREAM(GetStopPosition(stop)); }
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* current) { QN_PASS_UPSTREAM(GetCurrentPosition(current)); }
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                        const GUID* sourceFormat) {
    QN_PASS_UPSTREAM(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
HRESULT CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    QN_PASS_UPSTREAM(SetPositions(current, currentFlags, stop, stopFlags));
}
HRESULT CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) { QN_PASS_UPSTREAM(GetPositions(current, stop)); }
HRESULT CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    QN_PASS_UPSTREAM(GetAvailable(earliest, latest));
}
HRESULT CPosPassThru::SetRate(double rate) { QN_PASS_UPSTREAM(SetRate(rate)); }
HRESULT CPosPassThru::GetRate(double* rate) { QN_PASS_UPSTREAM(GetRate(rate)); }
HRESULT CPosPassThru::GetPreroll(LONGLONG* preroll) { QN_PASS_UPSTREAM(GetPreroll(preroll)); }

#undef QN_PASS_UPSTREAM

// ------------------------------------------------------------------ renderer form

CRendererPosPassThru::CRendererPosPassThru(const wchar_t* objectName, IUnknown* outer, HRESULT* result, IPin* input)
    : CPosPassThru(objectName, outer, result, input) {}

void CRendererPosPassThru::RegisterMediaTime(IMediaSample* sample, REFERENCE_TIME segmentStart, double rate) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // A sample without a start time leaves the previous position in place. One with a start but no
    // stop time passes, because VFW_S_NO_STOP_TIME is a success code.
    if (sample == nullptr || FAILED(sample->GetTime(&start, &end))) {
        return;
    }
    // Sample times count from the segment's start: with segmentStart 50,000,000, start 10,000,000
    // and rate 2.0 the result is 70,000,000.
    const REFERENCE_TIME media = segmentStart + static_cast<REFERENCE_TIME>(static_cast<double>(start) * rate);
    qn::os::ScopedLock lock(lock_);
    mediaTime_ = media;
}

void CRendererPosPassThru::ResetMediaTime() {
    qn::os::ScopedLock lock(lock_);
    mediaTime_.reset();
}

std::optional<REFERENCE_TIME> CRendererPosPassThru::LastMediaTime() {
    qn::os::ScopedLock lock(lock_);
    return mediaTime_;
}

HRESULT CRendererPosPassThru::GetCurrentPosition(LONGLONG* current) {
    if (current == nullptr) {
        return E_POINTER;
    }
    // LastMediaTime returns a copy and has released the lock by now, so the upstream call below
    // runs without it.
    if (const std::optional<REFERENCE_TIME> media = LastMediaTime()) {
        *current = *media;
        return S_OK;
    }
    return CPosPassThru::GetCurrentPosition(current);
}
