// The engine soak: an owner on the simulated card with Render0 media in a DVE
// window over the live input, an overlay client process updating every frame,
// three previews and level bars, run for a given span of card time. On the
// registry's shared manual clock (QN_SIM_MANUAL_CLOCK=1, set before the first
// use of a card) the driver advances card time one frame period at a time,
// each time once both playback rings have taken the engine's frame of the
// period; without it the run takes the same span in real time.
//
// The caller gives the process its namespaces and settings before the first
// card use (the soak opens card 0 itself).
#pragma once

#include <cstdint>
#include <string>

namespace qn::soak {

struct SoakOptions {
    uint64_t periods = 90000;      // frame periods of card time (an hour)
    uint64_t realPeriods = 22500;  // the span without the manual clock (15 minutes)
    std::string overlayHelper;     // the overlay client program (engine_soak_overlay)
    bool progress = false;         // a line on stderr every minute of card time
};

struct SoakReport {
    bool manualClock = false;
    bool opened = false;
    uint64_t periods = 0;  // periods run
    double realSeconds = 0;
    // Previews and bars: whether the operations took them, and what reached the targets.
    bool previewsOn = false;
    bool barsOn = false;
    uint64_t previewPresents[3] = {};
    uint64_t barPresents[2] = {};
    // On air (from the card's play-out logs, the start before the first frame left out).
    uint64_t videoOnAir = 0, audioOnAir = 0;
    uint64_t videoLate = 0, audioLate = 0;              // on air a period or more past their stamp
    uint64_t videoOutOfOrder = 0, audioOutOfOrder = 0;  // stamps not one period after the last
    uint64_t videoUnderruns = 0, audioUnderruns = 0;
    uint64_t videoCaptureDropped = 0, audioCaptureDropped = 0;
    uint64_t driverStalls = 0;  // advances made after the rings did not fill within the bound
    // The output threads' counters.
    uint64_t ticks = 0, framesWritten = 0, mediaDropped = 0, capturedDropped = 0, capturedNotDue = 0;
    uint64_t writesFailed = 0, writesAbandoned = 0, resyncs = 0, resyncsAdopted = 0;
    uint64_t mediaFramesHanded = 0;
    // Tick work (ns) of the video and the audio output thread.
    uint64_t videoTickP50 = 0, videoTickP99 = 0, videoTickMax = 0;
    uint64_t audioTickP50 = 0, audioTickP99 = 0, audioTickMax = 0;
    // The overlay client.
    bool clientRan = false;
    uint64_t overlayUpdates = 0, overlayTimeouts = 0, overlaySlowestMs = 0;
    // Resident memory, KiB: after the start, the highest seen, at the end (before the close).
    uint64_t rssStartKiB = 0, rssPeakKiB = 0, rssEndKiB = 0;
    // The close.
    bool closed = false;
    double closeMs = 0;
    int64_t pagesLeft = 0;    // page allocations against the start
    int64_t alignedLeft = 0;  // aligned allocations against the start
    std::string objectsLeft;  // named objects left in the namespace's directory

    bool InOrder() const { return videoOutOfOrder == 0 && audioOutOfOrder == 0 && videoOnAir > 0 && audioOnAir > 0; }
    bool Balanced() const { return pagesLeft == 0 && alignedLeft == 0 && objectsLeft.empty(); }
    std::string Text() const;
};

SoakReport RunSoak(const SoakOptions& options);

}  // namespace qn::soak
