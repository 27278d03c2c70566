// The recorder's transport stream into memory: the multiplexer's settings,
// opening and closing the stream into the ring, and the reader's side of the
// ring and of the second buffer.
//
// Of the settings a caller hands over, these reach FFmpeg's "mpegts"
// multiplexer: the mux rate ("muxrate"), the maximum rate (the video's rates),
// the program PID ("mpegts_pmt_start_pid"), the video and audio PIDs (the
// streams' ids), the three identifiers (transport stream, service and original
// network id), the provider and service names (the service's metadata) and
// the longest hold-back of a packet, 700,000 us. The multiplexer writes one
// output: the second buffer keeps its fill, and its reader's position works on
// its own. The multiplexer entries are kept for the next opening; the
// multiplexer has no use for them.
#include <algorithm>
#include <cstring>
#include <string>

#include "sdk/base/LogWriter.h"
#include "sdk/graphs/recorder/EncoderThread.h"
#include "sdk/graphs/recorder/FFmpegEncoderPro.h"
#include "sdk/graphs/recorder/FFmpegLibraries.h"
#include "sdk/graphs/recorder/FileOutput.h"
#include "sdk/graphs/recorder/TsRing.h"

namespace {

constexpr int32_t kLowestPid = 16;
constexpr int32_t kHighestProgramPid = 8191;
constexpr int32_t kHighestStreamPid = 8190;
constexpr int32_t kAudioRate = 224000;

bool InRange(int32_t pid, int32_t highest) { return pid >= kLowestPid && pid <= highest; }

// A name of the record, at most 127 bytes, always terminated.
void CopyName(char (&to)[128], const char (&from)[128]) {
    const size_t length = strnlen(from, sizeof from - 1);
    std::memcpy(to, from, length);
    std::memset(to + length, 0, sizeof to - length);
}

void SetName(char (&to)[128], const char* text) {
    std::memset(to, 0, sizeof to);
    std::strncpy(to, text, sizeof to - 1);
}

}  // namespace

TsMuxSettings CFFmpegEncoderPro::DefaultMuxSettings() {
    TsMuxSettings s{};
    s.muxRate = 9000000;
    s.maxRate = 4300000;
    s.audioRate = kAudioRate;
    s.reserved = 0;
    s.identifiers[0] = 1;
    s.identifiers[1] = 0x1001;
    s.identifiers[2] = 1;
    s.programPid = 0x1000;
    s.videoPid = 0x100;
    s.audioPid = 0x101;
    const qn::recorder::TsMuxOptions names;
    SetName(s.providerName, names.provider.c_str());
    SetName(s.serviceName, names.service.c_str());
    s.pixelFormat = 0;
    s.aspectWidth = 4.0f;
    s.aspectHeight = 3.0f;
    return s;
}

bool CFFmpegEncoderPro::MemoryOpen() const { return m_output != nullptr && m_output->IsOpen() && m_output->InMemory(); }

uint32_t CFFmpegEncoderPro::SetPids(const TsMuxSettings* settings) {
    if (settings == nullptr) return 0;
    const TsMuxSettings& s = *settings;
    if (s.programPid == s.videoPid || s.programPid == s.audioPid || s.videoPid == s.audioPid) return 0;
    if (!InRange(s.programPid, kHighestProgramPid) || !InRange(s.videoPid, kHighestStreamPid) ||
        !InRange(s.audioPid, kHighestStreamPid)) {
        return 0;
    }
    // Only a record found good is taken, all of it.
    m_mux.muxRate = s.muxRate;
    m_mux.maxRate = s.maxRate;
    m_mux.audioRate = kAudioRate;
    m_mux.reserved = s.reserved;
    std::copy(std::begin(s.identifiers), std::end(s.identifiers), std::begin(m_mux.identifiers));
    m_mux.programPid = s.programPid;
    m_mux.videoPid = s.videoPid;
    m_mux.audioPid = s.audioPid;
    CopyName(m_mux.providerName, s.providerName);
    CopyName(m_mux.serviceName, s.serviceName);
    m_mux.pixelFormat = s.pixelFormat;
    m_mux.aspectWidth = s.aspectWidth;
    m_mux.aspectHeight = s.aspectHeight;
    return 1;
}

