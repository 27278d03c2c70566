// Renderers that stand in for the card's two renderers in the tests of the
// media graphs. A module of their own (TestRendererModule.cpp) serves them
// under the card renderers' class ids (the video one also as the
// transport-stream graph's "Video Render"), so a test registers it in its
// registry and the graph code makes them as it makes the real ones.
//
// They take what the real ones take (YUY2 in VideoInfo or VideoInfo2; PCM),
// answer their private interfaces, record every call of those with its
// arguments in order ("SetPlayRange 100000000 0 0 0 400000 0"), and keep each
// picture's hash, size, number and times and each audio sample's count and
// times. Schedule mode 4096 presents samples on the graph clock, any other
// renders them as they come; a suspended renderer consumes samples without
// keeping them. A test scripts, through ITestRendererProbe, the media type
// GetMediaType gives, a busy flag that stays up, and a pause that fails.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/com/Catalogue.h"
#include "tests/support/CallJournal.h"

namespace qn::graphs::test {

inline constexpr IID IID_ITestRendererProbe = Guid("{4C2B8E10-7D3A-4F65-9B21-6E0F1A2B3C10}");

struct RenderedPicture {
    uint64_t hash = 0;  // of the whole picture
    long size = 0;      // bytes
    int number = -1;    // the frame number painted in it, -1 when none reads
    uint32_t head = 0;  // its first four bytes (a number a source wrote there)
    // Of the YUY2 samples: the mean luma, and the lowest and highest chroma.
    double meanLuma = 0.0;
    int chromaLow = 255;
    int chromaHigh = 0;
    // The mean luma of each cell of a 16 x 16 grid over the picture, row by row.
    static constexpr int kGrid = 16;
    std::array<uint8_t, kGrid * kGrid> grid{};
    REFERENCE_TIME start = -1;
    REFERENCE_TIME stop = -1;
};

struct RendererRecord {
    // The private-interface calls, in order, with their arguments.
    std::vector<std::string> calls;
    // Video: the connected picture size and what was rendered.
    int width = 0;
    int height = 0;
    std::vector<RenderedPicture> pictures;
    // Audio: the connected format, the sample frames rendered and each
    // buffer's start time.
    int rate = 0;
    int channels = 0;
    int64_t samples = 0;
    // Sign changes of the first channel (a tone of f Hz makes 2f a second).
    int64_t crossings = 0;
    std::vector<REFERENCE_TIME> audioTimes;
    // Samples consumed while suspended.
    int suspendedSamples = 0;
};

// What a test renderer tells and takes from the test (same process).
struct ITestRendererProbe : IUnknown {
    virtual void STDMETHODCALLTYPE Snapshot(RendererRecord* record) = 0;
    // Forgets the calls and what was rendered so far.
    virtual void STDMETHODCALLTYPE Clear() = 0;
    // Each private-interface call also goes to `journal` (null: none),
    // prefixed "video " or "audio ", for orders across filters.
    virtual void STDMETHODCALLTYPE ShareJournal(qn::test::CallJournal* journal) = 0;
    // GetMediaType gives this type instead of the connected one (null: the
    // connected one again).
    virtual void STDMETHODCALLTYPE ScriptMediaType(const AM_MEDIA_TYPE* type) = 0;
    // GetRenderBusy reports 1 whatever happens (0: the real flag again).
    virtual void STDMETHODCALLTYPE ScriptBusy(BOOL stuck) = 0;
    // Pause fails with E_FAIL.
    virtual void STDMETHODCALLTYPE ScriptRefusePause(BOOL refuse) = 0;
    // Waits until `count` pictures (or audio buffers) were rendered; TRUE
    // when they were within `ms`.
    virtual BOOL STDMETHODCALLTYPE WaitRendered(uint32_t count, uint32_t ms) = 0;

protected:
    ~ITestRendererProbe() = default;
};

}  // namespace qn::graphs::test

QN_COM_INTERFACE_ID(qn::graphs::test::ITestRendererProbe, qn::graphs::test::IID_ITestRendererProbe);
