// The module of the test renderers (TestRenderers.h): one base that keeps the
// journal, the scripts and what was rendered, a video and an audio renderer on
// it with the private interfaces of the card's renderers, and the factory
// table that serves them under the card renderers' class ids.
#include "tests/support/graphs/TestRenderers.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/graph/Renderer.h"
#include "tests/support/FrameCode.h"
#include "tests/support/graphs/RendererTypes.h"
#include "tests/support/graphs/TestModuleParts.h"
#include "platform/com/ModuleEntry.h"

namespace qn::graphs::test {

namespace {

// Folds the bytes in one after another, wrapping modulo 2^64, so their order counts as well as
// their values. No bytes give the start value.
uint64_t Fnv1a(const uint8_t* data, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    return hash;
}

// Call puts a blank before each value, so an empty name leaves one in front, which substr drops:
// {0, 0, 720, 576} becomes "0 0 720 576".
std::string Rect(RECT r) { return Call("", r.left, r.top, r.right, r.bottom).substr(1); }

}  // namespace

// ------------------------------------------------------------------ base

class TestRendererBase : public CBaseRenderer, public ITestRendererProbe {
public:
    // `video` picks the checks, the kind of record kept and the journal prefix for the object's
    // whole life.
    TestRendererBase(REFCLSID clsid, const wchar_t* name, bool video, HRESULT* result)
        : CBaseRenderer(clsid, name, nullptr, result), video_(video) {}
    ~TestRendererBase() override {
        // The unique_ptr frees only the structure; the format block it points to has to be
        // released first.
        if (scriptedType_) {
            FreeMediaType(*scriptedType_);
        }
    }

    // The derived classes test their own private interface and then come here for the probe and
    // the base filter's interfaces.
    HRESULT BaseQuery(REFIID riid, void** object) {
        if (riid == IID_ITestRendererProbe) {
            return GetInterface(static_cast<ITestRendererProbe*>(this), object);
        }
        return CBaseRenderer::NonDelegatingQueryInterface(riid, object);
    }

    // An accepted check also writes the picture size or the audio format into the record, and
    // DoRenderSample reads its layout from there.
    HRESULT CheckMediaType(const CMediaType* type) override { return video_ ? CheckVideo(type) : CheckAudio(type); }
    HRESULT SetMediaType(const CMediaType* type) override {
        // lock_ is not recursive and stays held through the base call, so nothing on that path may
        // take it again.
        std::lock_guard<std::mutex> hold(lock_);
        connected_ = *type;
        return CBaseRenderer::SetMediaType(type);
    }

    HRESULT STDMETHODCALLTYPE Pause() override {
        // Refused before the base is reached, so the filter's state stays as it was.
        if (refusePause_) {
            return E_FAIL;
        }
        return CBaseRenderer::Pause();
    }

    // The base renderer draws at once on S_OK and waits for the sample's time on the clock on
    // S_FALSE. Mode 4096 leaves that choice to the base; other modes force S_OK.
    HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override {
        if (scheduleMode_.load() == kGraphClockSchedule) {
            return CBaseRenderer::ShouldDrawSampleNow(sample, start, end);
        }
        return S_OK;
    }

