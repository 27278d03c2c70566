/*
 * Splits media data into its streams and delivers them downstream from output pins, one thread to
 * a pin. Bytes arrive through a pulled input pin, a pushed transport-stream input or a loaded
 * file; an opened demuxer goes through Install, which builds the pins that share it. A run starts
 * the reader before the pin threads, and a stop ends the reader before those threads are joined. A
 * seek holds the threads back, flushes downstream and waits for running deliveries before it moves
 * the demuxer. Separate locks cover the pin list, seeks, deliveries and stream ends.
 */
#include "platform/avfilters/playback/Demultiplexer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/avfilters/core/ContainerProbe.h"
#include "platform/avfilters/playback/FileSource.h"
#include "platform/avfilters/playback/StreamMediaType.h"
#include "platform/avfilters/transport/TsDemuxInput.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Registry.h"
#include "platform/com/Runtime.h"

namespace qn::av::filters {

namespace {

using qn::com::ComPtr;

// Bytes pulled through the file source's output pin.
class PinByteSource final : public ByteSource {
public:
    explicit PinByteSource(IQnByteStream* stream) : stream_(stream) {}
    // A length the stream cannot give is reported as -1, which keeps it apart from an empty source
    // of length 0.
    int64_t Length() override {
        LONGLONG n = 0;
        return SUCCEEDED(stream_->Length(&n)) ? n : -1;
    }
    // Reads in chunks because the stream takes a 32-bit count: a request of 40 MiB goes out as 16,
    // 16 and 8 MiB. The result is the number of bytes placed in the buffer and may be less than
    // size.
    int64_t ReadAt(int64_t offset, void* buffer, int64_t size) override {
        int64_t done = 0;
        while (done < size) {
            const LONG chunk = static_cast<LONG>(std::min<int64_t>(size - done, 1 << 24));
            LONG read = 0;
            const HRESULT hr = stream_->ReadAt(offset + done, chunk, static_cast<BYTE*>(buffer) + done, &read);
            // A failure after some bytes is returned as a short read, so what is already in the
            // buffer still counts. Only a failure with nothing read gives the negative error.
            if (FAILED(hr)) {
                return done > 0 ? done : -EIO;
            }
            done += read;
            // S_FALSE or a short chunk is taken as the end of the data. Without this break, a read
            // of 0 bytes at the end would repeat forever.
            if (hr == S_FALSE || read < chunk) {
                break;
            }
        }
        return done;
    }

private:
    ComPtr<IQnByteStream> stream_;
};

// Gives the last part of the running program's path, so /opt/media/player becomes player, or an
// empty string when the link cannot be read.
std::wstring HostProgramName() {
    char path[4096];
    // readlink writes no terminating zero, so one byte is held back here and the zero is set at
    // path[n] below.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return {};
    }
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    return qn::os::Utf8ToWide(slash != nullptr ? slash + 1 : path);
}

// True only for a DWORD value of exactly 1. A missing key, a missing value, another type or
// another number all read as false, so the setting is off unless it is plainly switched on.
bool SettingIsOne(const wchar_t* keyPath) {
    std::wstring path = keyPath;
    if (!path.empty() && path.back() == L'\\') {
        path += HostProgramName();
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD value = 0;
    // The size goes in as the room available and comes back as the bytes stored. A longer value
    // therefore fails the query instead of writing past the variable.
    DWORD size = sizeof(value);
    const LONG read =
        RegQueryValueExW(key, L"Subpicture support", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) && value == 1;
}

std::wstring KindName(StreamKind kind) {
    switch (kind) {
        case StreamKind::Video:
            return L"Video";
        case StreamKind::Audio:
            return L"Audio";
        case StreamKind::Subpicture:
            break;
    }
    return L"Subpicture";
}

// Buffer sizes in bytes: 1,048,576 as the floor for video and 262,144 for other streams. They
// bound what can be delivered, since a packet larger than its sample's buffer is dropped.
constexpr long kMinVideoBuffer = 1 << 20;
constexpr long kAudioBuffer = 256 << 10;

}  // namespace

// Both numbers are written in decimal: pid 256 in program 1 gives "PID 256 @ Prog# 1". Install
// uses the text as the pin's name and as its id.
std::wstring ProgramPinName(uint32_t pid, int program) {
    return L"PID " + std::to_wstring(pid) + L" @ Prog# " + std::to_wstring(program);
}

// ------------------------------------------------------------------ output pin

DemuxOutputPin::DemuxOutputPin(Demultiplexer* filter, size_t stream, const std::wstring& name, std::wstring id,
                               const CMediaType& type, HRESULT* result)
    : CBaseOutputPin(L"demultiplexer output", filter, filter->FilterLock(), result, name.c_str()),
      demux_(filter),
      stream_(stream),
      id_(std::move(id)),
      type_(type) {}

// Destroying a std::thread that is still joinable ends the process, so a thread left from a run is
// joined first.
DemuxOutputPin::~DemuxOutputPin() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

HRESULT DemuxOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

// The string is a fresh allocation that the caller must free. It holds the bare id and not the
// pin's display name, which for file streams has the kind in front.
HRESULT DemuxOutputPin::QueryId(LPWSTR* id) {
    if (id == nullptr) {
        return E_POINTER;
    }
    *id = TaskString(id_);
    return *id != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The pin has one fixed type, set when it was made, and a peer must take exactly that; a type that
// differs in any compared part is refused with S_FALSE.
HRESULT DemuxOutputPin::CheckMediaType(const CMediaType* type) {
    return type != nullptr && *type == type_ ? S_OK : S_FALSE;
}

HRESULT DemuxOutputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(type_);
}

// Pins of different programs can share a stream index and so one queue. The base checks come
// first, then a pin is refused while another connected pin holds the same stream.
HRESULT DemuxOutputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = CBaseOutputPin::CheckConnect(pin);
    if (FAILED(hr)) {
        return hr;
    }
    return demux_->StreamTaken(this) ? VFW_E_ALREADY_CONNECTED : S_OK;
}

