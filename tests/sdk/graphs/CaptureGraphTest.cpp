// The capture-device graph on the synthetic capture device with the test
// video renderer: what the graph holds and how the renderer is set up, the
// device's frames at the requested size (also converted from RGB24), the
// capture format's size (VIDEOINFOHEADER and VIDEOINFOHEADER2), the devices
// that are not found or have no capture pin, and a second build from empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/com/Runtime.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/Slowdown.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// Both the registered name and the name asked for, so a lookup succeeds just when the two match
// exactly.
constexpr const wchar_t* kDevice = L"PCIe HD Capture Device";

class CaptureGraph : public ::testing::Test {
protected:
    // Registered devices outlive the test that made them. Without this, the test that begins with
    // no device at all could find one left by an earlier test.
    void TearDown() override { qn::graph::RemoveVideoInputDevices(); }

    // Sets the name and leaves the other settings at their defaults; tests change fields on the
    // copy before they pass it to Register.
    static qn::graph::SyntheticDeviceSettings Device() {
        qn::graph::SyntheticDeviceSettings settings;
        settings.friendlyName = kDevice;
        return settings;
    }
    // A failed ASSERT here returns from this helper alone. The test goes on and then fails at
    // OpenCapture as well.
    static void Register(const qn::graph::SyntheticDeviceSettings& settings) {
        ASSERT_EQ(qn::graph::RegisterSyntheticDevice(settings), S_OK);
    }
};

// The names of the filters in the graph.
std::multiset<std::wstring> FilterNames(CFilterGraph& graph) {
    // A multiset ignores the enumeration order but still counts duplicates, so a filter added
    // twice is noticed. The result is empty when there is no graph or it cannot be listed, and
    // tests of a failed open rely on that.
    std::multiset<std::wstring> names;
    ComPtr<IEnumFilters> filters;
    if (graph.GetGraph() == nullptr || FAILED(graph.GetGraph()->EnumFilters(filters.Put()))) {
        return names;
    }
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
        FILTER_INFO info{};
        if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
            names.insert(info.achName);
            // QueryFilterInfo adds a reference to the graph, which must be given back here or the
            // graph is never freed.
            if (info.pGraph != nullptr) {
                info.pGraph->Release();
            }
        }
    }
    return names;
}

// The capture pin's current format: its bitmap header's width, height and
// image size.
struct CaptureFormat {
    // The -1 marks a format that could not be read; it cannot equal a requested width or height,
    // so the comparison fails.
    LONG width = -1;
    LONG height = -1;
    DWORD imageSize = 0;
};

CaptureFormat FormatOf(IBaseFilter* device) {
    CaptureFormat f;
    ComPtr<IPin> pin;
    ComPtr<IAMStreamConfig> config;
    AM_MEDIA_TYPE* type = nullptr;
    // The tests stop at the first step that fails, so no later one uses an empty pointer. The pin
    // must be connected: an unconnected output is not looked at.
    if (device == nullptr || FAILED(CDXGraph::FindConnectedPin(device, PINDIR_OUTPUT, pin.Put())) ||
        FAILED(pin->QueryInterface(QN_IID_PPV_ARGS(config.Put()))) || FAILED(config->GetFormat(&type))) {
        return f;
    }
    const BITMAPINFOHEADER* header = nullptr;
    // The two format blocks hold the bitmap header at different offsets, so the format type has to
    // choose the cast. Anything but FORMAT_VideoInfo2 is read as a VIDEOINFOHEADER, which fits the
    // two kinds used in these tests.
    if (type->formattype == FORMAT_VideoInfo2) {
        header = &reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader;
    } else {
        header = &reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    }
    // Copied before DeleteMediaType, because header points into the block which that call frees.
    f = {header->biWidth, header->biHeight, header->biSizeImage};
    DeleteMediaType(type);
    return f;
}

