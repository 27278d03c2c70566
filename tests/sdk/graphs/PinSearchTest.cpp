// Pin searches on scripted filters (no graph): the main picture rather than
// a sub-picture pin that comes first; collectors that find nothing, stop at
// their capacity, keep the last pin's type and hold nothing after a failure;
// a pin's audio subtypes; pins sorted by id; names searched as UTF-8 bytes,
// case-sensitively, within 127 bytes; free and connected pins, the filters
// beyond them, each listed once.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/Runtime.h"
#include "sdk/graphs/DXGraph.h"
#include "tests/platform/graph/ToyFilters.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using qn::graph::test::AudioType;
using qn::graph::test::VideoType;
using namespace qn::graphs::test;

namespace {

// Builds filters from lists of PinScript, runs the static searches of CDXGraph on them and checks
// the result code, the pins handed out and the references left behind. The small helpers make
// media types and pin scripts; Held turns a list of scripts into a filter, whose Pin(i) gives the
// pin to expect, in script order. Pins collected into a raw array each carry a reference, so a
// test releases them before its Held goes out of scope. Pointers held by ComPtr are declared after
// the Held they refer to, or are empty by then, because its destructor expects a single reference.
CMediaType SubpictureType() {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_DVD_SUBPICTURE);
    return type;
}

// The rate is a mark that tells one pin's type from another's. The cast writes into the format
// block in place, so AudioType must supply at least a WAVEFORMATEX; its other fields keep the
// values set there.
CMediaType AudioOfRate(const GUID& subtype, DWORD rate) {
    CMediaType type = AudioType();
    type.SetSubtype(&subtype);
    reinterpret_cast<WAVEFORMATEX*>(type.Format())->nSamplesPerSec = rate;
    return type;
}

// Left without types, the pin offers nothing to a search by type; the id and the failure switch
// keep the defaults of PinScript.
PinScript Input(const std::wstring& name, std::vector<CMediaType> types = {}) {
    PinScript p;
    p.direction = PINDIR_INPUT;
    p.name = name;
    p.types = std::move(types);
    return p;
}

// A null pin gives "(none)", so a search that found nothing can be compared in the same line as
// one that found a pin.
std::wstring NameOf(IPin* pin) {
    PIN_INFO info{};
    if (pin == nullptr || FAILED(pin->QueryPinInfo(&info))) {
        return L"(none)";
    }
    // QueryPinInfo hands out a reference to the owning filter; kept, it would upset the count that
    // Held checks.
    if (info.pFilter != nullptr) {
        info.pFilter->Release();
    }
    return info.achName;
}

// Owns a scripted filter and checks at the end that its references are
// where they started.
struct Held {
    // Attach takes over the reference that Create returns, so this object starts with the one
    // reference the destructor looks for.
    explicit Held(std::vector<PinScript> pins) { filter.Attach(ScriptedFilter::Create(std::move(pins))); }
    // Connections are broken first, because connected pins hold references to each other.
    // Disconnect acts on one end only, so it is called on both. With two connected filters, the
    // one destroyed first undoes the connection for both, and the other finds nothing left to do.
    ~Held() {
        for (int i = 0; i < filter->GetPinCount(); ++i) {
            IPin* pin = filter->Pin(i);
            ComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(peer.Put()))) {
                peer->Disconnect();
                pin->Disconnect();
            }
        }
        EXPECT_EQ(RefsOf(filter->Filter()), 1u);
    }
    IBaseFilter* operator->() const { return filter.Get(); }
    IBaseFilter* Get() const { return filter.Get(); }
    // The pointer is borrowed: tests compare it or pass it on, and do not release it.
    IPin* Pin(int i) const { return filter->Pin(i); }
    ComPtr<ScriptedFilter> filter;
};

