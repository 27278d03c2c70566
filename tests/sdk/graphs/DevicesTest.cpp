// Capture devices: none gives S_FALSE and no enumerator; devices whose names
// differ only in case are each found by their exact name only, a fragment by
// neither; around the device's capture pin the stream configuration is found
// and no crossbar; interfaces are found on the graph's filters or their pins;
// property pages: a filter without them gives 0, one with them 1, and the
// frame shows nothing.
#include <gtest/gtest.h>

#include "platform/com/Runtime.h"
#include "platform/os/Os.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// Runs the graph manager's device, interface and property page calls against synthetic capture
// devices. A test registers devices under chosen names and widths, finds one through a new
// enumerator, and can read the width at its capture pin to tell which device came back. Tests that
// register devices remove them again at their end, while TearDown empties the graph before
// releasing it.
constexpr const wchar_t* kDevice = L"PCIe HD Capture Device";
// Differs from kDevice in case alone, so a comparison that ignored case could return the wrong one
// of the two.
constexpr const wchar_t* kLowerCaseDevice = L"pcie hd capture device";

class DXGraphDevices : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(graph_.Create(), 1); }
    void TearDown() override {
        EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
        graph_.Release();
    }
    // The width marks the device: names this close are told apart by the format that comes back. A
    // failed ASSERT here leaves this function but not the test that called it.
    static void Register(const wchar_t* name, LONG width) {
        qn::graph::SyntheticDeviceSettings settings;
        settings.friendlyName = name;
        settings.width = width;
        ASSERT_EQ(qn::graph::RegisterSyntheticDevice(settings), S_OK);
    }
    // The device of exactly that name, found through a new enumerator.
    HRESULT Find(const wchar_t* name, IBaseFilter** filter) {
        // An enumerator remembers its position, so each search takes a new one and starts at the
        // first device.
        ComPtr<IEnumMoniker> devices;
        EXPECT_EQ(graph_.EnumVideoInputDevices(devices.Put()), S_OK);
        return graph_.FindDeviceByName(devices.Get(), name, filter);
    }
    // The width of the capture pin's format.
    static LONG WidthOf(IBaseFilter* device) {
        ComPtr<IPin> pin;
        // A result of -1 means that there is no free capture pin, no stream configuration or no
        // format. It cannot be mistaken for a registered width.
        if (FAILED(CDXGraph::FindFreePinByName(device, 0, "Capture", pin.Put()))) {
            return -1;
        }
        ComPtr<IAMStreamConfig> config;
        AM_MEDIA_TYPE* type = nullptr;
        if (FAILED(pin->QueryInterface(QN_IID_PPV_ARGS(config.Put()))) || FAILED(config->GetFormat(&type))) {
            return -1;
        }
        // The width is copied out first, because DeleteMediaType frees the format block that it is
        // read from.
        const LONG width = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biWidth;
        DeleteMediaType(type);
        return width;
    }

    qn::com::test::TempRegistry registry_;
    CDXGraph graph_;
};

TEST_F(DXGraphDevices, NoDeviceGivesFalseAndNoEnumerator) {
    // Starts as a non-null value that is never followed, so the null check below proves that the
    // call cleared it.
    IEnumMoniker* devices = reinterpret_cast<IEnumMoniker*>(&graph_);
    // S_FALSE passes SUCCEEDED, so callers must compare with S_OK or test the pointer before they
    // use the enumerator.
    EXPECT_EQ(graph_.EnumVideoInputDevices(&devices), S_FALSE);
    EXPECT_EQ(devices, nullptr);
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(graph_.FindDeviceByName(nullptr, kDevice, filter.Put()), E_FAIL);
    EXPECT_EQ(graph_.EnumVideoInputDevices(nullptr), E_POINTER);
}

TEST_F(DXGraphDevices, EachDeviceIsFoundByItsExactNameOnly) {
    Register(kDevice, 720);
    Register(kLowerCaseDevice, 1280);
    // The failing names are a leading fragment, the full name with a space after it, and an empty
    // name. None may match by prefix or by trimming.
    const struct {
        const wchar_t* name;
        HRESULT result;
        LONG width;
    } kCases[] = {
        {kDevice, S_OK, 720},     {kLowerCaseDevice, S_OK, 1280},
        {L"PCIe HD", E_FAIL, -1}, {L"PCIe HD Capture Device ", E_FAIL, -1},
        {L"", E_FAIL, -1},
    };
    for (const auto& c : kCases) {
        ComPtr<IBaseFilter> device;
        EXPECT_EQ(Find(c.name, device.Put()), c.result);
        EXPECT_EQ(device ? WidthOf(device.Get()) : -1, c.width);
    }
    EXPECT_EQ(qn::graph::RemoveVideoInputDevices(), S_OK);
}

