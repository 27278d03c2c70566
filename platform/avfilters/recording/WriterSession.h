// One recording of a writer: the FFmpeg writer over a file or a byte sink,
// fed the samples of the writer's video and audio inputs.
//
// Samples and ends of stream come on the upstream streaming threads, Open and
// Close on the thread that changes the writer's state; one lock keeps them
// apart, so a Stop never finishes the file under a sample being written.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/avfilters/core/ByteSink.h"
#include "platform/avfilters/core/MediaWriter.h"
#include "platform/avfilters/recording/InputFormats.h"
#include "platform/graph/Graph.h"

namespace qn::rec {

class WriterSession {
public:
    // Starts a recording into a new file at `path` (nothing is created when
    // the settings, the inputs or the path are refused) or into `sink`. An
    // input that is not connected is null. An error code on failure.
    HRESULT OpenFile(const av::WriterSettings& settings, const std::optional<VideoInput>& video,
                     const std::optional<AudioInput>& audio, const std::string& path);
    HRESULT OpenSink(const av::WriterSettings& settings, const std::optional<VideoInput>& video,
                     const std::optional<AudioInput>& audio, av::ByteSink* sink);

    // A sample of an input: S_OK, VFW_E_WRONG_STATE when no recording is open
    // or it is complete, E_INVALIDARG for a picture shorter than its size or
    // audio not of whole sample frames, the result of the errno value of a
    // write of the file that failed (ResultFromErrno), or E_FAIL when it
    // cannot be encoded.
    HRESULT WriteVideo(IMediaSample* sample) { return Write(sample, true); }
    HRESULT WriteAudio(IMediaSample* sample) { return Write(sample, false); }

    enum class End { Waiting, Completed, Failed, Closed };
    // An input has ended. When it was the last, the encoders are drained and
    // the trailer written here: Completed, or Failed when something could not
    // be written. Closed when no recording was open.
    End EndVideo();
    End EndAudio();

    // Drains and writes the trailer of a recording not yet complete, and lets
    // it go: false when anything could not be written.
    bool Close();
    bool IsOpen();
    // Why the recording could not be written (the system's text of the failed
    // write), or empty.
    std::string WriteFailure();

private:
    HRESULT Opened(std::unique_ptr<av::MediaWriter> writer, int code, const std::optional<VideoInput>& video,
                   const std::optional<AudioInput>& audio);
    HRESULT Write(IMediaSample* sample, bool video);
    End Ended(bool all);

    std::mutex lock_;
    std::unique_ptr<av::MediaWriter> writer_;
    VideoInput video_;
    AudioInput audio_;
    bool complete_ = false;
    bool ok_ = true;
};

}  // namespace qn::rec
