// Connecting pins: the type chosen for each offer, rule and given type; the
// refusals; undoing a failed connection on both sides; reconnection while
// active; pin information; and the pin and type enumerators.
#include <gtest/gtest.h>

#include "platform/com/ComPtr.h"
#include "platform/com/Runtime.h"
#include "tests/platform/graph/ToyFilters.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

// The type a connection took, or the failure.
struct Outcome {
    HRESULT result;
    // Stays GUID_NULL when the connection fails, which is why the failing rows of the table expect
    // GUID_NULL here.
    GUID subtype;
};

// Connects pin 0 of a new source to pin 0 of a new renderer and undoes it again. Besides returning
// the outcome it checks both sides: after a success the two pins must report the same subtype, and
// after a failure neither may still count as connected, so the refused rows of the table also test
// the undoing.
Outcome ConnectWith(SourceSettings source, RendererSettings renderer, const CMediaType* given) {
    ComPtr<ToySource> up;
    up.Attach(ToySource::Create(std::move(source)));
    ComPtr<ToyRenderer> down;
    down.Attach(ToyRenderer::Create(std::move(renderer)));
    const HRESULT hr = ConnectFilters(up.Get(), 0, down.Get(), 0, given);
    Outcome outcome{hr, GUID_NULL};
    if (SUCCEEDED(hr)) {
        // ConnectionMediaType fills in a copy that belongs to the caller, format block included,
        // so both copies need FreeMediaType once the subtype is taken.
        AM_MEDIA_TYPE out{};
        AM_MEDIA_TYPE in{};
        EXPECT_EQ(up->Pin()->ConnectionMediaType(&out), S_OK);
        EXPECT_EQ(down->InputPin()->ConnectionMediaType(&in), S_OK);
        EXPECT_EQ(out.subtype, in.subtype);
        outcome.subtype = out.subtype;
        FreeMediaType(out);
        FreeMediaType(in);
        // Disconnecting one pin leaves its peer connected, so both sides are broken before the
        // filters go.
        up->Pin()->Disconnect();
        down->InputPin()->Disconnect();
    } else {
        EXPECT_FALSE(up->Pin()->IsConnected());
        EXPECT_FALSE(down->InputPin()->IsConnected());
    }
    return outcome;
}

struct NegotiationCase {
    const char* name;
    std::vector<GUID> rendererAccepts;  // empty: any video
    bool rendererOffersUyvy;
    // Lets the source take UYVY although it does not offer it. With rendererOffersUyvy this
    // decides whether a type proposed by the receiver can win.
    bool sourceAcceptsUyvy;
    int given;  // 0 none, 1 full YUY2, 2 full RGB24, 3 major Video, 4 major Audio, 5 Video/RGB24, 6 Video/UYVY
    HRESULT result;
    GUID subtype;
};

// Builds the type passed to the connection. Kinds 1 and 2 are complete types, to be tried as they
// are. The others name a major type, and for 5 and 6 a subtype, but no format, so they act as a
// filter on the types the pins offer. Kind 0 also ends in the default branch, but the test then
// passes null instead.
CMediaType Given(int kind) {
    CMediaType major(&MEDIATYPE_Video);
    switch (kind) {
        case 1:
            return VideoType(MEDIASUBTYPE_YUY2);
        case 2:
            return VideoType(MEDIASUBTYPE_RGB24);
        case 4:
            return CMediaType(&MEDIATYPE_Audio);
        case 5:
            major.SetSubtype(&MEDIASUBTYPE_RGB24);
            return major;
        case 6:
            major.SetSubtype(&MEDIASUBTYPE_UYVY);
            return major;
        default:
            return major;
    }
}

