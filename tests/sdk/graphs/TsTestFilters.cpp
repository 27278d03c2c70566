/*
 * Runs a transport stream through an in-memory graph: a source filter fills samples from the
 * setup's feed callback, and a demultiplexer filter splits them into one output pin per stream.
 * The demultiplexer's input stores the received bytes, a background thread opens the core on them,
 * and the output pins appear once that succeeds. From then on a pause out of the stopped state
 * starts the core, and each active output sends its stream downstream on its own thread. The
 * factories take their setup from one global pointer, so it must be set before a filter is created
 * and must outlive it.
 */
#include "tests/sdk/graphs/TsTestFilters.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/avfilters/core/ByteSource.h"
#include "platform/avfilters/core/Demuxer.h"
#include "platform/avfilters/playback/Demultiplexer.h"
#include "platform/avfilters/playback/StreamMediaType.h"
#include "platform/graph/BaseInputPin.h"
#include "platform/graph/BaseOutputPin.h"
#include "platform/graph/Graph.h"
#include "platform/graph/Source.h"
#include "platform/os/Os.h"
#include "sdk/graphs/TsSourceControl.h"

namespace qn::graphs::test {

namespace {

constexpr long kPacketBytes = 188;
// Sets the sample size: 64 packets of 188 bytes make 12032 bytes.
constexpr int32_t kPacketsPerSample = 64;

// Global because the factory signature has no room for a setup. Each filter keeps the pointer it
// was created with.
std::atomic<TsTestFilterSetup*> g_setup{nullptr};

// Counts itself in the setup's live filters while it exists.
class LiveCount {
public:
    // The destructor writes through the same pointer, so the setup has to exist until the count is
    // back at zero.
    explicit LiveCount(TsTestFilterSetup* setup) : setup_(setup) { setup_->live.fetch_add(1); }
    ~LiveCount() { setup_->live.fetch_sub(1); }
    LiveCount(const LiveCount&) = delete;
    LiveCount& operator=(const LiveCount&) = delete;

private:
    TsTestFilterSetup* setup_;
};

void TransportStreamType(CMediaType* type) {
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Stream);
    type->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
}

// ------------------------------------------------------------------ source

class TsSourceFilter;

// The base class's worker thread calls FillBuffer for one sample after another, and FillBuffer
// leaves the choice of packets to the filter.
class TsSourcePin final : public CSourceStream {
public:
    TsSourcePin(TsSourceFilter* filter, HRESULT* result);
    using CSourceStream::GetMediaType;
    HRESULT GetMediaType(CMediaType* type) override {
        TransportStreamType(type);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // Requests are only raised, so a downstream pin that asked for more or larger buffers
        // keeps its wish.
        request->cBuffers = std::max<LONG>(request->cBuffers, 4);
        request->cbBuffer = std::max<LONG>(request->cbBuffer, kPacketBytes * kPacketsPerSample);
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        // The allocator may grant something other than what was asked; a buffer under 12032 bytes
        // fails the connection.
        return FAILED(hr) ? hr : actual.cbBuffer < kPacketBytes * kPacketsPerSample ? E_FAIL : S_OK;
    }
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    TsSourceFilter* filter_;
};

// Control calls are noted in the setup, where a test can read them; of these only StopSource
// changes what the filter delivers.
class TsSourceFilter final : public CSource, public ITsSourceControl {
public:
    TsSourceFilter(TsTestFilterSetup* setup, HRESULT* result)
        : CSource(L"test TS source", nullptr, CLSID_TsSource, result), setup_(setup), live_(setup) {
        new TsSourcePin(this, result);  // owned through the base's pin list
    }
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_ITsSourceControl) return GetInterface(static_cast<ITsSourceControl*>(this), object);
        return CSource::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE SetCardIndex(LONG card) override {
        setup_->source.card = card;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPacketSize(LONG size) override {
        setup_->source.packetSize = size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE StopSource() override {
        // Nothing clears this flag again. A Fill already inside the feed still finishes its
        // sample, and the next one reports the end.
        stopped_ = true;
        setup_->source.stops.fetch_add(1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatus(LONG* status) override {
        if (status == nullptr) return E_POINTER;
        *status = stopped_.load() ? 0 : 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetLogWriter(CLogWriter* log) override {
        setup_->source.log = log;
        return S_OK;
    }

    // The next packets into the sample: false at the end of the stream.
    bool Fill(BYTE* data, LONG size, LONG* length) {
        if (stopped_.load() || !setup_->feed) return false;
        // Only whole packets are asked for: a buffer of 1000 bytes has room for 5 (940 bytes), one
        // of 12032 or more for 64.
        const int32_t room = std::min<int32_t>(kPacketsPerSample, static_cast<int32_t>(size / kPacketBytes));
        const uint32_t got = setup_->feed(data, room);
        // A feed that returns 0 ends the stream; it cannot be used to say "nothing yet".
        if (got == 0) return false;
        // Counts packets, not samples, so a full sample adds 64.
        setup_->source.packets.fetch_add(static_cast<long>(got));
        *length = static_cast<LONG>(got) * kPacketBytes;
        return true;
    }

private:
    TsTestFilterSetup* setup_;
    LiveCount live_;
    std::atomic<bool> stopped_{false};
};

TsSourcePin::TsSourcePin(TsSourceFilter* filter, HRESULT* result)
    : CSourceStream(L"test TS source output", result, filter, L"Output"), filter_(filter) {}

// S_FALSE tells the base's loop that the stream is over: it sends the end of stream downstream and
// delivers no further samples. A missing buffer pointer ends it the same way.
HRESULT TsSourcePin::FillBuffer(IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG length = 0;
    if (data == nullptr || !filter_->Fill(data, sample->GetSize(), &length)) return S_FALSE;
    // The feed may give fewer packets than fit, and the receiver goes by this length, not by the
    // buffer's size.
    sample->SetActualDataLength(length);
    return S_OK;
}

// ------------------------------------------------------------------ demultiplexer

// The bytes the input pin has received, read at any offset: a read past them
// waits for more, until the end of the stream or a halt (then it reads 0).
class ReceivedBytes final : public qn::av::ByteSource {
public:
    // The total is unknown while packets are still arriving.
    int64_t Length() override { return -1; }
    int64_t ReadAt(int64_t offset, void* buffer, int64_t size) override {
        std::unique_lock<std::mutex> hold(lock_);
        // With 1000 bytes held, a read at 900 for 400 returns 100 at once, while a read at 1000
        // sleeps until Append, End or Halt wakes it.
        changed_.wait(hold, [&] { return static_cast<int64_t>(bytes_.size()) > offset || ended_ || halted_; });
        // Tested after the wait, so a halt or the end cuts off only reads with nothing to return;
        // bytes already held can still be read.
        if (offset >= static_cast<int64_t>(bytes_.size())) return 0;
        const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(bytes_.size()) - offset);
        std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(n));
        return n;
    }
    // Nothing is ever discarded, so earlier offsets stay readable. The insert may move the
    // storage, which is why ReadAt copies under the same lock.
    void Append(const uint8_t* data, size_t size) {
        std::lock_guard<std::mutex> hold(lock_);
        bytes_.insert(bytes_.end(), data, data + size);
        changed_.notify_all();
    }
    void End() { Set(&ended_, true); }
    // Can be taken back, unlike End: Stop halts the reads only for as long as the core needs to
    // stop.
    void Halt(bool halted) { Set(&halted_, halted); }

private:
    // The flag changes under the lock so that a reader between testing its condition and falling
    // asleep cannot miss the wake-up.
    void Set(bool* flag, bool value) {
        std::lock_guard<std::mutex> hold(lock_);
        *flag = value;
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<uint8_t> bytes_;
    bool ended_ = false;
    bool halted_ = false;
};

class TsDemuxFilter;

// Only collects: samples are copied into the byte store and parsed later on the core's side, so
// Receive does not wait for the outputs.
class TsDemuxInput final : public CBaseInputPin {
public:
    TsDemuxInput(TsDemuxFilter* filter, qn::os::CriticalSection* lock, ReceivedBytes* bytes, HRESULT* result);
    HRESULT CheckMediaType(const CMediaType* type) override {
        return type != nullptr && *type->Type() == MEDIATYPE_Stream && *type->Subtype() == MEDIASUBTYPE_MPEG2_TRANSPORT
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        TransportStreamType(type);
        return S_OK;
    }
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
        const HRESULT hr = CBaseInputPin::Receive(sample);
        // Also returns on success codes other than S_OK, such as S_FALSE during a flush, so those
        // samples are not stored.
        if (hr != S_OK) return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        if (data != nullptr && length > 0) bytes_->Append(data, static_cast<size_t>(length));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
        // Not passed on from here. Each output sends its own end of stream when the core hands it
        // an End item, after the packets still queued before it.
        bytes_->End();
        return S_OK;
    }

private:
    TsDemuxFilter* demux_;
    ReceivedBytes* bytes_;
};

// Serves one stream of the core. Its thread starts in Active and is joined in Inactive, and it
// pulls items with Next rather than being pushed to.
class TsDemuxOutput final : public CBaseOutputPin {
public:
    TsDemuxOutput(TsDemuxFilter* filter, qn::os::CriticalSection* lock, size_t stream, const std::wstring& name,
                  const CMediaType& type, HRESULT* result);
    ~TsDemuxOutput() override {
        // Destroying a std::thread that is still joinable would terminate the process.
        if (thread_.joinable()) thread_.join();
    }
    HRESULT CheckMediaType(const CMediaType* type) override {
        return type != nullptr && *type == type_ ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        return type->Set(type_);
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // 2 MiB for video and 256 KiB for anything else, as one buffer has to take a whole packet
        // of the stream.
        const long size = *type_.Type() == MEDIATYPE_Video ? 2 << 20 : 256 << 10;
        request->cBuffers = std::max<LONG>(request->cBuffers, 4);
        request->cbBuffer = std::max<LONG>(request->cbBuffer, size);
        // An alignment left at 0 becomes 1, which means no particular alignment.
        request->cbAlign = std::max<LONG>(request->cbAlign, 1);
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        return FAILED(hr) ? hr : actual.cbBuffer < size ? E_FAIL : S_OK;
    }
    HRESULT Active() override;
    HRESULT Inactive() override {
        // The filter has stopped the core, so the thread leaves Next; the
        // decommit frees it from a wait for a buffer.
        const HRESULT hr = CBaseOutputPin::Inactive();
        // Joined while Stop holds the filter's lock, so the stream thread must not take that lock.
        if (thread_.joinable()) thread_.join();
        return hr;
    }
    size_t Stream() const { return stream_; }

private:
    void StreamMain();
    HRESULT DeliverPacket(const qn::av::Packet& packet, const qn::av::Segment& segment);

    TsDemuxFilter* demux_;
    size_t stream_;
    CMediaType type_;
    std::thread thread_;
};

// Starts with the input pin alone. The input's connection starts the opener thread, which adds the
// outputs; Pause and Stop then start and stop the core.
class TsDemuxFilter final : public CBaseFilter {
public:
    TsDemuxFilter(TsTestFilterSetup* setup, HRESULT* result)
        : CBaseFilter(L"test TS demultiplexer", nullptr, &lock_, CLSID_TsDemultiplexer),
          withheldPid_(setup->withheldPid),
          live_(setup) {
        input_ = std::make_unique<TsDemuxInput>(this, &lock_, bytes_.get(), result);
    }
    ~TsDemuxFilter() override {
        if (!IsStopped()) TsDemuxFilter::Stop();
        // The opener may be asleep in a read for bytes that will not come; without the halt the
        // join below could wait forever.
        bytes_->Halt(true);
        if (opener_.joinable()) opener_.join();
        // Outputs go before the core, because their threads call into it.
        outputs_.clear();
        demuxer_.reset();
    }

    int GetPinCount() override {
        // The opener thread swaps in the outputs under this lock while the graph may be
        // enumerating pins.
        qn::os::ScopedLock hold(lock_);
        return static_cast<int>(outputs_.size()) + 1;
    }
    CBasePin* GetPin(int index) override {
        qn::os::ScopedLock hold(lock_);
        if (index == 0) return input_.get();
        // Index 0 is the input, so output pin 1 is outputs_[0].
        return index > 0 && static_cast<size_t>(index) <= outputs_.size() ? outputs_[index - 1].get() : nullptr;
    }

    HRESULT STDMETHODCALLTYPE Pause() override {
        qn::os::ScopedLock hold(lock_);
        // The core starts only on the way out of the stopped state. While the opener is still
        // searching demuxer_ is null, and the filter pauses merely to let bytes in.
        if (IsStopped() && demuxer_ && !started_) {
            bool any = false;
            for (const auto& pin : outputs_) {
                // An unconnected pin has no thread to take packets, so its stream stays off.
                demuxer_->SetEnabled(pin->Stream(), pin->IsConnected());
                any = any || pin->IsConnected();
            }
            if (any) {
                // Comes before the base's Pause, which activates the pins and with them the
                // threads that call Next.
                demuxer_->Start();
                started_ = true;
            }
        }
        return CBaseFilter::Pause();
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        qn::os::ScopedLock hold(lock_);
        if (started_) {
            // A read waiting for bytes that will not come ends first.
            bytes_->Halt(true);
            demuxer_->Stop();
            // Lifted only once the core has stopped, or its read could go back to sleep; lifted at
            // all so that a later Pause can read again. The base's Stop then joins the stream
            // threads.
            bytes_->Halt(false);
            started_ = false;
        }
        return CBaseFilter::Stop();
    }

    // Read by the stream threads without the lock: demuxer_ is set before the pins become visible
    // and is reset only after they are gone.
    qn::av::Demuxer* Core() const { return demuxer_.get(); }

    // From the input's connection on: the core reads what arrives until it
    // has found the streams, then the pins appear.
    void StartOpening() {
        // The thread stays joinable until the destructor, even when it has finished, so
        // reconnecting the input does not open a second core.
        if (opener_.joinable()) return;
        opener_ = std::thread([this] { OpenCore(); });
    }

private:
    // Takes the lock only to publish. Open blocks until enough bytes have arrived, and holding the
    // lock meanwhile would block the Pause that lets them flow.
    void OpenCore() {
        qn::av::DemuxerOptions options;
        options.subpictures = false;
        std::string error;
        std::unique_ptr<qn::av::Demuxer> demuxer = qn::av::Demuxer::Open(bytes_, options, &error);
        if (!demuxer) return;
        std::vector<std::unique_ptr<TsDemuxOutput>> pins;
        const auto& streams = demuxer->Streams();
        for (size_t i = 0; i < streams.size(); ++i) {
            // Every stream starts disabled, the withheld one included; having no pin, that one is
            // never enabled by Pause.
            demuxer->SetEnabled(i, false);
            if (static_cast<int>(streams[i].id) == withheldPid_) continue;
            char name[64];
            std::snprintf(name, sizeof name, "PID %d @ Prog# %d", static_cast<int>(streams[i].id), 0);
            HRESULT hr = S_OK;
            // The pin keeps the core's index i, which can differ from its place in outputs_: with
            // stream 1 of three withheld, outputs_[1] serves stream 2.
            pins.push_back(std::make_unique<TsDemuxOutput>(this, &lock_, i, qn::os::Utf8ToWide(name),
                                                           qn::av::filters::StreamMediaType(streams[i].format, false),
                                                           &hr));
            // One pin that fails drops them all, and the filter keeps only its input.
            if (FAILED(hr)) return;
        }
        qn::os::ScopedLock hold(lock_);
        demuxer_ = std::move(demuxer);
        outputs_ = std::move(pins);
        // Tells existing pin enumerators that their list is out of date.
        IncrementPinVersion();
    }

    qn::os::CriticalSection lock_;
    // Copied at construction, so a later change in the setup affects only filters created
    // afterwards.
    const int withheldPid_;
    // Declared ahead of the pins and the core, hence destroyed after them: the count drops when
    // they are already gone.
    LiveCount live_;
    // Shared with the core, which reads from it; the input holds a plain pointer, so this has to
    // be declared before input_.
    std::shared_ptr<ReceivedBytes> bytes_ = std::make_shared<ReceivedBytes>();
    std::unique_ptr<TsDemuxInput> input_;
    std::vector<std::unique_ptr<TsDemuxOutput>> outputs_;
    std::unique_ptr<qn::av::Demuxer> demuxer_;
    // Kept apart from the filter's state, since a pause with no connected output leaves the core
    // unstarted.
    bool started_ = false;
    std::thread opener_;
};

TsDemuxInput::TsDemuxInput(TsDemuxFilter* filter, qn::os::CriticalSection* lock, ReceivedBytes* bytes, HRESULT* result)
    : CBaseInputPin(L"test demultiplexer input", filter, lock, result, L"Input"), demux_(filter), bytes_(bytes) {}

HRESULT TsDemuxInput::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    // Only a completed connection starts the opener, which then waits for the first samples.
    if (SUCCEEDED(hr)) demux_->StartOpening();
    return hr;
}

TsDemuxOutput::TsDemuxOutput(TsDemuxFilter* filter, qn::os::CriticalSection* lock, size_t stream,
                             const std::wstring& name, const CMediaType& type, HRESULT* result)
    : CBaseOutputPin(L"test demultiplexer output", filter, lock, result, name.c_str()),
      demux_(filter),
      stream_(stream),
      type_(type) {}

HRESULT TsDemuxOutput::Active() {
    // The base commits the allocator here, which the new thread needs before it can ask for a
    // buffer.
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this] { StreamMain(); });
    return S_OK;
}

