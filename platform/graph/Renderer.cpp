/*
 * Renders one input stream at the times its samples carry. The pin forwards samples to Receive,
 * which holds one at a time and loops until the state, the clock or an abort decides whether it is
 * rendered, kept or dropped. State changes and flushes reach that loop from other threads through
 * the wake and abort events. Nested locks are taken in the order interface, receive, renderer, and
 * an abort is raised before them so that a blocked Receive lets go. End of stream is announced
 * when the last sample's end time has passed, by a timer thread if that lies ahead.
 */
#include "platform/graph/Renderer.h"

// ------------------------------------------------------------------ input pin

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, const wchar_t* pinName)
    : CBaseInputPin(L"renderer input pin", renderer, &renderer->InterfaceLock(), result, pinName),
      renderer_(renderer) {}

// The base pin's own checks are not skipped: the renderer calls them itself once it holds its
// receive lock.
HRESULT CRendererInputPin::Receive(IMediaSample* sample) { return renderer_->Receive(sample); }
HRESULT CRendererInputPin::EndOfStream() { return renderer_->EndOfStream(); }

HRESULT CRendererInputPin::BeginFlush() {
    // The base goes first, so that a Receive woken by the renderer's abort finds the pin flushing
    // and returns S_FALSE instead of an error.
    CBaseInputPin::BeginFlush();
    return renderer_->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() {
    // The reverse order of BeginFlush: the abort is lowered before the pin takes samples again, or
    // the first one after the flush could be refused.
    const HRESULT hr = renderer_->EndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* type) { return renderer_->CheckMediaType(type); }

HRESULT CRendererInputPin::SetMediaType(const CMediaType* type) {
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    return FAILED(hr) ? hr : renderer_->SetMediaType(type);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin) {
    // The renderer is asked first, so that its refusal stops the connection before the base pin
    // completes it.
    const HRESULT hr = renderer_->CompleteConnect(receivePin);
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CRendererInputPin::BreakConnect() {
    const HRESULT hr = renderer_->BreakConnect();
    return FAILED(hr) ? hr : CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::Active() { return renderer_->Active(); }

HRESULT CRendererInputPin::Inactive() {
    CBaseInputPin::Inactive();
    return renderer_->Inactive();
}

// ------------------------------------------------------------------ renderer

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const wchar_t* objectName, IUnknown* outer, HRESULT* result)
    : CBaseFilter(objectName, outer, &interfaceLock_, clsid),
      abortEvent_(qn::os::CreateEvent(nullptr, true, true)),
      wakeEvent_(qn::os::CreateEvent(nullptr, true, false)),
      renderEvent_(qn::os::CreateEvent(nullptr, false, false)),
      readyEvent_(qn::os::CreateEvent(nullptr, true, true)),
      eosEvent_(qn::os::CreateEvent(nullptr, false, false)) {
    // The abort and ready events start set, as a new filter is stopped and has no state change
    // pending. These two and the wake event stay set until reset by hand; the render and
    // end-of-stream events are reset by the wait that takes them.
    if (abortEvent_ == qn::os::kNullHandle || wakeEvent_ == qn::os::kNullHandle ||
        renderEvent_ == qn::os::kNullHandle || readyEvent_ == qn::os::kNullHandle || eosEvent_ == qn::os::kNullHandle) {
        if (result != nullptr) {
            *result = E_OUTOFMEMORY;
        }
    }
    HRESULT hr = S_OK;
    // The pin is made before the position helper, which keeps a plain pointer to it.
    pin_ = new CRendererInputPin(this, &hr);
    position_ = std::make_unique<CRendererPosPassThru>(L"renderer position", GetOwner(), &hr, pin_);
}

CBaseRenderer::~CBaseRenderer() {
    qn::os::Handle thread = qn::os::kNullHandle;
    {
        qn::os::ScopedLock lock(rendererLock_);
        DropSampleLocked();
        CancelEndOfStreamTimerLocked();
        eosThreadExit_ = true;
        thread = eosThread_;
        eosThread_ = qn::os::kNullHandle;
    }
    // Joined after rendererLock_ is released, because the timer thread takes that lock to read
    // eosThreadExit_. The events are closed further down, when no thread waits on them.
    if (thread != qn::os::kNullHandle) {
        qn::os::SetEvent(eosEvent_);
        qn::os::WaitForSingleObject(thread, qn::os::kInfinite);
        qn::os::CloseHandle(thread);
    }
    // The helper points to the pin, so it goes first.
    position_.reset();
    delete pin_;
    for (qn::os::Handle h : {abortEvent_, wakeEvent_, renderEvent_, readyEvent_, eosEvent_}) {
        if (h != qn::os::kNullHandle) {
            qn::os::CloseHandle(h);
        }
    }
}

HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IPauseForChange) {
        return GetInterface(static_cast<IPauseForChange*>(this), object);
    }
    if (riid == IID_IMediaSeeking) {
        return position_->NonDelegatingQueryInterface(riid, object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

int CBaseRenderer::GetPinCount() { return 1; }

CBasePin* CBaseRenderer::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

void CBaseRenderer::ReplaceInputPin(CRendererInputPin* pin) {
    qn::os::ScopedLock lock(interfaceLock_);
    if (pin == nullptr || pin == pin_) {
        return;
    }
    // The renderer owns its pin: the old one is deleted and the new one adopted. The position
    // helper points to the old pin and has to be rebuilt with it, which also forgets the last
    // media time.
    delete pin_;
    pin_ = pin;
    HRESULT hr = S_OK;
    position_ = std::make_unique<CRendererPosPassThru>(L"renderer position", GetOwner(), &hr, pin_);
    IncrementPinVersion();
}

std::optional<REFERENCE_TIME> CBaseRenderer::LastRenderedMediaTime() { return position_->LastMediaTime(); }

// ------------------------------------------------------------------ states

void CBaseRenderer::SetReady(bool ready) {
    // GetState decides by ready_, and the event merely ends its wait, so both change together.
    // Apart from construction, callers hold rendererLock_.
    ready_ = ready;
    if (ready) {
        qn::os::SetEvent(readyEvent_);
    } else {
        qn::os::ResetEvent(readyEvent_);
    }
}

void CBaseRenderer::RaiseAbort() {
    // The flag is raised before the events, so a thread they wake finds it set. wakeEvent_ is set
    // under rendererLock_ because Receive resets it and tests the flag under that same lock.
    aborting_.store(true);
    qn::os::SetEvent(abortEvent_);
    qn::os::ScopedLock lock(rendererLock_);
    qn::os::SetEvent(wakeEvent_);
}

void CBaseRenderer::ClearAbort() {
    // The event is reset before the flag falls, so a cleared flag never goes with an abort event
    // left over from this abort.
    qn::os::ResetEvent(abortEvent_);
    aborting_.store(false);
}

HRESULT CBaseRenderer::Stop() {
    // Raised before any lock, so that a render waiting elsewhere can leave
    // and the streaming thread gives the receive lock back.
    RaiseAbort();
    qn::os::ScopedLock lock(interfaceLock_);
    if (IsStopped()) {
        return S_OK;
    }
    // A paused filter that had been running got this call from Pause already.
    if (State() == State_Running) {
        OnStopStreaming();
    }
    const HRESULT hr = CBaseFilter::Stop();
    // Taken after the state has changed: it waits for a Receive in progress to leave, and then no
    // streaming thread uses the held sample.
    qn::os::ScopedLock receive(receiveLock_);
    qn::os::ScopedLock renderer(rendererLock_);
    ClearStreamLocked();
    pausedFromRun_ = false;
    pausedForChange_ = false;
    // A stop is complete at once, so a GetState still waiting on the earlier pause is let go.
    SetReady(true);
    qn::os::SetEvent(wakeEvent_);
    return hr;
}

HRESULT CBaseRenderer::Pause() {
    qn::os::ScopedLock lock(interfaceLock_);
    const FILTER_STATE was = State();
    if (was == State_Paused) {
        return S_OK;
    }
    if (was == State_Running) {
        {
            // Before the state changes: a sample that sees the pause sees this too.
            qn::os::ScopedLock renderer(rendererLock_);
            pausedFromRun_ = true;
        }
        OnStopStreaming();
    } else {
        qn::os::ScopedLock renderer(rendererLock_);
        // Coming from a stop, a new stream begins: end of stream may be reported again and the due
        // time starts from 0.
        eos_ = false;
        eosDelivered_ = false;
        lastSampleEnd_ = 0;
        // An unconnected pin will bring no first sample, so the pause counts as complete straight
        // away.
        SetReady(!pin_->IsConnected());
        // Stop left the abort raised. It has to fall before the base class pauses, or the first
        // sample would be refused.
        ClearAbort();
    }
    const HRESULT hr = CBaseFilter::Pause();
    qn::os::ScopedLock renderer(rendererLock_);
    if (was == State_Running) {
        // The timer was set for this run's start time. The next Run calls SendEndOfStream again,
        // which sets one for the new start.
        CancelEndOfStreamTimerLocked();
        // A sample held for its time in the run completes the pause as one
        // shown does (Receive keeps it for the next run).
        SetReady(eos_ || !pin_->IsConnected() || held_ != nullptr);
    }
    qn::os::SetEvent(wakeEvent_);
    return hr;
}

HRESULT CBaseRenderer::PauseForChange() {
    qn::os::ScopedLock lock(interfaceLock_);
    if (State() == State_Running) {
        qn::os::ScopedLock renderer(rendererLock_);
        // BeginFlush clears pausedFromRun_ but leaves this flag, so samples that arrive after a
        // flush in this pause are still held for the next run. A filter that was already paused
        // does not get the flag.
        pausedForChange_ = true;
    }
    return Pause();
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
    qn::os::ScopedLock lock(interfaceLock_);
    if (State() == State_Running) {
        return S_OK;
    }
    if (IsStopped()) {
        // Starting from a stop goes through Pause, which resets the stream state and lowers the
        // abort.
        const HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    OnStartStreaming();
    const HRESULT hr = CBaseFilter::Run(start);
    qn::os::ScopedLock renderer(rendererLock_);
    // Receive compares this count with the run it decided in: a sample decided in run 3 that wakes
    // in run 4 is decided again, even if the thread never saw the pause between.
    ++runCount_;
    pausedFromRun_ = false;
    pausedForChange_ = false;
    // The stream may have ended during the pause, when no completion was sent. SendEndOfStream
    // does nothing if it was reported in an earlier run.
    if (eos_) {
        SendEndOfStream();
    }
    qn::os::SetEvent(wakeEvent_);
    return hr;
}

HRESULT CBaseRenderer::GetState(DWORD timeoutMs, FILTER_STATE* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = State();
    if (*state != State_Paused) {
        return S_OK;
    }
    // Waits without a lock, since SetReady runs under rendererLock_. The state is read again
    // afterwards because the filter may have been run or stopped meanwhile, and the wait's own
    // result is not used.
    qn::os::WaitForSingleObject(readyEvent_, timeoutMs);
    qn::os::ScopedLock renderer(rendererLock_);
    *state = State();
    return *state != State_Paused || ready_ ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

// ------------------------------------------------------------------ streaming

void CBaseRenderer::ClearStreamLocked() {
    DropSampleLocked();
    CancelEndOfStreamTimerLocked();
    eos_ = false;
    eosDelivered_ = false;
}

void CBaseRenderer::DropSampleLocked() {
    // Drops just the reference that Receive added; the caller of Receive still has its own. With
    // nothing held this has no effect on a sample, so a flush and Receive may both call it for the
    // same one.
    CancelAdviseLocked();
    if (held_ != nullptr) {
        held_->Release();
        held_ = nullptr;
    }
    heldShown_ = false;
}

namespace {

// Cancels a clock advise and drops the clock it was made on.
void CancelClockAdvise(IReferenceClock*& clock, DWORD_PTR& cookie) {
    // The advise is cancelled on the clock it was made on, which need not be the filter's present
    // clock; that is why a reference to it is kept.
    if (clock != nullptr) {
        clock->Unadvise(cookie);
        clock->Release();
        clock = nullptr;
    }
    cookie = 0;
}

}  // namespace

void CBaseRenderer::CancelAdviseLocked() { CancelClockAdvise(adviseClock_, adviseCookie_); }

CBaseRenderer::Wait CBaseRenderer::WaitForChange(bool withRenderTime) {
    // The render event stands last, so that a count of 2 leaves it out for paused waits. Receive
    // acts on RenderTime alone; after the other outcomes it goes round its loop and reads the
    // flags.
    const qn::os::Handle handles[] = {wakeEvent_, abortEvent_, renderEvent_};
    const qn::os::WaitOutcome outcome =
        qn::os::WaitForMultipleObjects(handles, withRenderTime ? 3 : 2, false, qn::os::kInfinite);
    if (outcome.result != qn::os::WaitResult::Signaled) {
        return Wait::Abort;
    }
    switch (outcome.index) {
        case 0:
            return Wait::Woken;
        case 1:
            return Wait::Abort;
        default:
            return Wait::RenderTime;
    }
}

void CBaseRenderer::RegisterRendered(IMediaSample* sample) {
    position_->RegisterMediaTime(sample, pin_->SegmentStart(), pin_->SegmentRate());
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
    qn::os::ScopedLock receive(receiveLock_);
    CRendererInputPin* pin = pin_;
    // The qualified call runs the base pin's checks; a plain one would reach the override and come
    // back here. S_FALSE ends the call too, as it is not S_OK.
    HRESULT hr = pin->CBaseInputPin::Receive(sample);
    if (hr != S_OK) {
        return hr;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &end));
    {
        qn::os::ScopedLock renderer(rendererLock_);
        if (eos_) {
            return VFW_E_SAMPLE_REJECTED_EOS;
        }
        if (aborting_.load()) {
            return pin->IsFlushing() ? S_FALSE : VFW_E_WRONG_STATE;
        }
        DropSampleLocked();
        held_ = sample;
        held_->AddRef();
        heldForRun_ = State() == State_Running || pausedFromRun_ || pausedForChange_;
        if (timed) {
            // Becomes the time at which end of stream is due. A sample with no stop time counts as
            // ending one unit after its start, and an untimed one leaves the value alone.
            lastSampleEnd_ = end;
        }
    }
    bool decided = false;
    uint32_t decidedRun = 0;  // the run the decision was made for
    for (;;) {
        qn::os::CriticalSection& lock = rendererLock_;
        lock.Enter();
        // Reset before the state is read: a change made after the lock is released sets the event
        // again, so the next wait ends at once instead of missing it.
        qn::os::ResetEvent(wakeEvent_);
        if (aborting_.load() || IsStopped()) {
            DropSampleLocked();
            lock.Leave();
            return pin->IsFlushing() ? S_FALSE : VFW_E_WRONG_STATE;
        }
        if (State() == State_Paused) {
            // The next run has another start time, so the advise is void and the decision has to
            // be made again.
            CancelAdviseLocked();
            decided = false;
            if (!heldShown_) {
                heldShown_ = true;
                // A sample of a run (one that came while it ran, or in its
                // pause before a flush, or in a pause the graph runs again
                // from at once) stays held for the next run, or a flush or
                // stop drops it: it is not shown now as a paused first sample,
                // ahead of its time, and what was rendered last stays the
                // paused picture.
                if (!heldForRun_) {
                    // The derived class is called without the lock, so state changes are not
                    // blocked while it shows the picture.
                    lock.Leave();
                    OnReceiveFirstSample(sample);
                    RegisterRendered(sample);
                    lock.Enter();
                }
                // The state may have changed while the lock was open, and a pause that has been
                // left or flushed must not be marked complete.
                if (State() == State_Paused && !aborting_.load()) {
                    SetReady(true);
                }
                lock.Leave();
                continue;
            }
            lock.Leave();
            WaitForChange(false);
            continue;
        }
        // Running. A pause and a run this thread did not see leave an advise
        // made for the earlier start time: decide anew for this run.
        if (decided && decidedRun != runCount_) {
            CancelAdviseLocked();
            decided = false;
        }
        if (!decided) {
            decided = true;
            decidedRun = runCount_;
            lock.Leave();
            REFERENCE_TIME s = start;
            REFERENCE_TIME e = end;
            const HRESULT when = ShouldDrawSampleNow(sample, &s, &e);
            lock.Enter();
            // A failure means that this sample is to be skipped. Upstream still gets S_OK, so the
            // stream goes on.
            if (FAILED(when)) {
                DropSampleLocked();
                lock.Leave();
                return S_OK;
            }
            IReferenceClock* clock = Clock();
            // S_OK asks for rendering now, while another success code, such as the default
            // S_FALSE, asks to wait for the start time. Without a clock or a sample time there is
            // nothing to wait for.
            if (when == S_OK || clock == nullptr || !timed) {
                lock.Leave();
                break;
            }
            // A fire left over from a cancelled advise would otherwise release this sample too
            // early.
            qn::os::ResetEvent(renderEvent_);
            DWORD_PTR cookie = 0;
            // With StartTime() 1,000,000 and s 400,000 the event is due when the clock reads
            // 1,400,000. The start used is s, which ShouldDrawSampleNow may have moved.
            if (FAILED(clock->AdviseTime(StartTime(), s, renderEvent_, &cookie))) {
                // A time the clock cannot wait for is late: render it now.
                lock.Leave();
                break;
            }
            adviseClock_ = clock;
            adviseClock_->AddRef();
            adviseCookie_ = cookie;
            lock.Leave();
            continue;
        }
        lock.Leave();
        const Wait woke = WaitForChange(true);
        if (woke == Wait::RenderTime) {
            qn::os::ScopedLock renderer(rendererLock_);
            // A pause or abort may have come between the fire and this lock. The loop then goes
            // round and treats the sample by the new state.
            if (State() == State_Running && !aborting_.load()) {
                CancelAdviseLocked();  // it has fired
                break;
            }
        }
    }
    // Runs without rendererLock_ but with receiveLock_ held, so Stop and BeginFlush wait for it to
    // finish.
    hr = DoRenderSample(sample);
    RegisterRendered(sample);
    qn::os::ScopedLock renderer(rendererLock_);
    DropSampleLocked();
    return hr;
}

HRESULT CBaseRenderer::EndOfStream() {
    qn::os::ScopedLock receive(receiveLock_);
    const HRESULT hr = pin_->CheckStreaming();
    if (hr != S_OK) {
        // A flushing pin discards the end of stream, which is no error for the caller.
        return hr == S_FALSE ? S_OK : hr;
    }
    if (!aborting_.load()) {
        OnEndOfStream();
    }
    qn::os::ScopedLock renderer(rendererLock_);
    // Tested again because a flush or stop may have begun during OnEndOfStream. A second end of
    // stream is ignored.
    if (eos_ || aborting_.load()) {
        return S_OK;
    }
    eos_ = true;
    // A stream that ends without a sample would otherwise leave the pause incomplete.
    SetReady(true);
    if (State() == State_Running) {
        SendEndOfStream();
    }
    return S_OK;
}

HRESULT CBaseRenderer::SendEndOfStream() {
    // Called under rendererLock_ from both Run and EndOfStream; these tests keep a second call
    // from reporting twice or setting a second timer.
    if (!eos_ || eosDelivered_ || eosTimerPending_) {
        return S_OK;
    }
    IReferenceClock* clock = Clock();
    if (clock == nullptr) {
        NotifyEndOfStream();
        return S_OK;
    }
    REFERENCE_TIME now = 0;
    // With StartTime() 1,000,000 and lastSampleEnd_ 400,000 it is due at 1,400,000. If the clock
    // already reads 1,500,000, the event goes out at once.
    const REFERENCE_TIME due = StartTime() + lastSampleEnd_;
    if (FAILED(clock->GetTime(&now)) || due <= now) {
        NotifyEndOfStream();
        return S_OK;
    }
    if (eosThread_ == qn::os::kNullHandle) {
        eosThread_ = qn::os::CreateThread(&CBaseRenderer::EndOfStreamTimerMain, this);
        if (eosThread_ == qn::os::kNullHandle) {
            // When no timer can be set, completion is reported early rather than not at all.
            NotifyEndOfStream();
            return S_OK;
        }
    }
    DWORD_PTR cookie = 0;
    if (FAILED(clock->AdviseTime(StartTime(), lastSampleEnd_, eosEvent_, &cookie))) {
        NotifyEndOfStream();
        return S_OK;
    }
    // The advise may have fired already, but the timer thread needs rendererLock_, held here, and
    // so finds these fields complete.
    eosClock_ = clock;
    eosClock_->AddRef();
    eosCookie_ = cookie;
    eosDue_ = due;
    eosTimerPending_ = true;
    return S_OK;
}

void CBaseRenderer::NotifyEndOfStream() {
    eosDelivered_ = true;
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

void CBaseRenderer::CancelEndOfStreamTimerLocked() {
    CancelClockAdvise(eosClock_, eosCookie_);
    eosTimerPending_ = false;
}

uint32_t CBaseRenderer::EndOfStreamTimerMain(void* self) {
    static_cast<CBaseRenderer*>(self)->RunEndOfStreamTimer();
    return 0;
}

void CBaseRenderer::RunEndOfStreamTimer() {
    for (;;) {
        qn::os::WaitForSingleObject(eosEvent_, qn::os::kInfinite);
        qn::os::ScopedLock renderer(rendererLock_);
        if (eosThreadExit_) {
            return;
        }
        // A fire of a timer cancelled since is told apart by the clock's time.
        REFERENCE_TIME now = 0;
        // After a stale fire a newer timer may be pending. Its due time is still ahead, so the
        // thread waits again for that timer's own fire.
        if (eosTimerPending_ && eosClock_ != nullptr && SUCCEEDED(eosClock_->GetTime(&now)) && now >= eosDue_) {
            CancelEndOfStreamTimerLocked();
            if (State() == State_Running && eos_ && !eosDelivered_) {
                NotifyEndOfStream();
            }
        }
    }
}

HRESULT CBaseRenderer::BeginFlush() {
    // Comes before the locks, because a Receive waiting for its render time holds receiveLock_
    // until it sees the abort.
    RaiseAbort();
    qn::os::ScopedLock lock(interfaceLock_);
    qn::os::ScopedLock receive(receiveLock_);
    qn::os::ScopedLock renderer(rendererLock_);
    ClearStreamLocked();
    // What comes after the flush is a new stream (a seek while paused shows
    // its first picture), unless the pause is one for a change.
    pausedFromRun_ = false;
    // The picture on show belongs to the old stream, so the pause is incomplete until a sample or
    // an end of stream arrives.
    if (State() == State_Paused) {
        SetReady(false);
    }
    position_->ResetMediaTime();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
    qn::os::ScopedLock lock(interfaceLock_);
    // A stopped filter keeps its abort raised until the next Pause lowers it.
    if (!IsStopped()) {
        ClearAbort();
    }
    return S_OK;
}

// ------------------------------------------------------------------ defaults

HRESULT CBaseRenderer::SetMediaType(const CMediaType*) { return S_OK; }
HRESULT CBaseRenderer::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBaseRenderer::BreakConnect() {
    qn::os::ScopedLock renderer(rendererLock_);
    // No sample can arrive without a connection, so a pause still waiting for one is completed
    // here.
    if (State() == State_Paused) {
        SetReady(true);
    }
    return S_OK;
}

void CBaseRenderer::OnReceiveFirstSample(IMediaSample*) {}
HRESULT CBaseRenderer::OnStartStreaming() { return S_OK; }
HRESULT CBaseRenderer::OnStopStreaming() { return S_OK; }
// By default a timed sample waits for its start time on the clock.
HRESULT CBaseRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) { return S_FALSE; }
HRESULT CBaseRenderer::Active() { return S_OK; }
HRESULT CBaseRenderer::Inactive() { return S_OK; }
