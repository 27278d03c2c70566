/*
 * Pulls transport packets from a reader found in the running object table and pushes them
 * downstream as untimed samples. The pin's worker calls Fill, which looks up the reader for the
 * chosen card, asks it for packets and sleeps briefly when there are none. Card and packet size
 * are atomics read afresh on each pass, so a change takes effect during a run. The ending_ flag,
 * guarded by waitLock_, ends the loop; Starting must clear it before the worker runs, and Stopping
 * or StopSource sets it.
 */
#include "platform/avfilters/transport/TsSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/com/RunningObjectTable.h"
#include "platform/com/Runtime.h"

namespace qn::av::filters {

namespace {

using qn::com::ComPtr;

class TsSourcePin final : public CSourceStream {
public:
    TsSourcePin(TsSource* filter, HRESULT* result)
        : CSourceStream(L"transport-stream source output", result, filter, L"Output"), source_(filter) {}

    using CSourceStream::GetMediaType;
    HRESULT GetMediaType(CMediaType* type) override {
        type->InitMediaType();
        type->SetType(&MEDIATYPE_Stream);
        type->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // Sized for the largest packet whatever size is set now, so a later SetPacketSize still
        // fits the buffers already agreed.
        const LONG size = TsSource::kPacketsPerSample * TsSource::kLargestPacket;
        request->cBuffers = std::max<LONG>(request->cBuffers, 8);
        request->cbBuffer = std::max<LONG>(request->cbBuffer, size);
        request->cbAlign = std::max<LONG>(request->cbAlign, 1);
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr)) {
            return hr;
        }
        // The allocator may succeed with smaller buffers than requested, so what it granted is
        // checked too.
        return actual.cbBuffer < size ? E_FAIL : S_OK;
    }
    HRESULT Active() override {
        // Goes before the base class starts the worker; with ending_ still set from the last stop,
        // Fill would return 0 and end the stream at once.
        source_->Starting();
        return CSourceStream::Active();
    }
    HRESULT Inactive() override {
        // A wait for packets ends before the worker is told to stop.
        source_->Stopping();
        return CSourceStream::Inactive();
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || data == nullptr) {
            return S_FALSE;
        }
        const LONG filled = source_->Fill(data, sample->GetSize());
        if (filled == 0) {
            // S_FALSE tells the base class's loop that the stream is over. Fill returns 0 only
            // when ending, not when packets are merely late.
            return S_FALSE;
        }
        sample->SetActualDataLength(filled);
        // Clears times that a reused sample could still carry.
        sample->SetTime(nullptr, nullptr);
        return S_OK;
    }

private:
    TsSource* source_;
};

}  // namespace

TsSource::TsSource(IUnknown* outer, HRESULT* result) : CSource(L"TS Source", outer, CLSID_TsSource, result) {
    HRESULT hr = S_OK;
    new TsSourcePin(this, &hr);  // joins the filter, which deletes it
    // Written only on failure, so an error already reported by the base constructor is not
    // replaced by success.
    if (result != nullptr && FAILED(hr)) {
        *result = hr;
    }
}

CUnknown* TsSource::CreateInstance(IUnknown* outer, HRESULT* result) { return new TsSource(outer, result); }

HRESULT TsSource::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_ITsSourceControl) {
        return GetInterface(static_cast<ITsSourceControl*>(this), object);
    }
    return CSource::NonDelegatingQueryInterface(riid, object);
}

HRESULT TsSource::SetCardIndex(LONG card) {
    if (card < 0 || card > 15) {
        return E_INVALIDARG;
    }
    card_ = card;
    return S_OK;
}

HRESULT TsSource::Reserved(LONG) { return S_OK; }

HRESULT TsSource::SetPacketSize(LONG size) {
    if (size != 188 && size != 192 && size != kLargestPacket) {
        return E_INVALIDARG;
    }
    packetSize_ = size;
    return S_OK;
}

HRESULT TsSource::StopSource() {
    // Leaves running_ alone: the filter may still be in its running state, yet GetStatus reports 0
    // until Starting clears this flag.
    stopped_ = true;
    std::lock_guard<std::mutex> hold(waitLock_);
    // Set under the lock that the wait in Fill uses, so the wake cannot slip in between its check
    // and its sleep.
    ending_ = true;
    wake_.notify_all();
    return S_OK;
}

HRESULT TsSource::GetStatus(LONG* status) {
    if (status == nullptr) {
        return E_POINTER;
    }
    *status = running_.load() && !stopped_.load() && reading_.load() ? 1 : 0;
    return S_OK;
}

HRESULT TsSource::SetLogWriter(void* log) {
    log_ = log;
    return S_OK;
}

void TsSource::Starting() {
    stopped_ = false;
    running_ = true;
    std::lock_guard<std::mutex> hold(waitLock_);
    ending_ = false;
}

void TsSource::Stopping() {
    running_ = false;
    std::lock_guard<std::mutex> hold(waitLock_);
    ending_ = true;
    wake_.notify_all();
}

ComPtr<IQnTsPacketReader> TsSource::FindReader(LONG card) {
    ComPtr<IRunningObjectTable> table;
    ComPtr<IMoniker> name;
    ComPtr<IUnknown> object;
    ComPtr<IQnTsPacketReader> reader;
    // A failure at any step leaves the result empty, which Fill treats as no card yet and tries
    // again.
    if (SUCCEEDED(GetRunningObjectTable(0, table.Put())) &&
        SUCCEEDED(CreateItemMoniker(kTsPacketReaderDelimiter, TsPacketReaderItem(card).c_str(), name.Put())) &&
        table->GetObject(name.Get(), object.Put()) == S_OK && object) {
        object.As(&reader);
    }
    return reader;
}

bool TsSource::Ends() {
    std::lock_guard<std::mutex> hold(waitLock_);
    return ending_;
}

LONG TsSource::Fill(BYTE* data, LONG size) {
    ComPtr<IQnTsPacketReader> reader;
    LONG readerCard = -1;
    while (!Ends()) {
        const LONG card = card_.load();
        const LONG packet = packetSize_.load();
        // Whole packets only: a 1000-byte buffer with 188-byte packets has room for at most 5, or
        // 940 bytes.
        const LONG room = std::min<LONG>(kPacketsPerSample, size / packet);
        // The reader is looked up again while the stream stands still: a card
        // closed and opened again has registered another.
        if (!reader || readerCard != card) {
            reader = FindReader(card);
            readerCard = card;
        }
        reading_ = static_cast<bool>(reader);
        LONG moved = 0;
        if (reader && room > 0) {
            // Slots larger than 188 bytes are zeroed first, so bytes a reader leaves untouched do
            // not carry over from an earlier sample.
            if (packet != 188) {
                std::memset(data, 0, static_cast<size_t>(room) * static_cast<size_t>(packet));
            }
            if (FAILED(reader->ReadPackets(data, room, packet, &moved))) {
                // A failed call may have set the count, so it is reset and the pass counts as
                // empty.
                moved = 0;
            }
        }
        if (moved > 0) {
            // The count is capped at the room offered, then turned into bytes: 5 packets of 188
            // give 940.
            return std::min<LONG>(moved, room) * packet;
        }
        reader = nullptr;
        std::unique_lock<std::mutex> hold(waitLock_);
        // Waits up to kPollMs before the next lookup. The predicate is tested before sleeping, so
        // a stop that came during the read returns at once.
        wake_.wait_for(hold, std::chrono::milliseconds(kPollMs), [&] { return ending_; });
    }
    return 0;
}

}  // namespace qn::av::filters
