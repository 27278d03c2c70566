// The base of renderers: one input pin ("In"), samples held while paused and
// presented on the clock while running, end of stream when the stream has
// been presented, flushing, and seeking passed upstream.
//
// Paused: the first sample is held, OnReceiveFirstSample shows it and the
// pause completes (GetState answers VFW_S_STATE_INTERMEDIATE until then, or
// until end of stream; an unconnected renderer is cued at once); Receive then
// blocks until the filter runs, stops or flushes. A sample of a run (one
// that waited for its time when the run paused, or came in that pause before a
// flush, or in a pause for a change) is not shown so: it waits for the next
// run, and what was rendered last stays the paused picture. Running: ShouldDrawSampleNow
// decides: S_OK renders at once, S_FALSE waits until the clock reaches the
// start time plus the sample's start (no clock, or no times: at once), an
// error drops the sample.
//
// Threads and locks: Receive and EndOfStream come on the upstream streaming
// thread and hold the receive lock throughout; state changes hold the
// interface lock (the filter's lock); the renderer lock guards the sample and
// end-of-stream state and is never held while a hook renders. Stop and
// BeginFlush first raise the stopping-or-flushing condition (readable in
// DoRenderSample, with an event, so that a render that waits elsewhere can
// leave), then wait for the streaming thread to leave the renderer.
#pragma once

#include <atomic>
#include <memory>

#include "platform/graph/BaseInputPin.h"
#include "platform/graph/PositionPassThru.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, const wchar_t* pinName = L"In");

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    CBaseRenderer* Renderer() const { return renderer_; }

private:
    CBaseRenderer* renderer_;
};

class CBaseRenderer : public CBaseFilter, public IPauseForChange {
public:
    CBaseRenderer(REFCLSID clsid, const wchar_t* objectName, IUnknown* outer, HRESULT* result);
    ~CBaseRenderer() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    // Puts a pin of the renderer's own class in place of the current one
    // (which is deleted); the renderer owns it. For constructors of derived
    // renderers, before the filter is connected.
    void ReplaceInputPin(CRendererInputPin* pin);

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    // A pause the graph runs again from at once (a new position or rate of a
    // running stream): a sample that comes before that run waits for it.
    HRESULT STDMETHODCALLTYPE PauseForChange() override;

    // ---- what derived renderers decide
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT BreakConnect();
    // The first sample of a pause, once, before the pause completes.
    virtual void OnReceiveFirstSample(IMediaSample* sample);
    // Around running: called as the filter starts and stops running.
    virtual HRESULT OnStartStreaming();
    virtual HRESULT OnStopStreaming();
    // When to render a sample (start and end are its stream times).
    virtual HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end);
    // Called (under the renderer lock) once end of stream has come and the
    // filter runs: the base sends EC_COMPLETE when the clock reaches the last
    // sample's end, at once without a clock.
    virtual HRESULT SendEndOfStream();
    // The stream calls, from the input pin.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    // End of stream has come to a streaming renderer (on the streaming
    // thread, under the receive lock, before the end is marked): what it
    // still holds of the stream goes out here.
    virtual void OnEndOfStream() {}
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    // The pin's streaming states.
    virtual HRESULT Active();
    virtual HRESULT Inactive();

    // ---- for derived renderers
    // Marks end of stream delivered and sends EC_COMPLETE (under the renderer lock).
    void NotifyEndOfStream();
    bool IsEndOfStream() const { return eos_; }
    bool IsEndOfStreamDelivered() const { return eosDelivered_; }
    bool IsEndOfStreamTimerPending() const { return eosTimerPending_; }
    bool IsStreaming() const { return State() == State_Running; }
    // True from the start of a Stop until the next Pause, and from the start
    // of BeginFlush until EndFlush: a render that waits should give up.
    bool IsStoppingOrFlushing() const { return aborting_.load(); }
    // Set while IsStoppingOrFlushing() (a manual-reset event to wait on).
    qn::os::Handle StopOrFlushEvent() const { return abortEvent_; }
    qn::os::CriticalSection& InterfaceLock() { return interfaceLock_; }
    qn::os::CriticalSection& RendererLock() { return rendererLock_; }
    CRendererInputPin* InputPin() const { return pin_; }
    // The media time of the last sample rendered since the last flush.
    std::optional<REFERENCE_TIME> LastRenderedMediaTime();

private:
    enum class Wait { Woken, RenderTime, Abort };
    void SetReady(bool ready);
    // The held sample, its advise, end of stream and its timer go (a stop, a flush).
    void ClearStreamLocked();
    void DropSampleLocked();
    void CancelAdviseLocked();
    void CancelEndOfStreamTimerLocked();
    // Raises the stopping-or-flushing condition and wakes the streaming thread.
    void RaiseAbort();
    void ClearAbort();
    Wait WaitForChange(bool withRenderTime);
    void RegisterRendered(IMediaSample* sample);
    static uint32_t EndOfStreamTimerMain(void* self);
    void RunEndOfStreamTimer();

    qn::os::CriticalSection interfaceLock_;
    qn::os::CriticalSection rendererLock_;
    qn::os::CriticalSection receiveLock_;
    CRendererInputPin* pin_ = nullptr;
    std::unique_ptr<CRendererPosPassThru> position_;

    std::atomic<bool> aborting_{true};
    qn::os::Handle abortEvent_;   // manual reset: set while aborting_
    qn::os::Handle wakeEvent_;    // manual reset: a state change for the streaming thread
    qn::os::Handle renderEvent_;  // auto reset: the clock reached the held sample's time
    qn::os::Handle readyEvent_;   // manual reset: set while ready_

    // Under the renderer lock.
    IMediaSample* held_ = nullptr;  // one reference
    bool heldShown_ = false;        // OnReceiveFirstSample has run for it
    bool heldForRun_ = false;       // it belongs to a run (see Receive)
    // Paused from running, with no flush or stop since: what comes now is
    // still the run's stream.
    bool pausedFromRun_ = false;
    // Paused for a change the graph runs again from at once (until that run or a stop).
    bool pausedForChange_ = false;
    bool ready_ = true;
    DWORD_PTR adviseCookie_ = 0;
    IReferenceClock* adviseClock_ = nullptr;  // one reference while an advise waits
    REFERENCE_TIME lastSampleEnd_ = 0;
    bool eos_ = false;
    bool eosDelivered_ = false;
    bool eosTimerPending_ = false;
    REFERENCE_TIME eosDue_ = 0;
    DWORD_PTR eosCookie_ = 0;
    IReferenceClock* eosClock_ = nullptr;  // one reference while the timer waits
    qn::os::Handle eosEvent_;              // auto reset: the clock reached the stream's end
    qn::os::Handle eosThread_ = qn::os::kNullHandle;
    bool eosThreadExit_ = false;
    uint32_t runCount_ = 0;  // runs so far (under the renderer lock)
};
