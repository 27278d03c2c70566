// Encodes YUY2 pictures and 16-bit PCM into a container through libavcodec and
// libavformat, for the recording writers (AVI, MPEG program stream, ASF).
//
// Times are rebased to the first sample any input delivers (one base for all
// inputs, so inputs stamped with card times stay in step); video goes on the
// frame grid of its rate, audio is continuous from its first sample. Inputs
// may be written from different threads. Finish drains the encoders (no
// delayed picture is lost) and writes the trailer; the destructor finishes a
// writer that was not finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/avfilters/core/AvioBridge.h"
#include "platform/avfilters/core/ByteSink.h"
#include "platform/avfilters/core/MediaTime.h"
#include "platform/avfilters/core/WriterSettings.h"

struct AVFormatContext;

namespace qn::av {

struct VideoInputFormat {
    int width = 720;
    int height = 576;
    AVRational frameRate{25, 1};
};

struct AudioInputFormat {
    int sampleRate = 48000;
    int channels = 2;
};

class MediaWriter {
public:
    // Opens the encoders and the container over `sink` (which must outlive the
    // writer) and writes the header. Either input may be null, not both. Null
    // with a message in `error` when the settings or the inputs are refused or
    // the header cannot be written.
    static std::unique_ptr<MediaWriter> Create(const WriterSettings& settings, const VideoInputFormat* video,
                                               const AudioInputFormat* audio, ByteSink* sink, std::string* error);
    // The same into a new file at `path`, which must be a new name or a
    // regular file (platform/os/PlainFiles.h): the recording is made beside
    // it once the encoders have opened and takes the name once its header is
    // written, so a failed start leaves what the name held as it was and
    // removes only the file it made. `*code` holds the errno value of a path
    // that is refused or cannot be created (ENOENT for an empty one, EINVAL
    // for a link, a FIFO or a device), EIO for a header that could not be
    // written, or 0.
    static std::unique_ptr<MediaWriter> CreateFile(const WriterSettings& settings, const VideoInputFormat* video,
                                                   const AudioInputFormat* audio, const std::string& path,
                                                   std::string* error, int* code);
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // One YUY2 picture of the input's size (`stride` bytes a row).
    bool WriteVideo(const uint8_t* yuy2, std::ptrdiff_t stride, MediaTime time);
    // Interleaved 16-bit samples of the input's channels (`bytes` a multiple
    // of the sample frame).
    bool WriteAudio(const uint8_t* pcm, size_t bytes, MediaTime time);
    // An input has ended; true when every input has.
    bool EndVideo();
    bool EndAudio();
    bool Ended() const;

    // Drains the encoders and writes the trailer; later calls do nothing.
    // False when anything could not be written.
    bool Finish();
    bool Finished() const;

    int64_t VideoFrames() const;
    int64_t AudioSamples() const;
    // The errno value of the first write of the output that failed (a full
    // disk, a file-size limit), or 0.
    int WriteErrno() const;

private:
    struct Stream;
    MediaWriter();
    bool Open(const WriterSettings& settings, const VideoInputFormat* video, const AudioInputFormat* audio,
              std::string* error);
    bool Start(ByteSink* sink, std::string* error);
    std::unique_ptr<Stream> NewStream(AVCodecID codec, std::string* error);
    bool AddVideo(const WriterSettings& settings, const VideoInputFormat& input, std::string* error);
    bool AddAudio(const WriterSettings& settings, const AudioInputFormat& input, std::string* error);
    bool EncodeAudio(bool last);
    bool Send(Stream& s, bool flush);
    MediaTime Base(MediaTime time);
    bool FinishLocked();

    mutable std::mutex lock_;
    AVFormatContext* output_ = nullptr;
    std::unique_ptr<SinkIo> io_;
    std::unique_ptr<FileByteSink> file_;
    std::unique_ptr<Stream> video_;
    std::unique_ptr<Stream> audio_;
    MediaTime base_ = kNoTime;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace qn::av
