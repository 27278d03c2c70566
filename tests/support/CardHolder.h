// A helper process that holds cards through the library, driven one command
// line at a time (the helper answers each with one line; see
// tests/sdk/api/CardHelper.cpp for the commands).
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/Slowdown.h"
#include "tests/support/Subprocess.h"

namespace qn::test {

class CardHolder {
public:
    // How long an answer may take: a card open in the helper takes seconds on a
    // busy machine, and the sanitizer builds run it several times slower.
    static constexpr int kAnswerMs = 20000 * kSlowdown;

    explicit CardHolder(const std::string& helper) : process_(helper, {}) {
        std::string line;
        ready_ = process_.ReadLine(&line, kAnswerMs) && line == "ready";
    }
    ~CardHolder() {
        if (!killed_) {
            process_.WriteLine("exit");
            process_.Wait(kAnswerMs);
        }
    }
    CardHolder(const CardHolder&) = delete;
    CardHolder& operator=(const CardHolder&) = delete;

    bool ready() const { return ready_; }

    std::string Ask(const std::string& command, int timeoutMs = kAnswerMs) {
        if (!process_.WriteLine(command)) return "";
        std::string line;
        return process_.ReadLine(&line, timeoutMs) ? line : "";
    }
    // Sends without waiting for the answer, which Answer() then reads.
    void Send(const std::string& command) { process_.WriteLine(command); }
    std::string Answer(int timeoutMs) {
        std::string line;
        return process_.ReadLine(&line, timeoutMs) ? line : "";
    }
    uint32_t Open(uint32_t argument, uint32_t card = 0) {
        const std::string a = Ask("open " + std::to_string(argument) + " " + std::to_string(card));
        return a == "open 1" ? 1 : 0;
    }
    uint32_t Close(uint32_t card = 0) { return Ask("close " + std::to_string(card)) == "close 1" ? 1 : 0; }
    std::string Counts(uint32_t card = 0) { return Ask("counts " + std::to_string(card)); }
    std::string Stats() { return Ask("stats"); }
    // "pixel <hex>" of the card's overlay buffer, or "pixel none".
    std::string Pixel(uint32_t index, uint32_t card = 0) {
        return Ask("pixel " + std::to_string(index) + " " + std::to_string(card));
    }
    // The channel objects of index 0 that the card's engine holds (0 to 4).
    std::string Channels(uint32_t card = 0) { return Ask("channels " + std::to_string(card)); }
    // Writes one video frame of `byte` through the engine's playback channel 0,
    // due two frames after the card time; 1 when the write succeeded.
    uint32_t PlayFrame(uint32_t byte, uint32_t card = 0) {
        return Ask("playframe " + std::to_string(byte) + " " + std::to_string(card)) == "playframe 1" ? 1 : 0;
    }
    // How long the card's overlay updates wait for the owner's answer; true
    // when the card is open.
    bool SetAnswerWait(uint32_t ms, uint32_t card = 0) {
        return Ask("answerwait " + std::to_string(ms) + " " + std::to_string(card)) == "answerwait 1";
    }
    void Kill() {
        process_.Kill(9);
        process_.Wait(kAnswerMs);
        killed_ = true;
    }

private:
    Subprocess process_;
    bool ready_ = false;
    bool killed_ = false;
};

}  // namespace qn::test
