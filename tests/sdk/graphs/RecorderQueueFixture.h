// The recorder's four queues as the engine lays them out (free records of
// 1,658,880-byte video buffers and 8,192-byte audio buffers, filled queues
// empty), a producer that fills them with numbered frames and a tone, and a
// private log writer whose lines a test can read back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/base/KxQueue.h"
#include "sdk/base/LogWriter.h"
#include "sdk/graphs/recorder/FFmpegEncoderPro.h"
#include "tests/support/FrameCode.h"
#include "tests/support/LogTail.h"

namespace qn::test {

inline constexpr int64_t kFrame100ns = 400000;
inline constexpr int kWidth = 720;
inline constexpr int kHeight = 576;
inline constexpr uint32_t kVideoBytes = kWidth * kHeight * 2;  // 829,440
inline constexpr uint32_t kAudioPairs = 1920;
inline constexpr uint32_t kAudioBytes = kAudioPairs * 4;  // 7,680

class RecorderQueuePairs {
public:
    static constexpr uint32_t kVideoBufferBytes = 1658880;
    static constexpr uint32_t kAudioBufferBytes = 8192;

    explicit RecorderQueuePairs(uint32_t records = 64) : records_(records) {
        for (CKxQueue<MediaFrame>* q : {&videoFilled, &videoFree, &audioFilled, &audioFree}) q->SetCapacity(records);
        video_.resize(static_cast<size_t>(records) * kVideoBufferBytes);
        audio_.resize(static_cast<size_t>(records) * kAudioBufferBytes);
        for (uint32_t i = 0; i < records; ++i) {
            MediaFrame v{};
            v.data = video_.data() + static_cast<size_t>(i) * kVideoBufferBytes;
            v.size = kVideoBytes;
            videoFree.Push(v);
            MediaFrame a{};
            a.data = audio_.data() + static_cast<size_t>(i) * kAudioBufferBytes;
            a.size = kAudioBytes;
            audioFree.Push(a);
        }
    }
    uint32_t records() const { return records_; }

    // Hands the queues to a recorder.
    bool GiveTo(CFFmpegEncoderPro& recorder) {
        return recorder.SetVideoQueues(&videoFilled, &videoFree) == 1 &&
               recorder.SetAudioQueues(&audioFilled, &audioFree) == 1;
    }

    // Takes a free record, lets `fill` write it, queues it as filled with the
    // time; waits (1 ms polls) for a free record at most `waitMs`.
    bool Queue(bool video, int64_t time, const std::function<void(uint8_t*)>& fill, uint32_t waitMs = 10000) {
        CKxQueue<MediaFrame>& free = video ? videoFree : audioFree;
        CKxQueue<MediaFrame>& filled = video ? videoFilled : audioFilled;
        MediaFrame record{};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!free.Peek(&record, 0)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            qn::os::Sleep(1);
        }
        fill(static_cast<uint8_t*>(record.data));
        record.time = time;
        free.RemoveHead();
        return filled.Push(record) == 1;
    }
    bool QueueVideo(int64_t time, int number, const ChromaRows& chroma = ChromaRows{}, uint32_t waitMs = 10000) {
        return Queue(
            true, time, [&](uint8_t* data) { FillYuy2Frame(data, kWidth, kHeight, number, chroma); }, waitMs);
    }
    // Audio frame k of a tone; every `clickEvery`-th frame (0: none) starts
    // with a 1 ms click at nearly full scale.
    bool QueueAudio(int64_t time, int k, int clickEvery = 0, uint32_t waitMs = 10000) {
        return Queue(
            false, time, [&](uint8_t* data) { FillAudio(reinterpret_cast<int16_t*>(data), k, clickEvery); }, waitMs);
    }
    static void FillAudio(int16_t* pairs, int k, int clickEvery) {
        FillTone(pairs, kAudioPairs, 2, 48000, static_cast<int64_t>(k) * kAudioPairs);
        if (clickEvery > 0 && k % clickEvery == 0) {
            for (int i = 0; i < 48 * 2; ++i) pairs[i] = 30000;
        }
    }

    // Waits until every record is back in its free queue (at most `ms`).
    bool WaitAllFree(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (videoFree.GetCount() != records_ || audioFree.GetCount() != records_) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            qn::os::Sleep(1);
        }
        return true;
    }

    CKxQueue<MediaFrame> videoFilled{10000};
    CKxQueue<MediaFrame> videoFree{10000};
    CKxQueue<MediaFrame> audioFilled{10000};
    CKxQueue<MediaFrame> audioFree{10000};

private:
    uint32_t records_;
    std::vector<uint8_t> video_;
    std::vector<uint8_t> audio_;
};

// A log writer of the test's own (in the test's log folder) and its lines.
class RecorderLog {
public:
    RecorderLog() : tail_(Opened(writer)) {}
    std::string Text() const { return tail_.Text(); }
    uint32_t Count(const std::string& needle) const { return tail_.Count(needle); }
    // Waits until the line shows up (at most `ms`).
    bool WaitFor(const std::string& needle, int ms) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (Count(needle) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            qn::os::Sleep(2);
        }
        return true;
    }

    CLogWriter writer;

private:
    static const CLogWriter& Opened(CLogWriter& w) {
        w.OpenNamed(std::string("recorder-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        return w;
    }
    LogTail tail_;
};

// Waits until the process has no encoder thread left (at most `ms`).
inline bool WaitNoEncoderThread(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (CFFmpegEncoderPro::LiveEncoderThreads() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        qn::os::Sleep(1);
    }
    return true;
}

// A recorder with the libraries loaded, at the engine's picture size.
inline bool LoadRecorder(CFFmpegEncoderPro& recorder) {
    return recorder.LoadFFmpeg(L"avformat.dll", L"avcodec.dll", L"avutil.dll") == 1 &&
           recorder.SetVideoSize(720, 576) == 1;
}

}  // namespace qn::test