uint32_t CFFmpegEncoderPro::OpenBuffer() {
    if (m_output != nullptr && m_output->IsOpen()) return 1;
    if (m_libraries == nullptr || !m_libraries->Loaded() || m_ring == nullptr || m_second == nullptr) return 0;
    m_nOutputMode = kMemoryOutput;
    // Every opening starts on empty buffers, both readers at their starts.
    m_ring->Reset();
    m_second->Reset();
    for (MuxEntry& entry : m_entries) entry = m_entryTemplate;

    qn::recorder::OutputSettings settings;
    settings.width = m_nWidth;
    settings.height = m_nHeight;
    settings.bitsPerSecond = m_mux.maxRate;
    settings.pixelFormat = m_mux.pixelFormat;
    settings.aspectWidth = m_mux.aspectWidth;
    settings.aspectHeight = m_mux.aspectHeight;
    qn::recorder::TsMuxOptions mux;
    mux.muxRate = m_mux.muxRate;
    mux.programPid = m_mux.programPid;
    mux.videoPid = m_mux.videoPid;
    mux.audioPid = m_mux.audioPid;
    mux.transportStreamId = m_mux.identifiers[0];
    mux.serviceId = m_mux.identifiers[1];
    mux.originalNetworkId = m_mux.identifiers[2];
    mux.provider = m_mux.providerName;
    mux.service = m_mux.serviceName;
    auto output = std::make_shared<qn::recorder::FileOutput>(
        m_libraries, m_pLog, qn::recorder::DecodingStamps{m_nLastVideoDts, m_nLastAudioDts});
    if (!output->OpenMemory(mux, settings, m_ring)) return 0;
    m_output = std::move(output);
    m_dLastVideoPosition = 0.0;
    return 1;
}

uint32_t CFFmpegEncoderPro::CloseBuffer() {
    if (m_output == nullptr || !m_output->InMemory()) return 1;
    if (m_thread->Running()) StopEncoderThread();
    const std::shared_ptr<qn::recorder::TsRing> ring = m_output->Ring();
    if (m_output != nullptr) {
        m_output->Close();
        const qn::recorder::DecodingStamps stamps = m_output->LastStamps();
        m_nLastVideoDts = stamps.video;
        m_nLastAudioDts = stamps.audio;
        m_output.reset();
    }
    const uint32_t dropped = ring != nullptr ? ring->DroppedPackets() : 0;
    if (dropped != 0 && m_pLog != nullptr) {
        m_pLog->WriteFormat("FFmpegEncoderPro: %u transport-stream packets did not fit into the ring and were dropped",
                            dropped);
    }
    m_dLastVideoPosition = 0.0;
    return 1;
}

// The slots of the reader work on the ring the open output writes into, which
// it keeps (an UnloadFFmpeg meanwhile lets the recorder's own reference go).
uint32_t CFFmpegEncoderPro::GetTsPacketCount() { return MemoryOpen() ? m_output->Ring()->Waiting() : 0; }

uint32_t CFFmpegEncoderPro::SetTsReadPosition(uint8_t* position) {
    if (!MemoryOpen()) return 0;
    qn::os::ScopedLock lock(m_lock);
    return m_output->Ring()->SetReadPosition(position) ? 1 : 0;
}

uint32_t CFFmpegEncoderPro::SetSecondReadPosition(uint8_t* position) {
    if (!MemoryOpen() || m_second == nullptr) return 0;
    return m_second->SetReadPosition(position) ? 1 : 0;
}

uint32_t CFFmpegEncoderPro::ReadTsPackets(uint8_t* destination, int32_t count, uint32_t stride) {
    if (!MemoryOpen()) return 0;
    qn::recorder::TsRing& ring = *m_output->Ring();
    uint8_t* next = nullptr;
    // The copy runs without the lock: the writer never passes the reader.
    const uint32_t copied = ring.CopyOut(destination, count, stride, &next);
    if (copied == 0) return 0;
    qn::os::ScopedLock lock(m_lock);
    ring.SetReadPosition(next);
    return copied;
}

uint32_t CFFmpegEncoderPro::SetMuxEntry(int32_t value, uint32_t ignored, double amount, uint32_t index) {
    static_cast<void>(ignored);
    if (index >= 1 && index <= static_cast<uint32_t>(kMuxEntries)) {
        m_entries[index - 1].value = value;
        m_entries[index - 1].amount = amount;
    }
    qn::os::ScopedLock lock(m_lock);
    MuxEntryChanged(index);
    return 0;
}
