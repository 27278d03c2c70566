/*
 * Drives a recording through FFmpeg by keeping the settings, frame queues, libraries, current
 * output and encoder thread, and handing them to one another. LoadFFmpeg has to succeed before
 * OpenFile, which copies the size and configuration set by then; StartEncoderThread needs an open
 * output and both pairs of queues. The output is shared with the thread, so a thread that outlasts
 * its stop keeps it alive while the recorder moves on. Calls that report success answer 1, and 0
 * for a refusal.
 */
#include "sdk/graphs/recorder/FFmpegEncoderPro.h"

#include <cwctype>
#include <string>
#include <utility>

#include "platform/os/Os.h"
#include "sdk/graphs/recorder/EncoderThread.h"
#include "sdk/graphs/recorder/FFmpegLibraries.h"
#include "sdk/graphs/recorder/FileOutput.h"
#include "sdk/graphs/recorder/TsRing.h"

namespace {

// The library names the recorder knows, in the order LoadFFmpeg takes them.
const wchar_t* const kLibraryNames[qn::recorder::kFFmpegLibraries] = {L"avformat.dll", L"avcodec.dll", L"avutil.dll"};

// Only `given` is lowered, so `known` must be in lower case already. The last test demands that
// both end together: "AVCODEC.DLL" matches, "avcodec.dll.bak" does not.
bool SameName(const wchar_t* given, const wchar_t* known) {
    if (given == nullptr) return false;
    for (; *given != L'\0' && *known != L'\0'; ++given, ++known) {
        if (std::towlower(static_cast<wint_t>(*given)) != static_cast<wint_t>(*known)) return false;
    }
    return *given == L'\0' && *known == L'\0';
}

}  // namespace

CFFmpegEncoderPro::CFFmpegEncoderPro(CLogWriter* log)
    : m_pLog(log),
      m_strLibraryFolder(qn::recorder::DefaultFFmpegFolder()),
      m_thread(std::make_unique<qn::recorder::EncoderThread>()) {}

// The thread goes first because it works on the output. CloseFile leaves a memory output alone,
// hence CloseBuffer after it.
CFFmpegEncoderPro::~CFFmpegEncoderPro() {
    if (m_thread->Running()) StopEncoderThread();
    CloseFile();
    CloseBuffer();
}

uint32_t CFFmpegEncoderPro::LoadFFmpeg(const wchar_t* formatLibrary, const wchar_t* codecLibrary,
                                       const wchar_t* utilityLibrary) {
    const wchar_t* const given[qn::recorder::kFFmpegLibraries] = {formatLibrary, codecLibrary, utilityLibrary};
    for (int i = 0; i < qn::recorder::kFFmpegLibraries; ++i) {
        if (!SameName(given[i], kLibraryNames[i])) {
            // Only FFmpeg's own libraries are loaded, never a library named by the caller.
            const std::wstring text = std::wstring(given[i] != nullptr ? given[i] : L"(none)") + L" failed!";
            qn::os::MessageBoxW(text.c_str(), nullptr);
            return 0;
        }
    }
    // Made once with the folder set at that time. After a failed Load the object stays, and the
    // next call tries it again.
    if (m_libraries == nullptr) m_libraries = std::make_shared<qn::recorder::FFmpegLibraries>(m_strLibraryFolder);
    if (!m_libraries->Load()) return 0;
    // The memory output's buffers, once: a later load reuses them.
    if (m_ring == nullptr) {
        // Kept in a local until it proves valid, so a failure leaves the member null and a later
        // load makes a new ring.
        auto ring = std::make_shared<qn::recorder::TsRing>(m_nRingPackets);
        if (!ring->Valid()) return 0;
        m_ring = std::move(ring);
    }
    if (m_second == nullptr) {
        auto second = std::make_shared<qn::recorder::TsRing>(kSecondPackets, kSecondFill);
        if (!second->Valid()) return 0;
        m_second = std::move(second);
    }
    return 1;
}

// Gives up the recorder's own shares only; whoever else holds one keeps the object alive. OpenFile
// refuses until LoadFFmpeg has run again.
uint32_t CFFmpegEncoderPro::UnloadFFmpeg() {
    m_libraries.reset();
    m_ring.reset();
    m_second.reset();
    return 1;
}

// A size beyond either limit changes neither field. An output that is already open keeps the size
// it was opened with.
uint32_t CFFmpegEncoderPro::SetVideoSize(uint32_t width, uint32_t height) {
    if (width > kMaxWidth || height > kMaxHeight) return 0;
    m_nWidth = static_cast<int32_t>(width);
    m_nHeight = static_cast<int32_t>(height);
    return 1;
}

uint32_t CFFmpegEncoderPro::SetConfig(const EncoderVideoConfig* config) {
    if (config == nullptr) return 0;
    m_nVideoBitRate = config->bitsPerSecond;
    m_nPixelFormat = config->pixelFormat;
    m_fAspectWidth = config->aspectWidth;
    m_fAspectHeight = config->aspectHeight;
    return 1;
}