TEST(DXGraphPinSearch, TheMainPictureIsFoundWhenASubpicturePinComesFirst) {
    std::vector<PinScript> pins = Outputs({L"Sub-picture"}, {SubpictureType()});
    // This pin offers a sub-picture type as well, after its main video type. The search must
    // accept it for the one type that fits, not reject it for the other.
    std::vector<PinScript> main = Outputs({L"Video"}, {VideoType(MEDIASUBTYPE_MPEG2_VIDEO), SubpictureType()});
    pins.push_back(main[0]);
    Held demux(std::move(pins));
    ComPtr<IPin> pin;
    ASSERT_EQ(CDXGraph::FindMainVideoPin(demux.Get(), pin.Put()), S_OK);
    EXPECT_EQ(pin.Get(), demux.Pin(1));
    // Any video pin would have been the first one.
    ASSERT_EQ(CDXGraph::FindFreePinOfMajorType(demux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Video, pin.Put()), S_OK);
    EXPECT_EQ(pin.Get(), demux.Pin(0));

    Held subpictureOnly(Outputs({L"Sub-picture"}, {SubpictureType()}));
    EXPECT_EQ(CDXGraph::FindMainVideoPin(subpictureOnly.Get(), pin.Put()), E_FAIL);
    // The pointer held a pin of the first filter before the call; a failed search must not leave
    // it there.
    EXPECT_FALSE(pin);
}

TEST(DXGraphPinSearch, CollectorsFindNothingAsSuccessAndStopAtTheirCapacity) {
    Held video(Outputs({L"Video"}, {VideoType(MEDIASUBTYPE_YUY2)}));
    IPin* pins[CDXGraph::kPinListCapacity] = {};
    // Starting from -1 shows that the collector writes the 0 itself when nothing fits.
    int count = -1;
    EXPECT_EQ(CDXGraph::CollectFreePinsOfMajorType(video.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, &count, pins,
                                                   CDXGraph::kPinListCapacity),
              S_OK);
    EXPECT_EQ(count, 0);

    // Twenty audio streams, each of its own rate, into a list of sixteen.
    std::vector<PinScript> scripts;
    for (int i = 0; i < 20; ++i) {
        PinScript p;
        p.name = L"Audio " + std::to_wstring(i);
        // The audio type comes second, so a collector that looked only at each pin's first type
        // would find nothing here.
        p.types = {VideoType(MEDIASUBTYPE_YUY2), AudioOfRate(MEDIASUBTYPE_PCM, 1000 + i)};
        scripts.push_back(std::move(p));
    }
    Held demux(std::move(scripts));
    EXPECT_EQ(CDXGraph::CollectFreePinsOfMajorType(demux.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, &count, pins,
                                                   CDXGraph::kPinListCapacity),
              S_OK);
    ASSERT_EQ(count, 16);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(pins[i], demux.Pin(i));
    }
    // Each collected pin counts as a reference on its filter: 1 of the Held and 16 of the list
    // make 17.
    EXPECT_EQ(RefsOf(demux.Get()), 1u + 16u);  // the four pins past the list are not held
    // The list is full, so every entry may be released without a null check. Clearing the entries
    // leaves no stale pointer for the next call.
    for (IPin*& pin : pins) {
        pin->Release();
        pin = nullptr;
    }

    // The Ex form keeps the type of the last pin it collected, format included.
    CMediaType type;
    // A capacity of 3 takes pins 0, 1 and 2 with the rates 1000, 1001 and 1002, so the type left
    // behind must show 1002.
    EXPECT_EQ(
        CDXGraph::CollectFreePinsOfMajorTypeEx(demux.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, &type, &count, pins, 3),
        S_OK);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
    ASSERT_EQ(type.FormatLength(), sizeof(WAVEFORMATEX));
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(type.Format())->nSamplesPerSec, 1002u);
    for (int i = 0; i < count; ++i) {
        pins[i]->Release();
    }
}

TEST(DXGraphPinSearch, ACollectorThatCannotListATypeHoldsNoPin) {
    std::vector<PinScript> scripts = Outputs({L"A", L"B", L"C"}, {AudioType()});
    // The two pins before this one fit and can already be in the list when the failure comes. The
    // collector then has to release them, clear their entries and set the count back to 0.
    scripts[2].typesFail = true;
    Held demux(std::move(scripts));
    IPin* pins[CDXGraph::kPinListCapacity] = {};
    int count = -1;
    EXPECT_EQ(CDXGraph::CollectFreePinsOfMajorType(demux.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, &count, pins,
                                                   CDXGraph::kPinListCapacity),
              E_FAIL);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pins[0], nullptr);
    EXPECT_EQ(pins[1], nullptr);
    EXPECT_EQ(RefsOf(demux.Get()), 1u);
    ComPtr<IPin> pin;
    // A and B offer audio only, so a search for video gets as far as C, whose types cannot be
    // listed.
    EXPECT_EQ(CDXGraph::FindFreePinOfMajorType(demux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Video, pin.Put()), E_FAIL);
}

