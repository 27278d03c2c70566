/*
 * Takes PCM samples from a DirectShow graph, decides which ones count, and hands them to
 * AudioFraming, which converts them and sends frames to the card. A connection first passes
 * CheckMediaType, then SetMediaType gives the layout to the resampler. Each sample then runs
 * through the gate into RenderAudioSample, which updates the time history, applies the end rules,
 * restarts or re-aligns the framing and cuts the data into frames. Start and stop only raise
 * counters, which the sample path compares with those it last saw. The interface's setters store
 * values under a lock or pass them to the end rules and the gate.
 */
#include "filters/audiorenderer/AudioRenderer.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "filters/common/Creation.h"

using qn::filters::FramingSettings;
using qn::filters::kSettingAccepted;
using qn::filters::PcmFormat;

namespace qn::filters {

std::optional<PcmFormat> ReadPcmFormat(const AM_MEDIA_TYPE& type) {
    // The 16 bytes up to wBitsPerSample; cbSize may be left out.
    constexpr ULONG kPcmBlock = offsetof(WAVEFORMATEX, cbSize);
    // The pointer and the size are checked before the copy below reads the block.
    if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx || type.pbFormat == nullptr ||
        type.cbFormat < kPcmBlock) {
        return std::nullopt;
    }
    WAVEFORMATEX wave{};
    // Copied into a zeroed local, so a 16-byte block without cbSize is enough and the source needs
    // no alignment.
    std::memcpy(&wave, type.pbFormat, kPcmBlock);
    // Bits round up to whole bytes: 16 gives 2, so stereo needs a block of 4. 0 bits gives 0 and
    // is refused.
    const int32_t bytes = (wave.wBitsPerSample + 7) / 8;
    // The upper limit on the rate keeps the cast to int32_t below from changing its value.
    if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.nSamplesPerSec == 0 || wave.nChannels == 0 || bytes == 0 ||
        wave.nBlockAlign != wave.nChannels * bytes || wave.nSamplesPerSec > INT32_MAX) {
        return std::nullopt;
    }
    return PcmFormat{wave.nChannels, static_cast<int32_t>(wave.nSamplesPerSec), wave.wBitsPerSample, wave.nBlockAlign};
}

}  // namespace qn::filters

namespace {

// Each sample starts within 200 ms of the previous one's end.
constexpr int64_t kRegularSlack = 2000000;
constexpr uint32_t kLoudest = 255;
constexpr int32_t kChannelModes = 4;

// The window is half open: for a previous end of 10,000,000, a start of 8,000,000 is near and
// 12,000,000 is not. The sums are made in 128 bits because times close to the int64_t limits would
// overflow.
bool Near(int64_t start, int64_t previousEnd) {
    using Wide = __int128;
    return Wide{start} >= Wide{previousEnd} - kRegularSlack && Wide{start} < Wide{previousEnd} + kRegularSlack;
}

}  // namespace

// The framing keeps references to the exchange table and to this object, so the table must outlive
// the filter. A failed buffer allocation is reported through result, as the constructor returns
// nothing.
CQuarnelAudioRenderer::CQuarnelAudioRenderer(IUnknown* outer, HRESULT* result,
                                             const qn::filters::ExchangeTable& exchange)
    : CBaseRenderer(CLSID_QuarnelAudioRenderer, L"QNVQ8K AudioRenderer", outer, result), framing_(exchange, *this) {
    if (!framing_.Allocated() && result != nullptr) {
        *result = E_OUTOFMEMORY;
    }
}

CQuarnelAudioRenderer::~CQuarnelAudioRenderer() = default;

CUnknown* CQuarnelAudioRenderer::CreateInstance(IUnknown* outer, HRESULT* result) {
    return CreateInstance(outer, result, qn::filters::LibraryExchange());
}

CUnknown* CQuarnelAudioRenderer::CreateInstance(IUnknown* outer, HRESULT* result,
                                                const qn::filters::ExchangeTable& exchange) {
    return qn::filters::CreateFilter<CQuarnelAudioRenderer>(outer, result, exchange);
}

HRESULT CQuarnelAudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IQuarnelAudioRenderer) {
        return GetInterface(static_cast<IQuarnelAudioRenderer*>(this), object);
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, object);
}

