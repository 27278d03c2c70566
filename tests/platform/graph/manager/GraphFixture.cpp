/*
 * Supplies the filters that the graph manager's tests connect, seek and stop, and the Graph
 * wrapper that drives them. Each frame carries a number written into its sample; sources count it
 * up and converters copy it, so a test can tell which frames came through. RegisteredFilters makes
 * converters and the file source creatable by class id, from static tables that tie class,
 * creating function and pin types together. The seekable pin shares its positions, rate and frame
 * number between callers and its worker thread under the filter's state lock, and a seek stops and
 * restarts the worker around the change.
 */
#include "tests/platform/graph/manager/GraphFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/com/ClassFactory.h"
#include "platform/com/ServerRegistration.h"

namespace qn::graph::test {

using com::ComPtr;

// ------------------------------------------------------------------ converter

Converter::Converter(REFCLSID clsid, const GUID& in, const GUID& out, std::string name, StateJournal* journal)
    : CTransformFilter(L"converter", nullptr, clsid), in_(in), out_(out), name_(std::move(name)), journal_(journal) {}

// The object starts with no references, so the one taken here belongs to the caller, who can adopt
// it with ComPtr::Attach.
Converter* Converter::Create(const GUID& in, const GUID& out, std::string name, StateJournal* journal) {
    auto* c = new Converter(CLSID_ToyTransform, in, out, std::move(name), journal);
    c->NonDelegatingAddRef();
    return c;
}

HRESULT Converter::CheckInputType(const CMediaType* type) {
    return type->majortype == MEDIATYPE_Video && type->subtype == in_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Converter::CheckTransform(const CMediaType* input, const CMediaType* output) {
    return input->subtype == in_ && output->subtype == out_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Sets count and size over whatever the downstream pin asked for; alignment and prefix in the
// request stay as they came.
HRESULT Converter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 2;
    request->cbBuffer = kSampleBytes;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT Converter::GetMediaType(int position, CMediaType* type) { return TypeAt({VideoType(out_)}, position, type); }

HRESULT Converter::Transform(IMediaSample* input, IMediaSample* output) {
    // No pixels are converted: the frame number alone is carried to the output sample.
    WriteSampleNumber(output, SampleNumber(input));
    return S_OK;
}

HRESULT Converter::Stop() {
    // Written before the base class acts, so the journal shows the order in which filters were
    // called, whatever the base returns. The journal is not owned and must outlive the filter;
    // converters made through the class tables have none.
    if (journal_ != nullptr) {
        journal_->Add("Stop " + name_);
    }
    return CTransformFilter::Stop();
}

HRESULT Converter::Pause() {
    if (journal_ != nullptr) {
        journal_->Add("Pause " + name_);
    }
    return CTransformFilter::Pause();
}

HRESULT Converter::Run(REFERENCE_TIME start) {
    if (journal_ != nullptr) {
        journal_->Add("Run " + name_);
    }
    return CTransformFilter::Run(start);
}

// ------------------------------------------------------------------ toy file source

namespace {

class ToyFilePin final : public CSourceStream {
public:
    ToyFilePin(CSource* filter, HRESULT* result) : CSourceStream(L"toy file pin", result, filter, L"Output") {}
    HRESULT FillBuffer(IMediaSample* sample) override {
        // Frames 0, 1 and 2 go out; the fourth call returns S_FALSE, on which the base class ends
        // the stream.
        if (sent_ >= 3) {
            return S_FALSE;
        }
        WriteSampleNumber(sample, sent_++);
        return S_OK;
    }
    HRESULT GetMediaType(CMediaType* type) override { return type->Set(VideoType(MEDIASUBTYPE_UYVY)); }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 2;
        request->cbBuffer = kSampleBytes;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }

private:
    int sent_ = 0;
};

class ToyFileSource final : public CSource, public IFileSourceFilter {
public:
    ToyFileSource() : CSource(L"toy file source", nullptr, CLSID_ToyFileSource) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IFileSourceFilter) {
            // The cast picks the IFileSourceFilter part of the object; a void pointer to any other
            // base would give the caller the wrong method table.
            return GetInterface(static_cast<IFileSourceFilter*>(this), object);
        }
        return CSource::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, const AM_MEDIA_TYPE*) override {
        if (fileName == nullptr) {
            return E_POINTER;
        }
        file_ = fileName;
        HRESULT hr = S_OK;
        // The base constructor adds the pin to this filter, which then owns it, so the pointer is
        // not kept. Before Load the filter has no pin.
        new ToyFilePin(this, &hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }

private:
    std::wstring file_;
};

// The kind is a template argument because the factory entry takes a plain function, whose
// signature has no room for it. Unlike Converter::Create, no reference is added here.
template <Kind K>
CUnknown* CreateConverter(IUnknown*, HRESULT*) {
    switch (K) {
        case Kind::Normal:
            return new Converter(CLSID_ConverterNormal, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YUY2);
        case Kind::Preferred:
            return new Converter(CLSID_ConverterPreferred, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YUY2);
        case Kind::DoNotUse:
            return new Converter(CLSID_ConverterDoNotUse, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YUY2);
        default:
            return new Converter(CLSID_ConverterStage, MEDIASUBTYPE_Y411, MEDIASUBTYPE_UYVY);
    }
}

CUnknown* CreateToyFileSource(IUnknown*, HRESULT*) { return new ToyFileSource(); }

const com::PinTypeSetup kUyvyIn{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY};
const com::PinTypeSetup kYuy2Out{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2};
const com::PinTypeSetup kY411In{&MEDIATYPE_Video, &MEDIASUBTYPE_Y411};
const com::PinTypeSetup kUyvyOut{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY};
const com::PinSetup kUyvyToYuy2Pins[] = {
    {L"XForm In", false, false, false, false, nullptr, nullptr, 1, &kUyvyIn},
    {L"XForm Out", false, true, false, false, nullptr, nullptr, 1, &kYuy2Out},
};
const com::PinSetup kY411ToUyvyPins[] = {
    {L"XForm In", false, false, false, false, nullptr, nullptr, 1, &kY411In},
    {L"XForm Out", false, true, false, false, nullptr, nullptr, 1, &kUyvyOut},
};
const com::PinSetup kFilePins[] = {
    {L"Output", false, true, false, false, nullptr, nullptr, 1, &kUyvyOut},
};
// Rows follow the order of Kind, and kFactories refers to them by index. The first three do the
// same conversion and differ in merit. Stage gives the UYVY that they take, so going from Y411 to
// YUY2 needs two converters in a row.
const com::FilterSetup kSetups[] = {
    {&CLSID_ConverterNormal, L"Normal Converter", MERIT_NORMAL, 2, kUyvyToYuy2Pins},
    {&CLSID_ConverterPreferred, L"Preferred Converter", MERIT_PREFERRED, 2, kUyvyToYuy2Pins},
    {&CLSID_ConverterDoNotUse, L"Unused Converter", MERIT_DO_NOT_USE, 2, kUyvyToYuy2Pins},
    {&CLSID_ConverterStage, L"Stage Converter", MERIT_NORMAL, 2, kY411ToUyvyPins},
};
// Automatic connection passes over filters of this merit; the extension list in kFileFactory is
// what ties the source to its files.
const com::FilterSetup kFileSetup{&CLSID_ToyFileSource, L"Toy File Source", MERIT_DO_NOT_USE, 1, kFilePins};
const wchar_t* const kToyExtensions[] = {L".toy", nullptr};

// RegisteredFilters indexes this table with the value of Kind, so the rows must keep the enum's
// order: Stage is 3 and picks the fourth row. Count has no row and must not be passed.
const com::FactoryEntry kFactories[] = {
    {L"Normal Converter", &CLSID_ConverterNormal, &CreateConverter<Kind::Normal>, &kSetups[0]},
    {L"Preferred Converter", &CLSID_ConverterPreferred, &CreateConverter<Kind::Preferred>, &kSetups[1]},
    {L"Unused Converter", &CLSID_ConverterDoNotUse, &CreateConverter<Kind::DoNotUse>, &kSetups[2]},
    {L"Stage Converter", &CLSID_ConverterStage, &CreateConverter<Kind::Stage>, &kSetups[3]},
};
const com::FactoryEntry kFileFactory{L"Toy File Source", &CLSID_ToyFileSource, &CreateToyFileSource, &kFileSetup,
                                     kToyExtensions};

}  // namespace

RegisteredFilters::RegisteredFilters(std::vector<Kind> kinds, bool fileSource) {
    std::vector<const com::FactoryEntry*> entries;
    for (Kind k : kinds) {
        entries.push_back(&kFactories[static_cast<int>(k)]);
    }
    if (fileSource) {
        entries.push_back(&kFileFactory);
    }
    std::vector<com::ServerClass> classes;
    for (const com::FactoryEntry* e : entries) {
        DWORD cookie = 0;
        // One call for each class gives each its own cookie for the destructor. gtest's ASSERT
        // macros cannot be used in a constructor, hence EXPECT.
        EXPECT_EQ(com::RegisterClassesInProcess(e, 1, &cookie), S_OK);
        cookies_.push_back(cookie);
        classes.push_back({e->clsid, e->name, e->filter, e->extensions});
    }
    EXPECT_EQ(com::RegisterServerClasses(L"/nonexistent/toy-filters.so", classes.data(), classes.size()), S_OK);
}

// Takes back the in-process class objects; the registry entries are not touched here.
RegisteredFilters::~RegisteredFilters() {
    for (DWORD cookie : cookies_) {
        CoRevokeClassObject(cookie);
    }
}

// ------------------------------------------------------------------ seekable source

SeekablePin::SeekablePin(SeekableSource* filter, HRESULT* result, const wchar_t* name)
    : CSourceStream(L"seekable pin", result, filter, name), source_(filter), stop_(filter->Duration()) {}

HRESULT SeekablePin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return CSourceStream::NonDelegatingQueryInterface(riid, object);
}

