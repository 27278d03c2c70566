/*
 * Serves fake classes to graph builders through in-process class registration: a decoder that
 * journals its set-up calls, and classes whose creation fails. RecordingDecoderClass fills one
 * static script and then registers the factory; each decoder made reads that script at every call
 * rather than keeping a copy. Destruction revokes the class first and empties the script after.
 * Because the script is shared, two RecordingDecoderClass objects must not live at the same time.
 */
#include "tests/support/graphs/RecordingDecoder.h"

#include <atomic>
#include <cstdio>

#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/graph/Graph.h"

namespace qn::graphs::test {

namespace {

// Static because the factory function gets only the outer object and a result, with no room for a
// context. A decoder that outlives its registration finds an empty script: it records nothing more
// and answers S_OK.
struct Script {
    // Not owned; the journal has to live as long as the registration.
    qn::test::CallJournal* journal = nullptr;
    HRESULT decodingAnswer = S_OK;
    bool anyVideo = false;  // standing in for a decoder of other video
};

// The script of the class registered now (one at a time).
Script& TheScript() {
    static Script script;
    return script;
}

// Without anyVideo only the four MPEG subtypes pass. With it any video subtype does except YUY2,
// which is the decoder's own output and would otherwise be taken as input.
bool IsMpegVideo(const CMediaType* type) {
    const GUID& s = *type->Subtype();
    if (*type->Type() == MEDIATYPE_Video && TheScript().anyVideo) {
        return s != MEDIASUBTYPE_YUY2;
    }
    return *type->Type() == MEDIATYPE_Video && (s == MEDIASUBTYPE_MPEG2_VIDEO || s == MEDIASUBTYPE_MPEG1Video ||
                                                s == MEDIASUBTYPE_MPEG1Payload || s == MEDIASUBTYPE_MPEG1Packet);
}

// The picture size of an MPEG video type; 720x576 when its format says none.
void PictureSize(const CMediaType* type, LONG* width, LONG* height) {
    *width = 720;
    *height = 576;
    // Stays null when the format is of another kind or shorter than its structure, and the default
    // size then holds. The length is checked before the cast so that no read passes the end of the
    // block.
    const BITMAPINFOHEADER* header = nullptr;
    if (*type->FormatType() == FORMAT_MPEG2Video && type->FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
        header = &reinterpret_cast<const VIDEOINFOHEADER2*>(type->Format())->bmiHeader;
    } else if (*type->FormatType() == FORMAT_VideoInfo && type->FormatLength() >= sizeof(VIDEOINFOHEADER)) {
        header = &reinterpret_cast<const VIDEOINFOHEADER*>(type->Format())->bmiHeader;
    }
    // A negative height marks a top-down picture, so -480 gives 480. A header with no width or
    // height leaves 720x576 in place.
    if (header != nullptr && header->biWidth > 0 && header->biHeight != 0) {
        *width = header->biWidth;
        *height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    }
}

// The transform base class supplies the pins and the connection work; this class decides the
// types, the buffer size and the answers to the control calls.
class RecordingDecoder final : public CTransformFilter, public IQuarnelVideoDecoder {
public:
    RecordingDecoder() : CTransformFilter(L"recording MPEG decoder", nullptr, CLSID_QuarnelMpegVideoDecoder) {}

    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        // The control interface is answered here; everything else goes to the base class, without
        // which the filter's own interfaces could not be found.
        if (riid == IID_IQuarnelVideoDecoder) {
            return GetInterface(static_cast<IQuarnelVideoDecoder*>(this), object);
        }
        return CTransformFilter::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT CheckInputType(const CMediaType* type) override { return IsMpegVideo(type) ? S_OK : E_INVALIDARG; }
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override {
        return IsMpegVideo(input) && *output->Subtype() == MEDIASUBTYPE_YUY2 ? S_OK : E_INVALIDARG;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        LONG width = 0;
        LONG height = 0;
        // Reads the type the input pin is connected with, so the input has to be connected before
        // the output.
        PictureSize(&InputPin()->CurrentMediaType(), &width, &height);
        request->cBuffers = 1;
        // YUY2 takes two bytes a pixel: 720x576 needs 829440 bytes.
        request->cbBuffer = width * height * 2;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) {
            return E_INVALIDARG;
        }
        // One type only, at position 0. The answer past it is a success code, so callers must
        // compare with S_OK and not just test for failure.
        if (position > 0) {
            return VFW_S_NO_MORE_ITEMS;
        }
        LONG width = 0;
        LONG height = 0;
        PictureSize(&InputPin()->CurrentMediaType(), &width, &height);
        type->InitMediaType();
        type->SetType(&MEDIATYPE_Video);
        type->SetSubtype(&MEDIASUBTYPE_YUY2);
        type->SetFormatType(&FORMAT_VideoInfo);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (info == nullptr) {
            return E_OUTOFMEMORY;
        }
        // In units of 100 ns: 40 ms a frame, 25 frames a second, whatever rate the input states.
        info->AvgTimePerFrame = 400000;
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = 16;
        // For YUY2 the first field of the subtype GUID is also its four-character code.
        info->bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
        info->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 2);
        type->SetSampleSize(info->bmiHeader.biSizeImage);
        return S_OK;
    }
    // Nothing is decoded.
    HRESULT Receive(IMediaSample*) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE SetDecoding(LONG on) override {
        // Noted before the answer is given, so the journal shows the call even when the script
        // makes it fail.
        Note(1, on);
        return TheScript().decodingAnswer;
    }
    HRESULT STDMETHODCALLTYPE Slot2(LONG value) override { return Note(2, value); }
    HRESULT STDMETHODCALLTYPE SetBrightness(float value) override { return Note(3, value); }
    HRESULT STDMETHODCALLTYPE SetContrast(float value) override { return Note(4, value); }
    HRESULT STDMETHODCALLTYPE SetHue(float value) override { return Note(5, value); }
    HRESULT STDMETHODCALLTYPE SetSaturation(float value) override { return Note(6, value); }
    HRESULT STDMETHODCALLTYPE Slot7(LONG value) override { return Note(7, value); }
    HRESULT STDMETHODCALLTYPE Slot8(LONG value) override { return Note(8, value); }
    HRESULT STDMETHODCALLTYPE Slot9(LONG value) override { return Note(9, value); }
    HRESULT STDMETHODCALLTYPE Slot10(LONG value) override { return Note(10, value); }
    HRESULT STDMETHODCALLTYPE SetSwitchA(LONG on) override { return Note(11, on); }
    HRESULT STDMETHODCALLTYPE Slot12(LONG value) override { return Note(12, value); }
    HRESULT STDMETHODCALLTYPE SetSwitchB(LONG on) override { return Note(13, on); }
    HRESULT STDMETHODCALLTYPE Slot14(LONG value) override { return Note(14, value); }
    HRESULT STDMETHODCALLTYPE SetSwitchC(LONG on) override { return Note(15, on); }

private:
    // Slot7(3) becomes "7 3". With no journal the call is accepted and leaves no trace.
    static HRESULT Note(int method, LONG value) {
        if (qn::test::CallJournal* journal = TheScript().journal) {
            journal->Add(std::to_string(method) + " " + std::to_string(value));
        }
        return S_OK;
    }
    // Chosen by overload for the four float settings. One decimal is kept, so SetContrast(0.54f)
    // becomes "4 0.5" and smaller differences do not show.
    static HRESULT Note(int method, float value) {
        if (qn::test::CallJournal* journal = TheScript().journal) {
            char text[32];
            std::snprintf(text, sizeof text, "%d %.1f", method, static_cast<double>(value));
            journal->Add(text);
        }
        return S_OK;
    }
};