void TsDemuxOutput::StreamMain() {
    qn::av::Demuxer* core = demux_->Core();
    if (core == nullptr) return;
    qn::av::DemuxItem item;
    qn::av::Segment segment;
    bool halted = false;  // downstream refused a sample
    // Runs until Next returns false. An End item does not leave the loop, so a further segment can
    // follow it.
    while (core->Next(stream_, &item)) {
        switch (item.type) {
            case qn::av::DemuxItem::Type::Segment:
                segment = item.segment;
                halted = false;
                // A segment without a stop of its own is announced with the stream's duration as
                // its stop.
                DeliverNewSegment(segment.start, segment.HasStop() ? segment.stop : core->Duration(), segment.rate);
                break;
            case qn::av::DemuxItem::Type::Packet:
                // After a refusal the packets are still taken from the core but thrown away, until
                // the next segment gives downstream a fresh start.
                if (!halted) halted = FAILED(DeliverPacket(item.packet, segment));
                break;
            case qn::av::DemuxItem::Type::End:
                DeliverEndOfStream();
                break;
        }
    }
}

HRESULT TsDemuxOutput::DeliverPacket(const qn::av::Packet& packet, const qn::av::Segment& segment) {
    IMediaSample* sample = nullptr;
    // Getting no buffer, as after the decommit in Inactive, does not count as a refusal: the
    // packet is dropped and the loop ends through Next.
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || sample == nullptr) return S_OK;
    const HRESULT hr = qn::av::filters::FillPacketSample(sample, packet, segment) ? Deliver(sample) : S_OK;
    // Released whether delivered or not; a sample kept here would be missing from the allocator's
    // pool.
    sample->Release();
    return hr;
}