HRESULT SeekablePin::GetMediaType(CMediaType* type) { return type->Set(VideoType(source_->Subtype())); }

HRESULT SeekablePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 2;
    request->cbBuffer = kSampleBytes;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

// Runs when the worker thread starts, so a run from stopped begins at start_ again. With kFrame at
// 400000 (75 frames in 3 s), a start_ of 15000000 gives frame 37.
HRESULT SeekablePin::OnThreadCreate() {
    qn::os::ScopedLock lock(source_->StateLock());
    frame_ = static_cast<int>(start_ / kFrame);
    return S_OK;
}

// Runs each time the worker's loop starts, so after a seek too. The values are copied under the
// lock and delivered without it, as the delivery calls into downstream filters.
HRESULT SeekablePin::OnThreadStartPlay() {
    LONGLONG start = 0;
    LONGLONG stop = 0;
    double rate = 1.0;
    {
        qn::os::ScopedLock lock(source_->StateLock());
        start = start_;
        stop = stop_;
        rate = rate_;
    }
    return DeliverNewSegment(start, stop, rate);
}

HRESULT SeekablePin::FillBuffer(IMediaSample* sample) {
    qn::os::ScopedLock lock(source_->StateLock());
    const LONGLONG media = static_cast<LONGLONG>(frame_) * kFrame;
    // The stop position is exclusive: with a stop of 5 * kFrame, frame 4 is the last one sent.
    if (media >= stop_ || media >= source_->Duration()) {
        return S_FALSE;
    }
    WriteSampleNumber(sample, frame_);
    // Times count from the seek point and shrink with the rate: from start 0 at rate 2, frame 1
    // runs from 200000 to 400000. At rate 1, after a seek to 15000000 without the key-frame flag,
    // frame 37 begins at -200000, ahead of the segment's start.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(static_cast<double>(media - start_) / rate_);
    REFERENCE_TIME end = start + static_cast<REFERENCE_TIME>(static_cast<double>(kFrame) / rate_);
    sample->SetTime(&start, &end);
    ++frame_;
    return S_OK;
}

