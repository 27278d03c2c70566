// The engine's side of recording: opening, starting and stopping the recorder,
// the recorder settings and their checks, the recorded length as a time code,
// the overlay switch of recordings, and the still snapshot of the output as a
// bitmap file.
//
// The taps (which of the captured stream and the composed output the output
// threads copy into the recorder queues) go on only once the recorder that
// takes the frames out runs, so that no writer waits on queues nobody empties;
// for the same reason they go off when the recorder gives up because its file
// cannot be written (a full disk), and the recorded length then stays where
// the file stopped.
//
// Recorder types: 1 the FFmpeg recorder (MPEG program-stream files), 2 none, 3
// a recording graph of the media graph manager. The recorder has one channel, 0; another
// channel number is refused.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "sdk/base/LogWriter.h"
#include "sdk/engine/BitmapFile.h"
#include "sdk/engine/MainFunc.h"
#include "sdk/graphs/recorder/TsPacketPublication.h"

namespace {

constexpr uint32_t kRecorderEncoder = 1;
constexpr uint32_t kRecorderNone = 2;
constexpr uint32_t kRecorderGraph = 3;

// Recording modes: the captured stream, or the composed output.
constexpr uint32_t kRecordCaptured = 1;
constexpr uint32_t kRecordOutput = 2;

// The encoder's bit-rate bounds, by output height (a 1280x720 frame and above
// may take the higher rate).
constexpr uint64_t kMinBitsPerSecond = 1000;
constexpr uint64_t kMaxBitsPerSecondSd = 15000000;
constexpr uint64_t kMaxBitsPerSecondHd = 60000000;
constexpr int32_t kHdHeight = 720;

// The recorder's pixel-format code of a recorder video format (0 or 1): planar
// 4:2:0 or 4:2:2.
constexpr int32_t kFormatCodes[2] = {0, 4};

}  // namespace

uint32_t CPlayCardMainFunc::RecorderOpen(uint32_t, uint32_t channel, uint32_t, const wchar_t* file) {
    if (channel >= kRecorderChannels || file == nullptr || file[0] == L'\0') return 0;
    m_csState.Enter();
    const uint32_t type = m_nRecorderType;
    m_csState.Leave();
    const FrameSize output = GetOutputSize();
    const auto width = static_cast<uint32_t>(output.cx);
    const auto height = static_cast<uint32_t>(output.cy);
    if (type == kRecorderGraph) {
        if (m_pMediaGraphManager == nullptr) return 0;
        return m_pMediaGraphManager->RecorderOpen(file, kRecorderGraph, width, height, channel);
    }
    if (type != kRecorderEncoder || m_pEncoder == nullptr) return 0;
    if (m_bFFmpegLoaded == 0) {
        if (!m_pEncoder->LoadFFmpeg(L"avformat.dll", L"avcodec.dll", L"avutil.dll")) {
            GetLogWriter().WriteFormat(" ffmpeg dll 加载失败！！！");
            return 0;
        }
        m_bFFmpegLoaded = 1;
    }
    m_pEncoder->SetVideoSize(width, height);
    return m_pEncoder->OpenFile(file) != 0 ? 1 : 0;
}

uint32_t CPlayCardMainFunc::RecorderStart(uint32_t mode, uint32_t channel, uint32_t, const wchar_t*) {
    if (channel >= kRecorderChannels || (mode != kRecordCaptured && mode != kRecordOutput)) return 0;
    // Recorded times count from here; without the card's clock there is nothing to count from.
    int64_t start = 0;
    if (!GetCardTime(0, &start)) return 0;
    m_csState.Enter();
    const uint32_t type = m_nRecorderType;
    m_csState.Leave();
    if (type == kRecorderGraph) {
        if (m_pMediaGraphManager == nullptr || !m_pMediaGraphManager->RecorderStart(channel)) return 0;
    } else if (type == kRecorderEncoder) {
        if (m_bFFmpegLoaded == 0 || m_pEncoder == nullptr) return 0;
        if (m_bEncoderThreadRunning == 0) {
            if (!m_pEncoder->SetVideoQueues(&m_qRecorderVideoFilled[channel], &m_qRecorderVideoFree[channel]) ||
                !m_pEncoder->SetAudioQueues(&m_qRecorderAudioFilled[channel], &m_qRecorderAudioFree[channel]) ||
                !m_pEncoder->StartEncoderThread()) {
                return 0;
            }
            m_bEncoderThreadRunning = 1;
        }
    } else {
        // Type 2 and unknown types have no recorder to take the frames.
        return 0;
    }
    qn::os::ScopedLock lock(m_csState);
    m_rtRecorderStart = start;
    m_rtRecorderEndTime = -1;
    m_rtRecorderHandedTime = 0;
    m_rtRecorderTakenTime = 0;
    const uint32_t captured = mode == kRecordCaptured ? 1 : 0;
    m_bRecordCapturedVideo = m_bRecordCapturedAudio = captured;
    m_bRecordOutputVideo = m_bRecordOutputAudio = 1 - captured;
    return 1;
}

