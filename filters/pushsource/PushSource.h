// The push sources of the recording graph: the video push source ("QNVQ8K
// VideoPushSource Filter") and the audio push source ("QNVQ8K AudioPushSource
// Filter"), each with one output pin "Out" whose worker pulls the card's
// recorded output frames from the SDK, configured through
// IQuarnelVideoPushSource and IQuarnelAudioPushSource.
//
// The video pin offers YUY2 at its set size (720x576 unless told otherwise)
// and the audio pin 48 kHz stereo 16-bit, the recorder's own formats; each
// sample carries the recorded frame's time, 400,000 long, as a sync point.
// At a video size other than 720x576 the frame is fetched into a frame of the
// pin's own and scaled into the sample (linear).
//
// A filter whose pin cannot be allocated is not made: its creation function
// answers E_OUTOFMEMORY and frees it.
#pragma once

#include <atomic>
#include <memory>

#include "filters/common/ExchangeTable.h"
#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/graph/Source.h"

namespace qn::filters {

// Fault injection for tests: the next `count` push-pin allocations of this
// process fail as if memory had run out.
void FailPushPinAllocations(int count);

}  // namespace qn::filters

// What the two pins share: the exchange table, the card index, the size the
// allocator agreed, and the worker's fill: it asks the SDK for the next
// recorded frame, and when none comes within the SDK's wait it waits 40 ms
// and asks again, until a frame comes or the worker is told to stop (then no
// sample: S_FALSE). A pause or run told meanwhile is answered and the wait
// goes on. The fill runs outside the filter's state lock; the pin lock keeps
// a type change and the buffer decision out of a fill.
class CPushPin : public CSourceStream {
public:
    CPushPin(const wchar_t* objectName, HRESULT* result, CSource* filter, const qn::filters::ExchangeTable& exchange);

    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* self, Quality quality) override;
    // E_INVALIDARG below 0, VFW_S_NO_MORE_ITEMS past 0 (the type untouched),
    // the pin's one type at 0.
    HRESULT GetMediaType(int position, CMediaType* type) override;

    void SetCardIndex(uint32_t card) { card_.store(card); }
    // Values 0 and 1 are stored; nothing reads them.
    void SetReservedValue(int index, int32_t value) { reservedValues_[index & 1].store(value); }
    uint32_t AgreedBytes();

protected:
    // The pin's one type.
    virtual HRESULT OfferedType(CMediaType* type) = 0;
    // The sample size of the pin's type.
    virtual uint32_t SampleBytes() = 0;
    // One ask for the next recorded frame into `frame`'s buffer (0: none).
    virtual uint32_t Fetch(MediaFrame* frame, uint32_t bytes, uint32_t card) = 0;
    // Where the SDK writes the frame for a sample buffer, and its byte count.
    virtual uint8_t* FetchTarget(uint8_t* sample, uint32_t* bytes) = 0;
    // After the fetch: the frame into the sample where it went elsewhere.
    virtual void Finish(uint8_t*) {}

    const qn::filters::ExchangeTable& exchange_;
    qn::os::CriticalSection pinLock_;

private:
    // Asks until a frame comes (true) or the worker is told to stop (false).
    bool WaitForFrame(uint8_t* target, uint32_t bytes);

    std::atomic<uint32_t> card_{0};
    std::atomic<int32_t> reservedValues_[2] = {};
    // Under the pin lock.
    uint32_t agreedBytes_ = 0;
    MediaFrame record_{};
};

class CVideoPushPin final : public CPushPin {
public:
    static constexpr uint32_t kMaxWidth = 1920;
    static constexpr uint32_t kMaxHeight = 1080;

    CVideoPushPin(HRESULT* result, CSource* filter, const qn::filters::ExchangeTable& exchange);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    // False (size kept) above 1920 x 1080 or with a side of 0. The size is
    // what the pin offers and takes from then on; a connection keeps filling
    // at the size it was made with.
    bool SetFrameSize(uint32_t width, uint32_t height);

protected:
    HRESULT OfferedType(CMediaType* type) override;
    uint32_t SampleBytes() override;
    uint32_t Fetch(MediaFrame* frame, uint32_t bytes, uint32_t card) override;
    uint8_t* FetchTarget(uint8_t* sample, uint32_t* bytes) override;
    void Finish(uint8_t* sample) override;

private:
    // The size set, under its own lock so that a setting never waits for a fill.
    qn::os::CriticalSection sizeLock_;
    uint32_t width_ = 720;
    uint32_t height_ = 576;
    // The size of the connection, which a fill writes; under the pin lock.
    uint32_t fillWidth_ = 720;
    uint32_t fillHeight_ = 576;
    uint16_t bitCount_ = 32;
    std::unique_ptr<uint8_t[]> frame_;  // the SDK's 720x576 frame, at other sizes
};

class CAudioPushPin final : public CPushPin {
public:
    CAudioPushPin(HRESULT* result, CSource* filter, const qn::filters::ExchangeTable& exchange);

    HRESULT CheckMediaType(const CMediaType* type) override;

protected:
    HRESULT OfferedType(CMediaType* type) override;
    uint32_t SampleBytes() override;
    uint32_t Fetch(MediaFrame* frame, uint32_t bytes, uint32_t card) override;
    uint8_t* FetchTarget(uint8_t* sample, uint32_t* bytes) override;
};

class CVideoPushSource final : public CSource, public IQuarnelVideoPushSource {
public:
    CVideoPushSource(IUnknown* outer, HRESULT* result,
                     const qn::filters::ExchangeTable& exchange = qn::filters::LibraryExchange());

    // The creation function of the module's factory table.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    // The same over another exchange table (tests).
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result, const qn::filters::ExchangeTable& exchange);

    QN_DECLARE_IUNKNOWN
    // IQuarnelVideoPushSource, then the base's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    CVideoPushPin* Pin() const { return pin_; }

    // IQuarnelVideoPushSource
    uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) override;
    uint32_t STDMETHODCALLTYPE Reserved(uint32_t first, uint32_t second) override;
    uint32_t STDMETHODCALLTYPE SetFrameSize(uint32_t width, uint32_t height) override;

private:
    CVideoPushPin* pin_;                           // owned through the base's pin list
    std::atomic<int32_t> reservedValues_[2] = {};  // stored; nothing reads them
};

class CAudioPushSource final : public CSource, public IQuarnelAudioPushSource {
public:
    CAudioPushSource(IUnknown* outer, HRESULT* result,
                     const qn::filters::ExchangeTable& exchange = qn::filters::LibraryExchange());

    // The creation function of the module's factory table.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    // The same over another exchange table (tests).
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result, const qn::filters::ExchangeTable& exchange);

    QN_DECLARE_IUNKNOWN
    // IQuarnelAudioPushSource, then the base's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    CAudioPushPin* Pin() const { return pin_; }

    // IQuarnelAudioPushSource
    uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) override;
    uint32_t STDMETHODCALLTYPE Reserved(uint32_t first, uint32_t second) override;

private:
    CAudioPushPin* pin_;                           // owned through the base's pin list
    std::atomic<int32_t> reservedValues_[2] = {};  // stored; nothing reads them
};