std::vector<SeekablePin::Seek> SeekablePin::Seeks() {
    qn::os::ScopedLock lock(source_->StateLock());
    return seeks_;
}

// Stores the new positions, then restarts the worker if there is one. The state lock is held for
// the short steps only: FillBuffer takes it on the worker thread and CallWorker waits for that
// thread, so holding it across the call could deadlock.
HRESULT SeekablePin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    const DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    {
        qn::os::ScopedLock lock(source_->StateLock());
        if (currentMode == AM_SEEKING_AbsolutePositioning) {
            // Recorded as asked, before the rounding below: a key-frame seek to 15000000 is kept
            // as that, while start_ becomes 37 * 400000 = 14800000.
            seeks_.push_back({*current, currentFlags});
            start_ = *current;
            if ((currentFlags & AM_SEEKING_SeekToKeyFrame) != 0) {
                start_ = start_ / kFrame * kFrame;
            }
        }
        if (stopMode == AM_SEEKING_AbsolutePositioning) {
            stop_ = *stop;
        }
    }
    // A new stop position alone needs no flush, as FillBuffer compares every frame with stop_ and
    // finds the new value by itself.
    if (currentMode == AM_SEEKING_NoPositioning) {
        return S_OK;
    }
    qn::os::ScopedLock lock(lock_);
    if (WorkerExists()) {
        // The order matters. Beginning the flush frees a worker blocked in a delivery downstream,
        // which could otherwise never answer CMD_STOP. The flush ends only once the worker has
        // stopped, so no frame from before the seek can follow it.
        DeliverBeginFlush();
        CallWorker(CMD_STOP);
        DeliverEndFlush();
        ++flushes;
        {
            qn::os::ScopedLock state(source_->StateLock());
            // The thread lives on through a seek and OnThreadCreate does not run again, so the
            // frame is set here while the worker is idle.
            frame_ = static_cast<int>(start_ / kFrame);
        }
        // Starts the loop again, which sends the new segment ahead of its first frame.
        CallWorker(CMD_PAUSE);
    } else {
        qn::os::ScopedLock state(source_->StateLock());
        frame_ = static_cast<int>(start_ / kFrame);
    }
    return S_OK;
}

