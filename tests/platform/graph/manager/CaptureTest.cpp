// Capture: devices are registry entries of the video input category, found
// by their exact friendly name and bound to the synthetic device; the
// capture builder finds the capture pin's stream configuration (and no
// crossbar); formats are checked and sized; frames reach a renderer on the
// graph's clock.
#include <gtest/gtest.h>

#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;
using namespace qn::graph;
using namespace qn::graph::test;

namespace {

// Drives video capture end to end through the system device enumerator and the capture graph
// builder, against synthetic devices listed in a temporary registry. The fixture creates both COM
// objects and ties the builder to its graph; a test then registers devices, looks one up by name
// and queries or renders the filter it gets. Registration has to precede the lookup, because the
// lookup walks the category as it stands at that moment. Format tests edit the media type they
// were handed and read it back after setting it, while the last test steps a manual clock to
// decide which frames are due.
class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   devices_.PutVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   builder_.PutVoid()),
                  S_OK);
        // RenderStream makes its connections in the graph set here, so the builder and graph_ have
        // to share one graph before a test body starts.
        ASSERT_EQ(builder_->SetFiltergraph(graph_.builder.Get()), S_OK);
    }
    // The device whose friendly name is exactly `name`, bound to its filter.
    ComPtr<IBaseFilter> FindDevice(const std::wstring& name) {
        ComPtr<IEnumMoniker> monikers;
        // An empty category answers S_FALSE with no enumerator. That is a success code, so a
        // SUCCEEDED check would let a null pointer through to Next.
        if (devices_->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK) {
            return nullptr;
        }
        ComPtr<IMoniker> moniker;
        while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
            ComPtr<IPropertyBag> bag;
            // An entry whose properties cannot be opened is passed over, so it does not end the
            // search for later devices.
            if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) {
                continue;
            }
            VARIANT v;
            VariantInit(&v);
            // The type set before the read asks the property bag for a string, which is what the
            // comparison below relies on.
            v.vt = VT_BSTR;
            // The name is looked at only once the read has succeeded. The comparison covers the
            // whole string and its case, so "PCIe HD Capture" does not match "PCIe HD Capture
            // Device".
            const bool match = SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && name == v.bstrVal;
            // Clearing frees the string, so the match has to be worked out before this.
            VariantClear(&v);
            if (match) {
                ComPtr<IBaseFilter> filter;
                // A failed bind is recorded without ending the test here; callers assert on the
                // returned pointer before using it.
                EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
                return filter;
            }
        }
        return nullptr;
    }
    // Searches from the device filter for the interface on its video capture pin. The check is not
    // fatal because the function returns a value, so callers assert on the result.
    ComPtr<IAMStreamConfig> StreamConfig(IBaseFilter* device) {
        ComPtr<IAMStreamConfig> config;
        EXPECT_EQ(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device, IID_IAMStreamConfig,
                                          config.PutVoid()),
                  S_OK);
        return config;
    }
    // The two format blocks hold the bitmap header at different offsets, so the format type has to
    // pick the cast. Anything other than FORMAT_VideoInfo2 is read as a VIDEOINFOHEADER. The
    // reference points into the format block and ends with DeleteMediaType.
    static const BITMAPINFOHEADER& Header(const AM_MEDIA_TYPE& type) {
        return type.formattype == FORMAT_VideoInfo2
                   ? reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader
                   : reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    }

    // Declared first, so it is set up before the graph and the COM pointers and outlives them on
    // the way down.
    qn::com::test::TempRegistry registry_;
    Graph graph_;
    ComPtr<ICreateDevEnum> devices_;
    ComPtr<ICaptureGraphBuilder2> builder_;
};

TEST_F(Capture, NoDeviceGivesFalseAndNoEnumerator) {
    ComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(devices_->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0), S_FALSE);
    EXPECT_FALSE(monikers);
}