    // Runs on the streaming thread and holds lock_ for the whole sample, so Snapshot, Clear and
    // Suspend see a sample either fully recorded or not at all.
    HRESULT DoRenderSample(IMediaSample* sample) override {
        std::unique_lock<std::mutex> hold(lock_);
        // S_OK lets the stream flow on. Such a sample adds no picture or audio time, so it doesn't
        // count for WaitRendered and needs no notify.
        if (suspended_) {
            ++record_.suspendedSamples;
            return S_OK;
        }
        busy_ = 1;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        REFERENCE_TIME start = -1;
        REFERENCE_TIME stop = -1;
        // GetTime fails for a sample without times. It is still recorded, with -1 in place of
        // them.
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        if (video_) {
            RenderedPicture picture;
            picture.size = length;
            picture.hash = Fnv1a(data, static_cast<size_t>(length));
            // Copied with memcpy because the buffer need not be aligned for a 32-bit read. Shorter
            // data leaves head at 0.
            if (length >= 4) {
                std::memcpy(&picture.head, data, sizeof picture.head);
            }
            uint64_t luma = 0;
            // In YUY2 the even bytes are luma and the odd ones chroma, U and V in turn, so both
            // share one low and high. The bytes 16 128 235 128 give a luma sum of 251 over two
            // pixels, a mean of 125.5. An odd last byte is left out.
            for (LONG i = 0; i + 1 < length; i += 2) {
                luma += data[i];
                picture.chromaLow = std::min<int>(picture.chromaLow, data[i + 1]);
                picture.chromaHigh = std::max<int>(picture.chromaHigh, data[i + 1]);
            }
            picture.meanLuma = length >= 2 ? static_cast<double>(luma) / static_cast<double>(length / 2) : 0.0;
            const int w = record_.width;
            const int h = record_.height;
            // Grid reads w x h x 2 bytes with rows packed, so a shorter buffer is passed over. At
            // least 16 pixels each way keeps every cell non-empty; otherwise the grid stays zero.
            if (w >= RenderedPicture::kGrid && h >= RenderedPicture::kGrid && length >= w * h * 2) {
                Grid(data, w, h, &picture);
            }
            // The number is looked for only in a complete picture of at least 64 x 64; otherwise
            // it stays -1.
            if (w >= 64 && h >= 64 && length >= w * h * 2) {
                picture.number = qn::test::ReadFrameNumber(data, w * 2, 2, w, h);
            }
            picture.start = timed ? start : -1;
            picture.stop = timed ? stop : -1;
            record_.pictures.push_back(picture);
        } else {
            // Counts sample frames, not single values: 7,680 bytes of stereo are 7,680 / 4 =
            // 1,920. Without a format the channel count is 0, and the test avoids dividing by it.
            record_.samples += record_.channels > 0 ? length / (2 * record_.channels) : 0;
            CountCrossings(data, length);
            // One entry per buffer, timed or not, since WaitRendered counts buffers by this list.
            record_.audioTimes.push_back(timed ? start : -1);
        }
        busy_ = 0;
        // Comes after the record has grown; waiters check their count again as soon as lock_ is
        // released.
        rendered_.notify_all();
        return S_OK;
    }

    // ---- ITestRendererProbe
    void STDMETHODCALLTYPE Snapshot(RendererRecord* record) override {
        std::lock_guard<std::mutex> hold(lock_);
        *record = record_;
    }
    void STDMETHODCALLTYPE Clear() override {
        std::lock_guard<std::mutex> hold(lock_);
        // The format is written when a type is checked, not with each sample. Losing it here would
        // leave later samples of the same connection without grid, frame number or sample count.
        const int width = record_.width;
        const int height = record_.height;
        const int rate = record_.rate;
        const int channels = record_.channels;
        record_ = RendererRecord{};
        record_.width = width;
        record_.height = height;
        record_.rate = rate;
        record_.channels = channels;
    }
    void STDMETHODCALLTYPE ShareJournal(qn::test::CallJournal* journal) override {
        std::lock_guard<std::mutex> hold(lock_);
        // Only the pointer is kept, so the journal must outlive this renderer or be taken back
        // with null first.
        journal_ = journal;
    }
    void STDMETHODCALLTYPE ScriptMediaType(const AM_MEDIA_TYPE* type) override {
        std::lock_guard<std::mutex> hold(lock_);
        // The old script goes first, format block included, whether a new type follows or null
        // restores the connected one.
        if (scriptedType_) {
            FreeMediaType(*scriptedType_);
            scriptedType_.reset();
        }
        if (type != nullptr) {
            scriptedType_ = std::make_unique<AM_MEDIA_TYPE>();
            // A deep copy, so the caller can free its own type right after the call.
            CopyMediaType(scriptedType_.get(), type);
        }
    }
    void STDMETHODCALLTYPE ScriptBusy(BOOL stuck) override { busyStuck_ = stuck != 0; }
    void STDMETHODCALLTYPE ScriptRefusePause(BOOL refuse) override { refusePause_ = refuse != 0; }
    // Counts from the start or the last Clear, not from this call: with five pictures already
    // there, a count of 5 returns TRUE at once. Waiting releases lock_, which DoRenderSample needs
    // to add to the record.
    BOOL STDMETHODCALLTYPE WaitRendered(uint32_t count, uint32_t ms) override {
        std::unique_lock<std::mutex> hold(lock_);
        return rendered_.wait_for(hold, std::chrono::milliseconds(ms),
                                  [&] {
                                      const size_t n = video_ ? record_.pictures.size() : record_.audioTimes.size();
                                      return n >= count;
                                  })
                   ? TRUE
                   : FALSE;
    }

protected:
    static constexpr int32_t kGraphClockSchedule = 4096;

