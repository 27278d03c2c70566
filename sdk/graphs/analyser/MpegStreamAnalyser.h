// The MPEG stream analyser: reads MPEG-1 system streams and MPEG-2 program
// streams (streams of packs, 00 00 01 BA) straight from the file, without a
// media graph, and tells
//   - the kind of pack header the file uses (DetectPackType), which the MPEG
//     graph builders ask before they choose a demultiplexer;
//   - whether the file's time stamps can be trusted, with its duration
//     (AnalyseFile), behind the analysed file information;
//   - the duration and frame count (GetMpeg2Duration, GetMpeg1Duration);
//   - the frame rate, and the scan kind of the pictures.
// It reads no transport streams (188-byte packets).
//
// One caller builds one analyser for one file: construct, OpenFile, ask (only
// when the open succeeded), CloseFile, destroy. AnalyseFile opens and closes
// by itself. The analyser has no thread and takes no lock; nothing of it is
// shared. It never logs: failures are its results and status codes.
//
// Every search and header read looks only at bytes that were read: a start
// code or a field that would run past them counts as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/graphs/analyser/AnalyserFile.h"

namespace qn::analyser {
class PackWalk;
class PayloadWalk;
}  // namespace qn::analyser

// The kind of pack header a file uses.
enum PackType : uint32_t {
    kPackTypeNone = 0,
    kPackTypeMpeg1 = 1,  // MPEG-1 system stream: the byte after the pack start code begins with 0010
    kPackTypeMpeg2 = 2,  // MPEG-2 program stream: that byte begins with 01
};

// Status codes of the time-stamp analysis (AnalyseFile and its scans).
enum AnalysisStatus : uint32_t {
    kAnalysisPassed = 0,
    kAnalysisNotOpened = 0x100,         // the analyser holds no window buffer (MPEG-2 scan only)
    kAnalysisCannotOpen = 0x101,        // the file cannot be opened
    kAnalysisEmptyFile = 0x102,         // the file is empty
    kAnalysisShortRead = 0x103,         // fewer bytes than a header needs could be read
    kAnalysisNoPackHeader = 0x1000,     // no known pack header in the first 393,216 bytes
    kAnalysisNoFrameRate = 0x1001,      // no sequence header in the first 2 MiB
    kAnalysisLostSync = 0x1002,         // synchronisation lost, a chunk without a pack, or 1 MiB without a video stamp
    kAnalysisTooMuchStuffing = 0x1004,  // an MPEG-1 packet header with 64 or more stuffing bytes
    kAnalysisBadVideoStamps = 0x1005,   // video time stamps unusable, or video and audio durations apart
    kAnalysisBadAudioStamps = 0x1006,   // audio time stamps unusable
    kAnalysisVobTooThin = 0x1007,       // a "vob" file below 174,762 bytes a second
};

// The scan kind of a stream's pictures (ProbeScanType, SurveyScanType).
enum ScanKind : uint32_t {
    kScanProgressive = 1,
    kScanInterlaced = 2,
    kScanTelecine = 3,  // progressive frames shown with repeated fields
    kScanUnknownPicture = 0xFFFFFFFF,
};

class CMpegStreamAnalyser {
public:
    static constexpr uint32_t kWindowBytes = 2097152;    // the windowed reader's buffer
    static constexpr uint32_t kWorkBytes = 4194304;      // detection, rate, header reads and sampling chunks
    static constexpr uint32_t kDetectionBytes = 393216;  // what the pack-type detection reads

    // The file by its path (wide, or UTF-8); it is opened by OpenFile.
    explicit CMpegStreamAnalyser(std::wstring_view path);
    explicit CMpegStreamAnalyser(std::string_view utf8Path);
    // Reads `file`, which must outlive the analyser (tests and tools).
    explicit CMpegStreamAnalyser(IAnalyserFile& file);
    ~CMpegStreamAnalyser();
    CMpegStreamAnalyser(const CMpegStreamAnalyser&) = delete;
    CMpegStreamAnalyser& operator=(const CMpegStreamAnalyser&) = delete;

    // ---- file access
    // Allocates both buffers and opens the file read-only (and reads its
    // length for the windowed reader); nonzero on success.
    uint32_t OpenFile();
    // Releases both buffers and closes the file; 1.
    uint32_t CloseFile();
    // Copies `count` bytes of the file at `position` through the window
    // buffer; the number copied: fewer at the end of the file, 0 for a request
    // larger than the window holds or beyond the file.
    uint32_t ReadAt(void* destination, uint64_t position, uint32_t count);
    // Loads the next window (right after the previous one); 1 when one was
    // loaded, 0 when the end of the file was reached (also by a read that gave
    // no bytes, as on a file shortened while it is read) or there is no buffer.
    uint32_t LoadNextWindow();
    // The unsigned big-endian value of 1 to 4 bytes; 0xFFFFFFFF for another
    // width or a null pointer.
    static uint32_t ReadBigEndian(const uint8_t* bytes, uint32_t width);
    // Reads up to blockSize bytes at *position into the work buffer and moves
    // *position to the first 00 00 01 prefix that has 14 bytes behind it in
    // the block; *id is the byte after the prefix (0xFF when none). 1 when one
    // was found. *filePosition becomes the position after the bytes read.
    uint32_t FindNextStartCode(uint64_t* position, uint64_t* filePosition, uint8_t* id, uint32_t blockSize);

    // ---- pack type and frame rate
    // Classifies the first pack header in the first 393,216 bytes; 1 when it
    // carries a known marker (type and its offset set), else 0 (type 0).
    uint32_t DetectPackType(PackType* type, uint64_t* offset);
    // The frame rate of the first sequence header in the first 2 MiB (0.0 when
    // there is none); 0 when nothing could be read, else 1.
    uint32_t GetMpeg2FrameRate(float* rate);
    uint32_t GetMpeg1FrameRate(float* rate);

