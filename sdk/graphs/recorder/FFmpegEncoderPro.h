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
// its place.
//
// Beside the file it can write a transport stream into memory (TsMemoryOutput.cpp):
// LoadFFmpeg reserves a ring of packets and a second buffer once; SetPids
// takes the multiplexer's settings, OpenBuffer opens the stream into the ring,
// the encoder thread aligns audio and video on equal card times before it
// encodes, and a reader on another thread takes the packets out with
// ReadTsPackets. Nothing in the kit opens it; the engine records to files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/Os.h"
#include "sdk/graphs/recorder/MpegEncoder.h"

class CLogWriter;

namespace qn::recorder {
class EncoderThread;
class FFmpegLibraries;
class FileOutput;
class TsRing;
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
    // The memory output's ring and second buffer, in packets, and the word
    // the second buffer is filled with.
    static constexpr uint32_t kRingPackets = 103680;
    static constexpr uint32_t kSecondPackets = 204;
    static constexpr uint32_t kSecondFill = 0x1296FF;
    // The encoder thread holds back while more than the ring's packets less
    // this many wait.
    static constexpr uint32_t kThrottleMargin = 500;
    static constexpr int kMuxEntries = 7;
    // A multiplexer entry that SetMuxEntry sets.
    struct MuxEntry {
        int32_t value = 0;
        int32_t word = 0;
        double amount = 0.0;
    };

    // The log writer receives the recorder's log lines (none when null).
    explicit CFFmpegEncoderPro(CLogWriter* log);
    // A thread still running is stopped and an open file closed first.
    virtual ~CFFmpegEncoderPro();

    // Loads the three FFmpeg libraries for the names "avformat.dll",
    // "avcodec.dll" and "avutil.dll" (any case), in this order, from FFmpeg's
    // folder, and checks every function the recorder calls; 0 when a name is
    // another, a library does not load or lacks a function (a message box
    // says which; libraries loaded before stay until UnloadFFmpeg). A loaded
    // recorder keeps what it has: 1. The first load also reserves the memory
    // output's ring (zeros) and second buffer (kSecondFill words); later ones
    // keep both.
    virtual uint32_t LoadFFmpeg(const wchar_t* formatLibrary, const wchar_t* codecLibrary,
                                const wchar_t* utilityLibrary);
    // Lets the libraries and the two buffers go (an open output keeps what it
    // uses until it is closed); 1.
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
    // Opens the transport stream into the ring with the settings SetPids took
    // (both buffers emptied, read positions at their starts) and writes its
    // header: 1 when open, also when an output was open already; 0 when the
    // libraries are not loaded or any step fails, with nothing left open.
    uint32_t OpenBuffer() override;
    // Drains the encoders into the ring and closes the stream (a thread still
    // running is stopped first); the packets that did not fit after a stop are
    // counted in one log line. 1, also when no memory output is open.
    uint32_t CloseBuffer() override;
    // Takes the settings of the next OpenBuffer: 0 for a null record, two
    // equal PIDs or one out of range (nothing is taken then), else 1. Names
    // are cut to 127 bytes.
    uint32_t SetPids(const TsMuxSettings* settings) override;
    // Whole packets waiting for the reader; 0 when no memory output is open.
    uint32_t GetTsPacketCount() override;
    // Moves the reader's position in the ring (the second buffer): 0 when no
    // memory output is open, for a null position or one outside the buffer or
    // off a packet boundary.
    uint32_t SetTsReadPosition(uint8_t* position) override;
    virtual uint32_t SetSecondReadPosition(uint8_t* position);
    // Copies up to `count` waiting packets to `destination`, `stride` bytes
    // apart, and moves the reader's position past them: the number copied; 0
    // when no memory output is open, for a null destination, a count of 0 or
    // less, a stride below 188 or an empty ring.
    uint32_t ReadTsPackets(uint8_t* destination, int32_t count, uint32_t stride) override;
    // Stores the pair in entry `index` (1..7; others change nothing) for the
    // next OpenBuffer and tells MuxEntryChanged; 0.
    uint32_t SetMuxEntry(int32_t value, uint32_t ignored, double amount, uint32_t index) override;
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
    // 1 when the latest run of the encoder thread ended because its file could
    // not be written (it logged a line naming the file and the error), with
    // *lastVideoTime (may be null) the card time of the last picture written
    // before; else 0. Safe from any thread while the recorder exists.
    virtual uint32_t WriteFailed(int64_t* lastVideoTime);

    // ---- seams and views for tests
    // The folder the libraries are loaded from (the build's FFmpeg folder by
    // default); takes effect at the next load of an unloaded recorder.
    void SetLibraryFolder(std::string folder);
    // The stop's bound.
    void SetStopBound(uint32_t rounds, uint32_t roundMs);
    // What the outputs opened from now on call before each write of their
    // file (qn::recorder::FileOutput::SetWriteGate): it may wait, or fail the
    // write with an errno value.
    void SetWriteGate(std::function<int()> gate) { m_writeGate = std::move(gate); }
    const qn::recorder::FFmpegLibraries* Libraries() const { return m_libraries.get(); }
    const qn::recorder::FileOutput* Output() const { return m_output.get(); }
    // The ring's size in packets at its reservation (kRingPackets by
    // default); takes effect at the next load of an unloaded recorder.
    void SetRingPackets(uint32_t packets) { m_nRingPackets = packets; }
    qn::recorder::TsRing* Ring() const { return m_ring.get(); }
    qn::recorder::TsRing* SecondBuffer() const { return m_second.get(); }
    const TsMuxSettings& MuxSettings() const { return m_mux; }
    const MuxEntry& Entry(int index) const { return m_entries[index]; }
    // Encoder threads of the process not ended yet.
    static uint32_t LiveEncoderThreads();

protected:
    CLogWriter* m_pLog;

private:
    bool MemoryOpen() const;
    static TsMuxSettings DefaultMuxSettings();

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
    // The decoding stamps the last output closed with: the next opening's
    // first packets are checked against them.
    uint32_t m_nLastVideoDts = 0;
    uint32_t m_nLastAudioDts = 0;
    // The memory output: its settings, entries, ring and second buffer.
    TsMuxSettings m_mux = DefaultMuxSettings();
    MuxEntry m_entryTemplate;
    MuxEntry m_entries[kMuxEntries];
    uint32_t m_nRingPackets = kRingPackets;
    std::shared_ptr<qn::recorder::TsRing> m_ring;
    std::shared_ptr<qn::recorder::TsRing> m_second;
    // Around moving the reader's position and SetMuxEntry's call.
    qn::os::CriticalSection m_lock;
    std::function<int()> m_writeGate;
    uint32_t m_nStopRounds = kStopRounds;
    uint32_t m_nStopRoundMs = kStopRoundMs;
};