HRESULT SeekablePin::GetCapabilities(DWORD* capabilities) {
    *capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                    AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}
// The answer is in the mask, from which bits the pin lacks are cleared; the return value is S_OK
// either way.
HRESULT SeekablePin::CheckCapabilities(DWORD* capabilities) {
    DWORD ours = 0;
    GetCapabilities(&ours);
    *capabilities &= ours;
    return S_OK;
}
// S_FALSE is a success code, so callers must compare with S_OK. SetTimeFormat gives a real failure
// for the same formats.
HRESULT SeekablePin::IsFormatSupported(const GUID* format) {
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}
HRESULT SeekablePin::QueryPreferredFormat(GUID* format) {
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}
HRESULT SeekablePin::GetTimeFormat(GUID* format) { return QueryPreferredFormat(format); }
HRESULT SeekablePin::IsUsingTimeFormat(const GUID* format) { return IsFormatSupported(format); }
HRESULT SeekablePin::SetTimeFormat(const GUID* format) {
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : VFW_E_NO_TIME_FORMAT;
}
HRESULT SeekablePin::GetDuration(LONGLONG* duration) {
    *duration = source_->Duration();
    return S_OK;
}
HRESULT SeekablePin::GetStopPosition(LONGLONG* stop) {
    qn::os::ScopedLock lock(source_->StateLock());
    *stop = stop_;
    return S_OK;
}
// Gives the place of the last seek, not the frame being sent: playback moves frame_ and leaves
// start_ alone.
HRESULT SeekablePin::GetCurrentPosition(LONGLONG* current) {
    qn::os::ScopedLock lock(source_->StateLock());
    *current = start_;
    return S_OK;
}
HRESULT SeekablePin::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) { return E_NOTIMPL; }
HRESULT SeekablePin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    GetCurrentPosition(current);
    return GetStopPosition(stop);
}
HRESULT SeekablePin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    *earliest = 0;
    *latest = source_->Duration();
    return S_OK;
}
// Stored without a flush: FillBuffer uses it from its next frame, while downstream hears of it
// with the next new segment.
HRESULT SeekablePin::SetRate(double rate) {
    qn::os::ScopedLock lock(source_->StateLock());
    rate_ = rate;
    return S_OK;
}
HRESULT SeekablePin::GetRate(double* rate) {
    qn::os::ScopedLock lock(source_->StateLock());
    *rate = rate_;
    return S_OK;
}
HRESULT SeekablePin::GetPreroll(LONGLONG* preroll) {
    *preroll = 0;
    return S_OK;
}

SeekableSource::SeekableSource(LONGLONG duration, GUID subtype)
    : CSource(L"seekable source", nullptr, CLSID_SeekableSource), duration_(duration), subtype_(subtype) {
    HRESULT hr = S_OK;
    // Made in the body, once duration_ is set, because the pin's constructor reads Duration() for
    // its first stop position.
    pin_ = new SeekablePin(this, &hr, L"Out");
}

SeekableSource* SeekableSource::Create(LONGLONG duration, GUID subtype) {
    auto* s = new SeekableSource(duration, subtype);
    s->NonDelegatingAddRef();
    return s;
}