TEST(DXGraphPinSearch, APinsAudioSubtypesComeInOrder) {
    // Pin 0 offers a video type and then two audio types; pins 1 and 2, added below, offer video
    // only and fail to list their types. The video type of pin 0 must take up no place in the
    // result.
    std::vector<PinScript> scripts = Outputs(
        {L"Mixed"},
        {VideoType(MEDIASUBTYPE_YUY2), AudioOfRate(MEDIASUBTYPE_AAC, 1), AudioOfRate(MEDIASUBTYPE_DOLBY_AC3, 2)});
    std::vector<PinScript> more = Outputs({L"Video", L"Broken"}, {VideoType(MEDIASUBTYPE_YUY2)});
    more[1].typesFail = true;
    scripts.insert(scripts.end(), more.begin(), more.end());
    Held demux(std::move(scripts));

    GUID subtypes[CDXGraph::kPinListCapacity] = {};
    int count = -1;
    EXPECT_EQ(CDXGraph::GetAudioSubtypes(demux.Pin(0), subtypes, &count, CDXGraph::kPinListCapacity), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(subtypes[0], MEDIASUBTYPE_AAC);
    EXPECT_EQ(subtypes[1], MEDIASUBTYPE_DOLBY_AC3);
    // A list that is too short is cut off and still reported as S_OK; the caller cannot tell from
    // the result that more subtypes exist.
    EXPECT_EQ(CDXGraph::GetAudioSubtypes(demux.Pin(0), subtypes, &count, 1), S_OK);
    EXPECT_EQ(count, 1);
    // S_FALSE means the types were read and none is audio, E_FAIL that they could not be read. The
    // count is 0 in both cases.
    EXPECT_EQ(CDXGraph::GetAudioSubtypes(demux.Pin(1), subtypes, &count, CDXGraph::kPinListCapacity), S_FALSE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CDXGraph::GetAudioSubtypes(demux.Pin(2), subtypes, &count, CDXGraph::kPinListCapacity), E_FAIL);
    EXPECT_EQ(count, 0);

    GUID first = GUID_NULL;
    EXPECT_EQ(CDXGraph::GetAudioSubtype(demux.Pin(0), &first), S_OK);
    EXPECT_EQ(first, MEDIASUBTYPE_AAC);
    // The single form has no S_FALSE: a pin without audio is a failure here.
    EXPECT_EQ(CDXGraph::GetAudioSubtype(demux.Pin(1), &first), E_FAIL);
    // The rate of 48000 differs from the 2 in the pin's own type, and the pin still matches, so
    // the sample rate in the format block plays no part in the comparison.
    const CMediaType ac3 = AudioOfRate(MEDIASUBTYPE_DOLBY_AC3, 48000);
    EXPECT_EQ(CDXGraph::PinOffersType(demux.Pin(0), &ac3), S_OK);
    EXPECT_EQ(CDXGraph::PinOffersType(demux.Pin(1), &ac3), E_FAIL);
}

TEST(DXGraphPinSearch, PinsAreSortedByTheirIds) {
    std::vector<PinScript> scripts = Outputs({L"Audio A", L"Audio B", L"Audio C"}, {AudioType()});
    // Ids are compared as text, not as numbers: "10" sorts before "2" because '1' is less than
    // '2'. Numeric order would give "1", "2", "10".
    scripts[0].id = L"2";
    scripts[1].id = L"10";
    scripts[2].id = L"1";
    Held demux(std::move(scripts));
    IPin* const a = demux.Pin(0);
    IPin* const b = demux.Pin(1);
    IPin* const c = demux.Pin(2);
    // Order 1 sorts upwards and 0 downwards; other values, here 2 and -1, leave the list as it is
    // and still return S_OK.
    const struct {
        int order;
        std::vector<IPin*> sorted;
    } kCases[] = {
        {1, {c, b, a}},  // "1", "10", "2"
        {0, {a, b, c}},  // "2", "10", "1"
        {2, {a, b, c}},  // as given
        {-1, {a, b, c}},
    };
    for (const auto& k : kCases) {
        // The sort works in place, so each case starts from a fresh array.
        IPin* pins[] = {a, b, c};
        EXPECT_EQ(CDXGraph::SortPinsById(pins, 3, k.order), S_OK);
        EXPECT_EQ(std::vector<IPin*>(pins, pins + 3), k.sorted) << "order " << k.order;
    }
    // In the loop the downward result equals the input. Here the ids come in as "1", "2", "10" and
    // must leave as "2", "10", "1", which takes real moves.
    IPin* pins[] = {c, a, b};
    EXPECT_EQ(CDXGraph::SortPinsById(pins, 3, 0), S_OK);
    EXPECT_EQ(std::vector<IPin*>(pins, pins + 3), (std::vector<IPin*>{a, b, c}));
}

TEST(DXGraphPinSearch, NamesAreSearchedAsBytesOfUtf8) {
    std::vector<PinScript> scripts =
        Outputs({L"Video Out", L"\u6355\u83B7", L"MyCapture", L"capture", L"Capture"}, {VideoType(MEDIASUBTYPE_YUY2)});
    // The input pin goes in front, so a search that ignored the direction would return it for the
    // output cases with no text or with "Capture".
    scripts.insert(scripts.begin(), Input(L"Capture In"));
    Held device(std::move(scripts));
    // A null text matches any name, which gives the first free pin of the wanted direction.
    // Otherwise the first pin whose name contains the text wins, even if a later one matches it
    // exactly.
    const struct {
        const char* text;
        BOOL input;
        HRESULT result;
        const wchar_t* found;
    } kCases[] = {
        {nullptr, 0, S_OK, L"Video Out"},
        {nullptr, 1, S_OK, L"Capture In"},
        {"Capture", 0, S_OK, L"MyCapture"},  // anywhere in the name
        {"ture", 0, S_OK, L"MyCapture"},     // at its end
        {"capture", 0, S_OK, L"capture"},    // case counts
        {"Capture", 1, S_OK, L"Capture In"},
        {"\xE6\x8D\x95\xE8\x8E\xB7", 0, S_OK, L"\u6355\u83B7"},
        // The same two characters in the GBK code page never match here.
        {"\xB2\xB6\xBB\xF1", 0, E_FAIL, nullptr},
        {"Preview", 0, E_FAIL, nullptr},
        {"Video", 1, E_FAIL, nullptr},
    };
    for (const auto& c : kCases) {
        ComPtr<IPin> pin;
        EXPECT_EQ(CDXGraph::FindFreePinByName(device.Get(), c.input, c.text, pin.Put()), c.result)
            << (c.text ? c.text : "(null)");
        EXPECT_EQ(NameOf(pin.Get()), c.found != nullptr ? c.found : L"(none)") << (c.text ? c.text : "(null)");
    }

    // 60 two-byte characters and "Capture" fill 127 bytes; one more never matches.
    const std::wstring wide60(60, L'\u00E9');
    // The name that is too long comes first, so the search has to pass over it and go on instead
    // of stopping there.
    Held longNames(Outputs({wide60 + L"\u00E9Capture", wide60 + L"Capture"}, {VideoType(MEDIASUBTYPE_YUY2)}));
    ComPtr<IPin> pin;
    EXPECT_EQ(CDXGraph::FindFreePinByName(longNames.Get(), 0, "Capture", pin.Put()), S_OK);
    EXPECT_EQ(pin.Get(), longNames.Pin(1));
}

TEST(DXGraphPinSearch, FreeAndConnectedPinsAndTheFiltersBeyondThem) {
    Held up(Outputs({L"Out 0", L"Out 1", L"Out 2"}, {VideoType(MEDIASUBTYPE_YUY2)}));
    // Declared after the upstream filter, this one is destroyed first and breaks the connections
    // while both filters still exist.
    Held down({Input(L"In 0"), Input(L"In 1")});
    // Joining outputs 0 and 1 to the two inputs leaves output 2 as the only free pin.
    ASSERT_EQ(qn::graph::test::ConnectFilters(up.filter.Get(), 0, down.filter.Get(), 0), S_OK);
    ASSERT_EQ(qn::graph::test::ConnectFilters(up.filter.Get(), 1, down.filter.Get(), 1), S_OK);

    int count = -1;
    EXPECT_EQ(CDXGraph::CountFreePins(up.Get(), PINDIR_OUTPUT, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(CDXGraph::CountFreePins(down.Get(), PINDIR_INPUT, &count), S_OK);
    EXPECT_EQ(count, 0);
    ComPtr<IPin> pin;
    EXPECT_EQ(CDXGraph::FindFreePin(up.Get(), PINDIR_OUTPUT, pin.Put()), S_OK);
    EXPECT_EQ(pin.Get(), up.Pin(2));
    EXPECT_EQ(CDXGraph::FindFreePin(down.Get(), PINDIR_INPUT, pin.Put()), E_FAIL);
    EXPECT_EQ(CDXGraph::FindConnectedPin(up.Get(), PINDIR_OUTPUT, pin.Put()), S_OK);
    EXPECT_EQ(pin.Get(), up.Pin(0));
    const CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2);
    const CMediaType uyvy = VideoType(MEDIASUBTYPE_UYVY);
    EXPECT_EQ(CDXGraph::FindConnectedPinOfType(up.Get(), PINDIR_OUTPUT, &yuy2, pin.Put()), S_OK);
    EXPECT_EQ(pin.Get(), up.Pin(0));
    EXPECT_EQ(CDXGraph::FindConnectedPinOfType(up.Get(), PINDIR_OUTPUT, &uyvy, pin.Put()), E_FAIL);
    pin = nullptr;

    ComPtr<IBaseFilter> neighbour;
    EXPECT_EQ(CDXGraph::GetNeighbourFilter(down.Get(), PINDIR_INPUT, neighbour.Put()), S_OK);
    EXPECT_EQ(neighbour.Get(), up.Get());
    // The upstream filter has no input pins, so there is no neighbour on that side, and the
    // pointer set by the call before must end up empty.
    EXPECT_EQ(CDXGraph::GetNeighbourFilter(up.Get(), PINDIR_INPUT, neighbour.Put()), E_FAIL);
    EXPECT_FALSE(neighbour);
    EXPECT_EQ(CDXGraph::GetNeighbourFilter(up.Get(), PINDIR_OUTPUT, nullptr), E_POINTER);

    // Joined by two pins, the filter beyond is listed once, with a reference of its own.
    std::vector<ComPtr<IBaseFilter>> peers;
    EXPECT_EQ(CDXGraph::CollectPeerFilters(up.Get(), PINDIR_OUTPUT, &peers), S_OK);
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].Get(), down.Get());
    // The list is added to, not replaced: it still holds the downstream filter and now gains the
    // upstream one.
    EXPECT_EQ(CDXGraph::CollectPeerFilters(down.Get(), PINDIR_INPUT, &peers), S_OK);
    EXPECT_EQ(peers.size(), 2u);
    // The upstream filter is listed already, so the same call again adds nothing.
    EXPECT_EQ(CDXGraph::CollectPeerFilters(down.Get(), PINDIR_INPUT, &peers), S_OK);
    EXPECT_EQ(peers.size(), 2u);
    EXPECT_EQ(CDXGraph::CollectPeerFilters(nullptr, PINDIR_INPUT, &peers), E_POINTER);
}

