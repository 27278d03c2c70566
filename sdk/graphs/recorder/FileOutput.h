// One MPEG output the recorder writes: a file in FFmpeg's "dvd" output format
// (an MPEG-2 program stream), or a transport stream in FFmpeg's "mpegts"
// format written into a packet ring in memory (TsRing.h), with the format's
// default video and audio encoders (MPEG-2 video and MPEG-1 layer II audio)
// set up for the card's output, the picture and the
// samples buffer the encoder thread fills, the encoding of one picture or one
// slice of samples into packets, and the close that drains both encoders.
//
// Stamps: the video stream counts frames (1/25 s), the audio stream samples
// (1/48,000 s); the positions the encoder thread compares are what each
// encoder was given. Each packet's decoding stamp is checked to follow the
// one before it by one frame; the check starts from the stamps the output is
// made with, which the recorder carries from one opening to the next.
//
// The file is an outside path: only a new file or a regular file is written
// (never through a link, into a FIFO or onto a device), and the recording is
// written as a new file beside the name that takes the name once its header is
// written (platform/os/PlainFiles.h), so a failed opening leaves what the name
// held as it was. A write that fails (a full disk, a file-size limit) is kept:
// WriteError tells it, and the file keeps what was written before it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/PlainFiles.h"
#include "sdk/graphs/recorder/FFmpegLibraries.h"
#include "sdk/graphs/recorder/FrameConversion.h"
#include "sdk/graphs/recorder/TsRing.h"

class CLogWriter;

namespace qn::recorder {

// The video settings of one opening.
struct OutputSettings {
    int width = 720;
    int height = 576;
    int bitsPerSecond = 4200000;
    int pixelFormat = AV_PIX_FMT_YUV420P;  // FFmpeg's pixel-format number
    float aspectWidth = 4.0f;              // display aspect of the picture
    float aspectHeight = 3.0f;
};

// The low 32 bits of the last video and audio packets' decoding stamps.
struct DecodingStamps {
    uint32_t video = 0;
    uint32_t audio = 0;
};

// The multiplexer's settings of a transport stream in memory.
struct TsMuxOptions {
    int muxRate = 9000000;  // bit/s of the whole stream
    int programPid = 0x1000;
    int videoPid = 0x100;
    int audioPid = 0x101;
    int transportStreamId = 1;
    int serviceId = 0x1001;
    int originalNetworkId = 1;
    std::string provider = "Quarnel";  // UTF-8
    std::string service = "\xE6\xB5\x8B\xE8\xAF\x95-1";
    int maxDelay = 700000;  // microseconds the multiplexer may hold a packet back
};

class FileOutput {
public:
    // The name the transport stream goes by: its extension selects the format.
    static constexpr const char* kMemoryName = "d:\\test.ts";
    // The video buffer of a transport stream (bits): MPEG-2 main level's.
    static constexpr int kMemoryVideoBuffer = 1835000;
    // The I/O buffer between the multiplexer and the ring.
    static constexpr int kMemoryIoPackets = 32;

    static constexpr int kFrameRate = 25;
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kAudioBitsPerSecond = 224000;
    static constexpr int kGopSize = 12;
    static constexpr int kMaxBFrames = 2;
    // Decoding-stamp steps of one frame at 90 kHz.
    static constexpr uint32_t kVideoDtsStep = 3600;
    static constexpr uint32_t kAudioDtsStep = 2160;

    enum class Chroma { Planar420, Planar422, Other };

    // The first packets are checked against `previous`.
    FileOutput(std::shared_ptr<FFmpegLibraries> libraries, CLogWriter* log, DecodingStamps previous = {});
    // Closes the file when still open.
    ~FileOutput();
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    // Creates the file at the UTF-8 path and writes its header. False when any
    // step fails (the path refused, the format, a stream, an encoder, the
    // picture, the file, the header); whatever was made is freed again then
    // and what the name held stays as it was.
    bool Open(const std::string& path, const OutputSettings& settings);
    // Opens a transport stream into the ring and writes its header: the
    // video's rates are all settings.bitsPerSecond, its tolerance an eighth of
    // it, the streams carry the PIDs as their ids. False when any step fails
    // (nothing is left open then).
    bool OpenMemory(const TsMuxOptions& mux, const OutputSettings& settings, std::shared_ptr<TsRing> ring);
    bool InMemory() const { return ring_ != nullptr; }
    // The ring a memory output writes into (null for a file).
    const std::shared_ptr<TsRing>& Ring() const { return ring_; }
    // Drains both encoders into the file, writes its end and frees everything;
    // nothing when not open.
    void Close();
    bool IsOpen() const { return open_; }