// Returns a copy made under the lock, so that a sample is framed with one consistent set even if a
// setter runs meanwhile.
FramingSettings CQuarnelAudioRenderer::Settings() {
    qn::os::ScopedLock lock(settingsLock_);
    return settings_;
}

PcmFormat CQuarnelAudioRenderer::Format() {
    qn::os::ScopedLock lock(settingsLock_);
    return format_;
}

int64_t CQuarnelAudioRenderer::TimeBase() {
    qn::os::ScopedLock lock(settingsLock_);
    return timeBase_;
}

// ------------------------------------------------------------------ types

HRESULT CQuarnelAudioRenderer::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    return qn::filters::ReadPcmFormat(*type) ? S_OK : E_INVALIDARG;
}

HRESULT CQuarnelAudioRenderer::SetMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    const std::optional<PcmFormat> format = qn::filters::ReadPcmFormat(*type);
    if (!format) {
        return E_UNEXPECTED;
    }
    {
        // The lock covers only format_; the resampler is set after it is released.
        qn::os::ScopedLock lock(settingsLock_);
        format_ = *format;
    }
    // The carried position and the saved samples start again.
    framing_.Resampler().SetFormat(*format);
    return S_OK;
}

// ------------------------------------------------------------------ streaming

HRESULT CQuarnelAudioRenderer::DoRenderSample(IMediaSample* sample) {
    // The end-of-stream flush goes through the same gate, which SetRenderSuspended and
    // GetRenderBusy also act on.
    return gate_.Run([&] { return RenderAudioSample(sample); });
}

void CQuarnelAudioRenderer::OnReceiveFirstSample(IMediaSample*) {}

HRESULT CQuarnelAudioRenderer::OnStartStreaming() {
    // Only counted: the framing is restarted later, by the first sample that is kept, because its
    // state belongs to the streaming thread.
    starts_.fetch_add(1);
    return S_OK;
}

HRESULT CQuarnelAudioRenderer::OnStopStreaming() {
    stops_.fetch_add(1);
    return S_OK;
}

HRESULT CQuarnelAudioRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) {
    qn::os::ScopedLock lock(settingsLock_);
    // The answer depends on the schedule mode alone; the sample and its times are not looked at.
    return qn::filters::DrawAnswerFor(scheduleMode_);
}

HRESULT CQuarnelAudioRenderer::SendEndOfStream() {
    qn::filters::SendEndOfStreamAtOnce(*this);
    return S_OK;
}

void CQuarnelAudioRenderer::OnEndOfStream() {
    gate_.Run([&] {
        // Sends a partly filled frame: with 500 pairs staged, the other 1,420 go out as silence.
        // With nothing staged, nothing is sent.
        framing_.EndStream(Settings());
        return S_OK;
    });
}

// A stream is regular when the newest sample follows the one before it, and that one its own
// predecessor, each within the slack. One jump therefore suspends drift control until both joints
// are near again.
void CQuarnelAudioRenderer::UpdateHistory(int64_t start, int64_t end, bool restart) {
    history_.Take(start, end, restart);
    const int64_t* st = history_.start;
    const int64_t* en = history_.end;
    regular_ = Near(st[0], en[1]) && Near(st[1], en[2]);
    if (regular_) {
        regularStart_ = st[0];
    }
}

