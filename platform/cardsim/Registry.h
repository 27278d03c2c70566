// Layout of the simulated cards' registry: one shared section per user and
// namespace that holds the state of every simulated card, so that every process
// of the user sees the same cards. Internal to the card model; tests use
// Inspection.h.
//
// Layout: a header of kHeaderBytes, then per card a state area of
// kCardStateBytes followed by its card memory of kCardMemoryBytes. Each area
// keeps reserved room at its end, so that later parts of the model (IIC devices,
// configuration flash, playback rings) can be added without moving what is there;
// kLayoutVersion changes whenever the layout does, and a process that finds a
// registry of another layout sees no card.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/EpcsPins.h"
#include "platform/cardsim/IicSim.h"
#include "platform/cardsim/SharedClock.h"

namespace qn::cardsim::detail {

inline constexpr uint32_t kRegistryMagic = 0x51534D52;  // "QSMR"
inline constexpr uint32_t kLayoutVersion = 7;
inline constexpr std::size_t kHeaderBytes = 64 * 1024;
inline constexpr std::size_t kCardStateBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kCardStride = kCardStateBytes + kCardMemoryBytes;

enum : uint32_t { kInitNone = 0, kInitRunning = 1, kInitDone = 2 };

struct HostBridgeState {
    uint32_t config[kPciConfigWords];
};

struct RegistryHeader {
    uint32_t magic;
    uint32_t layoutVersion;
    std::atomic<uint32_t> initState;
    uint32_t cardCount;
    uint64_t headerBytes;
    uint64_t cardStateBytes;
    uint64_t cardMemoryBytes;
    pthread_mutex_t lock;  // robust and process-shared; guards everything below and every card
    HostBridgeState hostBridge;
    char stateDirectory[1024];
    SharedClockState clock;  // the manual card clock (QN_SIM_MANUAL_CLOCK)
    uint32_t reserved[250];
};
static_assert(sizeof(RegistryHeader) <= kHeaderBytes);

struct DmaChannelState {
    uint32_t open;
    uint32_t state;  // DmaChannelState: plx::DmaState values
    uint64_t transfers;
    uint64_t bytes;
    uint32_t lastStatus;
    uint32_t eventCount;               // total events ever logged
    uint8_t events[kDmaEventLogSize];  // ring of the last events (DmaEvent)
    DmaFault fault;
    uint32_t controlFailMask;  // DmaCommand bits whose next commands fail
    uint32_t controlFailStatus;
    uint32_t reserved[32];
};

struct BridgeState {
    uint32_t registers[kBridgeRegisterBytes / 4];
    uint8_t eeprom[kBridgeEepromBytes];
    uint32_t eepromState;
    uint32_t interruptPciMain;
    uint32_t interruptLocal;  // bit 0 line 1, bit 1 line 2
    uint32_t interruptDma;    // bit 0 channel 0, bit 1 channel 1
    uint32_t resets;
    uint32_t reserved[64];
    DmaChannelState dma[2];
};

// The field clock: field edges are counted from a base that is moved whenever
// the video timing changes, so that the count never jumps.
struct FieldState {
    uint64_t baseTime;  // card time, 100 ns
    uint64_t baseCount;
    uint32_t ntsc;        // timing the base was taken in
    uint32_t armed;       // the field interrupt was enabled at the last look
    uint64_t armedCount;  // field count when it was last enabled
    uint32_t lateFields;  // fault: field interrupts still to deliver late
    uint32_t lateMs;      // fault: by how much each is late
    uint32_t reserved[30];
};

struct FpgaState {
    uint32_t registers[kFpgaRegisterBytes / 4];
    uint32_t readOnly[kFpgaRegisterBytes / 4 / 32];  // one bit per register
    uint32_t pinWindow[kPinWindowBytes / 4];
    uint32_t pinWrites;
    uint32_t reserved[1024];
};

// One ring of the live FPGA (video capture, video playback, audio capture,
// audio playback; channel 0 and 1).
inline constexpr uint32_t kPlayoutLogSize = 256;
inline constexpr uint32_t kCaptureLogSize = 256;
inline constexpr uint32_t kFrameHeadBytes = 32;

struct PlayoutRecord {
    uint64_t cardTime;          // 100 ns
    uint64_t presentationTime;  // 10 us
    uint64_t hash;
    uint32_t slot;
    uint32_t phase;  // audio: phase of the frame in the eight-frame audio cycle
    uint32_t reserved;
    uint64_t commitTime;            // card time at which the slot was committed, 100 ns
    uint8_t head[kFrameHeadBytes];  // the frame's first bytes
};

// A frame a capture ring took in.
struct CaptureRecord {
    uint64_t counter;   // the ring's frame counter, as written into the frame
    uint64_t stamp;     // its capture time stamp, 10 us
    uint64_t cardTime;  // the frame period it was captured in, 100 ns
};

// The sample pairs an audio playback ring put on air, frame by frame (the last
// kAudioPlayoutFrames frames, more than ten seconds).
inline constexpr uint32_t kAudioPlayoutFrames = 256;
inline constexpr uint32_t kAudioPlayoutPairs = 2112;  // room for the longest phase (2,110)

struct AudioPlayoutFrame {
    uint64_t cardTime;          // 100 ns
    uint64_t presentationTime;  // 10 us
    uint32_t phase;
    uint32_t count;
    uint32_t pairs[kAudioPlayoutPairs];
};

struct AudioPlayoutStore {
    uint32_t frames;  // frames ever stored
    uint32_t reserved;
    AudioPlayoutFrame entries[kAudioPlayoutFrames];
};

struct RingState {
    uint32_t readIndex;
    uint32_t writeIndex;
    uint32_t count;            // slots holding a frame (captured and unread, or committed and unplayed)
    uint32_t running;          // the frame clock of the ring runs
    uint64_t nextFrame;        // card time of the next frame period, 100 ns
    uint64_t frames;           // frames captured or put on air
    uint64_t dropped;          // captured frames dropped on a full ring
    uint64_t underruns;        // frame periods with nothing due (playback)
    uint64_t presentation[8];  // playback: presentation time of each slot, 10 us
    uint32_t phase[8];         // audio playback: the phase (register 236) each slot was committed with
    uint64_t commitTime[8];    // playback: card time of each slot's commit, 100 ns
    uint32_t lastShown;
    uint32_t neverAcknowledge;  // fault: the request is never acknowledged
    uint32_t stuckFull;         // fault: frame periods the ring still reports full
    uint32_t logCount;          // records ever logged
    PlayoutRecord log[kPlayoutLogSize];
    uint32_t captureLogCount;  // capture records ever logged
    uint32_t reserved;
    CaptureRecord captureLog[kCaptureLogSize];
};

struct LiveFpgaState {
    RingState rings[8];  // kind * 2 + channel
    uint32_t indirect[256];
    uint32_t indirectDone;
    uint32_t tornReads;        // fault: clock reads still to tear
    uint32_t highReads;        // reads of clock high words (tearing takes every other one)
    int64_t clockOffset;       // fault: jump of the card clock, 10 us
    uint32_t window[4];        // window registers in force (taken over on the strobe)
    uint64_t fieldAcks;        // field interrupt acknowledgements
    uint64_t fieldAckedCount;  // field count at the last acknowledgement
    uint32_t reserved[256];
    AudioPlayoutStore audioPlayout[2];  // per channel
};

struct CardState {
    uint32_t cardId;
    uint32_t present;
    CardIdentity identity;
    uint32_t config[kPciConfigWords];
    uint64_t powerOnTime;  // time-source reading at power-on, 100 ns
    BridgeState bridge;
    FieldState field;
    FpgaState fpga;
    LiveFpgaState live;
    IicDevicesState iic;   // the IIC bus with its slaves and the audio codec's L3 lines
    ConfigPinsState pins;  // the configuration pins with the flash and the CPLD's JTAG port (last: the flash contents)
};
static_assert(sizeof(CardState) <= kCardStateBytes);

// The mapped registry of this process (nullptr when it cannot be had).
RegistryHeader* Header();
CardState* Card(uint32_t cardId);  // nullptr for an id beyond the card count
uint8_t* CardMemory(uint32_t cardId);

// The registry lock (robust: a holder's death leaves it usable).
class RegistryLock {
public:
    RegistryLock();
    ~RegistryLock();
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool ok() const { return locked_; }

private:
    bool locked_ = false;
};

// Card time of a card in 100-ns units.
uint64_t CardTimeLocked(const CardState* card);

// Powers a card on: its state from the settings, as when the registry is made.
void PowerOnLocked(CardState* card, uint32_t cardId);

// Runs f(card) under the registry lock; false for an unknown card or when the
// lock cannot be had.
template <typename F>
bool WithCard(uint32_t cardId, F&& f) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return false;
    }
    f(*card);
    return true;
}

}  // namespace qn::cardsim::detail