// Aggregation is refused, since the decoder is built without an outer object.
CUnknown* MakeRecordingDecoder(IUnknown* outer, HRESULT* result) {
    if (outer != nullptr) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    *result = S_OK;
    return new RecordingDecoder();
}

// The class is registered, but making an object gives the error of an unregistered one, which is
// what the caller of the creation sees.
CUnknown* RefuseCreation(IUnknown*, HRESULT* result) {
    *result = REGDB_E_CLASSNOTREG;
    return nullptr;
}

}  // namespace

// entry_ points at clsid_, the object's own copy, so the id stays valid after the caller's
// argument has gone. clsid_ must remain declared before entry_.
RecordingDecoderClass::RecordingDecoderClass(qn::test::CallJournal* journal, HRESULT decodingAnswer, REFCLSID clsid)
    : clsid_(clsid), entry_{L"recording decoder", &clsid_, &MakeRecordingDecoder, nullptr} {
    // Set before registration, so that the first decoder made already finds its script. Any class
    // id but the MPEG decoder's own turns on anyVideo.
    TheScript() = {journal, decodingAnswer, clsid != CLSID_QuarnelMpegVideoDecoder};
    if (FAILED(qn::com::RegisterClassesInProcess(&entry_, 1, &cookie_))) {
        // Zero stands for not registered, in Registered() and in the destructor.
        cookie_ = 0;
    }
}

RecordingDecoderClass::~RecordingDecoderClass() {
    if (cookie_ != 0) {
        CoRevokeClassObject(cookie_);
    }
    TheScript() = {};
}

RefusedClasses::RefusedClasses(std::initializer_list<CLSID> classes) {
    for (const CLSID& clsid : classes) {
        // Ids and entries are allocated one by one because growing a vector moves its elements,
        // while the registrations keep pointing at them.
        ids_.push_back(std::make_unique<CLSID>(clsid));
        entries_.push_back(std::make_unique<qn::com::FactoryEntry>(
            qn::com::FactoryEntry{L"refused class", ids_.back().get(), &RefuseCreation, nullptr}));
        DWORD cookie = 0;
        if (SUCCEEDED(qn::com::RegisterClassesInProcess(entries_.back().get(), 1, &cookie))) {
            cookies_.push_back(cookie);
        } else {
            // One failure does not stop the loop: the other classes are still refused, and
            // Registered() tells that the set is incomplete.
            ok_ = false;
        }
    }
}

RefusedClasses::~RefusedClasses() {
    for (DWORD cookie : cookies_) {
        CoRevokeClassObject(cookie);
    }
}

}  // namespace qn::graphs::test