    // Records the call; the result the real renderers give for it.
    uint32_t Note(const std::string& call, uint32_t result = qn::filters::kSettingAccepted) {
        // The shared journal is written under the same lock as the record, so one renderer's calls
        // have the same order in both. Callers must not hold lock_ here, as locking it twice would
        // deadlock.
        std::lock_guard<std::mutex> hold(lock_);
        record_.calls.push_back(call);
        if (journal_ != nullptr) {
            journal_->Add((video_ ? "video " : "audio ") + call);
        }
        return result;
    }
    uint32_t PlayRange(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh, int32_t frameLow,
                       int32_t frameHigh) {
        return Note(Call("SetPlayRange", inLow, inHigh, outLow, outHigh, frameLow, frameHigh));
    }
    uint32_t ScheduleMode(int32_t mode) {
        // Stored before the call is noted, so once the journal shows the mode it already applies
        // to the next sample scheduled.
        scheduleMode_ = mode;
        return Note(Call("SetScheduleMode", mode));
    }
    uint32_t Suspend(int32_t suspended) {
        {
            // The inner scope releases lock_ before Note takes it. As DoRenderSample holds the
            // lock for a whole sample, this waits for one in progress, and after the return no
            // sample is recorded until the suspension is lifted.
            std::lock_guard<std::mutex> hold(lock_);
            suspended_ = suspended != 0;
        }
        return Note(Call("SetRenderSuspended", suspended), 1);
    }
    // The call is journaled even with a null pointer, which is then simply not written to. A
    // scripted busy state overrides the real flag.
    uint32_t Busy(int32_t* busy) {
        Note("GetRenderBusy", 1);
        if (busy != nullptr) {
            *busy = busyStuck_ ? 1 : busy_.load();
        }
        return 1;
    }
    // Notes the call first, since Note locks for itself; a refused null therefore appears in the
    // journal too.
    uint32_t MediaType(AM_MEDIA_TYPE* type) {
        Note("GetMediaType");
        if (type == nullptr) {
            return qn::filters::kSettingRefused;
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Copied under the lock so that ScriptMediaType can't free the type midway. The caller
        // gets its own format block and has to free it.
        CopyMediaType(type, scriptedType_ ? scriptedType_.get() : &connected_);
        return qn::filters::kSettingAccepted;
    }

private:
    static void Grid(const uint8_t* data, int w, int h, RenderedPicture* picture) {
        constexpr int n = RenderedPicture::kGrid;
        for (int gy = 0; gy < n; ++gy) {
            for (int gx = 0; gx < n; ++gx) {
                // Each cell ends where the next begins, so sizes not divisible by 16 leave no gap
                // or overlap: at width 100, cell 2 covers 12 to 17 and cell 3 covers 18 to 24.
                const int x0 = gx * w / n, x1 = (gx + 1) * w / n;
                const int y0 = gy * h / n, y1 = (gy + 1) * h / n;
                uint64_t sum = 0;
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        // Luma is the first byte of each two-byte pixel, in rows of w x 2 bytes.
                        sum += data[static_cast<size_t>(y) * w * 2 + static_cast<size_t>(x) * 2];
                    }
                }
                const int cells = (x1 - x0) * (y1 - y0);
                picture->grid[static_cast<size_t>(gy * n + gx)] = static_cast<uint8_t>(cells > 0 ? sum / cells : 0);
            }
        }
    }
    void CountCrossings(const uint8_t* data, long length) {
        if (record_.channels <= 0) {
            return;
        }
        // Steps over a whole sample frame, so only the first channel is read.
        const long step = 2L * record_.channels;
        for (long i = 0; i + 1 < length; i += step) {
            int16_t sample = 0;
            std::memcpy(&sample, data + i, sizeof sample);
            const int sign = sample > 0 ? 1 : (sample < 0 ? -1 : 0);
            // Zeros neither count nor change the remembered sign: 5, 0, -3 is one crossing and 5,
            // 0, 3 is none. The sign outlasts the buffer, so a change right at a buffer's edge
            // counts as well.
            if (sign != 0) {
                if (lastSign_ != 0 && sign != lastSign_) {
                    ++record_.crossings;
                }
                lastSign_ = sign;
            }
        }
    }