TEST_F(DXGraphDevices, AroundTheCapturePinTheStreamConfigurationIsFoundAndNoCrossbar) {
    Register(kDevice, 720);
    ComPtr<IBaseFilter> device;
    ASSERT_EQ(Find(kDevice, device.Put()), S_OK);
    ASSERT_EQ(graph_.AddFilter(device.Get(), kDevice), S_OK);

    ComPtr<IAMStreamConfig> config;
    EXPECT_EQ(graph_.FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device.Get(), IID_IAMStreamConfig,
                                   config.PutVoid()),
              S_OK);
    EXPECT_TRUE(config);
    ComPtr<IAMCrossbar> crossbar;
    // Same pin category and media type as the search above, so the refusal is due to the interface
    // asked for.
    EXPECT_EQ(graph_.FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device.Get(), IID_IAMCrossbar,
                                   crossbar.PutVoid()),
              E_NOINTERFACE);
    EXPECT_FALSE(crossbar);

    // The graph's filters do not answer it; the device's capture pin does.
    ComPtr<IAMStreamConfig> found;
    EXPECT_FALSE(SUCCEEDED(graph_.FindFilterInterface(IID_IAMStreamConfig, found.PutVoid())));
    EXPECT_EQ(graph_.FindPinInterface(device.Get(), IID_IAMStreamConfig, found.PutVoid()), S_OK);
    // The filter search alone failed for this interface, so success here shows that the graph
    // search goes on to the pins.
    EXPECT_EQ(graph_.FindGraphInterface(IID_IAMStreamConfig, found.PutVoid()), S_OK);
    EXPECT_TRUE(found);
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(graph_.FindFilterInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
    EXPECT_EQ(filter.Get(), device.Get());
    EXPECT_FALSE(SUCCEEDED(graph_.FindGraphInterface(IID_IAMCrossbar, crossbar.PutVoid())));

    // These pointers hold references taken during the test. They must go before the count, or the
    // device could not be down to one.
    config = nullptr;
    found = nullptr;
    filter = nullptr;
    EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
    EXPECT_EQ(RefsOf(device.Get()), 1u);
    EXPECT_EQ(qn::graph::RemoveVideoInputDevices(), S_OK);
}

TEST_F(DXGraphDevices, PropertyPagesShowNothing) {
    Register(kDevice, 720);
    ComPtr<IBaseFilter> device;
    ASSERT_EQ(Find(kDevice, device.Put()), S_OK);
    ComPtr<ScriptedFilter> noPages;
    noPages.Attach(ScriptedFilter::Create({}, 0));
    ComPtr<ScriptedFilter> twoPages;
    twoPages.Attach(ScriptedFilter::Create({}, 2));
    // The baseline is taken after the filters exist, so the later comparison covers just the
    // property page calls.
    const std::size_t blocks = qn::com::TaskMemoryBlocksInUse();

    // Captures debug output around all the calls; the empty string at the end shows that none of
    // them wrote any.
    qn::os::StartDebugCapture();
    EXPECT_EQ(graph_.ShowPropertyPages(device.Get(), L"Capture"), 0);
    EXPECT_EQ(graph_.ShowPropertyPages(noPages->Filter(), L"Scripted"), 0);
    EXPECT_EQ(graph_.ShowPropertyPages(nullptr, L"None"), 0);
    EXPECT_EQ(graph_.ShowPropertyPagesUntitled(device.Get(), L"ignored"), 0);
    EXPECT_EQ(graph_.ShowPropertyPagesUntitled(nullptr, L"ignored"), 0);
    EXPECT_EQ(graph_.ShowPropertyPages(twoPages->Filter(), L"Scripted"), 1);
    EXPECT_EQ(graph_.ShowPropertyPagesUntitled(twoPages->Filter(), nullptr), 1);
    EXPECT_EQ(qn::os::StopDebugCapture(), "");

    EXPECT_EQ(qn::com::TaskMemoryBlocksInUse(), blocks);  // the page lists are freed
    EXPECT_EQ(RefsOf(twoPages->Filter()), 1u);
    EXPECT_EQ(RefsOf(noPages->Filter()), 1u);
    EXPECT_EQ(qn::graph::RemoveVideoInputDevices(), S_OK);
}

}  // namespace