// The source offers YUY2, then RGB24. A renderer accepting just UYVY refuses both; its own offer
// of UYVY is then tried, and succeeds only if the source accepts it, otherwise the result is
// VFW_E_NO_ACCEPTABLE_TYPES. A complete type gets no such fallback: in FullTypeTriedAlone YUY2 is
// refused with VFW_E_TYPE_NOT_ACCEPTED, although the source also offers the RGB24 that the
// renderer would take.
const NegotiationCase kCases[] = {
    {"NullFirstOutputTypeAccepted", {MEDIASUBTYPE_YUY2}, false, false, 0, S_OK, MEDIASUBTYPE_YUY2},
    {"NullSecondOutputType", {MEDIASUBTYPE_RGB24}, false, false, 0, S_OK, MEDIASUBTYPE_RGB24},
    {"NullReceiverTypeAfterOutputs", {MEDIASUBTYPE_UYVY}, true, true, 0, S_OK, MEDIASUBTYPE_UYVY},
    {"NullReceiverTypeTheOutputRefuses", {MEDIASUBTYPE_UYVY}, true, false, 0, VFW_E_NO_ACCEPTABLE_TYPES, GUID_NULL},
    {"NullNothingAccepted", {MEDIASUBTYPE_Y411}, false, false, 0, VFW_E_NO_ACCEPTABLE_TYPES, GUID_NULL},
    {"FullTypeTriedAlone", {MEDIASUBTYPE_RGB24}, false, false, 1, VFW_E_TYPE_NOT_ACCEPTED, GUID_NULL},
    {"FullSecondTypeWinsOverFirst", {}, false, false, 2, S_OK, MEDIASUBTYPE_RGB24},
    {"MajorOnlyTakesFirstOutputType", {}, false, false, 3, S_OK, MEDIASUBTYPE_YUY2},
    {"MajorOnlyAfterRefusedFirst", {MEDIASUBTYPE_RGB24}, false, false, 3, S_OK, MEDIASUBTYPE_RGB24},
    {"MajorMatchingNoType", {}, false, false, 4, VFW_E_NO_ACCEPTABLE_TYPES, GUID_NULL},
    {"MajorAndSubtype", {}, false, false, 5, S_OK, MEDIASUBTYPE_RGB24},
    {"MajorAndSubtypeFromReceiver", {}, true, true, 6, S_OK, MEDIASUBTYPE_UYVY},
};

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(Negotiation, ChoosesTheTypeOrFails) {
    const NegotiationCase& c = GetParam();
    SourceSettings source;
    // The order matters: when the renderer accepts any video and the given type does not decide,
    // the first entry, YUY2, must win.
    source.offered = {VideoType(MEDIASUBTYPE_YUY2), VideoType(MEDIASUBTYPE_RGB24)};
    if (c.sourceAcceptsUyvy) {
        source.accepted = {VideoType(MEDIASUBTYPE_UYVY)};
    }
    RendererSettings renderer;
    renderer.acceptedSubtypes = c.rendererAccepts;
    if (c.rendererOffersUyvy) {
        renderer.offered = {VideoType(MEDIASUBTYPE_UYVY)};
    }
    const CMediaType given = Given(c.given);
    // Null and a type holding just a major type are different requests, so kind 0 must not pass
    // the address of the built type.
    const Outcome outcome = ConnectWith(source, renderer, c.given == 0 ? nullptr : &given);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.subtype, c.subtype);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, Negotiation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives each test a new, unconnected source and renderer with default settings. Tests that need
// other settings replace one of them before using its pin.
class Pins : public ::testing::Test {
protected:
    void SetUp() override {
        source_.Attach(ToySource::Create());
        renderer_.Attach(ToyRenderer::Create());
    }
    // Looks the pin up in source_ on each call, so it follows a source replaced during the test.
    // The pointer is borrowed: no reference is added for the caller. In() works the same way for
    // the renderer.
    IPin* Out() { return static_cast<IPin*>(source_->Pin()); }
    IPin* In() { return static_cast<IPin*>(renderer_->InputPin()); }

    ComPtr<ToySource> source_;
    ComPtr<ToyRenderer> renderer_;
};

