// Sample pools and samples: the waits of GetBuffer (woken by a returned
// sample and by Decommit), the property refusals, buffer alignment, the
// sample's times, type and length, and an allocator that grants less.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "platform/com/ComPtr.h"
#include "tests/platform/graph/ToyFilters.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

// Makes a pool with its properties set but not committed, so a caller must Commit before GetBuffer
// can succeed. The grant has to equal the request in count and size. The checks are EXPECT because
// the function returns a value, which rules out ASSERT.
ComPtr<IMemAllocator> Pool(LONG buffers, LONG size, LONG align = 1, LONG prefix = 0) {
    ComPtr<IMemAllocator> pool;
    EXPECT_EQ(CMemAllocator::Create(pool.Put()), S_OK);
    ALLOCATOR_PROPERTIES request{buffers, size, align, prefix};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(pool->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(actual.cBuffers, buffers);
    EXPECT_EQ(actual.cbBuffer, size);
    return pool;
}

// A GetBuffer on another thread, with its result once it returns.
std::future<HRESULT> TakeLater(IMemAllocator* pool, IMediaSample** sample) {
    // The async policy forces a real thread; a deferred call would not start until get() and could
    // never be seen waiting. The pool and the sample slot are captured as raw pointers, so both
    // must outlive the call.
    return std::async(std::launch::async, [pool, sample] { return pool->GetBuffer(sample, nullptr, nullptr, 0); });
}

bool StillWaiting(std::future<HRESULT>& f) {
    // A timeout means that the call had not returned within 30 ms. The future stays valid, so the
    // same one can be waited on again.
    return f.wait_for(std::chrono::milliseconds(30)) == std::future_status::timeout;
}

TEST(Allocator, ABlockedGetBufferIsWokenByAReturnedSample) {
    ComPtr<IMemAllocator> pool = Pool(1, 16);
    ASSERT_EQ(pool->Commit(), S_OK);
    IMediaSample* first = nullptr;
    ASSERT_EQ(pool->GetBuffer(&first, nullptr, nullptr, 0), S_OK);
    IMediaSample* none = nullptr;
    // With the only sample out, AM_GBF_NOWAIT turns the wait into an immediate VFW_E_TIMEOUT.
    EXPECT_EQ(pool->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    IMediaSample* second = nullptr;
    auto waiting = TakeLater(pool.Get(), &second);
    EXPECT_TRUE(StillWaiting(waiting));
    // Dropping the last reference does not destroy the sample: it goes back to the pool, and that
    // wakes the waiting thread.
    first->Release();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), S_OK);
    EXPECT_EQ(second, first);  // the pool's one sample, back again
    // The pointer equals first but carries a reference of its own from the second GetBuffer, so it
    // needs its own Release.
    second->Release();
    pool->Decommit();
}

