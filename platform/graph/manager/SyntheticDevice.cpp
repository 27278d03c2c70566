/*
 * Produces numbered video frames in software and lets the device entry choose their pins and
 * format. Load reads the settings and hands them to Build, which replaces the pins with new ones
 * sharing a format from SyntheticFormat. That format is what a pin offers on connection, and
 * SetFormat may exchange it until then. While streaming, DecideBufferSize sizes the buffers first,
 * OnThreadCreate resets the counter, and FillBuffer then paints, stamps and times one sample per
 * call. The offered format is shared between threads under the device's state lock, while painting
 * follows the connection's current type.
 */
#include "platform/graph/manager/SyntheticDevice.h"

#include <cstring>
#include <new>

#include "platform/com/Runtime.h"

namespace qn::graph {

namespace {

constexpr REFERENCE_TIME kFrameTime = 400000;  // 25 frames a second
constexpr LONG kMaxWidth = 1920;
constexpr LONG kMaxHeight = 1080;

// The bitmap header inside a video format block, or null.
BITMAPINFOHEADER* HeaderOf(const AM_MEDIA_TYPE& type) {
    if (type.pbFormat == nullptr) {
        return nullptr;
    }
    // The length is checked along with the format type, since a block shorter than its structure
    // would be read past its end.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        return &reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    }
    if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        return &reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    }
    return nullptr;
}

WORD BitsOf(const GUID& subtype) { return subtype == MEDIASUBTYPE_RGB24 ? 24 : 16; }

// Paints the frame number as a picture that survives scaling: its 16 bits as
// an 8 x 2 grid of black (0) and white (1) cells over the top half, most
// significant bit top left, the bottom half mid grey. YUY2 cells are luma
// 16 / 235 over neutral chroma; RGB24 ones grey (a bottom-up picture when the
// height is positive).
void PaintNumber(BYTE* data, LONG size, const BITMAPINFOHEADER& header, bool rgb, int32_t number) {
    const LONG width = header.biWidth;
    const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const LONG bytesPerPixel = rgb ? 3 : 2;
    // RGB rows are padded to a multiple of 4 bytes: a width of 10 gives 30 bytes, rounded up to
    // 32.
    const LONG stride = rgb ? (width * 3 + 3) & ~3 : width * 2;
    // A cell needs at least one pixel: eight columns, and four rows because each grid row is a
    // quarter of the height. A picture larger than the buffer is left unpainted.
    if (width < 8 || height < 4 || stride * height > size) {
        return;
    }
    const bool bottomUp = rgb && header.biHeight > 0;
    for (LONG y = 0; y < height; ++y) {
        // In a bottom-up picture the top row comes last in memory, so y = 0 maps to row height -
        // 1.
        BYTE* row = data + (bottomUp ? height - 1 - y : y) * stride;
        const LONG cellRow = y * 4 / height;  // 0, 1: the grid; 2, 3: the bottom half
        for (LONG x = 0; x < width; ++x) {
            BYTE value = 128;
            if (cellRow < 2) {
                // At width 320, x = 100 in the second cell row gives 8 + 2 = bit 10, so the number
                // is shifted right by 5. Higher bits than the low 16 are not shown, so frame 65536
                // has the grid of frame 0.
                const int bit = static_cast<int>(cellRow * 8 + x * 8 / width);
                value = ((number >> (15 - bit)) & 1) != 0 ? 235 : 16;
            }
            BYTE* pixel = row + x * bytesPerPixel;
            if (rgb) {
                pixel[0] = pixel[1] = pixel[2] = value;
            } else {
                pixel[0] = value;
                pixel[1] = 128;
            }
        }
    }
}

HRESULT ReadNumber(IPropertyBag* bag, LPCOLESTR name, LONG* number) {
    VARIANT v;
    VariantInit(&v);
    // The type set in the variant asks the bag for a long integer. When the read fails, the
    // caller's number stays as it was.
    v.vt = VT_I4;
    const HRESULT hr = bag->Read(name, &v, nullptr);
    if (SUCCEEDED(hr)) {
        *number = v.lVal;
    }
    VariantClear(&v);
    return hr;
}

HRESULT ReadGuid(IPropertyBag* bag, LPCOLESTR name, GUID* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    HRESULT hr = bag->Read(name, &v, nullptr);
    if (SUCCEEDED(hr)) {
        hr = CLSIDFromString(v.bstrVal, value);
    }
    // Clearing frees the string, so it has to follow the parsing.
    VariantClear(&v);
    return hr;
}

}  // namespace

