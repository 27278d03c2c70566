// Drives the playback filters of the module without a graph manager: the
// module registered in the test's own registry, filters made by class id,
// pins connected directly, sinks that record what reaches them, and the
// filters paused, run and stopped together on an event graph.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/com/ComPtr.h"
#include "tests/platform/graph/ToyFilters.h"
#include "tests/support/MediaFixtures.h"

namespace qn::av::test {

using qn::com::ComPtr;

ComPtr<IBaseFilter> Create(REFCLSID clsid, HRESULT* result = nullptr);

struct PinView {
    ComPtr<IPin> pin;
    std::wstring id;
    CMediaType type;
};
// The filter's pins of one direction, in enumeration order.
std::vector<PinView> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction);
HRESULT Connect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type = nullptr);
// The first output of `up` to the first input of `down`.
HRESULT ConnectFirst(IBaseFilter* up, IBaseFilter* down);

// A file source loaded with `path`, connected to a new demultiplexer of `clsid`.
struct SourceChain {
    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> demux;
    HRESULT connected = E_FAIL;
};
SourceChain OpenThrough(REFCLSID demuxClsid, const std::string& path);
// A demultiplexer that loads the file itself.
ComPtr<IBaseFilter> LoadSource(REFCLSID clsid, const std::string& path, HRESULT* result = nullptr);

// A renderer that takes YUY2 or PCM, renders at once (or on the clock when
// `clocked`), and records pictures (their frame numbers and times) or sound.
class Sink final : public CBaseRenderer {
public:
    explicit Sink(bool video, bool clocked = false);
    static Sink* Make(bool video, bool clocked = false);  // one reference
    IBaseFilter* Filter() { return this; }
    IPin* In() { return InputPin(); }

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override;

    struct Record {
        std::vector<int> numbers;
        std::vector<REFERENCE_TIME> times;
        int width = 0;
        int height = 0;
        long sampleSize = 0;   // of the connected type
        long firstLength = 0;  // the first sample's data length
        int rate = 0;
        int channels = 0;
        int64_t samples = 0;
        double meanLuma = 0;         // of the first picture
        double meanChroma = 0;       // mean distance of U and V from 128, first picture
        std::vector<uint8_t> first;  // the first picture
        // Mean luma of each picture where the fixtures' sub-picture box stands
        // (the middle quarter of the width, from three quarters of the height, an eighth high).
        std::vector<double> boxLuma;
    };
    Record Snapshot();

private:
    bool video_;
    bool clocked_;
    std::mutex lock_;
    Record record_;
};

// The filters of a test graph: all join one event graph, pause (sinks first),
// run and stop (sinks first).
class Harness {
public:
    ~Harness();
    void Add(IBaseFilter* filter);
    void SetClock(IReferenceClock* clock);
    HRESULT Pause();
    HRESULT Run();
    HRESULT Stop();
    // Waits until `count` renderers completed their streams.
    bool WaitComplete(int count, int ms = 20000);
    qn::graph::test::EventGraph& Events() { return events_; }

private:
    std::vector<ComPtr<IBaseFilter>> filters_;  // upstream first
    qn::graph::test::EventGraph events_;
};

// Plays a file from a demultiplexer through decoders into sinks, unclocked:
// each video output of the demultiplexer through `videoDecoder`, each audio
// output through `audioDecoder` (GUID_NULL: no such branch).
struct Played {
    std::vector<Sink::Record> video;
    std::vector<Sink::Record> audio;
    bool complete = false;
};
// `strict`: every branch must connect; otherwise (damaged files) a branch the
// decoder refuses is left out.
Played PlayAll(IBaseFilter* demux, REFCLSID videoDecoder, REFCLSID audioDecoder, int audioLimit = 1,
               bool strict = true);

}  // namespace qn::av::test