TEST(DXGraphPinSearch, NullArgumentsAreRefused) {
    Held filter(Outputs({L"Out"}, {VideoType(MEDIASUBTYPE_YUY2)}));
    ComPtr<IPin> pin;
    int count = 0;
    EXPECT_EQ(CDXGraph::FindFreePin(nullptr, PINDIR_OUTPUT, pin.Put()), E_POINTER);
    EXPECT_EQ(CDXGraph::FindFreePin(filter.Get(), PINDIR_OUTPUT, nullptr), E_POINTER);
    EXPECT_EQ(CDXGraph::CountFreePins(filter.Get(), PINDIR_OUTPUT, nullptr), E_POINTER);
    // The major type is required here; only the name search reads a null as "any".
    EXPECT_EQ(CDXGraph::FindFreePinOfMajorType(filter.Get(), PINDIR_OUTPUT, nullptr, pin.Put()), E_POINTER);
    EXPECT_EQ(CDXGraph::CollectFreePinsOfMajorType(filter.Get(), PINDIR_OUTPUT, MEDIATYPE_Video, &count, nullptr, 4),
              E_POINTER);
    EXPECT_EQ(CDXGraph::FindFreePinByName(nullptr, 0, "Out", pin.Put()), E_POINTER);
    EXPECT_EQ(CDXGraph::PinOffersType(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(CDXGraph::GetAudioSubtypes(filter.Pin(0), nullptr, &count, 4), E_POINTER);
    // The sort is the exception: with no list there is nothing to do, and it returns S_OK, not
    // E_POINTER.
    EXPECT_EQ(CDXGraph::SortPinsById(nullptr, 3, 1), S_OK);
}

}  // namespace