// ------------------------------------------------------------------ clock filter

ClockFilter::ClockFilter() : CBaseFilter(L"clock filter", nullptr, &lock_, CLSID_ClockFilter) {
    HRESULT hr = S_OK;
    // With the filter as its owner, the clock's references count on the filter, and both answer as
    // one COM object.
    clock_ = new CManualClock(GetOwner(), &hr);
}

// References to the clock are held on the filter, so no release of the clock's own would delete
// it.
ClockFilter::~ClockFilter() { delete clock_; }

ClockFilter* ClockFilter::Create() {
    auto* f = new ClockFilter();
    f->NonDelegatingAddRef();
    return f;
}

HRESULT ClockFilter::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IReferenceClock) {
        // The non-delegating form is needed: the clock's plain QueryInterface goes to its owner,
        // this filter, and would come back here without end.
        return clock_->NonDelegatingQueryInterface(riid, object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

IReferenceClock* ClockFilter::Clock() { return clock_; }

// ------------------------------------------------------------------ graph

Graph::Graph() {
    EXPECT_EQ(RegisterManagerClasses(), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, builder.PutVoid()),
              S_OK);
    // A failed creation is recorded by EXPECT and leaves builder empty, so the other interfaces
    // can only be asked for when it is set.
    if (builder) {
        builder.As(&control);
        builder.As(&events);
        builder.As(&seeking);
        builder.As(&filter);
    }
}

std::vector<std::wstring> Graph::Names() {
    std::vector<std::wstring> names;
    ComPtr<IEnumFilters> e;
    if (FAILED(builder->EnumFilters(e.Put()))) {
        return names;
    }
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
        FILTER_INFO info{};
        f->QueryFilterInfo(&info);
        // QueryFilterInfo adds a reference to the graph; left unreleased, it would keep the graph
        // alive after the test.
        if (info.pGraph != nullptr) {
            info.pGraph->Release();
        }
        names.emplace_back(info.achName);
        f->Release();
    }
    return names;
}

std::vector<CLSID> Graph::Classes() {
    std::vector<CLSID> classes;
    ComPtr<IEnumFilters> e;
    if (FAILED(builder->EnumFilters(e.Put()))) {
        return classes;
    }
    IBaseFilter* f = nullptr;
    // Next adds a reference to each filter it returns, which is dropped once the class id is
    // copied. Any result but S_OK ends the walk.
    while (e->Next(1, &f, nullptr) == S_OK) {
        CLSID clsid{};
        f->GetClassID(&clsid);
        classes.push_back(clsid);
        f->Release();
    }
    return classes;
}

std::vector<LONG> Graph::Drain() {
    std::vector<LONG> codes;
    LONG code = 0;
    LONG_PTR p1 = 0;
    LONG_PTR p2 = 0;
    // With a timeout of 0, GetEvent fails at once on an empty queue, which ends the loop. Event
    // parameters may hold memory or references, so they are freed before the next event overwrites
    // them.
    while (SUCCEEDED(events->GetEvent(&code, &p1, &p2, 0))) {
        codes.push_back(code);
        events->FreeEventParams(code, p1, p2);
    }
    return codes;
}

FILTER_STATE Graph::State(LONG timeoutMs, HRESULT* result) {
    // No filter state has the value -1, so it shows when GetState wrote nothing.
    OAFilterState state = -1;
    const HRESULT hr = control->GetState(timeoutMs, &state);
    if (result != nullptr) {
        *result = hr;
    }
    return static_cast<FILTER_STATE>(state);
}

// Gives the first input pin, or null if there is none. No reference is added here, so the filter
// must outlive the use of the pointer.
IPin* InputOf(CBaseFilter* filter) {
    for (int i = 0; i < filter->GetPinCount(); ++i) {
        if (filter->GetPin(i)->Direction() == PINDIR_INPUT) {
            return filter->GetPin(i);
        }
    }
    return nullptr;
}

IPin* OutputOf(CBaseFilter* filter, int index) {
    for (int i = 0; i < filter->GetPinCount(); ++i) {
        // The index goes down at output pins only, as && skips the decrement for inputs. With pins
        // in, out, out and index 1, the first output brings it to 0 and the second is returned.
        if (filter->GetPin(i)->Direction() == PINDIR_OUTPUT && index-- == 0) {
            return filter->GetPin(i);
        }
    }
    return nullptr;
}

}  // namespace qn::graph::test
