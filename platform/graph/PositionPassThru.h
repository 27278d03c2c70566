// Seeking that a filter passes upstream: every IMediaSeeking call goes to the
// pin connected to the filter's input pin. A renderer's form also keeps the
// media time of the last sample it rendered and answers the current position
// with it (the position of the graph).
//
// The object is aggregated into its filter (its IUnknown calls go to the
// filter) and lives as long as the filter.
#pragma once

#include <optional>

#include "platform/com/ObjectBase.h"
#include "platform/graph/StreamInterfaces.h"
#include "platform/os/Os.h"

class CPosPassThru : public CUnknown, public IMediaSeeking {
public:
    // `input` is the filter's input pin (not referenced: the filter owns both).
    CPosPassThru(const wchar_t* objectName, IUnknown* outer, HRESULT* result, IPin* input);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

protected:
    // The upstream seeking interface (one reference), or E_NOTIMPL when the
    // input pin is not connected or its peer cannot seek.
    HRESULT GetPeerSeeking(IMediaSeeking** seeking);

private:
    IPin* input_;
};

class CRendererPosPassThru final : public CPosPassThru {
public:
    CRendererPosPassThru(const wchar_t* objectName, IUnknown* outer, HRESULT* result, IPin* input);

    // The media time of a sample just rendered: the segment start plus the
    // sample's start at the segment's rate.
    void RegisterMediaTime(IMediaSample* sample, REFERENCE_TIME segmentStart, double rate);
    // Forgets it (a flush: the next position comes from upstream until a
    // sample renders).
    void ResetMediaTime();
    std::optional<REFERENCE_TIME> LastMediaTime();

    // The last rendered media time, else upstream's position.
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;

private:
    qn::os::CriticalSection lock_;
    std::optional<REFERENCE_TIME> mediaTime_;
};
