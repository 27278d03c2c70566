// What a simulated card put on air, kept for a whole test (the card's play-out
// log and its played-out sound hold the last seconds only). Each video frame is
// read while it waits in the playback ring (committed, not yet on air) and
// known by the hash the play-out log keeps of it; what the test reads of it
// (its number, the file it came from) is its label. The record starts at its
// first Sample: frames that went on air before are left out. Sampled before each move of
// card time (in a PacedCardClock's advance), no frame goes on air unread. A
// period in which the ring had nothing due keeps the frame before it on air:
// it is recorded as that frame again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"

namespace qn::test {

// The newest frame waiting in the card's video playback ring; empty when none waits.
std::vector<uint8_t> NewestWaitingFrame(uint32_t card = 0);

namespace detail {
// Calls `seen` with the play-out hash and the bytes of each frame waiting in
// the card's video playback ring that came after the first `known` the ring
// has taken (all of them when the ring's count went back), oldest first;
// `buffer` holds the frame read. Gives the frames the ring has taken now.
uint64_t ReadNewFrames(uint32_t card, uint64_t known, std::vector<uint8_t>& buffer,
                       const std::function<void(uint64_t hash, const uint8_t* frame)>& seen);
}  // namespace detail

template <class Label>
class OnAirRecord {
public:
    // What the test reads of a frame (YUYV, the playback ring's frame size).
    using Reader = std::function<Label(const uint8_t* frame)>;
    struct Entry {
        uint64_t cardTime100ns = 0;  // the period the frame was on air in
        std::optional<Label> label;  // none: it went on air unread
        bool held = false;           // the frame before it, kept on air
    };
    static constexpr uint64_t kPeriod100ns = 400000;
    // With `keepSound`, the played-out sound of channel 0 is kept too.
    explicit OnAirRecord(Reader reader, bool keepSound = false, uint32_t card = 0)
        : reader_(std::move(reader)), keepSound_(keepSound), card_(card) {}

    // Reads the frames waiting in the ring now and takes in the play-out
    // log's new entries (and, every few calls, the new sound).
    void Sample() {
        std::lock_guard<std::mutex> lock(mutex_);
        taken_ = detail::ReadNewFrames(card_, taken_, frame_, [this](uint64_t hash, const uint8_t* frame) {
            if (labels_.find(hash) == labels_.end()) labels_.emplace(hash, reader_(frame));
        });
        const std::vector<qn::cardsim::PlayoutEntry> log =
            qn::cardsim::GetPlayoutLog(card_, qn::cardsim::FpgaRing::VideoPlayback, 0);
        // What went on air before the first look (an earlier test's frames) is not the record's.
        if (samples_ == 0 && !log.empty()) since_ = log.back().cardTime100ns;
        for (const qn::cardsim::PlayoutEntry& e : log) {
            if (e.cardTime100ns <= since_) continue;
            if (!entries_.empty() && e.cardTime100ns <= entries_.back().cardTime100ns) continue;
            while (!entries_.empty() && e.cardTime100ns > entries_.back().cardTime100ns + kPeriod100ns) {
                Entry held = entries_.back();
                held.cardTime100ns += kPeriod100ns;
                held.held = true;
                entries_.push_back(held);
            }
            const auto it = labels_.find(e.hash);
            entries_.push_back(Entry{e.cardTime100ns, it == labels_.end() ? std::nullopt : std::optional(it->second)});
        }
        // The card keeps 256 audio frames (10 s): a look every 64 periods loses none.
        if (keepSound_ && samples_ % 64 == 0) TakeSound();
        ++samples_;
    }
    // Takes in the new sound now (after the last Sample, before the sound is checked).
    void SampleSound() {
        std::lock_guard<std::mutex> lock(mutex_);
        TakeSound();
    }

    // The frames on air, in order.
    std::vector<Entry> Entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    // The label of each frame on air, in order; `unread` for a frame read too late.
    std::vector<Label> Labels(const Label& unread) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Label> out;
        out.reserve(entries_.size());
        for (const Entry& e : entries_) out.push_back(e.label.value_or(unread));
        return out;
    }
    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_.size();
    }
    // The played-out sound by period (left channel in the low half of each pair).
    std::map<uint64_t, std::vector<uint32_t>> Sound() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sound_;
    }

private:
    void TakeSound() {
        for (qn::cardsim::PlayedAudioFrame& f : qn::cardsim::GetPlayedOutAudio(card_, 0)) {
            if (f.cardTime100ns <= since_) continue;
            sound_.try_emplace(f.cardTime100ns, std::move(f.pairs));
        }
    }

    const Reader reader_;
    const bool keepSound_;
    const uint32_t card_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> frame_;
    std::map<uint64_t, Label> labels_;
    std::vector<Entry> entries_;
    std::map<uint64_t, std::vector<uint32_t>> sound_;
    uint64_t samples_ = 0;
    uint64_t since_ = 0;  // card time of the last frame on air before the first look
    uint64_t taken_ = 0;  // frames of the ring read so far (each is read and hashed once)
};

}  // namespace qn::test