// Raises the caller's request where it is too small and leaves larger values alone. Video gets
// four bytes a pixel: 1920x1080 needs 8,294,400 bytes, while 320x240 gives 307,200 and is lifted
// to the floor of 1,048,576.
HRESULT DemuxOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    long size = kAudioBuffer;
    if (*type_.Type() == MEDIATYPE_Video) {
        int width = 0;
        int height = 0;
        REFERENCE_TIME frame = 0;
        VideoGeometry(type_, &width, &height, &frame);
        StreamFormat f;
        f.width = width;
        f.height = height;
        size = std::max<long>(kMinVideoBuffer, static_cast<long>(f.width) * f.height * 4);
    }
    request->cBuffers = std::max<LONG>(request->cBuffers, 4);
    request->cbBuffer = std::max<LONG>(request->cbBuffer, static_cast<LONG>(size));
    request->cbAlign = std::max<LONG>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // The allocator may grant less than was asked. Smaller buffers are a failure because packets
    // might not fit, but fewer buffers are accepted as long as there is one.
    return actual.cbBuffer < request->cbBuffer || actual.cBuffers < 1 ? E_FAIL : S_OK;
}

HRESULT DemuxOutputPin::Active() {
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    // Assigning to a std::thread that is still joinable ends the process, so a finished thread
    // from an earlier run is joined before the new one is stored.
    if (thread_.joinable()) {
        thread_.join();
    }
    thread_ = std::thread(&DemuxOutputPin::StreamMain, this);
    return S_OK;
}

HRESULT DemuxOutputPin::Inactive() {
    // The filter has stopped the reader, so the thread leaves Next; the
    // decommit below frees it from a wait for a buffer.
    const HRESULT hr = CBaseOutputPin::Inactive();
    // The join is done even if the base class reported a failure, so the pin's thread is gone when
    // this returns.
    if (thread_.joinable()) {
        thread_.join();
    }
    return hr;
}

// Body of the pin's thread. It takes items of its stream until Next returns false, and for each
// one waits out a seek, drops stale packets, marks itself as delivering, delivers, then clears the
// mark and wakes a waiting seek. The lock is not held during the delivery, which may block for
// long.
void DemuxOutputPin::StreamMain() {
    Demuxer* core = demux_->Core();
    if (core == nullptr) {
        return;
    }
    DemuxItem item;
    Segment segment;
    bool halted = false;  // downstream refused a sample: wait for the next segment
    while (core->Next(stream_, &item)) {
        {
            std::unique_lock<std::mutex> hold(demux_->StreamLock());
            demux_->StreamChanged().wait(hold, [&] { return !demux_->Seeking(); });
            // A packet may have been taken from the queue just before a seek. If it belongs to
            // segment 3 and the current segment is 4 when the wait ends, it is dropped here.
            // Segment and end items are not filtered.
            if (item.type == DemuxItem::Type::Packet &&
                (halted || item.packet.segment != core->CurrentSegment().number)) {
                continue;
            }
            // Set under the same lock hold that saw no seek in progress. Seek raises its flag
            // under this lock and then looks at inDelivery_, so it either sees this delivery or
            // stops the thread at the wait above.
            inDelivery_ = true;
        }
        switch (item.type) {
            case DemuxItem::Type::Segment:
                // The segment is kept for the packets that follow, whose times are converted with
                // it. It also clears a halt left by a refused sample.
                segment = item.segment;
                halted = false;
                DeliverNewSegment(segment.start, segment.HasStop() ? segment.stop : core->Duration(), segment.rate);
                break;
            case DemuxItem::Type::Packet:
                // A failure downstream (not a flush) stops this stream until the next segment.
                halted = FAILED(DeliverPacket(item.packet, segment));
                break;
            case DemuxItem::Type::End:
                DeliverEndOfStream();
                // Reported after the end of stream has gone downstream, because the filter counts
                // on reported streams having delivered everything they hold.
                demux_->StreamEnded(this, segment.number, item.failed);
                break;
        }
        {
            std::lock_guard<std::mutex> hold(demux_->StreamLock());
            inDelivery_ = false;
        }
        // Seek may be waiting for this pin to leave its delivery.
        demux_->StreamChanged().notify_all();
    }
}

