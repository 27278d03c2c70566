/*
 * Keeps a source filter's list of output pins and drives the worker thread with which each pin
 * pushes samples downstream. Pins add themselves to the list when built and take themselves off
 * when destroyed. Active starts the worker, has it initialise and then sets it pushing; Inactive
 * decommits the allocator, stops the worker and waits for its end. Commands pass through a request
 * and reply exchange, so each one taken must be answered before its caller can go on.
 */
#include "platform/graph/Source.h"

#include <algorithm>

#include "platform/com/ComPtr.h"

// ------------------------------------------------------------------ filter

CSource::CSource(const wchar_t* objectName, IUnknown* outer, REFCLSID clsid, HRESULT*)
    : CBaseFilter(objectName, outer, &filterLock_, clsid) {}

CSource::~CSource() {
    // The pin's destructor calls RemovePin, which shortens the list; without that the loop would
    // delete the same pin again.
    while (!pins_.empty()) {
        delete pins_.back();  // leaves the list as it goes
    }
}

int CSource::GetPinCount() {
    qn::os::ScopedLock lock(stateLock_);
    return static_cast<int>(pins_.size());
}

CBasePin* CSource::GetPin(int index) {
    qn::os::ScopedLock lock(stateLock_);
    // With two pins, indexes 0 and 1 give a pin, while -1 and 2 give null. No reference is added
    // for the caller.
    return index >= 0 && index < static_cast<int>(pins_.size()) ? pins_[static_cast<std::size_t>(index)] : nullptr;
}

HRESULT CSource::AddPin(CSourceStream* pin) {
    if (pin == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(stateLock_);
    pins_.push_back(pin);
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin) {
    qn::os::ScopedLock lock(stateLock_);
    const auto it = std::find(pins_.begin(), pins_.end(), pin);
    // Removing a pin that isn't listed changes nothing, so the pin version stays as it was.
    if (it == pins_.end()) {
        return S_FALSE;
    }
    pins_.erase(it);
    IncrementPinVersion();
    return S_OK;
}

int CSource::FindPinNumber(IPin* pin) {
    qn::os::ScopedLock lock(stateLock_);
    for (std::size_t i = 0; i < pins_.size(); ++i) {
        if (static_cast<IPin*>(pins_[i]) == pin) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ------------------------------------------------------------------ pin

CSourceStream::CSourceStream(const wchar_t* objectName, HRESULT* result, CSource* filter, const wchar_t* pinName)
    : CBaseOutputPin(objectName, filter, filter->FilterLock(), result, pinName), source_(filter) {
    filter->AddPin(this);
}

CSourceStream::~CSourceStream() {
    // A pin deleted while its filter is active still ends its worker.
    if (ThreadExists()) {
        CallWorker(CMD_EXIT);
        Close();
    }
    source_->RemovePin(this);
}

HRESULT CSourceStream::OnThreadCreate() { return S_OK; }
HRESULT CSourceStream::OnThreadDestroy() { return S_OK; }
HRESULT CSourceStream::OnThreadStartPlay() { return S_OK; }

HRESULT CSourceStream::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return GetMediaType(type);
}

// Until a derived class overrides one of the two GetMediaType forms, this failure makes
// CheckMediaType refuse every type with E_INVALIDARG.
HRESULT CSourceStream::GetMediaType(CMediaType*) { return E_UNEXPECTED; }

HRESULT CSourceStream::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    CMediaType own;
    if (GetMediaType(0, &own) != S_OK) {
        return E_INVALIDARG;
    }
    return own == *type ? S_OK : E_INVALIDARG;
}

HRESULT CSourceStream::Active() {
    qn::os::ScopedLock lock(lock_);
    if (ThreadExists()) {
        return S_OK;
    }
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    if (!Create()) {
        return E_FAIL;
    }
    hr = CallWorker(CMD_INIT);
    if (FAILED(hr)) {
        // The worker has already left ThreadProc after a failed start, so no CMD_EXIT is sent;
        // nobody would answer it.
        Close();
        return hr;
    }
    // The worker replies before it starts pushing, so this call doesn't wait for the first
    // FillBuffer.
    return CallWorker(CMD_PAUSE);
}

HRESULT CSourceStream::Inactive() {
    qn::os::ScopedLock lock(lock_);
    // Decommitting first wakes a worker waiting for a free sample.
    const HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        // CMD_STOP gets the worker out of its pushing loop, and CMD_EXIT then ends ThreadProc.
        CallWorker(CMD_STOP);
        CallWorker(CMD_EXIT);
        Close();
    }
    return hr;
}

uint32_t CSourceStream::ThreadProc() {
    DWORD command = GetRequest();
    while (command != CMD_INIT) {
        Reply(E_UNEXPECTED);
        if (command == CMD_EXIT) {
            return 1;
        }
        command = GetRequest();
    }
    const HRESULT created = OnThreadCreate();
    if (FAILED(created)) {
        // OnThreadDestroy runs even after a failed OnThreadCreate, so an override must cope with a
        // partial setup.
        OnThreadDestroy();
        Reply(created);
        return 1;
    }
    Reply(S_OK);
    for (;;) {
        command = GetRequest();
        switch (command) {
            case CMD_PAUSE:
            case CMD_RUN:
                // Replying after the loop instead would block the caller until the stream ended.
                Reply(S_OK);
                DoBufferProcessingLoop();
                break;
            case CMD_STOP:
                Reply(S_OK);
                break;
            case CMD_EXIT:
                OnThreadDestroy();
                Reply(S_OK);
                return 0;
            default:
                Reply(E_UNEXPECTED);
                break;
        }
    }
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
    OnThreadStartPlay();
    for (;;) {
        DWORD command = 0;
        while (!CheckRequest(&command)) {
            qn::com::ComPtr<IMediaSample> sample;
            HRESULT hr = GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0);
            if (FAILED(hr)) {
                // Decommitted: the command that stops the worker comes next.
                WaitForRequest(1);
                // Goes back to CheckRequest: a failed buffer request doesn't end the loop, only a
                // waiting command does.
                continue;
            }
            hr = FillBuffer(sample.Get());
            if (hr == S_OK) {
                hr = Deliver(sample.Get());
                if (hr != S_OK) {
                    // Downstream takes no more (flushing, stopped or failed):
                    // wait for the next command.
                    return S_OK;
                }
            } else if (hr == S_FALSE) {
                // Lets go of the unfilled sample before end of stream goes downstream.
                sample.Reset();
                DeliverEndOfStream();
                return S_OK;
            } else {
                sample.Reset();
                DeliverEndOfStream();
                SourceFilter()->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        if (command == CMD_PAUSE || command == CMD_RUN) {
            // CheckRequest only looked at the command, so it is taken and answered here. Pushing
            // then resumes without another OnThreadStartPlay.
            GetRequest();
            Reply(S_OK);
            continue;
        }
        // Any other command is left untaken, for ThreadProc's next GetRequest to receive and
        // answer.
        return S_OK;
    }
}
