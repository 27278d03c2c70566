// One decoder filter over libavcodec for every video and audio decoder class
// the graphs create: video comes out as packed YUY2 (VIDEOINFOHEADER2 with the
// picture aspect first, then VIDEOINFOHEADER), audio as 16-bit PCM at the
// stream's rate in at most two channels. A class's profile says which streams
// it takes (its codec family), whether it offers the MPEG decoder's settings
// and its sub-picture input, and whether it is the media-object wrapper,
// whose family Init chooses.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/avfilters/core/AudioDecoder.h"
#include "platform/avfilters/core/VideoDecoder.h"
#include "platform/avfilters/playback/SubpictureOverlay.h"

namespace qn::av::filters {

struct DecoderProfile {
    const CLSID* clsid;
    StreamKind kind;
    // Does the class take this stream (described from the input type)?
    bool (*accepts)(const StreamFormat& format, const GUID& subtype);
    bool settings;    // IQuarnelVideoDecoder and a sub-picture input
    bool dmoWrapper;  // IDMOWrapperFilter chooses the family
};

// The family a hosted media object decodes, or null for an unknown object.
const DecoderProfile* MediaObjectProfile(REFCLSID dmo, REFCLSID category);

class DecoderFilter;

// The MPEG decoder's second input: DVD sub-pictures, taken while the filter
// streams.
class SubpictureInputPin final : public CBaseInputPin {
public:
    SubpictureInputPin(DecoderFilter* filter, SubpictureOverlay* overlay, HRESULT* result);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    SubpictureOverlay* overlay_;
};

class DecoderFilter final : public CTransformFilter, public IQuarnelVideoDecoder, public IDMOWrapperFilter {
public:
    DecoderFilter(const DecoderProfile& profile, IUnknown* outer, HRESULT* result);
    ~DecoderFilter() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT STDMETHODCALLTYPE Stop() override;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT StartStreaming() override;

    // IQuarnelVideoDecoder
    HRESULT STDMETHODCALLTYPE SetDecoding(LONG on) override;
    HRESULT STDMETHODCALLTYPE Slot2(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBrightness(float value) override;
    HRESULT STDMETHODCALLTYPE SetContrast(float value) override;
    HRESULT STDMETHODCALLTYPE SetHue(float value) override;
    HRESULT STDMETHODCALLTYPE SetSaturation(float value) override;
    HRESULT STDMETHODCALLTYPE Slot7(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot8(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot9(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot10(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSwitchA(LONG on) override;
    HRESULT STDMETHODCALLTYPE Slot12(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSwitchB(LONG on) override;
    HRESULT STDMETHODCALLTYPE Slot14(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSwitchC(LONG on) override;

    // IDMOWrapperFilter: once, before the input connects.
    HRESULT STDMETHODCALLTYPE Init(REFCLSID dmo, REFCLSID category) override;

private:
    // The family in force (the wrapper's after Init), or null.
    const DecoderProfile* Family() const { return family_; }
    // A decoder for the type, or null when the family refuses it or FFmpeg
    // cannot open it. It decodes on the caller's thread: a video decoder gets
    // its worker threads when the filter starts streaming.
    bool OpenDecoder(const CMediaType& type, std::unique_ptr<VideoDecoder>* video,
                     std::unique_ptr<AudioDecoder>* audio) const;
    PacketView Unscaled(PacketView packet) const;
    // The duration the upstream pin reports, or the largest time when it reports none.
    REFERENCE_TIME UpstreamDuration() const;
    REFERENCE_TIME Scaled(MediaTime time) const;
    HRESULT DrainVideo();
    HRESULT DrainAudio();
    HRESULT Adjust(bool (PictureAdjustments::*set)(float), float value);

    const DecoderProfile& profile_;
    const DecoderProfile* family_;
    std::unique_ptr<SubpictureOverlay> overlay_;
    std::unique_ptr<SubpictureInputPin> subpictures_;
    std::unique_ptr<VideoDecoder> video_;
    std::unique_ptr<AudioDecoder> audio_;
    // Settings kept for the decoder the next connection opens.
    PictureAdjustments adjustments_;
    // The decoder CheckInputType opened for `tested_`: the connection sets that
    // type next and takes it rather than opening another.
    CMediaType tested_;
    std::unique_ptr<VideoDecoder> testedVideo_;
    std::unique_ptr<AudioDecoder> testedAudio_;
    std::mutex decoderLock_;  // guards the decoder pointers against the settings calls
    bool newSegment_ = true;
    double rate_ = 1.0;  // of the current segment
    LONG switches_[4] = {0, 0, 0, 0};
    std::vector<int16_t> pcm_;
};

}  // namespace qn::av::filters
