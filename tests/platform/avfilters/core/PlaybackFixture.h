// Plays a demultiplexer's streams as a graph would: one thread per stream
// takes its items and feeds a decoder, and the test reads what came out
// (picture numbers and times, PCM sample counts, how each stream ended).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/avfilters/core/Demuxer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MediaInspector.h"

namespace qn::av::test {

struct StreamRun {
    StreamKind kind = StreamKind::Video;
    int segments = 0;  // Segment items seen
    Segment segment;   // the last one
    int packets = 0;
    bool ended = false;
    bool failed = false;  // the End item's flag
    int errors = 0;       // decoder errors
    // Video.
    int width = 0;
    int height = 0;
    std::vector<int> numbers;
    std::vector<MediaTime> times;
    std::vector<bool> keyFrames;
    // Audio.
    int rate = 0;
    int channels = 0;
    int64_t samples = 0;
    MediaTime firstSample = kNoTime;
    std::vector<MediaTime> blockStarts;  // the start of each block
    std::vector<int64_t> samplesBefore;  // the samples of the blocks before it
};

std::unique_ptr<Demuxer> OpenFile(const std::string& path, const DemuxerOptions& options = {});
std::unique_ptr<Demuxer> OpenFixture(qn::test::MediaFixture fixture, const DemuxerOptions& options = {});

// Starts the demultiplexer (after `seek`, when given) and runs every enabled
// stream to its End item; streams that are not enabled come back empty.
std::vector<StreamRun> RunStreams(Demuxer& demuxer, const SeekRequest* seek = nullptr);

// The results of the first stream of a kind, or null.
const StreamRun* FirstRun(const Demuxer& demuxer, const std::vector<StreamRun>& runs, StreamKind kind);

}  // namespace qn::av::test
