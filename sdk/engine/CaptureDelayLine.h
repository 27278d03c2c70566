// The capture threads' passage through the capture delay line, and the
// handshake by which turning the delay off learns that both threads have left
// it, so that the line's frames are freed only once no thread can touch them.
//
// A capture thread marks each of its passes: it takes a token before it looks
// at the delay flag and hands it back when the pass is over. Turning the delay
// off clears the flag and then opens a new round; a thread has left the line
// once it has finished a pass whose token is of that round or later (such a
// pass saw the flag cleared). A thread that is not running has nothing to leave.
#pragma once

#include <atomic>
#include <cstdint>

class CCaptureDelayGate {
public:
    enum Thread : uint32_t { kVideoThread = 0, kAudioThread = 1, kThreads = 2 };

    // ---- the capture threads
    void ThreadStarted(uint32_t thread);
    void ThreadEnded(uint32_t thread);
    // Before the pass reads the delay flag; the token goes to PassEnded.
    uint32_t PassStarted() const { return m_nRound.load(); }
    void PassEnded(uint32_t thread, uint32_t token);

    // ---- the delay switch
    // After the flag was cleared: the round every running thread must reach.
    uint32_t OpenRound() { return m_nRound.fetch_add(1) + 1; }
    // Whether every running capture thread has finished a pass of `round` or later.
    bool HaveLeft(uint32_t round) const;
    // Polls every 1 ms, at most `timeoutMs`, until HaveLeft(round).
    bool WaitUntilLeft(uint32_t round, uint32_t timeoutMs) const;

private:
    std::atomic<uint32_t> m_nRound{0};
    std::atomic<uint32_t> m_bRunning[kThreads] = {};
    std::atomic<uint32_t> m_nLeftRound[kThreads] = {};
};
