// What the play engine is made of, fixed for every card: its worker threads,
// its frame queue pairs and the bounds of its waits. The engine
// (CPlayCardMainFunc, MainFunc.h) takes these as its own names.
#pragma once

#include <cstdint>

#include "sdk/api/Vq8800play.h"
#include "sdk/base/KxQueue.h"
#include "sdk/engine/FramePools.h"

struct CPlayEngineLayout {
    // The engine's close waits for its worker threads in rounds of this length...
    static constexpr uint32_t kThreadWaitRoundMs = 1000;
    // ...and gives up after this many rounds, so that one hung card cannot hold
    // the board-information mutex (and every open and close of the model) forever.
    static constexpr uint32_t kDefaultThreadWaitRounds = 10;
    // The wait time-out of every frame queue.
    static constexpr uint32_t kQueueWaitMs = 10000;
    // The recorder has one channel.
    static constexpr uint32_t kRecorderChannels = 1;
    static constexpr uint32_t kPreviewWindows = 3;
    static constexpr uint32_t kLevelMeters = 8;
    static constexpr uint32_t kMaxMosaicBlocks = 100;
    static constexpr uint32_t kWorkerThreads = 7;
    // How long an overlay update waits for the owner's answer.
    static constexpr uint32_t kCgAnswerTimeoutMs = 1000;

    // The worker threads in their start order.
    enum WorkerThreadIndex : uint32_t {
        kVideoOutputThread,
        kAudioOutputThread,
        kVideoCaptureThread,
        kAudioCaptureThread,
        kPreviewThread,
        kCgSnapshotThread,
        kGraphMonitorThread,
    };
    // The frame queue pairs: the eleven that an owner's open sizes and fills,
    // in its order, then the two delay lines (sized by the capture delay).
    enum FramePairIndex : uint32_t {
        kCapturedVideoPair,
        kCapturedAudioPair,
        kRenderCaptureVideoPair,
        kRenderCaptureAudioPair,
        kRender0VideoPair,
        kRender1VideoPair,
        kRender0AudioPair,
        kRender1AudioPair,
        kRecorderVideoPair,
        kRecorderAudioPair,
        kCgPair,
        kDelayVideoPair,
        kDelayAudioPair,
        kFramePairs,
    };
    static constexpr uint32_t kOpenedFramePairs = kDelayVideoPair;

    // One queue pair with its pool and what an open gives it.
    struct FramePair {
        CKxQueue<MediaFrame>* free;
        CKxQueue<MediaFrame>* filled;
        CFramePool* pool;
        uint32_t frames;       // pool size (capacity of both queues)
        uint32_t bufferBytes;  // bytes of each buffer
        uint32_t sizeWord;     // the records' size word
    };
};