HRESULT CQuarnelAudioRenderer::RenderAudioSample(IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    // An empty or unreadable sample is accepted without touching the history or a pending restart.
    if (length <= 0 || FAILED(sample->GetPointer(&data)) || data == nullptr) {
        return S_OK;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    if (FAILED(sample->GetTime(&start, &end))) {
        start = history_.start[0];  // a sample without times keeps the last ones
        end = history_.end[0];
    }
    const FramingSettings settings = Settings();
    const uint32_t starts = starts_.load();
    const bool restart = starts != seenStarts_;
    // Done before the drop below, so dropped samples also enter the history.
    UpdateHistory(start, end, restart);
    // Before the stream's start or past its duration: dropped, and not late.
    if (start < 0 || end < 0 || endRules_.PastDuration(start, end)) {
        // seenStarts_ is still unchanged here, so a pending restart waits for the next sample that
        // is kept.
        return S_OK;
    }
    // One sample may owe several completions, or none; they are signalled before its audio is
    // framed.
    for (int n = endRules_.CompletionsFor(start, end, settings.channel); n > 0; --n) {
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    }
    // Taken anew for each kept sample, so that stops counted earlier are already seen when its
    // frames are delivered.
    seenStops_ = stops_.load();
    if (restart) {
        seenStarts_ = starts;
        // Must precede the drift control and the cutting, which both measure from the grid origin
        // set here.
        framing_.Restart(start);
    }
    if (regular_) {
        // regularStart_ is this sample's own start here, since UpdateHistory sets it whenever
        // regular_ is true.
        framing_.FollowRegularStart(regularStart_);
    }
    qn::filters::AudioSample view;
    view.data = data;
    view.length = length;
    view.start = start;
    view.end = end;
    framing_.CutIntoFrames(view, settings);
    return S_OK;
}

// ------------------------------------------------------------------ IQuarnelAudioRenderer

template <class Change>
uint32_t CQuarnelAudioRenderer::Store(Change&& change) {
    // The change runs with settingsLock_ held, so it must not call anything that takes that lock
    // again.
    qn::os::ScopedLock lock(settingsLock_);
    change();
    return kSettingAccepted;
}

uint32_t CQuarnelAudioRenderer::SetRenderChannel(int32_t channel) {
    return Store([&] { settings_.channel = channel; });
}

uint32_t CQuarnelAudioRenderer::SetCardIndex(int32_t card) {
    return Store([&] { settings_.card = static_cast<uint32_t>(card); });
}

uint32_t CQuarnelAudioRenderer::SetReservedMode(int32_t value) {
    return Store([&] { reservedMode_ = static_cast<uint32_t>(value); });
}

uint32_t CQuarnelAudioRenderer::SetVolume(uint32_t level) {
    // Levels above 255 are held at 255: 300 is stored as 255.
    return Store([&] { settings_.volume = level > kLoudest ? kLoudest : level; });
}

uint32_t CQuarnelAudioRenderer::SetAudioChannel(int32_t mode) {
    // Modes 0 to 3 are kept; others, such as -1 or 4, become 0 and are still reported as accepted.
    return Store([&] { settings_.channelMode = mode >= 0 && mode < kChannelModes ? static_cast<uint32_t>(mode) : 0; });
}

uint32_t CQuarnelAudioRenderer::SetTimeBase(int32_t low, int32_t high) {
    return Store([&] { timeBase_ = qn::filters::JoinHalves(low, high); });
}

uint32_t CQuarnelAudioRenderer::SetScheduleMode(int32_t mode) {
    return Store([&] { scheduleMode_ = mode; });
}

uint32_t CQuarnelAudioRenderer::SetPlayRange(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh,
                                             int32_t frameLow, int32_t frameHigh) {
    // Each time arrives as two 32-bit halves, low half first, and is joined before it is stored.
    // settingsLock_ is not taken here.
    endRules_.SetPlayRange(qn::filters::JoinHalves(inLow, inHigh), qn::filters::JoinHalves(outLow, outHigh),
                           qn::filters::JoinHalves(frameLow, frameHigh));
    return kSettingAccepted;
}

uint32_t CQuarnelAudioRenderer::EnableRangeEnd(int32_t enable) {
    endRules_.EnableRangeEnd(enable != 0);
    return kSettingAccepted;
}

uint32_t CQuarnelAudioRenderer::SetStreamDuration(int32_t low, int32_t high) {
    endRules_.SetStreamDuration(qn::filters::JoinHalves(low, high));
    return kSettingAccepted;
}

uint32_t CQuarnelAudioRenderer::SetRenderSuspended(int32_t suspended) {
    gate_.SetSuspended(suspended != 0);
    return 1;
}

uint32_t CQuarnelAudioRenderer::GetRenderBusy(int32_t* busy) {
    // A null pointer is allowed: nothing is written and the call still returns 1.
    if (busy != nullptr) {
        *busy = gate_.Busy() ? 1 : 0;
    }
    return 1;
}