TEST_F(CaptureGraph, TheDeviceFeedsTheRendererOnItsCapturePath) {
    Register(Device());
    OnThread([] {
        CFilterGraph graph{0, 0};
        CFilterGraphTestAccess access{graph};
        ASSERT_EQ(graph.Init(3, 0, 0), 1);
        access.scheduleMode() = 0;
        // Given as left, top, width and height, and passed on to the renderer as edges: 10 + 100
        // and 20 + 50 give the "SetDestRect 10 20 110 70" expected below. Card index 3 from Init
        // comes back in the same list.
        graph.SetDveDestWindow(10, 20, 100, 50);  // no renderer yet: stored

        ASSERT_EQ(graph.OpenCapture(kDevice, 720, 576), 1);
        EXPECT_EQ(FilterNames(graph),
                  (std::multiset<std::wstring>{kDevice, L"Avi Decompressor", L"YUV Transform", L"VideoRenderer"}));
        ComPtr<ITestRendererProbe> probe;
        ASSERT_EQ(access.videoRenderer().As(&probe), S_OK);
        RendererRecord record;
        probe->Snapshot(&record);
        // The order counts as well as the values. The snapshot is taken before Run, so the list
        // holds just the set-up calls.
        EXPECT_EQ(record.calls, (std::vector<std::string>{"SetScheduleMode 0", "SetCardIndex 3", "SetRenderChannel 0",
                                                          "SetSourceRect 0 0 0 0", "SetDestRect 10 20 110 70",
                                                          "SetRenderSuspended 0", "SetOutputPath 2"}));
        EXPECT_EQ(record.width, 720);
        EXPECT_EQ(record.height, 576);
        // 720 x 576 at 16 bits.
        ComPtr<IBaseFilter> device;
        // The device filter is reached from the decoder, one step upstream.
        ASSERT_EQ(CDXGraph::GetNeighbourFilter(access.videoDecoder().Get(), PINDIR_INPUT, device.Put()), S_OK);
        EXPECT_EQ(FormatOf(device.Get()).imageSize, 829440u);
        EXPECT_EQ(graph.ShowCrossbarPropertyPages(), 0);  // the device has no crossbar

        // Running: the device's numbered frames, in order, at that size.
        ASSERT_EQ(graph.Run(), 1);
        // The wait ends as soon as five pictures are there; 20 seconds, stretched for slow builds,
        // is just the limit.
        ASSERT_TRUE(probe->WaitRendered(5, static_cast<uint32_t>(20000 * qn::test::kSlowdown)));
        graph.Stop();
        probe->Snapshot(&record);
        // A live device has no last frame, so the total at Stop varies. The first five are
        // compared, and their numbers must start at 0, which shows that nothing was dropped at the
        // start.
        ASSERT_GE(record.pictures.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(record.pictures[i].head, i) << "picture " << i;
            EXPECT_EQ(record.pictures[i].size, 720 * 576 * 2);
        }
        graph.Close();
    });
}

TEST_F(CaptureGraph, TheCaptureFormatTakesTheRequestedSize) {
    const struct {
        const char* name;
        GUID subtype;
        GUID formatType;
        LONG width;
        LONG height;
        DWORD imageSize;  // of the capture format
    } kCases[] = {
        {"Sd16Bits", MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 720, 576, 829440},
        {"Hd720FromRgb24", MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 1280, 720, 1280 * 720 * 3},
        {"Hd1080FromRgb24", MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 1920, 1080, 1920 * 1080 * 3},
        {"VideoInfo2", MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, 1280, 720, 1280 * 720 * 2},
    };
    // The cases share one device name, so the previous device is removed before the next is
    // registered. Its own 352 x 288 matches none of the requested sizes, so a match proves that
    // the graph changed the format.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        qn::graph::RemoveVideoInputDevices();
        qn::graph::SyntheticDeviceSettings settings = Device();
        settings.subtype = c.subtype;
        settings.formatType = c.formatType;
        settings.width = 352;  // the device's own size before the graph asks for another
        settings.height = 288;
        Register(settings);
        OnThread([&] {
            CFilterGraph graph{0, 0};
            CFilterGraphTestAccess access{graph};
            ASSERT_EQ(graph.Init(0, 0, 0), 1);
            ASSERT_EQ(graph.OpenCapture(kDevice, static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height)), 1);
            ComPtr<IBaseFilter> device;
            ASSERT_EQ(CDXGraph::GetNeighbourFilter(access.videoDecoder().Get(), PINDIR_INPUT, device.Put()), S_OK);
            const CaptureFormat format = FormatOf(device.Get());
            EXPECT_EQ(format.width, c.width);
            EXPECT_EQ(format.height, c.height);
            // Shows what the device sends, not what is rendered: 1280 x 720 in RGB24 is 2,764,800
            // bytes here, while the rendered YUY2 picture below is 1,843,200.
            EXPECT_EQ(format.imageSize, c.imageSize);

            ComPtr<ITestRendererProbe> probe;
            ASSERT_EQ(access.videoRenderer().As(&probe), S_OK);
            ASSERT_EQ(graph.Run(), 1);
            // Must stay an ASSERT: it guarantees that pictures[0] exists when it is read below.
            ASSERT_TRUE(probe->WaitRendered(2, static_cast<uint32_t>(20000 * qn::test::kSlowdown)));
            graph.Stop();
            RendererRecord record;
            probe->Snapshot(&record);
            // YUY2 at the requested size, whatever the device sends.
            EXPECT_EQ(record.width, c.width);
            EXPECT_EQ(record.height, c.height);
            EXPECT_EQ(record.pictures[0].size, c.width * c.height * 2);
            graph.Close();
        });
    }
}

