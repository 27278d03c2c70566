// One demultiplexer filter over libavformat for every splitter, parser and
// reader class the graphs create: behind the file source (an input pin that
// pulls bytes) or as a source of its own (IFileSourceFilter). Its output pins
// exist as soon as the input connects or the file loads: video first, then
// audio, then DVD sub-pictures, each pin's id the stream id in eight hex
// digits. Each output pin delivers on a thread of its own from the
// demultiplexer's queue for its stream; seeking acts through the first
// connected video pin (the first connected pin without video). A broken file
// is reported (EC_ERRORABORT) only once every stream has delivered what could
// be read and its end of stream.
//
// A packet whose sound ends before its stop time (the encoder's padding at
// the end of an MP3, say) carries as its media time the stream times from
// its start to that end; the decoders end the sound there.
//
// The transport-stream demultiplexer ("Demux") is the same filter over a
// pushed stream (TsDemuxInput.h): its output pins appear once the stream
// that arrives has shown its programs, one for each video and audio stream
// of each program, named "PID <pid> @ Prog# <program number>"; the stream is
// live, so it is never positioned and each run goes on where the last one
// stopped. A stream that two programs list is delivered by one pin at a
// time: the other refuses to connect.
#pragma once

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/avfilters/core/Demuxer.h"

namespace qn::av::filters {

enum class SubpictureRule {
    Never,    // sub-picture streams are read past
    Always,   // they get pins
    Setting,  // they get pins when the class's "Subpicture support" value is 1
};

struct DemuxProfile {
    const CLSID* clsid;
    bool fileSource;  // loads a file itself instead of an input pin
    bool video;
    bool audio;
    SubpictureRule subpictures;
    // For SubpictureRule::Setting: the key under HKEY_CURRENT_USER; a trailing
    // backslash is followed by the host program's file name.
    const wchar_t* settingKey;
    // The input is a pushed transport stream (TsDemuxInput.h).
    bool transportStream = false;
};

// The name of a transport-stream demultiplexer's output pin.
std::wstring ProgramPinName(uint32_t pid, int program);

class Demultiplexer;
class TsDemuxInputPin;

// Copies a demultiplexed packet into a sample with its stream times (those of
// the segment it belongs to), its media time where its sound ends early, and
// its flags: false when the sample has no buffer or the packet does not fit.
bool FillPacketSample(IMediaSample* sample, const Packet& packet, const Segment& segment);

// No segment (segment numbers count up from 0).
inline constexpr uint64_t kNoSegment = UINT64_MAX;

class DemuxOutputPin final : public CBaseOutputPin, public IMediaSeeking {
public:
    DemuxOutputPin(Demultiplexer* filter, size_t stream, const std::wstring& name, std::wstring id,
                   const CMediaType& type, HRESULT* result);
    ~DemuxOutputPin() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // IMediaSeeking, answered by the filter.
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

    size_t Stream() const { return stream_; }
    bool InDelivery() const { return inDelivery_; }  // under the filter's stream lock
    // The segment whose end the pin delivered last (under the filter's end lock).
    void MarkEnded(uint64_t segment) { endedSegment_ = segment; }
    bool EndedIn(uint64_t segment) const { return endedSegment_ == segment; }

private:
    void StreamMain();
    HRESULT DeliverPacket(const Packet& packet, const Segment& segment);

    Demultiplexer* demux_;
    size_t stream_;
    std::wstring id_;
    CMediaType type_;
    std::thread thread_;
    bool inDelivery_ = false;             // under the filter's stream lock
    uint64_t endedSegment_ = kNoSegment;  // under the filter's end lock
};

class Demultiplexer;

class DemuxInputPin final : public CBasePin {
public:
    DemuxInputPin(Demultiplexer* filter, qn::os::CriticalSection* lock, HRESULT* result);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

private:
    Demultiplexer* demux_;
};

class Demultiplexer final : public CBaseFilter, public IFileSourceFilter {
public:
    Demultiplexer(const DemuxProfile& profile, IUnknown* outer, HRESULT* result);
    ~Demultiplexer() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

    // ---- for the pins
    // Opens the data and makes the output pins; a failure leaves none.
    HRESULT Open(std::shared_ptr<ByteSource> source);
    // Is another connected pin delivering this pin's stream?
    bool StreamTaken(const DemuxOutputPin* pin);
    // Drops the output pins (disconnecting them) and the data.
    void Close();
    Demuxer* Core() const { return demuxer_.get(); }
    // Is this the pin whose seeks act?
    bool IsSeekingPin(const DemuxOutputPin* pin);
    HRESULT Seek(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags, double rate);
    Segment CurrentSegment() const;
    MediaTime Duration() const;
    // A pin delivered the end of its stream in that segment (`failed`: the
    // file is broken). EC_ERRORABORT follows once every connected pin has
    // delivered its end of a segment in which the file broke.
    void StreamEnded(DemuxOutputPin* pin, uint64_t segment, bool failed);

    std::mutex& StreamLock() { return streamLock_; }
    std::condition_variable& StreamChanged() { return streamChanged_; }
    bool Seeking() const { return seeking_; }  // under the stream lock

private:
    bool ShowsSubpictures() const;
    void EnableConnectedStreams();
    // The output pins of an opened reader; a failure leaves none.
    HRESULT Install(std::unique_ptr<Demuxer> demuxer, bool programStream);
    // Takes the reader the transport-stream input has opened, if it has.
    void AdoptOpenedStream();

    const DemuxProfile& profile_;
    qn::os::CriticalSection lock_;
    qn::os::CriticalSection seekLock_;
    std::unique_ptr<DemuxInputPin> input_;
    std::unique_ptr<TsDemuxInputPin> streamInput_;
    std::vector<std::unique_ptr<DemuxOutputPin>> outputs_;
    // Pins of an earlier input: gone from the filter, kept until it is
    // deleted, since callers may still hold them.
    std::vector<std::unique_ptr<DemuxOutputPin>> retired_;
    std::unique_ptr<Demuxer> demuxer_;
    std::wstring fileName_;
    CMediaType fileType_;

    std::mutex streamLock_;
    std::condition_variable streamChanged_;
    bool seeking_ = false;
    std::atomic<bool> abortSent_{false};
    // The ends of the streams: the pins that deliver in this run, and the
    // last segment in which the file broke.
    std::mutex endLock_;
    std::vector<DemuxOutputPin*> delivering_;
    uint64_t brokenSegment_ = kNoSegment;
};

}  // namespace qn::av::filters