CMediaType SyntheticFormat(const GUID& subtype, const GUID& formatType, LONG width, LONG height) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&formatType);
    type.SetTemporalCompression(FALSE);
    BITMAPINFOHEADER* header = nullptr;
    if (formatType == FORMAT_VideoInfo2) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        info->AvgTimePerFrame = kFrameTime;
        info->dwPictAspectRatioX = 4;
        info->dwPictAspectRatioY = 3;
        header = &info->bmiHeader;
    } else {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        info->AvgTimePerFrame = kFrameTime;
        header = &info->bmiHeader;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = BitsOf(subtype);
    // RGB24 is uncompressed, code 0. For YUY2 the first field of the subtype GUID is its
    // four-character code.
    header->biCompression = subtype == MEDIASUBTYPE_RGB24 ? 0 : subtype.Data1;
    // The size is worked out from width, height and bit count, so these are set first: 320 x 240
    // in YUY2 gives 153600 bytes.
    header->biSizeImage = GetBitmapSize(header);
    type.SetSampleSize(header->biSizeImage);
    return type;
}

// ------------------------------------------------------------------ pin

CSyntheticPin::CSyntheticPin(CSyntheticDevice* device, HRESULT* result, const wchar_t* name, const GUID& category,
                             const CMediaType& format)
    : CSourceStream(L"synthetic capture pin", result, device, name), category_(category), format_(format) {}

HRESULT CSyntheticPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IAMStreamConfig) {
        return GetInterface(static_cast<IAMStreamConfig*>(this), object);
    }
    if (riid == IID_IPinCategory) {
        return GetInterface(static_cast<IPinCategory*>(this), object);
    }
    return CSourceStream::NonDelegatingQueryInterface(riid, object);
}

HRESULT CSyntheticPin::GetMediaType(CMediaType* type) {
    // SetFormat may replace the format from another thread, so the copy is taken under the same
    // state lock.
    qn::os::ScopedLock lock(SourceFilter()->StateLock());
    return type->Set(format_);
}

HRESULT CSyntheticPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 3;
    request->cbBuffer = static_cast<LONG>(CurrentMediaType().GetSampleSize());
    // FillBuffer writes a 4-byte frame number into every sample, so a type without a sample size
    // still gets room for it.
    if (request->cbBuffer <= 0) {
        request->cbBuffer = 4;
    }
    if (request->cbAlign <= 0) {
        request->cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may grant less than was asked, and a shorter buffer would not hold a whole
    // frame.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CSyntheticPin::OnThreadCreate() {
    // Each new worker thread numbers from 0, so the sample times start again at 0 too.
    frame_ = 0;
    return S_OK;
}

HRESULT CSyntheticPin::FillBuffer(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < 4) {
        return E_FAIL;
    }
    const LONG size = std::min<LONG>(sample->GetSize(), static_cast<LONG>(CurrentMediaType().GetSampleSize()));
    const int32_t number = frame_;
    if (const BITMAPINFOHEADER* header = HeaderOf(CurrentMediaType())) {
        PaintNumber(data, size, *header, CurrentMediaType().subtype == MEDIASUBTYPE_RGB24, number);
    }
    // The number goes in after the painting, which would otherwise overwrite it. It replaces the
    // first few picture bytes.
    std::memcpy(data, &number, sizeof(number));
    sample->SetActualDataLength(std::max<LONG>(size, 4));
    // Frame 3 runs from 1200000 to 1600000 in 100 ns units, that is from 120 to 160 ms.
    REFERENCE_TIME start = frame_ * kFrameTime;
    REFERENCE_TIME end = start + kFrameTime;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    ++frame_;
    return S_OK;
}

HRESULT CSyntheticPin::SetFormat(AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    const BITMAPINFOHEADER* header = HeaderOf(*type);
    if (type->majortype != MEDIATYPE_Video ||
        (type->subtype != MEDIASUBTYPE_YUY2 && type->subtype != MEDIASUBTYPE_RGB24) || header == nullptr) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (header->biWidth <= 0 || header->biWidth > kMaxWidth || height <= 0 || height > kMaxHeight ||
        header->biBitCount != BitsOf(type->subtype)) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    // lock_ is taken before the state lock and held across the connection test and the store. Code
    // that takes both needs the same order to avoid a deadlock.
    qn::os::ScopedLock lock(lock_);
    if (IsConnected()) {
        return VFW_E_ALREADY_CONNECTED;
    }
    CMediaType format(*type);
    BITMAPINFOHEADER* own = HeaderOf(format);
    // The caller's image and sample sizes are not relied on: both are recomputed in the copy,
    // whose header exists because the original passed the same lookup.
    own->biSizeImage = GetBitmapSize(own);
    format.SetSampleSize(own->biSizeImage);
    qn::os::ScopedLock state(SourceFilter()->StateLock());
    format_ = format;
    // The raised version tells media type enumerators already handed out that their list is stale.
    IncrementTypeVersion();
    return S_OK;
}

