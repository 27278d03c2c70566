/*
 * Routes each call made through the exchange table to the one script installed for the process,
 * and answers 0 when none is. ScopedScript installs and removes that script, and the
 * ExchangeScript base answers 0 to whatever a derived script leaves alone. ScriptedTimer answers
 * timer reads from values kept per card, under a mutex so that a test can change them while
 * filters read. JournalingScript instead passes calls on to the library's own table and notes each
 * result.
 */
#include "tests/filters/ScriptedExchange.h"

#include <atomic>

namespace qn::filters::test {

namespace {

// Atomic because filter threads may look up the script while the test thread installs or removes
// it. This covers the pointer only: the script must outlive every call already under way.
std::atomic<ExchangeScript*> g_script{nullptr};

ExchangeScript* Script() { return g_script.load(); }

// The table's entries take only a frame and a card, so the path is fixed by the template argument:
// the Render1 entry hands ExchangePath::Render1 to the script.
template <ExchangePath P>
uint32_t GetVideo(MediaFrame* out, uint32_t card) {
    // Loaded once, so the null test and the call use the same pointer even if the script is
    // removed in between.
    ExchangeScript* s = Script();
    return s != nullptr ? s->GetVideoFrameBuffer(P, out, card) : 0;
}
template <ExchangePath P>
uint32_t RenderVideo(MediaFrame frame, uint32_t card) {
    ExchangeScript* s = Script();
    return s != nullptr ? s->RenderOneVideoFrame(P, frame, card) : 0;
}
template <ExchangePath P>
uint32_t GetAudio(MediaFrame* out, uint32_t card) {
    ExchangeScript* s = Script();
    return s != nullptr ? s->GetAudioFrameBuffer(P, out, card) : 0;
}
template <ExchangePath P>
uint32_t RenderAudio(MediaFrame frame, uint32_t card) {
    ExchangeScript* s = Script();
    return s != nullptr ? s->RenderOneAudioFrame(P, frame, card) : 0;
}

const char* PathName(ExchangePath path) {
    switch (path) {
        case ExchangePath::Render0:
            return "Render0";
        case ExchangePath::Render1:
            return "Render1";
        case ExchangePath::RenderCapture:
            return "RenderCapture";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

}  // namespace

// The defaults answer 0 and leave the out arguments untouched, so a script overrides just the
// calls its test needs.
uint32_t ExchangeScript::GetDirectShowTimer(uint64_t*, uint32_t) { return 0; }
uint32_t ExchangeScript::GetVideoFrameBuffer(ExchangePath, MediaFrame*, uint32_t) { return 0; }
uint32_t ExchangeScript::RenderOneVideoFrame(ExchangePath, MediaFrame, uint32_t) { return 0; }
uint32_t ExchangeScript::GetAudioFrameBuffer(ExchangePath, MediaFrame*, uint32_t) { return 0; }
uint32_t ExchangeScript::RenderOneAudioFrame(ExchangePath, MediaFrame, uint32_t) { return 0; }
uint32_t ExchangeScript::RecorderGetOneVideoFrame(MediaFrame*, uint32_t, uint32_t) { return 0; }
uint32_t ExchangeScript::RecorderGetOneAudioFrame(MediaFrame*, uint32_t, uint32_t) { return 0; }

// The entries are positional and must follow the field order of ExchangeTable. Neighbours such as
// the Render0 and Render1 getters share a signature, so swapping them would still compile and send
// calls to the wrong path. The script is looked up at each call, so a filter may be given this
// table before a script is installed.
const ExchangeTable& ScriptedExchange() {
    static const ExchangeTable kTable{
        [](uint64_t* time, uint32_t card) -> uint32_t {
            ExchangeScript* s = Script();
            return s != nullptr ? s->GetDirectShowTimer(time, card) : 0;
        },
        &GetVideo<ExchangePath::Render0>,
        &GetVideo<ExchangePath::Render1>,
        &GetVideo<ExchangePath::RenderCapture>,
        &RenderVideo<ExchangePath::Render0>,
        &RenderVideo<ExchangePath::Render1>,
        &RenderVideo<ExchangePath::RenderCapture>,
        &GetAudio<ExchangePath::Render0>,
        &GetAudio<ExchangePath::Render1>,
        &RenderAudio<ExchangePath::Render0>,
        &RenderAudio<ExchangePath::Render1>,
        [](MediaFrame* frame, uint32_t bytes, uint32_t card) -> uint32_t {
            ExchangeScript* s = Script();
            return s != nullptr ? s->RecorderGetOneVideoFrame(frame, bytes, card) : 0;
        },
        [](MediaFrame* frame, uint32_t bytes, uint32_t card) -> uint32_t {
            ExchangeScript* s = Script();
            return s != nullptr ? s->RecorderGetOneAudioFrame(frame, bytes, card) : 0;
        },
    };
    return kTable;
}

ScopedScript::ScopedScript(ExchangeScript& script) { g_script.store(&script); }
// Clears the slot rather than restoring an earlier script, so scopes are not to be nested.
ScopedScript::~ScopedScript() { g_script.store(nullptr); }

// ------------------------------------------------------------------ timer

void ScriptedTimer::Set(uint32_t card, uint64_t ticks) {
    std::lock_guard<std::mutex> lock(mutex_);
    Timer& t = timers_[card];
    t.ticks = ticks;
    // Also ends an earlier Fail; the step per read is kept.
    t.ok = true;
}

void ScriptedTimer::Advance(uint32_t card, uint64_t ticks) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Does not touch `ok`: a failed timer still moves on, but its reads go on answering 0 until
    // Set.
    timers_[card].ticks += ticks;
}

void ScriptedTimer::Fail(uint32_t card) {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_[card].ok = false;
}

void ScriptedTimer::StepPerRead(uint32_t card, uint64_t ticks) {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_[card].step = ticks;
}

uint32_t ScriptedTimer::LastCardRead() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastCard_;
}

int ScriptedTimer::Reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

uint32_t ScriptedTimer::GetDirectShowTimer(uint64_t* time, uint32_t card) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastCard_ = card;
    // Failed reads are counted too, and their card is remembered.
    ++reads_;
    // find, unlike the setters' operator[], adds no entry for an unknown card.
    const auto it = timers_.find(card);
    if (it == timers_.end() || !it->second.ok) {
        return 0;
    }
    *time = it->second.ticks;
    // The step is added after the answer: Set(0, 1000) and StepPerRead(0, 10) make the reads give
    // 1000, 1010, 1020.
    it->second.ticks += it->second.step;
    return 1;
}