bool FillPacketSample(IMediaSample* sample, const Packet& packet, const Segment& segment) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const size_t size = packet.Size();
    // The size is checked before anything is written, so a sample that is refused keeps its old
    // contents and properties.
    if (data == nullptr || size > static_cast<size_t>(sample->GetSize())) {
        return false;
    }
    if (size > 0) {
        std::memcpy(data, packet.Data(), size);
    }
    sample->SetActualDataLength(static_cast<LONG>(size));
    // A packet without a start time leaves the sample's times unset here. A missing stop is
    // replaced by the start, which fails the comparison below, so only a start time is set; the
    // same happens when the stop is not later than the start.
    if (packet.start != kNoTime) {
        REFERENCE_TIME start = segment.ToStreamTime(packet.start);
        REFERENCE_TIME stop = packet.stop != kNoTime ? segment.ToStreamTime(packet.stop) : start;
        if (stop > start) {
            sample->SetTime(&start, &stop);
        } else {
            sample->SetTime(&start, nullptr);
        }
    }
    if (packet.soundEnd != kNoTime) {
        // The media time's end tells the decoder where the sound ends.
        REFERENCE_TIME from = segment.ToStreamTime(packet.start);
        REFERENCE_TIME end = segment.ToStreamTime(packet.soundEnd);
        sample->SetMediaTime(&from, &end);
    }
    sample->SetSyncPoint(packet.keyFrame ? TRUE : FALSE);
    sample->SetDiscontinuity(packet.discontinuity ? TRUE : FALSE);
    sample->SetPreroll(packet.preroll ? TRUE : FALSE);
    return true;
}

// Sends one packet downstream and returns the receiver's result. A missing buffer or a packet that
// does not fit gives S_OK, so neither halts the stream in StreamMain.
HRESULT DemuxOutputPin::DeliverPacket(const Packet& packet, const Segment& segment) {
    IMediaSample* sample = nullptr;
    // This call can block until downstream gives a sample back; decommitting the allocator on a
    // stop ends the wait with a failure.
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || sample == nullptr) {
        return S_OK;  // decommitted: the pin stops
    }
    if (!FillPacketSample(sample, packet, segment)) {
        sample->Release();  // larger than any buffer: dropped
        return S_OK;
    }
    // S_FALSE from downstream is not a failure code, so it does not halt the stream. The reference
    // taken with the buffer is released whatever the result; a receiver that keeps the sample
    // holds its own.
    const HRESULT hr = Deliver(sample);
    sample->Release();
    return hr;
}

HRESULT DemuxOutputPin::GetCapabilities(DWORD* capabilities) {
    if (capabilities == nullptr) {
        return E_POINTER;
    }
    *capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                    AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}

// The caller's mask is cut down to what is supported. Asking for absolute seeking and backward
// playing leaves just absolute seeking and returns S_FALSE; asking only for backward playing
// leaves 0 and returns E_FAIL.
HRESULT DemuxOutputPin::CheckCapabilities(DWORD* capabilities) {
    if (capabilities == nullptr) {
        return E_POINTER;
    }
    DWORD ours = 0;
    GetCapabilities(&ours);
    const DWORD asked = *capabilities;
    *capabilities &= ours;
    return *capabilities == asked ? S_OK : (*capabilities != 0 ? S_FALSE : E_FAIL);
}