// Three ways to fail, each on a new graph: no device, a name that does not match, and a device
// that is found but lacks the capture pin. The first and last need their own registration state,
// hence the order of the steps.
TEST_F(CaptureGraph, WithoutTheDeviceOrItsCapturePinNothingIsBuilt) {
    OnThread([] {
        CFilterGraph graph{0, 0};
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        // No device registered at all.
        EXPECT_EQ(graph.OpenCapture(kDevice, 720, 576), 0);
        EXPECT_TRUE(FilterNames(graph).empty());
        graph.Close();
    });
    Register(Device());
    OnThread([] {
        CFilterGraph graph{0, 0};
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        // The name in another case is another name.
        EXPECT_EQ(graph.OpenCapture(L"pcie hd capture device", 720, 576), 0);
        EXPECT_TRUE(FilterNames(graph).empty());
        // A null name is answered with 0 even while a device is registered, so it does not mean
        // the first one found.
        EXPECT_EQ(graph.OpenCapture(nullptr, 720, 576), 0);
        graph.Close();
    });
    qn::graph::RemoveVideoInputDevices();
    qn::graph::SyntheticDeviceSettings previewOnly = Device();
    previewOnly.capturePin = false;  // "Preview" and "Still"
    Register(previewOnly);
    OnThread([] {
        CFilterGraph graph{0, 0};
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        EXPECT_EQ(graph.OpenCapture(kDevice, 720, 576), 0);
        graph.Close();
    });
}

TEST_F(CaptureGraph, ASecondOpenBuildsFromEmpty) {
    Register(Device());
    OnThread([] {
        CFilterGraph graph{0, 0};
        CFilterGraphTestAccess access{graph};
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        ASSERT_EQ(graph.OpenCapture(kDevice, 720, 576), 1);
        // Both old filters are held through the second open. Had they been freed, a new filter
        // could land at the same address and the comparisons below would mean nothing.
        ComPtr<IBaseFilter> first;
        ASSERT_EQ(CDXGraph::GetNeighbourFilter(access.videoDecoder().Get(), PINDIR_INPUT, first.Put()), S_OK);
        ComPtr<IBaseFilter> firstRenderer = access.videoRenderer();

        // There is no Close between the two opens, so clearing the old graph is left to
        // OpenCapture itself.
        ASSERT_EQ(graph.OpenCapture(kDevice, 720, 576), 1);
        ComPtr<IBaseFilter> second;
        ASSERT_EQ(CDXGraph::GetNeighbourFilter(access.videoDecoder().Get(), PINDIR_INPUT, second.Put()), S_OK);
        EXPECT_NE(first.Get(), second.Get());  // a new device filter, bound and added
        EXPECT_NE(firstRenderer.Get(), access.videoRenderer().Get());
        // Leftovers of the first build would raise this above four, because the multiset counts
        // equal names separately.
        EXPECT_EQ(FilterNames(graph).size(), 4u);
        graph.Close();
    });
}

}  // namespace
