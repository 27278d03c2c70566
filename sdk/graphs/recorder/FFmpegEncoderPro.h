// The FFmpeg recorder: the engine's type-1 recorder, which encodes the frames
// of the engine's recorder queues with FFmpeg and writes them as an MPEG-2
// program stream in FFmpeg's "dvd" output format (MPEG-2 video, MPEG-1 layer
// II audio at 224 kbit/s, 48 kHz stereo).
//
// The engine's order of calls: LoadFFmpeg, SetVideoSize, OpenFile (SetConfig
// on a recorder configuration, for the next opening); SetVideoQueues,
// SetAudioQueues, StartEncoderThread; StopEncoderThread, CloseFile; at its
// close UnloadFFmpeg, then the recorder is deleted.
//
// Its operations are virtual so that the engine's tests can put a stand-in in
// its place. The transport-stream output into memory (OpenBuffer and the slots
// beside it) is not served yet: OpenBuffer fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/graphs/recorder/MpegEncoder.h"

class CLogWriter;

namespace qn::recorder {
class EncoderThread;
class FFmpegLibraries;
class FileOutput;
}  // namespace qn::recorder

class CFFmpegEncoderPro : public CMpegEncoder {
public:
    // The recorder refuses pictures larger than this.
    static constexpr uint32_t kMaxWidth = 720;
    static constexpr uint32_t kMaxHeight = 576;
    // How long StopEncoderThread waits for the thread: rounds of a wait.
    static constexpr uint32_t kStopRounds = 10;
    static constexpr uint32_t kStopRoundMs = 1000;
    // The output modes.
    static constexpr int32_t kMemoryOutput = 1;
    static constexpr int32_t kFileOutput = 2;

    // The log writer receives the recorder's log lines (none when null).
    explicit CFFmpegEncoderPro(CLogWriter* log);
    // A thread still running is stopped and an open file closed first.
    virtual ~CFFmpegEncoderPro();

    // Loads the three FFmpeg libraries for the names "avformat.dll",
    // "avcodec.dll" and "avutil.dll" (any case), in this order, from FFmpeg's
    // folder, and checks every function the recorder calls; 0 when a name is
    // another, a library does not load or lacks a function (a message box
    // says which; libraries loaded before stay until UnloadFFmpeg). A loaded
    // recorder keeps what it has: 1.
    virtual uint32_t LoadFFmpeg(const wchar_t* formatLibrary, const wchar_t* codecLibrary,
                                const wchar_t* utilityLibrary);
    // Lets the libraries go (an open file keeps them until it is closed); 1.
    uint32_t UnloadFFmpeg() override;
    // 0 when the width exceeds kMaxWidth or the height kMaxHeight; the size of
    // the next opening.
    uint32_t SetVideoSize(uint32_t width, uint32_t height) override;
    // 0 for a null record; the settings of the next opening.
    uint32_t SetConfig(const EncoderVideoConfig* config) override;
    // Opens the file at the path (UTF-8 to the system) and writes its header:
    // 1 when open, also when a file was open already; 0 when the libraries are
    // not loaded or any step fails, with nothing left open.
    uint32_t OpenFile(const wchar_t* path) override;
    // Drains the encoders, writes the end of the file and closes it (a thread
    // still running is stopped first); 1, also when nothing is open.
    uint32_t CloseFile() override;
    // Not served yet: 0.
    uint32_t OpenBuffer() override;
    // 0 when either queue is null.
    uint32_t SetVideoQueues(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free) override;
    uint32_t SetAudioQueues(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free) override;

    // Starts the encoder thread on the open output and the queues given: 0
    // when nothing is open, a queue is missing or the thread runs already.
    virtual uint32_t StartEncoderThread();
    // Stops the thread and waits for it, kStopRounds waits of kStopRoundMs: 1
    // once it has ended; 0 when none ran, or when it did not end in time (it
    // ends on its own then and keeps what it uses; a log line says so).
    virtual uint32_t StopEncoderThread();
    // The video position in seconds at the start of the thread's latest step; 1.
    uint32_t GetVideoPosition(double* position);

    // ---- seams and views for tests
    // The folder the libraries are loaded from (the build's FFmpeg folder by
    // default); takes effect at the next load of an unloaded recorder.
    void SetLibraryFolder(std::string folder);
    // The stop's bound.
    void SetStopBound(uint32_t rounds, uint32_t roundMs);
    const qn::recorder::FFmpegLibraries* Libraries() const { return m_libraries.get(); }
    const qn::recorder::FileOutput* Output() const { return m_output.get(); }
    // Encoder threads of the process not ended yet.
    static uint32_t LiveEncoderThreads();

protected:
    CLogWriter* m_pLog;

private:
    std::string m_strLibraryFolder;
    std::shared_ptr<qn::recorder::FFmpegLibraries> m_libraries;
    std::shared_ptr<qn::recorder::FileOutput> m_output;
    std::unique_ptr<qn::recorder::EncoderThread> m_thread;
    CKxQueue<MediaFrame>* m_pVideoFilled = nullptr;
    CKxQueue<MediaFrame>* m_pVideoFree = nullptr;
    CKxQueue<MediaFrame>* m_pAudioFilled = nullptr;
    CKxQueue<MediaFrame>* m_pAudioFree = nullptr;
    int32_t m_nOutputMode = kMemoryOutput;
    // The settings of the next opening.
    int32_t m_nVideoBitRate = 4200000;
    int32_t m_nPixelFormat = 0;
    float m_fAspectWidth = 4.0f;
    float m_fAspectHeight = 3.0f;
    int32_t m_nWidth = 720;
    int32_t m_nHeight = 576;
    // The video position the last run of the thread ended on.
    double m_dLastVideoPosition = 0.0;
    uint32_t m_nStopRounds = kStopRounds;
    uint32_t m_nStopRoundMs = kStopRoundMs;
};