TEST_F(Capture, DevicesAreFoundByTheirExactNameOnly) {
    SyntheticDeviceSettings exact;
    exact.friendlyName = L"PCIe HD Capture Device";
    SyntheticDeviceSettings lower;
    lower.friendlyName = L"pcie hd capture device";
    // Leaving out the capture pin gives the two devices a visible difference: names that differ by
    // case alone could otherwise bind to the wrong filter unnoticed.
    lower.capturePin = false;
    ASSERT_EQ(RegisterSyntheticDevice(lower), S_OK);
    ASSERT_EQ(RegisterSyntheticDevice(exact), S_OK);

    const ComPtr<IBaseFilter> found = FindDevice(L"PCIe HD Capture Device");
    ASSERT_TRUE(found);
    ComPtr<IPin> pin;
    EXPECT_EQ(found->FindPin(L"Capture", pin.Put()), S_OK);
    const ComPtr<IBaseFilter> other = FindDevice(L"pcie hd capture device");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->FindPin(L"Capture", pin.Put()), VFW_E_NOT_FOUND);
    EXPECT_EQ(other->FindPin(L"Still", pin.Put()), S_OK);
    // A leading part of a registered name is no match.
    EXPECT_FALSE(FindDevice(L"PCIe HD Capture"));

    ASSERT_EQ(RemoveVideoInputDevices(), S_OK);
    EXPECT_FALSE(FindDevice(L"PCIe HD Capture Device"));
}

TEST_F(Capture, TheCapturePinHasAStreamConfigurationAndNoCrossbar) {
    SyntheticDeviceSettings settings;
    settings.friendlyName = L"camera";
    settings.width = 320;
    settings.height = 240;
    ASSERT_EQ(RegisterSyntheticDevice(settings), S_OK);
    const ComPtr<IBaseFilter> device = FindDevice(L"camera");
    ASSERT_TRUE(device);
    ASSERT_EQ(graph_.Add(device.Get(), L"camera"), S_OK);
    const ComPtr<IAMStreamConfig> config = StreamConfig(device.Get());
    ASSERT_TRUE(config);
    ComPtr<IAMCrossbar> crossbar;
    // The same search that finds the stream configuration has to fail for a crossbar, so only the
    // requested interface differs.
    EXPECT_EQ(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device.Get(), IID_IAMCrossbar,
                                      crossbar.PutVoid()),
              E_NOINTERFACE);

    // The caller's resize of the format: 720x576 at 16 bits is 829,440 bytes.
    AM_MEDIA_TYPE* format = nullptr;
    // The caller owns the returned block and frees it with DeleteMediaType. Edits to it reach the
    // device through SetFormat.
    ASSERT_EQ(config->GetFormat(&format), S_OK);
    ASSERT_EQ(format->formattype, FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 320);
    info->bmiHeader.biWidth = 720;
    info->bmiHeader.biHeight = 576;
    // The size is derived from the width, height and bit count in the header, so it must follow
    // the edits above. Taken earlier, it would describe 320x240: 153,600 bytes.
    info->bmiHeader.biSizeImage = GetBitmapSize(&info->bmiHeader);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 829440u);
    EXPECT_EQ(config->SetFormat(format), S_OK);
    // One pixel wider than the 1920 that the VideoInfo2 test below sets successfully.
    info->bmiHeader.biWidth = 1921;
    EXPECT_EQ(config->SetFormat(format), VFW_E_INVALIDMEDIATYPE);
    // The good width is put back so that the bit count alone explains the next refusal.
    info->bmiHeader.biWidth = 720;
    info->bmiHeader.biBitCount = 24;  // not YUY2's
    EXPECT_EQ(config->SetFormat(format), VFW_E_INVALIDMEDIATYPE);
    DeleteMediaType(format);

    // A fresh copy shows that the two refused formats left the accepted one in force.
    ASSERT_EQ(config->GetFormat(&format), S_OK);
    EXPECT_EQ(Header(*format).biWidth, 720);
    EXPECT_EQ(Header(*format).biSizeImage, 829440u);
    DeleteMediaType(format);
}