    // A refused type leaves the stored size untouched.
    HRESULT CheckVideo(const CMediaType* type) {
        const BITMAPINFOHEADER* bmi = Yuy2Header(type);
        if (bmi == nullptr) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        std::lock_guard<std::mutex> hold(lock_);
        record_.width = bmi->biWidth;
        // A negative height marks a top-down picture; only its magnitude matters here, so -576 is
        // stored as 576.
        record_.height = bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight;
        return S_OK;
    }
    HRESULT CheckAudio(const CMediaType* type) {
        WAVEFORMATEX format;
        // No channels means no sample frame to divide by, so such a format is refused.
        if (!Pcm16Format(type, &format) || format.nChannels == 0) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        std::lock_guard<std::mutex> hold(lock_);
        record_.rate = static_cast<int>(format.nSamplesPerSec);
        record_.channels = format.nChannels;
        return S_OK;
    }

    const bool video_;
    // Guards the record, both media types, the journal pointer, suspended_ and lastSign_. The
    // atomics below are read or written without it.
    std::mutex lock_;
    std::condition_variable rendered_;
    RendererRecord record_;
    CMediaType connected_;
    std::unique_ptr<AM_MEDIA_TYPE> scriptedType_;
    qn::test::CallJournal* journal_ = nullptr;
    bool suspended_ = false;
    // 0 until the first non-zero sample, which therefore makes no crossing.
    int lastSign_ = 0;
    std::atomic<int32_t> busy_{0};
    std::atomic<bool> busyStuck_{false};
    std::atomic<bool> refusePause_{false};
    std::atomic<int32_t> scheduleMode_{0};
};

// ------------------------------------------------------------------ video

class TestVideoRenderer final : public TestRendererBase, public IQuarnelVideoRenderer {
public:
    // The class id given to the base is the same whichever table entry created the object, so one
    // made as "Video Render" still carries the card renderer's id.
    explicit TestVideoRenderer(HRESULT* result)
        : TestRendererBase(CLSID_QuarnelVideoRenderer, L"QNVQ8K VideoRenderer", true, result) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        // Own interface first, then the base's chain; the cast picks the right base subobject for
        // the caller.
        if (riid == IID_IQuarnelVideoRenderer) {
            return GetInterface(static_cast<IQuarnelVideoRenderer*>(this), object);
        }
        return BaseQuery(riid, object);
    }

    uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) override { return Note(Call("SetCardIndex", card)); }
    uint32_t STDMETHODCALLTYPE SetReservedMode(int32_t value) override { return Note(Call("SetReservedMode", value)); }
    uint32_t STDMETHODCALLTYPE SetRenderChannel(int32_t channel) override {
        return Note(Call("SetRenderChannel", channel));
    }
    uint32_t STDMETHODCALLTYPE SetCopyMode(int32_t mode) override { return Note(Call("SetCopyMode", mode)); }
    uint32_t STDMETHODCALLTYPE SetSourceRect(RECT rect) override { return Note("SetSourceRect " + Rect(rect)); }
    uint32_t STDMETHODCALLTYPE SetDestRect(RECT rect) override { return Note("SetDestRect " + Rect(rect)); }
    // The halves of a 64-bit value are journaled as passed, low before high, and not joined.
    uint32_t STDMETHODCALLTYPE SetTimeBase(int32_t low, int32_t high) override {
        return Note(Call("SetTimeBase", low, high));
    }
    // Either pointer may be null. The last time is reported as 0, and the journal entry carries no
    // arguments because both are outputs.
    uint32_t STDMETHODCALLTYPE GetStreamingState(int32_t* streaming, int64_t* lastTime) override {
        if (streaming != nullptr) {
            *streaming = IsStreaming() ? 1 : 0;
        }
        if (lastTime != nullptr) {
            *lastTime = 0;
        }
        return Note("GetStreamingState", 1);
    }
    uint32_t STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE* type) override { return MediaType(type); }
    uint32_t STDMETHODCALLTYPE SetScheduleMode(int32_t mode) override { return ScheduleMode(mode); }
    uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) override {
        return Note(Call("SetReservedValue1", value));
    }
    uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) override {
        return Note(Call("SetReservedValue2", value));
    }
    uint32_t STDMETHODCALLTYPE SetPlayRange(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh,
                                            int32_t frameLow, int32_t frameHigh) override {
        return PlayRange(inLow, inHigh, outLow, outHigh, frameLow, frameHigh);
    }
    uint32_t STDMETHODCALLTYPE SetStreamDuration(int32_t low, int32_t high) override {
        return Note(Call("SetStreamDuration", low, high));
    }
    uint32_t STDMETHODCALLTYPE SetReservedValue3(int32_t value) override {
        return Note(Call("SetReservedValue3", value));
    }
    uint32_t STDMETHODCALLTYPE EnableRangeEnd(int32_t enable) override { return Note(Call("EnableRangeEnd", enable)); }
    uint32_t STDMETHODCALLTYPE SetRenderSuspended(int32_t suspended) override { return Suspend(suspended); }
    uint32_t STDMETHODCALLTYPE GetRenderBusy(int32_t* busy) override { return Busy(busy); }
    // Written with the stream's default six significant digits, so 25.0 appears as "25" and 29.97
    // as "29.97".
    uint32_t STDMETHODCALLTYPE SetFrameRate(float rate) override { return Note(Call("SetFrameRate", rate)); }
    uint32_t STDMETHODCALLTYPE SetSourceFormat(int32_t code) override { return Note(Call("SetSourceFormat", code)); }
    // Only the count is journaled; the blocks themselves are not read.
    uint32_t STDMETHODCALLTYPE SetMosaicRectangles(const MosaicBlock*, uint32_t count) override {
        return Note(Call("SetMosaicRectangles", count));
    }
    uint32_t STDMETHODCALLTYPE SetOutputPath(uint32_t path) override { return Note(Call("SetOutputPath", path)); }
    uint32_t STDMETHODCALLTYPE SetVideoStandard(int32_t standard) override {
        return Note(Call("SetVideoStandard", standard));
    }
};