uint32_t CPlayCardMainFunc::RecorderStop(uint32_t mode, uint32_t channel, uint32_t, const wchar_t*) {
    if (channel >= kRecorderChannels || (mode != kRecordCaptured && mode != kRecordOutput)) return 0;
    m_csState.Enter();
    if (mode == kRecordCaptured) {
        m_bRecordCapturedVideo = m_bRecordCapturedAudio = 0;
    } else {
        m_bRecordOutputVideo = m_bRecordOutputAudio = 0;
    }
    const uint32_t type = m_nRecorderType;
    m_csState.Leave();
    if (type == kRecorderGraph) {
        if (m_pMediaGraphManager != nullptr) m_pMediaGraphManager->RecorderStop(channel);
    } else if (type == kRecorderEncoder) {
        if (m_bFFmpegLoaded == 0) return 0;
        StopEncoder();
    } else {
        return 0;
    }
    DrainRecorderQueues();
    return 1;
}

void CPlayCardMainFunc::WatchRecorder() {
    m_csState.Enter();
    const bool recording =
        (m_bRecordCapturedVideo | m_bRecordCapturedAudio | m_bRecordOutputVideo | m_bRecordOutputAudio) != 0 &&
        m_rtRecorderEndTime.load() < 0;
    const uint32_t type = m_nRecorderType;
    m_csState.Leave();
    if (!recording) return;
    // The recorder logged the file and the error when it gave up.
    int64_t last = 0;
    bool failed = false;
    if (type == kRecorderEncoder) {
        failed = m_pEncoder != nullptr && m_pEncoder->WriteFailed(&last) != 0;
    } else if (type == kRecorderGraph) {
        failed = m_pMediaGraphManager != nullptr && m_pMediaGraphManager->RecorderFailed(0) != 0;
        last = m_rtRecorderTakenTime.load();
    }
    if (!failed) return;
    // Nothing more is copied for a recorder that takes nothing; a later stop
    // closes what there is.
    qn::os::ScopedLock lock(m_csState);
    m_bRecordCapturedVideo = m_bRecordCapturedAudio = m_bRecordOutputVideo = m_bRecordOutputAudio = 0;
    m_rtRecorderEndTime = std::max<int64_t>(last, 0);
}

void CPlayCardMainFunc::StopEncoder() {
    if (m_pEncoder == nullptr) return;
    if (m_bEncoderThreadRunning != 0) {
        // Waits for the thread, which then no longer touches the queues.
        m_pEncoder->StopEncoderThread();
        m_bEncoderThreadRunning = 0;
    }
    m_pEncoder->CloseFile();
    // The next open loads the libraries again.
    m_bFFmpegLoaded = 0;
}

void CPlayCardMainFunc::ReleaseEncoder() {
    // No source reads the recorder's packets from here on.
    delete m_pTsPackets;
    m_pTsPackets = nullptr;
    if (m_pEncoder == nullptr) return;
    StopEncoder();
    m_pEncoder->UnloadFFmpeg();
    delete m_pEncoder;
    m_pEncoder = nullptr;
}