    bool HasVideo() const { return video_.context != nullptr; }
    bool HasAudio() const { return audio_.context != nullptr; }
    int Width() const { return settings_.width; }
    int Height() const { return settings_.height; }
    // What the next picture is converted into.
    Chroma PictureChroma() const;
    PlanarPicture Picture() const;
    // One encoder frame of interleaved stereo samples.
    int16_t* Samples() const { return samples_; }
    int SamplesPerFrame() const { return audioFrameSize_; }

    // Encodes the picture as the next video frame and writes every packet the
    // encoder gives back: 0, or the negative FFmpeg code of what failed (the
    // encoder or a write).
    int EncodeVideo();
    // The same for the samples buffer; a failure loses this slice only (a
    // failed write of the file shows in WriteError).
    void EncodeAudio();
    // The first failed write of the file (a negative FFmpeg code), or 0.
    int WriteError() const;
    // The file's name (UTF-8) as given to Open; empty for the memory output.
    const std::string& Name() const { return name_; }

    // For tests: called before each write of the file (on the writing
    // thread), which waits while it runs and fails with the errno value it
    // returns (0: the write goes ahead). Set before Open.
    using WriteGate = std::function<int()>;
    void SetWriteGate(WriteGate gate) { gate_ = std::move(gate); }

    // Seconds of video and of audio the encoders were given.
    double VideoPosition() const;
    double AudioPosition() const;
    uint32_t FramesEncoded() const { return framesEncoded_; }
    // What the next packets are checked against; a close keeps them.
    DecodingStamps LastStamps() const { return {video_.lastDts, audio_.lastDts}; }

    // For inspection: the opened contexts (null when not open).
    const AVFormatContext* Format() const { return format_; }
    const AVCodecContext* VideoCodec() const { return video_.context; }
    const AVCodecContext* AudioCodec() const { return audio_.context; }

private:
    struct Stream {
        AVStream* stream = nullptr;
        AVCodecContext* context = nullptr;
        int64_t given = 0;          // frames (video) or samples (audio) sent to the encoder
        uint32_t lastDts = 0;       // low 32 bits of the last packet's decoding stamp
        uint32_t dtsStep = 0;       // what it must grow by from packet to packet
        const char* lossLine = "";  // the debugger line when it does not
    };

    // A stream of the given id with a context for the format's encoder of
    // the codec (the flags every stream gets set); null when either fails.
    AVCodecContext* NewStream(AVCodecID codecId, int id, Stream& s);
    // The steps both openings share; `name` is the file's or the stream's
    // name, `mux` the transport stream's settings (null for a file).
    bool OpenOutput(const char* shortName, const std::string& name, const TsMuxOptions* mux);
    // The output's I/O through `write` (and `seek`, may be null) with
    // `opaque`; false when it cannot be had.
    bool OpenCustomIo(void* opaque, int (*write)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int));
    bool OpenRingIo();
    // The file: a new file beside the name, written through the custom I/O.
    bool OpenFileIo(const std::string& name, std::string* refusal);
    // Gives the new file the name once its header is written.
    bool CommitFile(std::string* error);
    bool AddVideoStream(AVCodecID codecId, int id);
    bool AddAudioStream(AVCodecID codecId, int id);
    bool OpenVideo();
    bool OpenAudio();
    AVFrame* AllocPicture(AVPixelFormat format, int width, int height);
    // Sends a frame (null: the end) and writes the packets it gives; a
    // negative FFmpeg code when the encoder or a write failed.
    int Encode(Stream& s, AVFrame* frame, bool checkOnlyWritten);
    // Each stream's encoder and buffers: the picture; the audio frame and the
    // samples.
    void CloseVideo();
    void CloseAudio();
    // Both streams, the packet and the output; the decoding stamps stay.
    void Free();

    std::shared_ptr<FFmpegLibraries> libraries_;
    const FFmpegApi& api_;
    CLogWriter* log_;
    OutputSettings settings_;
    const AVOutputFormat* outputFormat_ = nullptr;
    AVFormatContext* format_ = nullptr;
    Stream video_;
    Stream audio_;
    AVFrame* picture_ = nullptr;
    AVFrame* audioFrame_ = nullptr;
    int16_t* samples_ = nullptr;
    int audioFrameSize_ = 0;
    AVPacket* packet_ = nullptr;
    uint32_t framesEncoded_ = 0;
    std::string name_;
    WriteGate gate_;
    std::unique_ptr<qn::os::PlainFileReplacement> file_;
    // The first write of the file that failed (a negative FFmpeg code), or 0.
    int fileError_ = 0;
    std::shared_ptr<TsRing> ring_;
    AVIOContext* io_ = nullptr;
    bool open_ = false;
};

}  // namespace qn::recorder
