// Push sources that stand in for the kit's two push sources in the tests of
// the recording graph. A module of their own (TestPushSources.cpp) serves them
// under the push sources' class ids, so a test registers it in its registry
// and the graph code makes them as it makes the real ones.
//
// They answer the push sources' private interfaces and write each call down
// with its arguments ("SetFrameSize 720 576"). The video source sends YUY2
// pictures of the size set (720x576 until told) numbered by FrameCode.h, the
// audio source 48 kHz stereo 16-bit frames of the tone, 1,920 samples each;
// sample n of either lasts from n x 400,000 to (n + 1) x 400,000. After the
// number of frames set (100 until told) each sends end of stream.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Catalogue.h"
#include "platform/com/Unknown.h"

namespace qn::graphs::test {

inline constexpr IID IID_ITestPushProbe = Guid("{4C2B8E10-7D3A-4F65-9B21-6E0F1A2B3C20}");
inline constexpr int kTestPushFrames = 100;
inline constexpr int kTestPushAudioSamples = 1920;

// What a test push source tells and takes from the test (same process).
struct ITestPushProbe : IUnknown {
    // The private-interface calls, in order.
    virtual void STDMETHODCALLTYPE Calls(std::vector<std::string>* calls) = 0;
    // The number of frames sent before end of stream; set before the run.
    virtual void STDMETHODCALLTYPE SetFrames(int frames) = 0;
    // Frames filled so far.
    virtual int STDMETHODCALLTYPE Sent() = 0;

protected:
    ~ITestPushProbe() = default;
};

}  // namespace qn::graphs::test

QN_COM_INTERFACE_ID(qn::graphs::test::ITestPushProbe, qn::graphs::test::IID_ITestPushProbe);
