// Drives the recording writers without a graph manager: push sources of
// numbered YUY2 pictures (25 a second) and 7,680-byte PCM frames of a tone,
// stamped with card times, connected to a writer by pins in a graph that
// only takes events; states are changed by hand, downstream first, with no
// clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/graph/Graph.h"
#include "tests/platform/graph/ToyFilters.h"

namespace qn::rec::test {

inline constexpr REFERENCE_TIME kFrameTime = 400000;
inline constexpr REFERENCE_TIME kCardTime = 987654321000;  // the card's clock at the first frame
inline constexpr int kSamplesPerFrame = 1920;
inline constexpr long kAudioFrameBytes = kSamplesPerFrame * 4;

struct PushSettings {
    bool video = true;
    int width = 720;
    int height = 576;
    int frames = 50;  // then end of stream
    long bytes = 0;   // the length of each sample; 0: a whole picture or audio frame
};

class PushSource;

class PushPin final : public CSourceStream {
public:
    PushPin(PushSource* source, HRESULT* result);
    using CSourceStream::GetMediaType;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;

    std::atomic<int> filled{0};

private:
    PushSource* source_;
};

class PushSource final : public CSource {
public:
    explicit PushSource(const PushSettings& settings);
    const PushSettings& Settings() const { return settings_; }
    PushPin* Pin() { return pin_; }
    // The type the pin offers (a YUY2 picture of the size, or 48 kHz stereo PCM).
    CMediaType Type() const;

private:
    PushSettings settings_;
    PushPin* pin_;
};

// The graph of one recording: the filters joined to an event graph, which
// each test adds writer first (downstream first) and releases at its end.
class Recording {
public:
    Recording() = default;
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Joins a new filter (the recording holds its reference) and gives it back.
    template <class Filter>
    Filter* Add(Filter* filter, const wchar_t* name) {
        AddFilter(filter, name);
        return filter;
    }
    // Output `upPin` of `up` to input `downPin` of `down`.
    static HRESULT Connect(CBaseFilter* up, int upPin, CBaseFilter* down, int downPin);

    // Every filter, in the order added; the first failure is returned.
    HRESULT Pause();
    HRESULT Run();
    void Stop();
    // Pauses, runs until the writer reports the recording complete, stops.
    ::testing::AssertionResult RecordToTheEnd();
    qn::graph::test::EventGraph& Events() { return graph_; }

private:
    void AddFilter(CBaseFilter* filter, const wchar_t* name);
    qn::graph::test::EventGraph graph_;
    std::vector<CBaseFilter*> filters_;  // one reference each
};

// A path in the test's temporary folder.
std::string OutputPath(const std::string& name);

enum class WriterKind { Avi, Mpeg, Asf };

// A writer of a kind fed by a video and an audio push source, connected: the
// AVI multiplexer with a file writer, the MPEG encoder for pictures below 720
// lines, or the ASF writer with its own settings.
struct Chain {
    CBaseFilter* writer = nullptr;    // the filter that ends the chain
    IFileSinkFilter* sink = nullptr;  // its file name (held by the writer)
    PushSource* video = nullptr;
    PushSource* audio = nullptr;
};
Chain MakeChain(Recording& recording, WriterKind kind, const PushSettings& video, const PushSettings& audio);
std::string KindName(WriterKind kind);

}  // namespace qn::rec::test