// With an output already open this answers 1 and ignores the new path. m_output is replaced only
// after Open succeeds, and the new output starts with the decoding stamps that CloseFile saved
// from the one before.
uint32_t CFFmpegEncoderPro::OpenFile(const wchar_t* path) {
    if (m_output != nullptr && m_output->IsOpen()) return 1;
    if (path == nullptr || path[0] == L'\0' || m_libraries == nullptr || !m_libraries->Loaded()) return 0;
    m_nOutputMode = kFileOutput;
    qn::recorder::OutputSettings settings;
    settings.width = m_nWidth;
    settings.height = m_nHeight;
    settings.bitsPerSecond = m_nVideoBitRate;
    settings.pixelFormat = m_nPixelFormat;
    settings.aspectWidth = m_fAspectWidth;
    settings.aspectHeight = m_fAspectHeight;
    auto output = std::make_shared<qn::recorder::FileOutput>(
        m_libraries, m_pLog, qn::recorder::DecodingStamps{m_nLastVideoDts, m_nLastAudioDts});
    output->SetWriteGate(m_writeGate);
    if (!output->Open(qn::os::WideToUtf8(path), settings)) return 0;
    m_output = std::move(output);
    m_dLastVideoPosition = 0.0;
    return 1;
}

uint32_t CFFmpegEncoderPro::CloseFile() {
    if (m_output != nullptr && m_output->InMemory()) return 1;
    // The thread works on the output while it runs.
    if (m_thread->Running()) StopEncoderThread();
    // Null here when the stop above ran out of time and let the output go to the thread; the saved
    // stamps then stay those of an earlier file.
    if (m_output != nullptr) {
        m_output->Close();
        const qn::recorder::DecodingStamps stamps = m_output->LastStamps();
        m_nLastVideoDts = stamps.video;
        m_nLastAudioDts = stamps.audio;
        m_output.reset();
    }
    m_dLastVideoPosition = 0.0;
    return 1;
}

// Takes both queues or neither, and owns none. A running thread keeps the pointers it was started
// with, so new ones count from the next start.
uint32_t CFFmpegEncoderPro::SetVideoQueues(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free) {
    if (filled == nullptr || free == nullptr) return 0;
    m_pVideoFilled = filled;
    m_pVideoFree = free;
    return 1;
}

uint32_t CFFmpegEncoderPro::SetAudioQueues(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free) {
    if (filled == nullptr || free == nullptr) return 0;
    m_pAudioFilled = filled;
    m_pAudioFree = free;
    return 1;
}

uint32_t CFFmpegEncoderPro::StartEncoderThread() {
    const qn::recorder::RecorderQueues queues{m_pVideoFilled, m_pVideoFree, m_pAudioFilled, m_pAudioFree};
    const bool memory = m_output != nullptr && m_output->InMemory();
    qn::recorder::EncoderMemory ring;
    if (memory) {
        ring.ring = m_output->Ring();
        const uint32_t packets = ring.ring->Capacity();
        // The test keeps the unsigned subtraction from wrapping. With a ring no larger than the
        // margin the limit is 0, and the thread holds back until the ring is empty.
        ring.throttleAbove = packets > kThrottleMargin ? packets - kThrottleMargin : 0;
    }
    return m_thread->Start(m_output, queues, m_pLog, ring) ? 1 : 0;
}

// 0 means either that no thread was running or that it did not end within the bound.
uint32_t CFFmpegEncoderPro::StopEncoderThread() {
    if (!m_thread->Running()) return 0;
    const bool ended = m_thread->Stop(m_nStopRounds, m_nStopRoundMs);
    m_dLastVideoPosition = m_thread->LastVideoPosition();
    // A thread that did not end keeps the output and closes it when it ends;
    // the recorder can open the next one meanwhile.
    if (!ended) m_output.reset();
    return ended ? 1 : 0;
}

// Live while the thread runs, afterwards the value saved by the stop. OpenFile and CloseFile set
// that back to 0, so ask before closing.
uint32_t CFFmpegEncoderPro::GetVideoPosition(double* position) {
    if (position == nullptr) return 0;
    *position = m_thread->Running() ? m_thread->LastVideoPosition() : m_dLastVideoPosition;
    return 1;
}

// A thread that ended on a failed write still counts as running until StopEncoderThread has been
// called.
uint32_t CFFmpegEncoderPro::WriteFailed(int64_t* lastVideoTime) { return m_thread->WriteFailed(lastVideoTime) ? 1 : 0; }

// Has no effect on libraries already set up; it counts from the first LoadFFmpeg, or the next one
// after UnloadFFmpeg.
void CFFmpegEncoderPro::SetLibraryFolder(std::string folder) { m_strLibraryFolder = std::move(folder); }

// The longest wait is the product: 10 rounds of 1000 ms make 10 s. With 0 rounds a stop does not
// wait at all and leaves the thread to end on its own.
void CFFmpegEncoderPro::SetStopBound(uint32_t rounds, uint32_t roundMs) {
    m_nStopRounds = rounds;
    m_nStopRoundMs = roundMs;
}

uint32_t CFFmpegEncoderPro::LiveEncoderThreads() { return qn::recorder::EncoderThread::Live(); }