// ------------------------------------------------------------------ audio

class TestAudioRenderer final : public TestRendererBase, public IQuarnelAudioRenderer {
public:
    // With `video` false the base checks for PCM, counts sample frames and crossings, and prefixes
    // shared journal entries with "audio ".
    explicit TestAudioRenderer(HRESULT* result)
        : TestRendererBase(CLSID_QuarnelAudioRenderer, L"QNVQ8K AudioRenderer", false, result) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IQuarnelAudioRenderer) {
            return GetInterface(static_cast<IQuarnelAudioRenderer*>(this), object);
        }
        return BaseQuery(riid, object);
    }

    uint32_t STDMETHODCALLTYPE SetRenderChannel(int32_t channel) override {
        return Note(Call("SetRenderChannel", channel));
    }
    uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) override { return Note(Call("SetCardIndex", card)); }
    uint32_t STDMETHODCALLTYPE SetReservedMode(int32_t value) override { return Note(Call("SetReservedMode", value)); }
    uint32_t STDMETHODCALLTYPE SetVolume(uint32_t level) override { return Note(Call("SetVolume", level)); }
    uint32_t STDMETHODCALLTYPE SetAudioChannel(int32_t mode) override { return Note(Call("SetAudioChannel", mode)); }
    uint32_t STDMETHODCALLTYPE SetTimeBase(int32_t low, int32_t high) override {
        return Note(Call("SetTimeBase", low, high));
    }
    // Goes through the base rather than straight to Note, because the mode also changes how
    // samples are scheduled.
    uint32_t STDMETHODCALLTYPE SetScheduleMode(int32_t mode) override { return ScheduleMode(mode); }
    uint32_t STDMETHODCALLTYPE SetPlayRange(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh,
                                            int32_t frameLow, int32_t frameHigh) override {
        return PlayRange(inLow, inHigh, outLow, outHigh, frameLow, frameHigh);
    }
    uint32_t STDMETHODCALLTYPE EnableRangeEnd(int32_t enable) override { return Note(Call("EnableRangeEnd", enable)); }
    uint32_t STDMETHODCALLTYPE SetStreamDuration(int32_t low, int32_t high) override {
        return Note(Call("SetStreamDuration", low, high));
    }
    // Like GetRenderBusy, this shares the base's state with the streaming side, so it does more
    // than journal the call.
    uint32_t STDMETHODCALLTYPE SetRenderSuspended(int32_t suspended) override { return Suspend(suspended); }
    uint32_t STDMETHODCALLTYPE GetRenderBusy(int32_t* busy) override { return Busy(busy); }
};

// ------------------------------------------------------------------ creation

namespace {

// Two class ids lead to the same video renderer class; each creation still makes a separate object
// with its own record and scripts.
const qn::com::FactoryEntry kFactories[] = {
    {L"QNVQ8K VideoRenderer", &CLSID_QuarnelVideoRenderer, &MakeTestObject<TestVideoRenderer>, nullptr},
    {L"Video Render", &CLSID_TsVideoRenderer, &MakeTestObject<TestVideoRenderer>, nullptr},
    {L"QNVQ8K AudioRenderer", &CLSID_QuarnelAudioRenderer, &MakeTestObject<TestAudioRenderer>, nullptr},
};

}  // namespace

}  // namespace qn::graphs::test

QN_COM_MODULE(qn::graphs::test::kFactories);