TEST_F(Capture, ADeviceWithoutACapturePinOffersNoStreamConfiguration) {
    SyntheticDeviceSettings settings;
    settings.friendlyName = L"stills";
    settings.capturePin = false;
    ASSERT_EQ(RegisterSyntheticDevice(settings), S_OK);
    const ComPtr<IBaseFilter> device = FindDevice(L"stills");
    ASSERT_TRUE(device);
    ComPtr<IAMStreamConfig> config;
    EXPECT_EQ(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device.Get(), IID_IAMStreamConfig,
                                      config.PutVoid()),
              E_NOINTERFACE);
    ComPtr<IPin> preview;
    // TRUE asks for an unconnected pin and 0 for the first match. The device still has an output
    // to offer, so the failure above comes from the missing capture pin.
    EXPECT_EQ(
        builder_->FindPin(device.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, TRUE, 0, preview.Put()),
        S_OK);
}

TEST_F(Capture, AVideoInfo2DeviceKeepsItsFormatBlockThroughAChange) {
    SyntheticDeviceSettings settings;
    settings.friendlyName = L"hd";
    settings.formatType = FORMAT_VideoInfo2;
    ASSERT_EQ(RegisterSyntheticDevice(settings), S_OK);
    const ComPtr<IBaseFilter> device = FindDevice(L"hd");
    ASSERT_TRUE(device);
    const ComPtr<IAMStreamConfig> config = StreamConfig(device.Get());
    ASSERT_TRUE(config);
    AM_MEDIA_TYPE* format = nullptr;
    ASSERT_EQ(config->GetFormat(&format), S_OK);
    ASSERT_EQ(format->formattype, FORMAT_VideoInfo2);
    // The size is confirmed before the cast below reads the block as the larger structure.
    ASSERT_EQ(format->cbFormat, sizeof(VIDEOINFOHEADER2));
    auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(format->pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 720);
    EXPECT_EQ(info->AvgTimePerFrame, kFrame);
    info->bmiHeader.biWidth = 1920;
    info->bmiHeader.biHeight = 1080;
    EXPECT_EQ(config->SetFormat(format), S_OK);
    DeleteMediaType(format);
    ASSERT_EQ(config->GetFormat(&format), S_OK);
    EXPECT_EQ(format->formattype, FORMAT_VideoInfo2);
    // The test changed the width and height but not the image size, so these 4,147,200 bytes were
    // worked out when the format was set.
    EXPECT_EQ(Header(*format).biSizeImage, 1920u * 1080u * 2u);
    DeleteMediaType(format);
}

TEST_F(Capture, NumberedFramesReachARendererOnTheGraphClock) {
    SyntheticDeviceSettings settings;
    settings.friendlyName = L"camera";
    settings.width = 64;
    settings.height = 48;
    ASSERT_EQ(RegisterSyntheticDevice(settings), S_OK);
    const ComPtr<IBaseFilter> device = FindDevice(L"camera");
    ASSERT_TRUE(device);
    ComPtr<ToyRenderer> renderer;
    renderer.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph_.Add(device.Get(), L"camera"), S_OK);
    ASSERT_EQ(graph_.Add(renderer->Filter(), L"renderer"), S_OK);
    ASSERT_EQ(
        builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device.Get(), nullptr, renderer->Filter()),
        S_OK);

    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    // The clock goes in before the run, since a running graph refuses a change of clock.
    ASSERT_EQ(graph_.filter->SetSyncSource(clock.Get()), S_OK);
    ASSERT_EQ(graph_.control->Run(), S_OK);
    // Stream time 0 lies one start lead after the clock's time at the run. This setting is
    // therefore stream time 2 * kFrame, at which frames 0, 1 and 2 are due.
    clock->SetTime(kGraphStartLead + 2 * kFrame);
    ASSERT_TRUE(renderer->WaitRendered(3));
    // One pending advise means the renderer is waiting for the time of frame 3, so the list
    // compared next has stopped growing.
    ASSERT_TRUE(WaitUntil([&] { return clock->PendingAdvises() == 1; }));
    EXPECT_EQ(renderer->Rendered(), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(graph_.control->Stop(), S_OK);
}

}  // namespace