    // ---- scan kind and picture count (no caller in the kit uses these)
    // Counts the picture start codes of the whole file; 1.
    uint32_t CountPictureStartCodes(uint32_t* count);
    // Scan kind of the first 2 MiB; 0 when nothing could be read, else 1.
    uint32_t ProbeScanType(uint32_t* topFieldFirst, uint32_t* kind);
    // Scan kind over [start, end) of an MPEG-2 program stream (end 0: to the
    // end of the file); 0 when the file is empty or no pack can be read at
    // start, else 1.
    uint32_t SurveyScanType(uint32_t* topFieldFirst, uint32_t* kind, uint64_t start, uint64_t end);

    // ---- time-stamp analysis
    // Opens the file, checks its time stamps and closes it. `extension` is the
    // file's extension in lower case without the dot ("m2v" and "mpv" turn the
    // audio checks off, "vob" adds the data-rate check); scanPercent 0..100
    // sets how much of a file of 20 MiB or more is sampled (100: all of it).
    // *duration (100-ns units) is written except when the file cannot be
    // opened. Returns an AnalysisStatus.
    uint32_t AnalyseFile(std::string_view extension, uint32_t scanPercent, int64_t* duration);
    // One scan of the stream from `start` (to `end` when not 0). stopAtFirst
    // ends it at the first trusted video (and audio) stamps; recordFirst writes
    // the first trusted stamps. Returns an AnalysisStatus.
    uint32_t ScanMpeg2TimeStamps(int64_t* firstVideo, int64_t* lastVideo, int64_t* firstAudio, int64_t* lastAudio,
                                 uint64_t start, uint64_t end, bool stopAtFirst, bool recordFirst, bool withAudio);
    uint32_t ScanMpeg1TimeStamps(int64_t* firstVideo, int64_t* lastVideo, int64_t* firstAudio, int64_t* lastAudio,
                                 uint64_t start, uint64_t end, bool stopAtFirst, bool recordFirst, bool withAudio);

    // ---- duration and frame count
    // The playing time (100-ns units, never negative) from the first pack at
    // `start`: the span of the trusted video time stamps plus the frames after
    // the last one. 1 on success; 0 (duration untouched) for a rate of 0.0,
    // an empty file or no header at start.
    uint32_t GetMpeg2Duration(int64_t* duration, float frameRate, uint64_t start);
    uint32_t GetMpeg1Duration(int64_t* duration, float frameRate, uint64_t start);
    // The same over [start, end) (end 0: to the end of the file): *frames
    // counted after the last stamp (only when stopAtFirst is 0), *lastStamp
    // the last trusted stamp (0 = none); stopAtFirst ends at the first one.
    uint32_t ScanMpeg2Window(int64_t* duration, uint32_t* frames, int64_t* lastStamp, float frameRate, uint64_t start,
                             uint64_t end, bool stopAtFirst);
    uint32_t ScanMpeg1Window(int64_t* duration, uint32_t* frames, int64_t* lastStamp, float frameRate, uint64_t start,
                             uint64_t end, bool stopAtFirst);
    // Coded frames of every video stream from the pack at `start` to the end
    // of the file (MPEG-2 pairs field pictures); 1, or 0 when the file is
    // empty or no header can be read at start.
    uint32_t CountMpeg2Frames(uint32_t* count, uint64_t start);
    uint32_t CountMpeg1Frames(uint32_t* count, uint64_t start);

private:
    friend class qn::analyser::PackWalk;
    friend class qn::analyser::PayloadWalk;

    // Bytes of the file at `position`, read straight (not through the window).
    uint32_t ReadFile(uint64_t position, void* destination, uint32_t count);
    // The first `count` bytes of the file into the work buffer; the bytes read.
    uint32_t ReadStart(uint32_t count) { return m_workBuffer ? ReadFile(0, m_workBuffer.get(), count) : 0; }
    bool Opened() const { return m_windowBuffer != nullptr; }
    uint32_t GetFrameRate(float* rate);
    uint32_t ScanTimeStamps(bool mpeg2, int64_t* firstVideo, int64_t* lastVideo, int64_t* firstAudio,
                            int64_t* lastAudio, uint64_t start, uint64_t end, bool stopAtFirst, bool recordFirst,
                            bool withAudio);
    uint32_t SampleTimeStamps(bool mpeg2, uint64_t length, uint64_t step, bool withAudio, int64_t stamps[4]);
    uint32_t GetDuration(bool mpeg2, int64_t* duration, float frameRate, uint64_t start);
    uint32_t ScanWindow(bool mpeg2, int64_t* duration, uint32_t* frames, int64_t* lastStamp, float frameRate,
                        uint64_t start, uint64_t end, bool stopAtFirst);
    uint32_t CountFrames(bool mpeg2, uint32_t* count, uint64_t start);

    std::unique_ptr<IAnalyserFile> m_ownedFile;
    IAnalyserFile* m_file;
    std::unique_ptr<uint8_t[]> m_windowBuffer;
    std::unique_ptr<uint8_t[]> m_workBuffer;
    uint64_t m_nextWindowPos = 0;  // where the next window load starts
    uint64_t m_windowStart = 0;    // position of the window's first byte
    uint64_t m_windowEnd = 0;      // position of its last byte; 0: no window loaded yet
    uint64_t m_fileLength = 0;     // read again by every scan when it starts
    std::string m_path;            // UTF-8
    uint32_t m_endOfFile = 0;      // a window load reached the end of the file
    uint32_t m_windowLoaded = 0;   // the window holds bytes of the file
};