CUnknown* MakeSource(IUnknown*, HRESULT* result) {
    TsTestFilterSetup* setup = g_setup.load();
    if (setup == nullptr) {
        *result = E_UNEXPECTED;
        return nullptr;
    }
    *result = S_OK;
    // The result is set to S_OK beforehand because the constructors report through it only when
    // something fails.
    return new TsSourceFilter(setup, result);
}

CUnknown* MakeDemultiplexer(IUnknown*, HRESULT* result) {
    TsTestFilterSetup* setup = g_setup.load();
    if (setup == nullptr) {
        *result = E_UNEXPECTED;
        return nullptr;
    }
    *result = S_OK;
    return new TsDemuxFilter(setup, result);
}

// Both filters are created through these entries by class ID, so a graph can build them without
// knowing their types.
const qn::com::FactoryEntry kClasses[kTsTestFilterClasses] = {
    {L"test TS source", &CLSID_TsSource, &MakeSource, nullptr},
    {L"test TS demultiplexer", &CLSID_TsDemultiplexer, &MakeDemultiplexer, nullptr},
};

}  // namespace

// Null makes later creations fail with E_UNEXPECTED; filters that already exist go on using the
// setup they started with.
void SetTsTestFilterSetup(TsTestFilterSetup* setup) { g_setup.store(setup); }

// Points to a static array of kTsTestFilterClasses entries, which the caller must not free.
const qn::com::FactoryEntry* TsTestFilterClasses() { return kClasses; }

}  // namespace qn::graphs::test