TEST_F(Pins, AFailedCompletionLeavesNeitherSideConnected) {
    RendererSettings failing;
    failing.failCompleteConnect = true;
    renderer_.Attach(ToyRenderer::Create(failing));
    // The types agree here and the connection fails in its last step, so the renderer's own error
    // comes back and both pins have state to undo.
    EXPECT_EQ(Out()->Connect(In(), nullptr), E_UNEXPECTED);
    ComPtr<IPin> peer;
    EXPECT_EQ(Out()->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(In()->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
    AM_MEDIA_TYPE type{};
    EXPECT_EQ(In()->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
    // The source's allocator was given back: connecting to a good renderer works.
    ComPtr<ToyRenderer> good;
    good.Attach(ToyRenderer::Create());
    EXPECT_EQ(Out()->Connect(static_cast<IPin*>(good->InputPin()), nullptr), S_OK);
    Out()->Disconnect();
}

TEST_F(Pins, RefusalsOfConnect) {
    ComPtr<ToySource> other;
    other.Attach(ToySource::Create());
    // Two output pins cannot be joined; the direction is refused before any type matters.
    EXPECT_EQ(Out()->Connect(static_cast<IPin*>(other->Pin()), nullptr), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(Out()->Connect(nullptr, nullptr), E_POINTER);
    ASSERT_EQ(Out()->Connect(In(), nullptr), S_OK);
    ComPtr<ToyRenderer> second;
    second.Attach(ToyRenderer::Create());
    // A connected pin refuses a second peer from either end: here the output is taken, in the next
    // check the input.
    EXPECT_EQ(Out()->Connect(static_cast<IPin*>(second->InputPin()), nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(static_cast<IPin*>(other->Pin())->Connect(In(), nullptr), VFW_E_ALREADY_CONNECTED);
    // Disconnect breaks one side only.
    EXPECT_EQ(In()->Disconnect(), S_OK);
    // The source still counts as connected after its peer has let go, so it needs a Disconnect of
    // its own. A second Disconnect on the input answers S_FALSE, which is a success code meaning
    // there was nothing to break.
    EXPECT_TRUE(source_->Pin()->IsConnected());
    EXPECT_EQ(In()->Disconnect(), S_FALSE);
    EXPECT_EQ(Out()->Disconnect(), S_OK);
}

TEST_F(Pins, ActiveFiltersRefuseUnlessReconnectionIsAllowed) {
    // A paused filter is already active, so one paused side is enough to refuse. The end of the
    // test repeats this with the source paused instead.
    renderer_->Pause();
    EXPECT_EQ(Out()->Connect(In(), nullptr), VFW_E_NOT_STOPPED);
    EXPECT_FALSE(source_->Pin()->IsConnected());
    renderer_->Stop();

    RendererSettings reconnecting;
    reconnecting.reconnectWhenActive = true;
    ComPtr<ToyRenderer> active;
    active.Attach(ToyRenderer::Create(reconnecting));
    active->Pause();
    EXPECT_EQ(Out()->Connect(static_cast<IPin*>(active->InputPin()), nullptr), S_OK);
    // The permission covers connecting only: even this renderer's pin cannot be disconnected until
    // the filter is stopped.
    EXPECT_EQ(static_cast<IPin*>(active->InputPin())->Disconnect(), VFW_E_NOT_STOPPED);
    active->Stop();
    static_cast<IPin*>(active->InputPin())->Disconnect();
    Out()->Disconnect();

    source_->Pause();
    EXPECT_EQ(Out()->Connect(In(), nullptr), VFW_E_NOT_STOPPED);
    source_->Stop();
}

TEST_F(Pins, InformationIdsAndAcceptance) {
    PIN_INFO info{};
    // AddRef returns the count after adding, so one less is the count before the call. The Release
    // on the next line takes the extra reference back, leaving the count unchanged.
    const ULONG before = static_cast<IBaseFilter*>(source_.Get())->AddRef() - 1;
    static_cast<IBaseFilter*>(source_.Get())->Release();
    ASSERT_EQ(Out()->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(source_.Get()));
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_STREQ(info.achName, L"Out");
    // QueryPinInfo hands out pFilter with a reference of its own, hence one more than before. The
    // caller must release it, as is done below through info.pFilter.
    EXPECT_EQ(static_cast<IBaseFilter*>(source_.Get())->AddRef() - 1, before + 1);
    static_cast<IBaseFilter*>(source_.Get())->Release();
    info.pFilter->Release();

    LPWSTR id = nullptr;
    ASSERT_EQ(In()->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"In");
    ComPtr<IPin> found;
    EXPECT_EQ(renderer_->FindPin(id, found.Put()), S_OK);
    EXPECT_EQ(found.Get(), In());
    // QueryId allocates the string for the caller, who frees it after its last use, here the
    // lookup by FindPin.
    CoTaskMemFree(id);
    EXPECT_EQ(renderer_->FindPin(L"Out", found.Put()), VFW_E_NOT_FOUND);

    const CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2);
    const CMediaType rgb = VideoType(MEDIASUBTYPE_RGB24);
    EXPECT_EQ(In()->QueryAccept(&yuy2), S_OK);
    // S_FALSE is a refusal and not an error, and SUCCEEDED would be true for it, so the exact code
    // is compared.
    EXPECT_EQ(In()->QueryAccept(&rgb), S_FALSE);

    // A pin answers its filter's count and its own interfaces.
    ComPtr<IMemInputPin> memInput;
    EXPECT_EQ(In()->QueryInterface(QN_IID_PPV_ARGS(memInput.Put())), S_OK);
    ComPtr<IMemInputPin> none;
    EXPECT_EQ(Out()->QueryInterface(QN_IID_PPV_ARGS(none.Put())), E_NOINTERFACE);
}

// ------------------------------------------------------------------ enumerators

std::vector<std::wstring> PinNames(IEnumPins* pins) {
    std::vector<std::wstring> names;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    // The loop ends on any answer but S_OK. An enumerator out of step with its filter therefore
    // gives a short or empty list, not an error.
    while (pins->Next(1, &pin, &fetched) == S_OK) {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo added a reference to the filter and Next one to the pin; both are given
        // back here. The name is an array inside info, so it stays readable after the release.
        info.pFilter->Release();
        names.emplace_back(info.achName);
        pin->Release();
    }
    return names;
}

TEST_F(Pins, PinEnumeratorCountsSkipsClonesAndNoticesANewPin) {
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(source_->EnumPins(pins.Put()), S_OK);
    IPin* batch[3] = {};
    // Starts at a value the call cannot yield, so that a count left unwritten would show.
    ULONG fetched = 9;
    EXPECT_EQ(pins->Next(3, batch, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    batch[0]->Release();
    // Leaving out the fetched count is allowed only when asking for a single item, since otherwise
    // the caller could not tell how many arrived.
    EXPECT_EQ(pins->Next(2, batch, nullptr), E_INVALIDARG);
    EXPECT_EQ(pins->Reset(), S_OK);
    // Skipping 2 of 1 pins answers S_FALSE and leaves the enumerator at the end, so the next call
    // fetches 0.
    EXPECT_EQ(pins->Skip(2), S_FALSE);
    EXPECT_EQ(pins->Next(1, batch, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    pins->Reset();
    ComPtr<IEnumPins> copy;
    ASSERT_EQ(pins->Clone(copy.Put()), S_OK);
    EXPECT_EQ(PinNames(copy.Get()), std::vector<std::wstring>{L"Out"});

    // The new pin makes the enumerator stale: Next, Skip and Clone all refuse until Reset takes up
    // the new pin list and starts again at the first pin.
    source_->AddSecondPin();
    EXPECT_EQ(pins->Next(1, batch, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Clone(copy.Put()), VFW_E_ENUM_OUT_OF_SYNC);
    pins->Reset();
    EXPECT_EQ(PinNames(pins.Get()), (std::vector<std::wstring>{L"Out", L"Out 2"}));
}

TEST_F(Pins, TypeEnumeratorCountsSkipsClonesAndNoticesAChange) {
    // Two different types make the position visible: after a skip of one, the next subtype must be
    // RGB24.
    SourceSettings two;
    two.offered = {VideoType(MEDIASUBTYPE_YUY2), VideoType(MEDIASUBTYPE_RGB24)};
    source_.Attach(ToySource::Create(two));
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(Out()->EnumMediaTypes(types.Put()), S_OK);
    AM_MEDIA_TYPE* batch[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(4, batch, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(batch[0]->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(batch[1]->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(batch[1]->cbFormat, sizeof(VIDEOINFOHEADER));
    // Next allocates both the structure and its format block, and DeleteMediaType frees the two;
    // FreeMediaType would leave the structure.
    DeleteMediaType(batch[0]);
    DeleteMediaType(batch[1]);

    types->Reset();
    EXPECT_EQ(types->Skip(1), S_OK);
    ComPtr<IEnumMediaTypes> copy;
    // The copy starts at the original's position, 1, and then moves by itself. The original stays
    // at 1, so its Skip(5) runs past the one type left and answers S_FALSE.
    ASSERT_EQ(types->Clone(copy.Put()), S_OK);
    ASSERT_EQ(copy->Next(1, batch, &fetched), S_OK);
    EXPECT_EQ(batch[0]->subtype, MEDIASUBTYPE_RGB24);
    DeleteMediaType(batch[0]);
    EXPECT_EQ(types->Skip(5), S_FALSE);
    EXPECT_EQ(types->Next(1, batch, &fetched), S_FALSE);

    // The version alone makes the enumerator stale, even though the offered types are the same as
    // before.
    source_->Pin()->IncrementTypeVersion();
    EXPECT_EQ(types->Next(1, batch, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(types->Reset(), S_OK);
    ASSERT_EQ(types->Next(1, batch, &fetched), S_OK);
    DeleteMediaType(batch[0]);
}

}  // namespace