// ------------------------------------------------------------------ journal

uint32_t JournalingScript::Note(const char* name, uint32_t card, uint32_t result) {
    // Gives entries like "GetDirectShowTimer card=0 -> 1". The result comes back unchanged, so
    // callers can wrap the library call in Note; the entry is therefore added after that call has
    // returned.
    journal_.Add(std::string(name) + " card=" + std::to_string(card) + " -> " + std::to_string(result));
    return result;
}

uint32_t JournalingScript::Note(const char* name, ExchangePath path, uint32_t card, uint32_t result) {
    // Puts the path in front, as in "Render1GetVideoFrameBuffer". The temporary string lives until
    // the inner Note returns, so its c_str() stays valid throughout.
    return Note((std::string(PathName(path)) + name).c_str(), card, result);
}

uint32_t JournalingScript::GetDirectShowTimer(uint64_t* time, uint32_t card) {
    return Note("GetDirectShowTimer", card, LibraryExchange().getDirectShowTimer(time, card));
}

uint32_t JournalingScript::GetVideoFrameBuffer(ExchangePath path, MediaFrame* out, uint32_t card) {
    const ExchangeTable& lib = LibraryExchange();
    // The last branch serves RenderCapture, the third path with video entries.
    const auto get = path == ExchangePath::Render0   ? lib.render0GetVideoFrameBuffer
                     : path == ExchangePath::Render1 ? lib.render1GetVideoFrameBuffer
                                                     : lib.renderCaptureGetVideoFrameBuffer;
    return Note("GetVideoFrameBuffer", path, card, get(out, card));
}

uint32_t JournalingScript::RenderOneVideoFrame(ExchangePath path, MediaFrame frame, uint32_t card) {
    const ExchangeTable& lib = LibraryExchange();
    const auto render = path == ExchangePath::Render0   ? lib.render0RenderOneVideoFrame
                        : path == ExchangePath::Render1 ? lib.render1RenderOneVideoFrame
                                                        : lib.renderCaptureRenderOneVideoFrame;
    return Note("RenderOneVideoFrame", path, card, render(frame, card));
}

uint32_t JournalingScript::GetAudioFrameBuffer(ExchangePath path, MediaFrame* out, uint32_t card) {
    const ExchangeTable& lib = LibraryExchange();
    // The scripted table has audio entries for Render0 and Render1 only, so two branches cover the
    // calls that arrive through it.
    const auto get = path == ExchangePath::Render1 ? lib.render1GetAudioFrameBuffer : lib.render0GetAudioFrameBuffer;
    return Note("GetAudioFrameBuffer", path, card, get(out, card));
}

uint32_t JournalingScript::RenderOneAudioFrame(ExchangePath path, MediaFrame frame, uint32_t card) {
    const ExchangeTable& lib = LibraryExchange();
    const auto render = path == ExchangePath::Render1 ? lib.render1RenderOneAudioFrame : lib.render0RenderOneAudioFrame;
    return Note("RenderOneAudioFrame", path, card, render(frame, card));
}

uint32_t JournalingScript::RecorderGetOneVideoFrame(MediaFrame* frame, uint32_t bytes, uint32_t card) {
    return Note("RecorderGetOneVideoFrame", card, LibraryExchange().recorderGetOneVideoFrame(frame, bytes, card));
}

uint32_t JournalingScript::RecorderGetOneAudioFrame(MediaFrame* frame, uint32_t bytes, uint32_t card) {
    return Note("RecorderGetOneAudioFrame", card, LibraryExchange().recorderGetOneAudioFrame(frame, bytes, card));
}

}  // namespace qn::filters::test