HRESULT DemuxOutputPin::IsFormatSupported(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT DemuxOutputPin::QueryPreferredFormat(GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT DemuxOutputPin::GetTimeFormat(GUID* format) { return QueryPreferredFormat(format); }

HRESULT DemuxOutputPin::IsUsingTimeFormat(const GUID* format) { return IsFormatSupported(format); }

HRESULT DemuxOutputPin::SetTimeFormat(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : VFW_E_NO_TIME_FORMAT;
}

HRESULT DemuxOutputPin::GetDuration(LONGLONG* duration) {
    if (duration == nullptr) {
        return E_POINTER;
    }
    *duration = demux_->Duration();
    return S_OK;
}

HRESULT DemuxOutputPin::GetStopPosition(LONGLONG* stop) {
    if (stop == nullptr) {
        return E_POINTER;
    }
    // A segment without a stop runs to the end of the data, so the duration stands in for it.
    const Segment s = demux_->CurrentSegment();
    *stop = s.HasStop() ? s.stop : demux_->Duration();
    return S_OK;
}

// Answers with the start of the current segment, not with the time of the sample being delivered,
// so the value does not advance during play.
HRESULT DemuxOutputPin::GetCurrentPosition(LONGLONG* current) {
    if (current == nullptr) {
        return E_POINTER;
    }
    *current = demux_->CurrentSegment().start;
    return S_OK;
}

// A null format means the one in use. As media time is the only format, a permitted conversion
// passes the value through unchanged.
HRESULT DemuxOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                          const GUID* sourceFormat) {
    if (target == nullptr) {
        return E_POINTER;
    }
    const bool targetOk = targetFormat == nullptr || *targetFormat == TIME_FORMAT_MEDIA_TIME;
    const bool sourceOk = sourceFormat == nullptr || *sourceFormat == TIME_FORMAT_MEDIA_TIME;
    if (!targetOk || !sourceOk) {
        return VFW_E_NO_TIME_FORMAT;
    }
    *target = source;
    return S_OK;
}

// An application's seek can reach every output pin. If each acted on it, the streams would be
// flushed and moved several times, so the others report success and leave the arguments untouched.
// The rate of 0.0 tells Seek to keep the present one.
HRESULT DemuxOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    if (!demux_->IsSeekingPin(this)) {
        return S_OK;  // the other streams follow the seeking pin's seek
    }
    return demux_->Seek(current, currentFlags, stop, stopFlags, 0.0);
}

HRESULT DemuxOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current != nullptr) {
        GetCurrentPosition(current);
    }
    if (stop != nullptr) {
        GetStopPosition(stop);
    }
    return S_OK;
}

HRESULT DemuxOutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest != nullptr) {
        *earliest = 0;
    }
    if (latest != nullptr) {
        *latest = demux_->Duration();
    }
    return S_OK;
}

HRESULT DemuxOutputPin::SetRate(double rate) {
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // rates.
    if (!(rate > 0.0)) {
        return E_INVALIDARG;
    }
    if (!demux_->IsSeekingPin(this)) {
        return S_OK;
    }
    // A rate change is a seek without new positions: the request keeps the start and stop of the
    // current segment and carries the new rate.
    return demux_->Seek(nullptr, AM_SEEKING_NoPositioning, nullptr, AM_SEEKING_NoPositioning, rate);
}

HRESULT DemuxOutputPin::GetRate(double* rate) {
    if (rate == nullptr) {
        return E_POINTER;
    }
    *rate = demux_->CurrentSegment().rate;
    return S_OK;
}

HRESULT DemuxOutputPin::GetPreroll(LONGLONG* preroll) {
    if (preroll == nullptr) {
        return E_POINTER;
    }
    *preroll = 0;
    return S_OK;
}

// ------------------------------------------------------------------ input pin

DemuxInputPin::DemuxInputPin(Demultiplexer* filter, qn::os::CriticalSection* lock, HRESULT* result)
    : CBasePin(L"demultiplexer input", filter, lock, result, L"Input", PINDIR_INPUT), demux_(filter) {}

// Only the major type is checked. What the bytes really hold is decided when the connection
// completes and the data is probed.
HRESULT DemuxInputPin::CheckMediaType(const CMediaType* type) {
    return type != nullptr && *type->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE;
}