TEST(Allocator, DecommitWakesAWaiterWithAFailureAndFreesOnceAllAreBack) {
    ComPtr<IMemAllocator> pool = Pool(1, 16);
    ASSERT_EQ(pool->Commit(), S_OK);
    IMediaSample* held = nullptr;
    // Holding the only sample is what makes the GetBuffer on the other thread block.
    ASSERT_EQ(pool->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    IMediaSample* other = nullptr;
    auto waiting = TakeLater(pool.Get(), &other);
    EXPECT_TRUE(StillWaiting(waiting));
    // Decommit succeeds at once even with a sample out. The waiter is sent away with
    // VFW_E_NOT_COMMITTED and its slot stays null.
    EXPECT_EQ(pool->Decommit(), S_OK);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(other, nullptr);

    // The sample out keeps its buffer usable, and the pool alive.
    BYTE* data = nullptr;
    held->GetPointer(&data);
    // Index 15 is the last byte of the 16-byte buffer, written after Decommit while the sample is
    // still held.
    data[15] = 7;
    ALLOCATOR_PROPERTIES again{1, 32, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    // New properties are refused until the outstanding sample is back; the same request succeeds
    // right after the Release.
    EXPECT_EQ(pool->SetProperties(&again, &actual), VFW_E_BUFFERS_OUTSTANDING);
    held->Release();
    EXPECT_EQ(pool->SetProperties(&again, &actual), S_OK);
    ASSERT_EQ(pool->Commit(), S_OK);
    ASSERT_EQ(pool->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    // The size of 32 shows that the new Commit allocated by the new properties and did not keep
    // the old 16-byte buffer.
    EXPECT_EQ(held->GetSize(), 32);
    held->Release();
    pool->Decommit();
}

TEST(Allocator, PropertyRefusals) {
    ComPtr<IMemAllocator> pool;
    ASSERT_EQ(CMemAllocator::Create(pool.Put()), S_OK);
    // A pool without properties has no sizes to allocate by, so Commit is refused.
    EXPECT_EQ(pool->Commit(), VFW_E_SIZENOTSET);
    struct Case {
        ALLOCATOR_PROPERTIES request;
        HRESULT result;
    };
    // The fields are count, size, alignment and prefix. Alignments of 3 and 0 are no powers of
    // two, and a count or size of 0 is invalid. The accepted row must stay last, because the
    // Commit below relies on its properties.
    const Case cases[] = {
        {{1, 16, 3, 0}, VFW_E_BADALIGN}, {{1, 16, 0, 0}, VFW_E_BADALIGN}, {{0, 16, 1, 0}, E_INVALIDARG},
        {{1, 0, 1, 0}, E_INVALIDARG},    {{2, 16, 16, 4}, S_OK},
    };
    for (const Case& c : cases) {
        ALLOCATOR_PROPERTIES request = c.request;
        ALLOCATOR_PROPERTIES actual{};
        EXPECT_EQ(pool->SetProperties(&request, &actual), c.result) << request.cbAlign << " " << request.cBuffers;
    }
    ASSERT_EQ(pool->Commit(), S_OK);
    ALLOCATOR_PROPERTIES request{1, 16, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    // The request is valid in itself; it is refused only because the pool is committed.
    EXPECT_EQ(pool->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
    IMediaSample* sample = nullptr;
    pool->Decommit();
    // Without a commit GetBuffer fails straight away, even though the call did not ask for
    // AM_GBF_NOWAIT.
    EXPECT_EQ(pool->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
}

TEST(Allocator, BuffersAreAlignedAfterTheirPrefix) {
    // Three buffers of 100 bytes, aligned to 64, with a prefix of 8 bytes. The alignment applies
    // to the data pointer, not to the start of the prefix.
    ComPtr<IMemAllocator> pool = Pool(3, 100, 64, 8);
    ASSERT_EQ(pool->Commit(), S_OK);
    IMediaSample* samples[3] = {};
    // The three samples are held together, so each pass gets a different buffer of the pool.
    for (IMediaSample*& s : samples) {
        ASSERT_EQ(pool->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        s->GetPointer(&data);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
        // The write starts 8 bytes before the data and covers 8 + 100 = 108 bytes, which touches
        // both ends of the buffer.
        std::memset(data - 8, 0xAB, 108);  // prefix and data belong to the buffer
    }
    for (IMediaSample* s : samples) {
        s->Release();
    }
    pool->Decommit();
}

TEST(Sample, TimesTypeLengthAndFlags) {
    ComPtr<IMemAllocator> pool = Pool(1, 16);
    ASSERT_EQ(pool->Commit(), S_OK);
    REFERENCE_TIME start = 10;
    REFERENCE_TIME end = 20;
    IMediaSample* sample = nullptr;
    // The flags set the state of the sample: a skipped previous frame makes it a discontinuity,
    // and AM_GBF_NOTASYNCPOINT clears the sync point.
    ASSERT_EQ(pool->GetBuffer(&sample, &start, &end, AM_GBF_PREVFRAMESKIPPED | AM_GBF_NOTASYNCPOINT), S_OK);
    REFERENCE_TIME s = 0;
    REFERENCE_TIME e = 0;
    EXPECT_EQ(sample->GetTime(&s, &e), S_OK);
    EXPECT_EQ(s, 10);
    EXPECT_EQ(e, 20);
    EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample->SetTime(&start, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&s, &e), VFW_S_NO_STOP_TIME);
    // Without an end time, GetTime reports the start plus one: 10 + 1 = 11.
    EXPECT_EQ(e, 11);
    // A null start clears both times, so the next GetTime fails instead of returning old values.
    sample->SetTime(nullptr, nullptr);
    EXPECT_EQ(sample->GetTime(&s, &e), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->GetMediaTime(&s, &e), VFW_E_MEDIA_TIME_NOT_SET);

    // The pointer starts as a non-null dummy that is never dereferenced, so the null found
    // afterwards proves that GetMediaType wrote it along with S_FALSE.
    AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
    EXPECT_EQ(type, nullptr);
    CMediaType changed = VideoType(MEDIASUBTYPE_RGB24);
    ASSERT_EQ(sample->SetMediaType(&changed), S_OK);
    ASSERT_EQ(sample->GetMediaType(&type), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_RGB24);
    // GetMediaType hands out an allocated copy, which the caller must free.
    DeleteMediaType(type);

    // The length starts at the full buffer size. 17 exceeds the 16 bytes and -1 is negative; both
    // get the same error.
    EXPECT_EQ(sample->GetActualDataLength(), 16);
    EXPECT_EQ(sample->SetActualDataLength(17), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(4), S_OK);
    sample->Release();

    // A sample comes back fresh.
    ASSERT_EQ(pool->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetTime(&s, &e), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
    EXPECT_EQ(sample->GetActualDataLength(), 16);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    sample->Release();
    pool->Decommit();
}

// ------------------------------------------------------------------ granting less

// A receiver's allocator that never grants more than 8 bytes a buffer.
class StingyAllocator final : public CMemAllocator {
public:
    StingyAllocator() : CMemAllocator(L"stingy allocator", nullptr, nullptr) {}
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        // The cap is applied to a copy, so the caller's request stays as it was. The base class
        // then reports the smaller size in actual, and the caller must compare the two to notice
        // it: a request for 100 bytes succeeds with 8.
        ALLOCATOR_PROPERTIES capped = *request;
        capped.cbBuffer = std::min<LONG>(capped.cbBuffer, 8);
        return CMemAllocator::SetProperties(&capped, actual);
    }
};

// A renderer that takes any type and ignores the samples. It exists to offer the capped allocator
// through its input pin when a source connects.
class StingyRenderer final : public CBaseRenderer {
public:
    class Pin final : public CRendererInputPin {
    public:
        explicit Pin(CBaseRenderer* r) : CRendererInputPin(r, &hr_) {}
        HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
            auto* stingy = new StingyAllocator();
            // Each call makes a new allocator, and this query takes the first reference to it on
            // behalf of the caller.
            return stingy->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
        }

    private:
        HRESULT hr_ = S_OK;
    };
    StingyRenderer() : CBaseRenderer(CLSID_ToyRenderer, L"stingy renderer", nullptr, nullptr) {
        // The pin is replaced during construction, so it is in place before anything can connect.
        ReplaceInputPin(new Pin(this));
    }
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

TEST(Allocator, AGrantOfLessIsRefusedAndTheSourceFallsBackToItsOwn) {
    ComPtr<StingyAllocator> stingy;
    stingy.Attach(new StingyAllocator());
    // Attach takes over a reference without adding one, and a new object has none yet. This call
    // supplies the reference that the ComPtr releases at the end.
    stingy->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES request{0, 0, 1, 0};
    ComPtr<ToySource> source;
    source.Attach(ToySource::Create());
    // SetProperties itself succeeds with 8 bytes; it is the source that finds the grant too small
    // and turns it into E_FAIL.
    EXPECT_EQ(source->Pin()->DecideBufferSize(stingy.Get(), &request), E_FAIL);

    ComPtr<StingyRenderer> renderer;
    renderer.Attach(new StingyRenderer());
    renderer->NonDelegatingAddRef();
    ASSERT_EQ(ConnectFilters(source.Get(), 0, renderer.Get(), 0), S_OK);
    // Both pins use the source's own allocator, which granted the full size.
    ASSERT_NE(source->Pin()->Allocator(), nullptr);
    // Both ends must share one allocator. The granted size checked below tells that it is not the
    // renderer's, which could not exceed 8 bytes.
    EXPECT_EQ(source->Pin()->Allocator(), renderer->InputPin()->Allocator());
    ALLOCATOR_PROPERTIES granted{};
    source->Pin()->Allocator()->GetProperties(&granted);
    EXPECT_EQ(granted.cbBuffer, kSampleBytes);
    // Disconnect breaks only the end it is called on, so both pins need the call.
    static_cast<IPin*>(source->Pin())->Disconnect();
    static_cast<IPin*>(renderer->InputPin())->Disconnect();
}

}  // namespace
