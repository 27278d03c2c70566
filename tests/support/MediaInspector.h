// Reads a media file back through libavformat and libavcodec for tests: the
// streams it holds, and every frame decoded (video frame numbers drawn by
// FrameCode.h, presentation times, key frames, audio sample counts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn::test {

struct InspectedStream {
    std::string type;   // "video", "audio", "subtitle" or "data"
    std::string codec;  // FFmpeg's codec name
    int id = 0;         // the container's stream id
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    std::string pixelFormat;
    int sampleRate = 0;
    int channels = 0;
    int frames = 0;              // decoded pictures, audio frames or sub-pictures
    std::vector<int> numbers;    // frame number of each decoded picture (-1: unreadable)
    std::vector<int64_t> times;  // its presentation time, 100 ns from the file's start
    std::vector<int> keyFrames;  // indices of the intra-coded pictures among them
    int64_t samples = 0;         // decoded audio samples per channel
    int64_t bitRate = 0;         // as the stream's headers give it (bit/s), 0 when they give none
    int aspectNum = 0;           // the sample (pixel) aspect ratio, 0/1 when unknown
    int aspectDen = 1;
    std::string fieldOrder;      // "tt" (top field first), "bb", "tb", "bt", "progressive" or "unknown"
    std::string pictureTypes;    // 'I', 'P', 'B' (or '?') of each decoded picture, in display order
    int topFieldFirst = 0;       // decoded pictures marked interlaced with the top field first
    std::vector<double> meanCb;  // mean Cb and Cr of the bottom half of each decoded planar YUV picture
    std::vector<double> meanCr;
    std::vector<int16_t> pcm;  // the first channel of the decoded audio
    int64_t audioStart = -1;   // presentation time of its first sample, 100 ns from the file's start
};

struct MediaInspection {
    bool opened = false;
    std::string error;
    std::string format;    // the demultiplexer's short name
    int64_t duration = 0;  // 100 ns
    std::vector<InspectedStream> streams;
    int decodeErrors = 0;

    // The first stream of a type, or null.
    const InspectedStream* First(const std::string& type) const;
    int Count(const std::string& type) const;
};

MediaInspection InspectMedia(const std::string& path);

// True when `numbers` is first, first + 1, ... without a gap or an unreadable picture.
bool RisesByOne(const std::vector<int>& numbers, int first = 0);

}  // namespace qn::test