HRESULT DemuxInputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) {
        return hr;
    }
    // The bytes are pulled through this interface, so a peer without it is refused before the
    // connection is made.
    ComPtr<IQnByteStream> stream;
    if (FAILED(pin->QueryInterface(QN_IID_PPV_ARGS(stream.Put())))) {
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT DemuxInputPin::CompleteConnect(IPin* receivePin) {
    ComPtr<IQnByteStream> stream;
    if (FAILED(receivePin->QueryInterface(QN_IID_PPV_ARGS(stream.Put())))) {
        return E_NOINTERFACE;
    }
    // The data is opened before the base class completes the connection. A format that cannot be
    // read therefore refuses the connection, and after success the output pins already exist.
    const HRESULT hr = demux_->Open(std::make_shared<PinByteSource>(stream.Get()));
    if (FAILED(hr)) {
        return hr;
    }
    return CBasePin::CompleteConnect(receivePin);
}

HRESULT DemuxInputPin::BreakConnect() {
    // Closing stops the reader and disconnects the output pins while the input connection is still
    // there to read from.
    demux_->Close();
    return CBasePin::BreakConnect();
}

// ------------------------------------------------------------------ filter

Demultiplexer::Demultiplexer(const DemuxProfile& profile, IUnknown* outer, HRESULT* result)
    : CBaseFilter(L"demultiplexer", outer, &lock_, *profile.clsid), profile_(profile) {
    HRESULT hr = S_OK;
    // The profile chooses the input: a transport stream gets the pushed pin, a file source gets
    // none and waits for Load, and the rest get the pulling pin. The profile is kept by reference,
    // so it must outlive the filter.
    if (profile.transportStream) {
        streamInput_ = std::make_unique<TsDemuxInputPin>(this, &lock_, &hr);
    } else if (!profile.fileSource) {
        input_ = std::make_unique<DemuxInputPin>(this, &lock_, &hr);
    }
    if (result != nullptr) {
        *result = hr;
    }
}

Demultiplexer::~Demultiplexer() {
    if (!IsStopped()) {
        Demultiplexer::Stop();
    }
    if (demuxer_) {
        demuxer_->Stop();
    }
    // The stream's input first: its pipe gives no more bytes, its opening ends.
    streamInput_.reset();
    // The pins go before the demuxer because their threads use it through Core; each pin's
    // destructor joins its thread.
    outputs_.clear();
    demuxer_.reset();
}

HRESULT Demultiplexer::NonDelegatingQueryInterface(REFIID riid, void** object) {
    // Offered only when the profile loads files itself; other profiles take their data through an
    // input pin.
    if (riid == IID_IFileSourceFilter && profile_.fileSource) {
        return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

int Demultiplexer::GetPinCount() {
    qn::os::ScopedLock hold(lock_);
    // Pins of a pushed stream appear when someone asks for them: the count, the lookup and Pause
    // each first take over a demuxer that the input has opened meanwhile.
    AdoptOpenedStream();
    return static_cast<int>(outputs_.size()) + (input_ || streamInput_ ? 1 : 0);
}

CBasePin* Demultiplexer::GetPin(int index) {
    qn::os::ScopedLock hold(lock_);
    AdoptOpenedStream();
    if (index < 0) {
        return nullptr;
    }
    // The input pin, if there is one, has index 0 and the outputs follow. With an input, index 2
    // is outputs_[1]; without one it is outputs_[2]. An index past the end gives null.
    if (input_ || streamInput_) {
        if (index == 0) {
            return input_ ? static_cast<CBasePin*>(input_.get()) : streamInput_.get();
        }
        --index;
    }
    return static_cast<size_t>(index) < outputs_.size() ? outputs_[static_cast<size_t>(index)].get() : nullptr;
}

HRESULT Demultiplexer::Pause() {
    qn::os::ScopedLock hold(lock_);
    AdoptOpenedStream();
    // Going from running to paused must not restart the reader or clear the record of ended
    // streams, so the setup is done only when leaving the stopped state.
    const bool starting = IsStopped() && demuxer_ != nullptr;
    if (starting) {
        // The reader runs before the pins' threads start taking from it.
        EnableConnectedStreams();
        // Allows one error report in the new run.
        abortSent_ = false;
        {
            // The end records of the last run are cleared before any pin thread can report.
            // Connections are noted here, so delivering_ holds the pins whose ends StreamEnded
            // waits for.
            std::lock_guard<std::mutex> ends(endLock_);
            brokenSegment_ = kNoSegment;
            delivering_.clear();
            for (const auto& pin : outputs_) {
                pin->MarkEnded(kNoSegment);
                if (pin->IsConnected()) {
                    delivering_.push_back(pin.get());
                }
            }
        }
        demuxer_->Start();
    }
    const HRESULT hr = CBaseFilter::Pause();
    // If the base class cannot pause, the reader started above is stopped again, unless it was
    // already running before this call.
    if (FAILED(hr) && starting) {
        demuxer_->Stop();
    }
    return hr;
}

HRESULT Demultiplexer::Stop() {
    qn::os::ScopedLock hold(lock_);
    if (demuxer_) {
        // A live stream's reader may wait for bytes the source no longer
        // sends: its read gives up for the stop.
        if (streamInput_) {
            streamInput_->InterruptReads();
        }
        demuxer_->Stop();
        // The interruption is lifted once the reader has stopped; otherwise reads in the next run
        // would still give up.
        if (streamInput_) {
            streamInput_->ResumeReads();
        }
    }
    // The base class makes the pins inactive, which joins their threads. That must come after the
    // reader has stopped, or a thread waiting in Next for an item would block the join.
    return CBaseFilter::Stop();
}

HRESULT Demultiplexer::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) {
    if (fileName == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock hold(lock_);
    // A filter loads one file. A second call fails while a demuxer exists and leaves the loaded
    // file as it is.
    if (demuxer_) {
        return E_UNEXPECTED;
    }
    std::shared_ptr<ByteSource> bytes;
    CMediaType stream;
    HRESULT hr = OpenFileBytes(fileName, type, &bytes, &stream);
    if (SUCCEEDED(hr)) {
        hr = Open(bytes);
    }
    // Name and type are stored only after everything has succeeded, so GetCurFile does not name a
    // file that failed to open.
    if (SUCCEEDED(hr)) {
        fileName_ = fileName;
        fileType_ = stream;
    }
    return hr;
}

HRESULT Demultiplexer::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
    qn::os::ScopedLock hold(lock_);
    return CurrentFile(fileName_, fileType_, fileName, type);
}

// Install asks this when it builds the pins, so a changed registry value takes effect at the next
// opening and not on existing pins.
bool Demultiplexer::ShowsSubpictures() const {
    switch (profile_.subpictures) {
        case SubpictureRule::Never:
            return false;
        case SubpictureRule::Always:
            return true;
        case SubpictureRule::Setting:
            break;
    }
    return profile_.settingKey != nullptr && SettingIsOne(profile_.settingKey);
}

HRESULT Demultiplexer::Open(std::shared_ptr<ByteSource> source) {
    qn::os::ScopedLock hold(lock_);
    if (demuxer_) {
        return E_UNEXPECTED;
    }
    DemuxerOptions options;
    // The probe must run before the source is moved into the demuxer, as the pointer is empty
    // afterwards. Its result also tells Install whether media types are made for a program stream.
    options.container = ProbeContainer(*source);
    const bool programStream = options.container == ContainerType::Mpeg2Program;
    std::string error;
    std::unique_ptr<Demuxer> demuxer = Demuxer::Open(std::move(source), options, &error);
    if (!demuxer) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return Install(std::move(demuxer), programStream);
}

// The callers hold the filter lock. Once a demuxer is in place this does nothing, so repeated
// calls during pin enumeration do not rebuild the pins.
void Demultiplexer::AdoptOpenedStream() {
    if (!streamInput_ || demuxer_) {
        return;
    }
    std::unique_ptr<Demuxer> demuxer = streamInput_->TakeOpened();
    if (demuxer) {
        Install(std::move(demuxer), false);
    }
}

HRESULT Demultiplexer::Install(std::unique_ptr<Demuxer> demuxer, bool programStream) {
    const bool subpictures = !profile_.transportStream && ShowsSubpictures();
    // Pins are collected in a local list and handed to the filter only at the end. An early return
    // destroys them together with the new demuxer and leaves the filter's own members unchanged.
    std::vector<std::unique_ptr<DemuxOutputPin>> pins;
    const auto& streams = demuxer->Streams();
    auto addPin = [&](size_t stream, const std::wstring& name, const std::wstring& id) {
        HRESULT hr = S_OK;
        pins.push_back(std::make_unique<DemuxOutputPin>(this, stream, name, id,
                                                        StreamMediaType(streams[stream].format, programStream), &hr));
        return hr;
    };
    for (size_t i = 0; i < streams.size(); ++i) {
        const StreamKind kind = streams[i].format.kind;
        const bool shown = (kind == StreamKind::Video && profile_.video) ||
                           (kind == StreamKind::Audio && profile_.audio) ||
                           (kind == StreamKind::Subpicture && subpictures);
        // Streams start disabled, including those that get no pin. Which ones are read is settled
        // from the pins' connections when a run starts or a stopped filter seeks.
        demuxer->SetEnabled(i, false);
        if (!shown) {
            continue;
        }
        HRESULT hr = S_OK;
        if (profile_.transportStream) {
            // One pin for each program that lists the stream; none for a
            // stream of no program.
            for (const int program : streams[i].programs) {
                // A stream with pid 256 listed in programs 1 and 2 gets two pins with different
                // names but the same stream index; StreamTaken uses that index to let just one of
                // them connect.
                const std::wstring name = ProgramPinName(streams[i].id, program);
                if (FAILED(hr = addPin(i, name, name))) {
                    break;
                }
            }
        } else {
            const std::wstring id = qn::os::Utf8ToWide(streams[i].idText);
            hr = addPin(i, KindName(kind) + L" " + id, id);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    demuxer_ = std::move(demuxer);
    outputs_ = std::move(pins);
    // Changes the pin version so that enumerators made earlier notice that their list is out of
    // date.
    IncrementPinVersion();
    return S_OK;
}

bool Demultiplexer::StreamTaken(const DemuxOutputPin* pin) {
    qn::os::ScopedLock hold(lock_);
    return std::any_of(outputs_.begin(), outputs_.end(), [&](const auto& p) {
        return p.get() != pin && p->Stream() == pin->Stream() && p->IsConnected();
    });
}

void Demultiplexer::Close() {
    qn::os::ScopedLock hold(lock_);
    if (demuxer_) {
        demuxer_->Stop();
    }
    // Both ends have to be disconnected. The peer is fetched first and held by reference, because
    // the pin no longer knows it after its own Disconnect.
    for (auto& pin : outputs_) {
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(peer.Put())) && peer) {
            peer->Disconnect();
            pin->Disconnect();
        }
    }
    for (auto& pin : outputs_) {
        retired_.push_back(std::move(pin));
    }
    outputs_.clear();
    demuxer_.reset();
    IncrementPinVersion();
}

void Demultiplexer::EnableConnectedStreams() {
    // Only the streams whose pins deliver are read into queues.
    for (const auto& pin : outputs_) {
        demuxer_->SetEnabled(pin->Stream(), pin->IsConnected());
    }
}

bool Demultiplexer::IsSeekingPin(const DemuxOutputPin* pin) {
    qn::os::ScopedLock hold(lock_);
    const DemuxOutputPin* first = nullptr;
    for (const auto& p : outputs_) {
        if (!p->IsConnected()) {
            continue;
        }
        // Video wins wherever it stands in the list: with audio connected first and video second,
        // the video pin seeks. Sub-picture pins can carry the video major type too, so they are
        // ruled out by subtype.
        if (*p->CurrentMediaType().Type() == MEDIATYPE_Video &&
            *p->CurrentMediaType().Subtype() != MEDIASUBTYPE_DVD_SUBPICTURE) {
            return p.get() == pin;
        }
        if (first == nullptr) {
            first = p.get();
        }
    }
    // Without connected video the first connected pin seeks. With nothing connected this is null
    // and no pin qualifies, so position and rate calls succeed without effect.
    return first == pin;
}

// Pins kept after Close can still be asked for times, so a missing demuxer answers with 0 here and
// a default segment below.
MediaTime Demultiplexer::Duration() const { return demuxer_ ? demuxer_->Duration() : 0; }

Segment Demultiplexer::CurrentSegment() const { return demuxer_ ? demuxer_->CurrentSegment() : Segment{}; }

void Demultiplexer::StreamEnded(DemuxOutputPin* pin, uint64_t segment, bool failed) {
    // Not under the filter lock: Stop holds it while it waits for this thread.
    const uint64_t current = demuxer_ ? demuxer_->CurrentSegment().number : segment;
    bool report = false;
    {
        std::lock_guard<std::mutex> hold(endLock_);
        // Suppose video and audio play segment 2 and video ends with a failure. The segment is
        // marked broken, but audio has not ended in it, so nothing is reported. When audio reports
        // its end in segment 2, the condition below holds. A break in a segment already left by a
        // seek does not match the current number.
        if (failed) {
            brokenSegment_ = segment;
        }
        pin->MarkEnded(segment);
        // A broken file is reported once every stream of the segment has
        // delivered what it holds and its end, so that a caller who stops at
        // the report has all that could be played.
        report = brokenSegment_ == current &&
                 std::all_of(delivering_.begin(), delivering_.end(), [&](auto* p) { return p->EndedIn(current); });
    }
    // The exchange lets a single caller through in a run, even if two pin threads get here
    // together. The event is sent after the end lock is released.
    if (report && !abortSent_.exchange(true)) {
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
    }
}

// Seeks run one at a time under seekLock_, which is taken before lock_. The filter lock is not
// held through the flush and the wait for the pin threads. The request starts as a copy of the
// current segment, and the flags then replace its parts.
HRESULT Demultiplexer::Seek(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags, double rate) {
    qn::os::ScopedLock hold(seekLock_);
    if (!demuxer_) {
        return E_UNEXPECTED;
    }
    const Segment now = demuxer_->CurrentSegment();
    SeekRequest request;
    request.start = now.start;
    request.stop = now.stop;
    request.rate = rate > 0.0 ? rate : now.rate;
    request.toKeyFrame = (currentFlags & AM_SEEKING_SeekToKeyFrame) != 0;
    switch (currentFlags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_AbsolutePositioning:
            if (current == nullptr) {
                return E_POINTER;
            }
            request.start = *current;
            break;
        case AM_SEEKING_RelativePositioning:
            if (current == nullptr) {
                return E_POINTER;
            }
            // Offsets count from the current segment's start, in units of 100 ns: a start of
            // 50,000,000 and an offset of -20,000,000 move from 5 s to 3 s.
            request.start = now.start + *current;
            break;
        case AM_SEEKING_NoPositioning:
            // The start stays that of the current segment, and a key frame is asked for whatever
            // the caller's flags say.
            request.toKeyFrame = true;
            break;
        default:
            return E_INVALIDARG;
    }
    switch (stopFlags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_AbsolutePositioning:
            if (stop == nullptr) {
                return E_POINTER;
            }
            request.stop = *stop;
            break;
        case AM_SEEKING_RelativePositioning:
            if (stop == nullptr) {
                return E_POINTER;
            }
            // The offset is added to the present stop or, if the segment has none, to the
            // duration. With a duration of 600,000,000, an offset of -100,000,000 stops at 50 s.
            request.stop = (now.HasStop() ? now.stop : demuxer_->Duration()) + *stop;
            break;
        case AM_SEEKING_IncrementalPositioning:
            if (stop == nullptr) {
                return E_POINTER;
            }
            // Here the value is a length counted from the new start: a start of 30,000,000 and a
            // value of 10,000,000 stop at 40,000,000.
            request.stop = request.start + *stop;
            break;
        default:
            break;
    }
    request.start = std::max<MediaTime>(request.start, 0);
    // A stop equal to the start is allowed. The check comes before any flush, so a refused range
    // leaves playback undisturbed.
    if (request.stop != kNoTime && request.stop < request.start) {
        return E_INVALIDARG;
    }

    // Plain pointers remain usable after the lock is released, because Close moves pins to
    // retired_ instead of deleting them.
    std::vector<DemuxOutputPin*> pins;
    {
        qn::os::ScopedLock pinsHold(lock_);
        for (const auto& p : outputs_) {
            if (p->IsConnected()) {
                pins.push_back(p.get());
            }
        }
    }
    const bool active = IsActive();
    MediaTime actual = request.start;
    bool done = false;
    if (active) {
        {
            std::lock_guard<std::mutex> streams(streamLock_);
            // Raised before the flush, so a thread that leaves its delivery is held at its next
            // item and cannot send old data after the flush.
            seeking_ = true;
        }
        for (DemuxOutputPin* p : pins) {
            p->DeliverBeginFlush();
        }
        {
            // Every pin's thread leaves its delivery (the flush frees a
            // blocked one) before the segment changes.
            std::unique_lock<std::mutex> streams(streamLock_);
            streamChanged_.wait(streams, [&] {
                return std::none_of(pins.begin(), pins.end(), [](DemuxOutputPin* p) { return p->InDelivery(); });
            });
        }
        done = demuxer_->Seek(request, &actual);
        // The flush is ended even if the demuxer refused the seek; otherwise downstream would go
        // on rejecting samples. It ends before seeking_ is cleared, so the new segment does not
        // arrive at a pin that is still flushing.
        for (DemuxOutputPin* p : pins) {
            p->DeliverEndFlush();
        }
        {
            std::lock_guard<std::mutex> streams(streamLock_);
            seeking_ = false;
        }
        // Releases the pin threads held in StreamMain.
        streamChanged_.notify_all();
    } else {
        {
            // The key frame is looked for in the streams that will play.
            qn::os::ScopedLock pinsHold(lock_);
            EnableConnectedStreams();
        }
        // With the filter stopped there are no deliveries to wait for and nothing to flush, so the
        // demuxer is moved directly.
        done = demuxer_->Seek(request, &actual);
    }
    if (!done) {
        return E_INVALIDARG;
    }
    // The caller gets the position actually reached, which may differ from the one requested, for
    // instance when a key frame was asked for.
    if (current != nullptr && (currentFlags & AM_SEEKING_ReturnTime) != 0) {
        *current = actual;
    }
    // With no stop set there is no time to return, and the caller's value is left as it was.
    if (stop != nullptr && (stopFlags & AM_SEEKING_ReturnTime) != 0 && request.stop != kNoTime) {
        *stop = request.stop;
    }
    return S_OK;
}

}  // namespace qn::av::filters
