// The capture-device graph: a video capture device found by its friendly name,
// its capture output through the AVI decompressor (with "YUV Transform" in the
// graph as a converter) into the card's video renderer, which hands every
// picture to the card's captured-stream exchange. The graph has no audio.
#include <cstdlib>

#include "platform/com/Runtime.h"
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

namespace {

// The renderer's output path that feeds the captured-stream exchange.
constexpr uint32_t kCaptureOutputPath = 2;
// The capture pin's name in the maker's language (GBK bytes of its two
// characters), then in English. Pin names compare as UTF-8 here, so only the
// English name can match.
constexpr const char kCapturePinLocal[] = "\xB2\xB6\xBB\xF1";
constexpr const char kCapturePin[] = "Capture";

// The bitmap header of a video format block the size is written into: that
// of a VIDEOINFOHEADER or of a VIDEOINFOHEADER2 (each at its own place);
// null for any other block, which is left as the device gave it.
BITMAPINFOHEADER* SizedHeader(AM_MEDIA_TYPE* type) {
    if (type->pbFormat == nullptr) {
        return nullptr;
    }
    if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        return &reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    }
    if (type->formattype == FORMAT_VideoInfo2 && type->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        return &reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader;
    }
    return nullptr;
}

// Bytes of one picture: rows padded to 32 bits, times the height.
DWORD ImageSize(const BITMAPINFOHEADER& header) {
    const int64_t row = (static_cast<int64_t>(header.biBitCount) * header.biWidth + 31) / 32 * 4;
    const int64_t size = row * std::llabs(static_cast<long long>(header.biHeight));
    return size < 0 || size > 0xFFFFFFFFll ? 0 : static_cast<DWORD>(size);
}

}  // namespace

BOOL CFilterGraph::OpenCapture(const wchar_t* deviceName, uint32_t width, uint32_t height) {
    if (!Reset()) {
        return 0;
    }
    return BuildCaptureGraph(deviceName, width, height);
}

BOOL CFilterGraph::OpenCaptureDevice(const wchar_t* deviceName, FilterField* device, uint32_t width, uint32_t height) {
    if (deviceName == nullptr || device == nullptr) {
        return 0;
    }
    // What an earlier device gave goes with it.
    m_pStreamConfig = nullptr;
    m_pCrossbar = nullptr;

    ComPtr<IEnumMoniker> devices;
    if (EnumVideoInputDevices(devices.Put()) != S_OK || !devices) {
        return 0;
    }
    FilterField filter;
    const HRESULT found = FindDeviceByName(devices.Get(), deviceName, filter.Put());
    devices = nullptr;
    if (FAILED(found) || !filter || FAILED(AddFilter(filter.Get(), deviceName))) {
        return 0;
    }
    if (FAILED(FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter.Get(), IID_IAMStreamConfig,
                             m_pStreamConfig.PutVoid())) ||
        !m_pStreamConfig) {
        m_pStreamConfig = nullptr;
        return 0;
    }
    AM_MEDIA_TYPE* format = nullptr;
    if (SUCCEEDED(m_pStreamConfig->GetFormat(&format)) && format != nullptr) {
        if (BITMAPINFOHEADER* header = SizedHeader(format)) {
            header->biWidth = static_cast<LONG>(width);
            header->biHeight = static_cast<LONG>(height);
            header->biSizeImage = ImageSize(*header);
            m_pStreamConfig->SetFormat(format);  // a size the device refuses leaves its own
        }
        DeleteMediaType(format);
    }
    if (FAILED(FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter.Get(), IID_IAMCrossbar,
                             m_pCrossbar.PutVoid()))) {
        m_pCrossbar = nullptr;  // a device without crossbar
    }
    *device = std::move(filter);
    return 1;
}

BOOL CFilterGraph::BuildCaptureGraph(const wchar_t* deviceName, uint32_t width, uint32_t height) {
    if (!OpenCaptureDevice(deviceName, &m_pCaptureDevice, width, height)) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_QuarnelVideoRenderer, L"VideoRenderer", m_pVideoRenderer.Put()) != S_OK ||
        m_pVideoRenderer.As(&m_pVideoRendererControl) != S_OK) {
        return 0;
    }
    IQuarnelVideoRenderer* renderer = m_pVideoRendererControl.Get();
    renderer->SetScheduleMode(static_cast<int32_t>(m_nScheduleMode));
    renderer->SetCardIndex(static_cast<int32_t>(m_nCardIndex));
    renderer->SetRenderChannel(static_cast<int32_t>(m_nRenderChannel));
    renderer->SetSourceRect(RECT{0, 0, 0, 0});  // the whole picture
    renderer->SetDestRect(m_rcDest);
    renderer->SetRenderSuspended(0);
    renderer->SetOutputPath(kCaptureOutputPath);

    if (AddFilterByCLSID(CLSID_AviDecompressor, L"Avi Decompressor", m_pVideoDecoder.Put()) != S_OK) {
        return 0;
    }
    ComPtr<IPin> capture;
    if (FAILED(FindFreePinByName(m_pCaptureDevice.Get(), 0, kCapturePinLocal, capture.Put())) &&
        FAILED(FindFreePinByName(m_pCaptureDevice.Get(), 0, kCapturePin, capture.Put()))) {
        return 0;
    }
    const HRESULT connected = ConnectPinToFilter(capture.Get(), m_pVideoDecoder.Get());
    capture = nullptr;
    if (FAILED(connected)) {
        return 0;
    }
    // Not connected here: standing in the graph, it converts where the next
    // connection needs it.
    if (AddFilterByCLSID(CLSID_YuvTransform, L"YUV Transform", m_pColourConverter.Put()) != S_OK) {
        return 0;
    }
    return SUCCEEDED(ConnectFilters(m_pVideoDecoder.Get(), m_pVideoRenderer.Get())) ? 1 : 0;
}
