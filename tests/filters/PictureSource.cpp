/*
 * Builds media types and fills samples by hand, so a test can drive a renderer's input pin
 * directly. The filter owns one output pin and the media type; while connecting, the pin reads
 * both that type and the wish for a failed buffer negotiation back from the filter. After that,
 * each push takes a buffer from the pin's allocator, fills it and hands it downstream on the
 * caller's thread. The pin must be connected and its allocator committed before a push can get a
 * buffer.
 */
#include "tests/filters/PictureSource.h"

#include <cstring>

#include "tests/filters/CadenceRig.h"

namespace qn::filters::test {

namespace {

constexpr CLSID kPictureSource = Guid("{5C1E7A40-2B9D-4F3E-8A61-7D0C9B2E4F11}");

}  // namespace

CMediaType PictureType(int32_t width, int32_t height, REFERENCE_TIME frameTime, bool info2, ULONG formatBytes) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_YUY2);
    type.SetFormatType(info2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo);
    const ULONG full = info2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
    BYTE* block = type.AllocFormatBuffer(full);
    BITMAPINFOHEADER* bitmap = nullptr;
    if (info2) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(block);
        info->AvgTimePerFrame = frameTime;
        bitmap = &info->bmiHeader;
    } else {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
        info->AvgTimePerFrame = frameTime;
        bitmap = &info->bmiHeader;
    }
    bitmap->biSize = sizeof(BITMAPINFOHEADER);
    bitmap->biWidth = width;
    bitmap->biHeight = height;
    bitmap->biPlanes = 1;
    bitmap->biBitCount = 16;
    bitmap->biCompression = MEDIASUBTYPE_YUY2.Data1;
    // A negative height stays signed in biHeight but counts by magnitude here: 720 by -576 gives
    // 720 * 2 * 576 = 829,440 bytes.
    const int64_t bytes = int64_t{width} * 2 * (height < 0 ? -int64_t{height} : height);
    bitmap->biSizeImage = static_cast<DWORD>(bytes);
    type.SetSampleSize(static_cast<ULONG>(bytes));
    // The block is filled whole and cut afterwards, because the header writes above need its full
    // size. A request of the full size or more changes nothing.
    if (formatBytes != 0 && formatBytes < full) {
        type.ReallocFormatBuffer(formatBytes);
    }
    return type;
}

PicturePin::PicturePin(PictureSource* filter, HRESULT* result)
    : CBaseOutputPin(L"picture source pin", filter, filter->FilterLock(), result, L"Out"), source_(filter) {}

HRESULT PicturePin::CheckMediaType(const CMediaType* type) {
    // Only the major type is checked, so the receiving pin decides on subtype and format.
    return *type->Type() == MEDIATYPE_Video || *type->Type() == MEDIATYPE_Audio ? S_OK : E_INVALIDARG;
}

HRESULT PicturePin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    *type = source_->Type();
    return S_OK;
}

HRESULT PicturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (source_->FailsBufferSize()) {
        return E_FAIL;
    }
    request->cBuffers = 2;
    // With two buffers, a receiver that holds both makes the next push wait for a free one.
    request->cbBuffer = static_cast<LONG>(QN_VIDEO_FRAME_CAPACITY);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

PictureSource::PictureSource(CMediaType type, bool failBufferSize)
    : CBaseFilter(L"picture source", nullptr, &lock_, kPictureSource),
      type_(std::move(type)),
      failBufferSize_(failBufferSize) {
    HRESULT hr = S_OK;
    pin_ = new PicturePin(this, &hr);
}

// Runs before lock_ is destroyed, which the pin was given a pointer to.
PictureSource::~PictureSource() { delete pin_; }

PictureSource* PictureSource::Create(CMediaType type, bool failBufferSize) {
    auto* source = new PictureSource(std::move(type), failBufferSize);
    // A new object starts with no references; this one belongs to the caller.
    source->NonDelegatingAddRef();
    return source;
}

HRESULT PictureSource::Deliver(const Push& push) {
    IMediaSample* sample = nullptr;
    HRESULT hr = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    // Width alone decides: at 0 both sizes come from the source's own type, even when the push
    // carries a changed one.
    int32_t width = push.width;
    int32_t height = push.height;
    if (push.bytes != nullptr) {
        width = height = 0;
    } else if (width == 0) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type_.Format());
        width = info->bmiHeader.biWidth;
        height = std::abs(info->bmiHeader.biHeight);
    }
    std::vector<uint8_t> picture = push.bytes != nullptr ? *push.bytes : NumberedPicture(push.number, width, height);
    if (push.fill != 0) {
        for (std::size_t i = 0; i + 4 <= picture.size(); i += 4) std::memcpy(&picture[i], &push.fill, 4);
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const auto bytes = std::min<std::size_t>(picture.size(), std::size_t(sample->GetSize()));
    std::memcpy(data, picture.data(), bytes);
    // An explicit length, 0 included, alters only what the sample reports, not the bytes copied.
    sample->SetActualDataLength(push.length >= 0 ? push.length : static_cast<long>(bytes));
    REFERENCE_TIME start = push.start;
    REFERENCE_TIME end = push.end;
    if (start >= 0) {
        sample->SetTime(&start, &end);
    }
    if (push.changed != nullptr) {
        CMediaType copy(*push.changed);
        sample->SetMediaType(&copy);
    }
    hr = pin_->CBaseOutputPin::Deliver(sample);
    sample->Release();
    // Counted once the receiver has returned, whatever its result, so a push that is still blocked
    // is not included.
    delivered_.fetch_add(1);
    return hr;
}

HRESULT PictureSource::DeliverAt(int number, REFERENCE_TIME start, REFERENCE_TIME frame) {
    Push push;
    push.number = number;
    push.start = start;
    push.end = start + frame;
    return Deliver(push);
}

}  // namespace qn::filters::test