// The caller receives an allocated copy and must free it with DeleteMediaType.
HRESULT CSyntheticPin::GetFormat(AM_MEDIA_TYPE** type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock state(SourceFilter()->StateLock());
    *type = CreateMediaType(&format_);
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSyntheticPin::GetNumberOfCapabilities(int* count, int* size) {
    if (count == nullptr || size == nullptr) {
        return E_POINTER;
    }
    *count = 1;
    *size = 0;  // no capability record beside the type
    return S_OK;
}

HRESULT CSyntheticPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE*) {
    // The single capability has index 0. Its record buffer is left untouched, in line with the
    // record size of 0 reported by GetNumberOfCapabilities.
    if (index != 0) {
        return S_FALSE;
    }
    return GetFormat(type);
}

HRESULT CSyntheticPin::GetCategory(GUID* category) {
    if (category == nullptr) {
        return E_POINTER;
    }
    *category = category_;
    return S_OK;
}

// ------------------------------------------------------------------ device

CSyntheticDevice::CSyntheticDevice(IUnknown* outer)
    : CSource(L"synthetic capture device", outer, CLSID_SyntheticCaptureDevice) {
    // The device has its pins from construction on, with default settings, even when Load is not
    // called.
    Build(SyntheticDeviceSettings{});
}

CUnknown* CSyntheticDevice::CreateInstance(IUnknown* outer, HRESULT* result) {
    auto* device = new (std::nothrow) CSyntheticDevice(outer);
    if (device == nullptr) {
        *result = E_OUTOFMEMORY;
    }
    return device;
}

HRESULT CSyntheticDevice::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IDeviceSetup) {
        return GetInterface(static_cast<IDeviceSetup*>(this), object);
    }
    return CSource::NonDelegatingQueryInterface(riid, object);
}

HRESULT CSyntheticDevice::Build(const SyntheticDeviceSettings& settings) {
    while (GetPinCount() > 0) {
        delete GetPin(GetPinCount() - 1);  // leaves the list as it goes
    }
    const CMediaType format = SyntheticFormat(settings.subtype, settings.formatType, settings.width, settings.height);
    HRESULT hr = S_OK;
    if (settings.capturePin) {
        // The pin adds itself to the device as it is constructed and is deleted through the
        // device's list, so the pointer is not kept here.
        new CSyntheticPin(this, &hr, L"Capture", PIN_CATEGORY_CAPTURE, format);
    } else {
        new CSyntheticPin(this, &hr, L"Preview", PIN_CATEGORY_PREVIEW, format);
        new CSyntheticPin(this, &hr, L"Still", PIN_CATEGORY_STILL, format);
    }
    return hr;
}

HRESULT CSyntheticDevice::Load(IPropertyBag* settings) {
    if (settings == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(FilterLock());
    // Build deletes the existing pins, so it is reached only when none is connected and the filter
    // is stopped.
    for (int i = 0; i < GetPinCount(); ++i) {
        if (GetPin(i)->IsConnected()) {
            return VFW_E_ALREADY_CONNECTED;
        }
    }
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    // An entry that is absent, unreadable or out of range leaves its default in place without
    // failing the load. A Width of 4000 exceeds 1920 and is ignored.
    SyntheticDeviceSettings s;
    LONG number = 0;
    if (SUCCEEDED(ReadNumber(settings, L"CapturePin", &number))) {
        s.capturePin = number != 0;
    }
    GUID guid{};
    if (SUCCEEDED(ReadGuid(settings, L"Subtype", &guid)) && (guid == MEDIASUBTYPE_YUY2 || guid == MEDIASUBTYPE_RGB24)) {
        s.subtype = guid;
    }
    if (SUCCEEDED(ReadGuid(settings, L"FormatType", &guid)) &&
        (guid == FORMAT_VideoInfo || guid == FORMAT_VideoInfo2)) {
        s.formatType = guid;
    }
    if (SUCCEEDED(ReadNumber(settings, L"Width", &number)) && number > 0 && number <= kMaxWidth) {
        s.width = number;
    }
    if (SUCCEEDED(ReadNumber(settings, L"Height", &number)) && number > 0 && number <= kMaxHeight) {
        s.height = number;
    }
    return Build(s);
}

}  // namespace qn::graph