uint32_t CPlayCardMainFunc::RecorderConfig(uint32_t, uint32_t channel, RecorderConfiguration* config, uint32_t,
                                           const wchar_t*) {
    if (config == nullptr || channel >= kRecorderChannels) return 0;
    const RecorderConfiguration c = *config;
    // Only the three recorder types exist; another is refused and not stored.
    if (c.recorderType != kRecorderEncoder && c.recorderType != kRecorderNone && c.recorderType != kRecorderGraph) {
        return 0;
    }
    // Kilobits a second to bits, in 64 bits: 4,295,000 kbit/s must not pass as 32,704 bit/s.
    const uint64_t bitsPerSecond = static_cast<uint64_t>(c.bitRate) * 1000;
    uint32_t result = 1;
    if (c.recorderType == kRecorderEncoder) {
        const FrameSize output = GetOutputSize();
        const uint64_t maxBits = output.cy < kHdHeight ? kMaxBitsPerSecondSd : kMaxBitsPerSecondHd;
        if (bitsPerSecond < kMinBitsPerSecond || bitsPerSecond > maxBits || c.videoFormat > 1) return 0;
        if (m_pEncoder == nullptr) return 0;
        // 16:9 for aspect 2; 4:3 for aspect 1 and for any value the encoder would not know.
        const bool wide = c.aspect == 2;
        const EncoderVideoConfig video{static_cast<int32_t>(bitsPerSecond), kFormatCodes[c.videoFormat],
                                       wide ? 16.0f : 4.0f, wide ? 9.0f : 3.0f};
        result = m_pEncoder->SetConfig(&video);
    } else if (c.recorderType == kRecorderGraph) {
        if (m_pMediaGraphManager == nullptr || bitsPerSecond > UINT32_MAX) return 0;
        result = m_pMediaGraphManager->RecorderConfig(static_cast<uint32_t>(bitsPerSecond), c.quality, c.width,
                                                      c.height, channel);
    }
    // Type 2 is taken as it is.
    if (result == 0) return 0;
    // Stored only once accepted: a refused record leaves the settings as they were.
    qn::os::ScopedLock lock(m_csState);
    m_nRecorderType = c.recorderType;
    m_nRecorderBitRate = c.bitRate;
    m_nRecorderFormat = c.videoFormat;
    m_nRecorderAspect = c.aspect;
    m_nRecorderQuality = c.quality;
    m_nRecorderHeight = c.height;
    m_nRecorderWidth = c.width;
    return result;
}

uint32_t CPlayCardMainFunc::RecorderGetCurrentFileLength(uint32_t, uint32_t channel, MediaTimeCode* length, uint32_t,
                                                         const wchar_t*) {
    if (length == nullptr || channel >= kRecorderChannels) return 0;
    // A recording whose file could not be written lasts as far as the file.
    const int64_t end = m_rtRecorderEndTime.load();
    const int64_t time = end >= 0 ? end : m_rtRecorderTime.load();
    // Before the first recorded frame (or with a card clock that went back) nothing is recorded yet.
    const double seconds = time > 0 ? static_cast<double>(time) / 10000000.0 : 0.0;
    const auto whole = static_cast<uint64_t>(seconds);
    const uint64_t hours = whole / 3600;
    const uint64_t rest = whole - hours * 3600;
    length->hours = static_cast<uint32_t>(hours);
    length->minutes = static_cast<uint32_t>(rest / 60);
    length->seconds = static_cast<uint32_t>(rest % 60);
    // 25 frames a second in every video mode.
    length->frames = static_cast<uint32_t>((seconds - static_cast<double>(whole)) * 25.0);
    return 1;
}

uint32_t CPlayCardMainFunc::RecorderCgEnable(uint32_t flag) {
    m_bRecordCg.store(flag);
    return 1;
}

uint32_t CPlayCardMainFunc::RecorderPlaybackFrameToFile(std::wstring path) {
    // Only the video output thread of an owner takes the request.
    if (path.empty() || m_hVideoOutputThread == qn::os::kNullHandle) return 0;
    // A path the picture can never take is refused now, not only logged when
    // the frame is written: the name must be a new file or a regular file.
    std::string error;
    if (!qn::engine::CheckBitmapPath(qn::os::WideToUtf8(path), &error)) {
        GetLogWriter().WriteFormat("card %u: RecorderPlaybackFrameToFile refused: %s", m_nCardNumber, error.c_str());
        return 0;
    }
    qn::os::ScopedLock lock(m_csState);
    m_strSaveFramePath = std::move(path);
    m_bSaveFrameRequest = 1;
    return 1;
}

uint32_t CPlayCardMainFunc::SaveFrameAsBitmap(const std::wstring& path, const void* pixels, uint32_t width,
                                              uint32_t height) {
    const std::string name = qn::os::WideToUtf8(path);
    std::string error;
    if (path.empty()) {
        error = "no file name";
    } else if (qn::engine::WriteBitmapFile(name, pixels, width, height, &error)) {
        return 1;
    }
    GetLogWriter().WriteFormat("card %u: SaveFrameAsBitmap \"%s\" (%ux%u) failed: %s", m_nCardNumber, name.c_str(),
                               width, height, error.c_str());
    return 0;
}
