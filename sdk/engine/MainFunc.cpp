// The play engine's operations. Until the engine's work is filled in, the
// remaining operations fail cleanly (return 0); Open and Close succeed for the
// three open modes without the worker threads.
#include "sdk/engine/MainFunc.h"

#include <new>
#include <vector>

#include "sdk/hardware/BoardSupport.h"

namespace {

// Runs the card engine's field events, the shutdown of its worker threads, the video play lock and
// the choice of output size; many other operations just return 0. Applications register named
// events, and one thread per engine, started with the first registration, waits for the card's
// field interrupt and sets every registered event. m_csFieldEvents guards registration and the
// thread's life, while m_csFieldEventSlots guards the slot contents that the thread reads. Where
// both are held, m_csFieldEvents is taken first; the thread takes only the slot lock, so it can be
// waited for under the outer one.
uint32_t RunFieldEventThread(void* engine) { return static_cast<CCardMainFunc*>(engine)->FieldEventThread(); }

}  // namespace

// ---------------------------------------------------------------- CCardMainFunc

CCardMainFunc::CCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board)
    : m_nCardNumber(cardIndex), m_pBoardSupport(board) {}

CCardMainFunc::~CCardMainFunc() {
    // Normally the last close has done this; an engine that was never closed
    // must not leave its thread running on a destroyed object.
    ReleaseFieldEvents();
}

// Only the process's first open creates the slot table; later opens succeed without touching it.
// InitialFieldEvent refuses to register anything until the table exists.
uint32_t CCardMainFunc::Open(uint32_t, uint32_t firstInProcess) {
    if (!firstInProcess) return 1;
    m_csFieldEvents.Enter();
    // A table left from an earlier open is reused, for example when its close could not end the
    // field thread. The nothrow form turns a failed allocation into a return of 0 instead of an
    // exception.
    if (m_phFieldEvents == nullptr) m_phFieldEvents = new (std::nothrow) qn::os::Handle[kMaxFieldEvents]();
    m_nLastFieldStatus = 0;
    const bool ok = m_phFieldEvents != nullptr;
    m_csFieldEvents.Leave();
    return ok ? 1 : 0;
}

// Closes before the process's last one change nothing and give 1. The last gives 0 when the field
// thread did not end, and the slot table then stays allocated for that thread.
uint32_t CCardMainFunc::Close(uint32_t, uint32_t lastInProcess) {
    if (!lastInProcess) return 1;
    return ReleaseFieldEvents() ? 1 : 0;
}

uint32_t CCardMainFunc::EnableSimulationMode() {
    m_bSimulation = 1;
    return 1;
}

// The operations from here to ReadCardFrame give 0 and leave their output arguments as they were,
// so a caller must look at the result before using an output.
uint32_t CCardMainFunc::CgGetBufferAddress(void**) { return 0; }
uint32_t CCardMainFunc::CgGetPixel(uint32_t, uint32_t, uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgSetPixel(uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CCardMainFunc::CgGetLine(uint32_t, uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgSetLine(uint32_t, const uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgGetLineSegment(uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgSetLineSegment(uint32_t, uint32_t, uint32_t, const uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgGetColumn(uint32_t, uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgSetColumn(uint32_t, const uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgGetColumnSegment(uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgSetColumnSegment(uint32_t, uint32_t, uint32_t, const uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgGetFrame(uint32_t*, uint32_t) { return 0; }
uint32_t CCardMainFunc::CgSetFrame(const uint32_t*, uint32_t) { return 0; }
uint32_t CCardMainFunc::ClearFrameMemory() { return 0; }
uint32_t CCardMainFunc::CgGetRectangle(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgSetRectangle(uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*) { return 0; }
uint32_t CCardMainFunc::ForwardToBoard1(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CCardMainFunc::ForwardToBoard2() { return 0; }
uint32_t CCardMainFunc::ForwardToBoard3(uint32_t*) { return 0; }
uint32_t CCardMainFunc::ReadCardFrame(uint32_t*) { return 0; }
// ---------------------------------------------------------------- field events

bool CCardMainFunc::StartFieldEventThread() {
    // Called with m_csFieldEvents held. The interrupt notification is registered before the thread
    // exists, because the thread enables and waits for the interrupt as soon as it runs.
    if (m_pBoardSupport == nullptr || !m_pBoardSupport->RegisterInterruptNotification()) return false;
    // The stop event must be in its member before the thread is created: FieldEventThread copies
    // the handle once, at its start.
    m_hFieldEventStop = qn::os::CreateEvent(nullptr, false, false);
    if (m_hFieldEventStop == qn::os::kNullHandle) return false;
    m_hFieldEventThread = qn::os::CreateThread(&RunFieldEventThread, this);
    if (m_hFieldEventThread == qn::os::kNullHandle) {
        // Without a thread the stop event has no user. Closing and clearing it leaves the members
        // as they were before the attempt, so the next registration can try again.
        qn::os::CloseHandle(m_hFieldEventStop);
        m_hFieldEventStop = qn::os::kNullHandle;
        return false;
    }
    // Set last, so the flag is on only when both the thread and its stop event exist.
    m_bFieldEventThread = 1;
    return true;
}

// Called with m_csFieldEvents held and the slot lock free: the thread may need the slot lock to
// finish its round, and waiting for it with that lock held would block until the timeout. With no
// thread it only clears what is left and returns true.
bool CCardMainFunc::StopFieldEventThread() {
    if (m_hFieldEventThread != qn::os::kNullHandle) {
        qn::os::SetEvent(m_hFieldEventStop);
        const qn::os::WaitResult ended = qn::os::WaitForSingleObject(m_hFieldEventThread, kFieldEventStopTimeoutMs);
        // On a timeout the handles and the flag are kept, because the thread may still be using
        // the stop event. A later stop can then signal and wait again, and InitialFieldEvent can
        // notice that the thread has ended in the meantime.
        if (ended != qn::os::WaitResult::Signaled) {
            qn::os::OutputDebugString("field events: the field thread did not end");
            return false;
        }
        qn::os::CloseHandle(m_hFieldEventThread);
        m_hFieldEventThread = qn::os::kNullHandle;
    }
    // Closed only once the thread has ended, since the thread polls this handle in each round of
    // its loop.
    if (m_hFieldEventStop != qn::os::kNullHandle) qn::os::CloseHandle(m_hFieldEventStop);
    m_hFieldEventStop = qn::os::kNullHandle;
    m_bFieldEventThread = 0;
    return true;
}

// A wait of 0 ms only asks for the state: a timeout means that the thread is still alive, while a
// signaled handle means that it has ended even though the flag is still on.
bool CCardMainFunc::IsFieldEventThreadRunning() {
    m_csFieldEvents.Enter();
    const bool running = m_bFieldEventThread != 0 && m_hFieldEventThread != qn::os::kNullHandle &&
                         qn::os::WaitForSingleObject(m_hFieldEventThread, 0) == qn::os::WaitResult::Timeout;
    m_csFieldEvents.Leave();
    return running;
}

// Clears every slot that holds the handle and tells whether there was one. The handle itself stays
// open; the caller closes it afterwards, when the field thread can no longer find it.
bool CCardMainFunc::ClearFieldEventSlots(QnHandle event) {
    bool found = false;
    m_csFieldEventSlots.Enter();
    for (uint32_t i = 0; m_phFieldEvents != nullptr && i < kMaxFieldEvents; ++i) {
        if (m_phFieldEvents[i] == event) {
            m_phFieldEvents[i] = qn::os::kNullHandle;
            found = true;
        }
    }
    m_csFieldEventSlots.Leave();
    return found;
}

// Stops at the first used slot. A missing table counts as having none.
bool CCardMainFunc::AnyFieldEventSlotUsed() {
    bool used = false;
    m_csFieldEventSlots.Enter();
    for (uint32_t i = 0; m_phFieldEvents != nullptr && i < kMaxFieldEvents && !used; ++i) {
        used = m_phFieldEvents[i] != qn::os::kNullHandle;
    }
    m_csFieldEventSlots.Leave();
    return used;
}

// Empties the table under the slot lock but closes the handles after leaving it, so the field
// thread is held up only for the copying. The caller holds m_csFieldEvents, which keeps new
// registrations out meanwhile.
void CCardMainFunc::CloseAllFieldEvents() {
    std::vector<qn::os::Handle> held;
    m_csFieldEventSlots.Enter();
    for (uint32_t i = 0; m_phFieldEvents != nullptr && i < kMaxFieldEvents; ++i) {
        if (m_phFieldEvents[i] != qn::os::kNullHandle) held.push_back(m_phFieldEvents[i]);
        m_phFieldEvents[i] = qn::os::kNullHandle;
    }
    m_csFieldEventSlots.Leave();
    // Out of the table, so the thread no longer sets them.
    for (qn::os::Handle h : held) qn::os::CloseHandle(h);
    // The names would otherwise still lead GetFieldEvent to closed handles.
    m_mapFieldEvents.clear();
}

// Shared by the last close and the destructor. The thread has to end before the table is deleted,
// because it walks the table without checking the pointer; if the stop fails, everything is kept
// and the result is false. A second call finds a null table and no thread, and returns true.
bool CCardMainFunc::ReleaseFieldEvents() {
    m_csFieldEvents.Enter();
    bool ok = true;
    if (m_bFieldEventThread) ok = StopFieldEventThread();
    if (ok) {
        // The handles the table held belong to the application, which closes them.
        delete[] m_phFieldEvents;
        m_phFieldEvents = nullptr;
        m_mapFieldEvents.clear();
        // Back to the value that Open sets, so GetFieldNumber compares with a fresh status after a
        // reopen.
        m_nLastFieldStatus = 0;
    }
    m_csFieldEvents.Leave();
    return ok;
}

// Registers an event under a name and hands out its handle, starting the field thread if it is not
// on. It gives 0, with the output untouched, when the engine has no slot table, the thread cannot
// start, the event cannot be created or all slots are taken.
uint32_t CCardMainFunc::InitialFieldEvent(const wchar_t* name, QnHandle* event) {
    if (name == nullptr || event == nullptr) return 0;
    m_csFieldEvents.Enter();
    uint32_t result = 0;
    // The flag alone cannot tell, since it stays on after a stop that timed out. The stop called
    // here finds the thread already ended, so it returns without a long wait, closes the handles
    // and clears the flag, and the next condition starts a new thread.
    if (m_bFieldEventThread && m_hFieldEventThread != qn::os::kNullHandle &&
        qn::os::WaitForSingleObject(m_hFieldEventThread, 0) == qn::os::WaitResult::Signaled) {
        // A thread that an earlier stop gave up on has ended since: start afresh.
        StopFieldEventThread();
    }
    // The table is tested first, because the thread reads it without a null check and must not be
    // started without one.
    if (m_phFieldEvents != nullptr && (m_bFieldEventThread || StartFieldEventThread())) {
        // An existing name gives a new handle of the same event.
        const qn::os::Handle h = qn::os::CreateEvent(qn::os::WideToUtf8(name).c_str(), false, false);
        if (h != qn::os::kNullHandle) {
            // The slot lock covers both the search and the store. From the next field on the
            // thread may set the event, even before this method has returned.
            m_csFieldEventSlots.Enter();
            uint32_t slot = 0;
            while (slot < kMaxFieldEvents && m_phFieldEvents[slot] != qn::os::kNullHandle) ++slot;
            if (slot < kMaxFieldEvents) m_phFieldEvents[slot] = h;
            m_csFieldEventSlots.Leave();
            // A slot equal to kMaxFieldEvents means that the search ran off the end of a full
            // table.
            if (slot < kMaxFieldEvents) {
                // Registering one name twice gives two handles, h1 and h2, in two slots, while the
                // map holds only h1. The thread sets both, GetFieldEvent returns h1, and h2 can be
                // closed singly only through its handle.
                m_mapFieldEvents.emplace(name, h);  // an existing name keeps its first handle
                *event = h;
                result = 1;
            } else {
                qn::os::CloseHandle(h);  // refused: the handle is not handed out
            }
        }
    }
    m_csFieldEvents.Leave();
    return result;
}

// Closes one event, or all of them when the handle is 0. The result is 0 only when no field thread
// is on; an unknown handle still gives 1, so 1 does not prove that something was closed.
uint32_t CCardMainFunc::CloseFieldEvent(QnHandle event) {
    m_csFieldEvents.Enter();
    if (!m_bFieldEventThread) {
        m_csFieldEvents.Leave();
        return 0;
    }
    if (event != 0) {
        // Only a registered event is closed; any other handle is not ours.
        bool registered = ClearFieldEventSlots(event);
        // The map is keyed by name, so a handle has to be searched for by value. The loop must end
        // right after the erase, which makes the iterator invalid.
        for (auto it = m_mapFieldEvents.begin(); it != m_mapFieldEvents.end(); ++it) {
            if (it->second == event) {
                m_mapFieldEvents.erase(it);
                registered = true;
                break;
            }
        }
        // The slot was cleared under the slot lock: the thread sets it no more.
        if (registered) qn::os::CloseHandle(event);
        // The slot table survives this stop, so a later InitialFieldEvent can start the thread
        // again without a new Open.
        if (!AnyFieldEventSlotUsed() || m_mapFieldEvents.empty()) StopFieldEventThread();
    } else {
        CloseAllFieldEvents();
        StopFieldEventThread();
    }
    m_csFieldEvents.Leave();
    return 1;
}

// Like CloseFieldEvent, but starting from the name: a null name closes all events, and 0 means
// only that no field thread is on.
uint32_t CCardMainFunc::CloseFieldEventByName(const wchar_t* name) {
    m_csFieldEvents.Enter();
    if (!m_bFieldEventThread) {
        m_csFieldEvents.Leave();
        return 0;
    }
    if (name != nullptr) {
        const auto it = m_mapFieldEvents.find(name);
        if (it != m_mapFieldEvents.end()) {
            // Copied out because the map entry is erased below. The slot is cleared before the
            // handle is closed, so the field thread cannot set a handle that is already closed.
            const qn::os::Handle h = it->second;
            ClearFieldEventSlots(h);
            qn::os::CloseHandle(h);
            m_mapFieldEvents.erase(it);
            if (m_mapFieldEvents.empty()) StopFieldEventThread();
        } else {
            StopFieldEventThread();
        }
    } else {
        CloseAllFieldEvents();
        StopFieldEventThread();
    }
    m_csFieldEvents.Leave();
    return 1;
}

// Hands out the handle stored at the name's first registration, not a new one, so closing it
// through CloseFieldEvent ends it for everyone who looked it up. An unknown name, or no field
// thread, gives 0 and leaves the output alone.
uint32_t CCardMainFunc::GetFieldEvent(const wchar_t* name, QnHandle* event) {
    if (name == nullptr || event == nullptr) return 0;
    m_csFieldEvents.Enter();
    uint32_t result = 0;
    if (m_bFieldEventThread) {
        const auto it = m_mapFieldEvents.find(name);
        if (it != m_mapFieldEvents.end() && it->second != qn::os::kNullHandle) {
            *event = it->second;
            result = 1;
        }
    }
    m_csFieldEvents.Leave();
    return result;
}

// Waits for the field to change and returns the new status word. Only bit 0 is compared with the
// last returned word: with a last value of 0, a status of 0 is polled again and a status of 1 is
// returned. CIoCardMainFunc overrides this with one that gives the raw word.
uint32_t CCardMainFunc::GetFieldNumber(uint32_t* value) {
    if (value == nullptr || m_pBoardSupport == nullptr) return 0;
    // A field lasts at most 1/50 s; a status that does not toggle within a
    // second is a card that does not report fields.
    constexpr uint32_t kMaxPolls = 1000;
    uint32_t status = 0;
    if (!m_pBoardSupport->GetFieldStatus(&status)) return 0;
    // The status read before the loop counts, so a field that has already changed returns without
    // sleeping. After 1000 sleeps of 1 ms each with no change the result is 0.
    for (uint32_t poll = 0; (status & 1) == (m_nLastFieldStatus & 1); ++poll) {
        if (poll == kMaxPolls) return 0;
        qn::os::Sleep(1);
        if (!m_pBoardSupport->GetFieldStatus(&status)) return 0;
    }
    // Stored only on success, so a call that timed out or could not read the board leaves the next
    // call comparing with the same field.
    m_nLastFieldStatus = status;
    *value = status;
    return 1;
}

// Body of the field thread, run through RunFieldEventThread. It must never take m_csFieldEvents,
// because StopFieldEventThread waits for it while that lock is held.
uint32_t CCardMainFunc::FieldEventThread() {
    // Set before the thread was started and cleared only after it has ended.
    const qn::os::Handle stop = m_hFieldEventStop;
    m_pBoardSupport->EnableFieldInterrupt();
    while (qn::os::WaitForSingleObject(stop, 0) == qn::os::WaitResult::Timeout) {
        if (m_pBoardSupport->WaitFieldInterrupt()) {
            // Held over both the null test and SetEvent: a closing call cannot clear the slot and
            // close the handle between the two.
            m_csFieldEventSlots.Enter();
            for (uint32_t i = 0; i < kMaxFieldEvents; ++i) {
                if (m_phFieldEvents[i] != qn::os::kNullHandle) qn::os::SetEvent(m_phFieldEvents[i]);
            }
            m_csFieldEventSlots.Leave();
        }
        // Runs after a failed interrupt wait as well, so a wait that returns at once does not turn
        // the loop into a busy one. The stop event is looked at again after each pause.
        qn::os::Sleep(5);
    }
    return 0;
}

// ---------------------------------------------------------------- CPlayCardMainFunc

CPlayCardMainFunc::CPlayCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
    : CIoCardMainFunc(cardIndex, board, dma), m_pBoard(board) {}

// The worker threads end before the base close, which deletes the channel objects at the process's
// last close. Only the owner modes 0 and 1 wait for them; the stop flag is set in every mode.
uint32_t CPlayCardMainFunc::Close(uint32_t lastInSystem, uint32_t lastInProcess) {
    qn::os::InterlockedExchange(&m_bStop, 1);
    if ((m_nOpenMode == 0 || m_nOpenMode == 1) && !StopWorkerThreads()) {
        // A thread that does not end must not hold every open and close of the
        // model; the card keeps this engine alive instead.
        qn::os::OutputDebugString("engine close: worker threads did not end");
        // Returning here skips the base close, so what it would release stays in place for the
        // threads that are still running.
        return 0;
    }
    return CIoCardMainFunc::Close(lastInSystem, lastInProcess);
}

// Signals the exit event and waits for all worker threads together. On failure no handle is closed
// or cleared, so a later close can try again; after a success all are null, and a repeated call
// returns true at once.
bool CPlayCardMainFunc::StopWorkerThreads() {
    if (m_hExitEvent != qn::os::kNullHandle) qn::os::SetEvent(m_hExitEvent);
    qn::os::Handle* const threads[] = {&m_hVideoOutputThread,  &m_hAudioOutputThread, &m_hVideoCaptureThread,
                                       &m_hAudioCaptureThread, &m_hPreviewThread,     &m_hCgThread,
                                       &m_hGraphMonitorThread};
    qn::os::Handle handles[7];
    // The wait takes an array of handle values, while the pointers in threads are kept so that the
    // members themselves can be cleared afterwards.
    for (int i = 0; i < 7; ++i) handles[i] = *threads[i];
    if (!WaitForThreadsBounded(handles, 7, m_nThreadWaitRounds)) return false;
    for (qn::os::Handle* h : threads) {
        if (*h != qn::os::kNullHandle) qn::os::CloseHandle(*h);
        *h = qn::os::kNullHandle;
    }
    // Closed only after the threads have ended, as they could still be using it until then.
    if (m_hExitEvent != qn::os::kNullHandle) qn::os::CloseHandle(m_hExitEvent);
    m_hExitEvent = qn::os::kNullHandle;
    return true;
}

// Waits until all given threads have ended, for at most rounds times roundMs milliseconds: 3
// rounds of 1000 ms make 3 seconds. With threads to wait for and 0 rounds the result is false.
bool CPlayCardMainFunc::WaitForThreadsBounded(const qn::os::Handle* threads, uint32_t count, uint32_t rounds,
                                              uint32_t roundMs) {
    qn::os::Handle live[64];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && n < 64; ++i) {
        // Null entries are threads that do not exist and are left out, since a null handle cannot
        // be waited for. The index n also keeps the live ones packed at the front of the array.
        if (threads[i] != qn::os::kNullHandle) live[n++] = threads[i];
    }
    if (n == 0) return true;
    for (uint32_t round = 0; round < rounds; ++round) {
        // Each round waits for all handles at once. A thread that ended in an earlier round stays
        // signaled, so a round that timed out loses no progress.
        const qn::os::WaitOutcome outcome = qn::os::WaitForMultipleObjects(live, n, true, roundMs);
        if (outcome.result == qn::os::WaitResult::Signaled || outcome.result == qn::os::WaitResult::Abandoned) {
            return true;
        }
        // A failed wait would return at once in every round, so it ends the loop; only timeouts
        // are tried again.
        if (outcome.result == qn::os::WaitResult::Failed) return false;
    }
    return false;
}

// These three override the CCardMainFunc versions and give the same result of 0.
uint32_t CPlayCardMainFunc::CgGetBufferAddress(void**) { return 0; }
uint32_t CPlayCardMainFunc::CgGetRectangle(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CgSetRectangle(uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*) { return 0; }

uint32_t CPlayCardMainFunc::InitialEndOfFilePlaybackEvent(const wchar_t*, QnHandle*) { return 0; }
uint32_t CPlayCardMainFunc::CloseEndOfFilePlaybackEvent(QnHandle) { return 0; }
// May be nested by one thread: two locks raise the depth to 2, and two unlocks are needed before
// another thread gets in. The depth is changed only inside the critical section, and the holder's
// id is stored only by the outermost lock.
uint32_t CPlayCardMainFunc::VideoPlayLock() {
    m_csVideoPlay.Enter();
    if (m_nVideoPlayDepth++ == 0) m_nVideoPlayHolder.store(qn::os::GetCurrentThreadId(), std::memory_order_relaxed);
    return 1;
}

uint32_t CPlayCardMainFunc::VideoPlayUnlock() {
    // The holder is read without the lock, which is why it is atomic. Relaxed order is enough,
    // because a thread can find its own id there only if it stored it itself and has not yet
    // cleared it. The depth is read only after that test, so only by the holder, and other threads
    // get 0 without leaving a section they never entered.
    if (m_nVideoPlayHolder.load(std::memory_order_relaxed) != qn::os::GetCurrentThreadId() || m_nVideoPlayDepth == 0) {
        return 0;
    }
    // Cleared before leaving the critical section. Afterwards another thread could already have
    // stored its own id, and this write would wipe it out.
    if (--m_nVideoPlayDepth == 0) m_nVideoPlayHolder.store(0, std::memory_order_relaxed);
    m_csVideoPlay.Leave();
    return 1;
}
uint32_t CPlayCardMainFunc::EnableMediaFilePlayback() { return 0; }
uint32_t CPlayCardMainFunc::DisableMediaFilePlayback() { return 0; }
// The file information record is not filled in, and the result of 0 tells the caller so.
uint32_t CPlayCardMainFunc::GetAnalyzedMediaFileInformation(std::wstring, uint32_t, MediaFileInfoRecord*) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextOpen(std::wstring) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSeek(MediaTimeCode, MediaTimeCode) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextPeek(MediaTimeCode*, MediaTimeCode*) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetRate(double) { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableAutoSwitch() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableAutoSwitch() { return 0; }
uint32_t CPlayCardMainFunc::MediaSwitch() { return 0; }
uint32_t CPlayCardMainFunc::MediaPlay() { return 0; }
uint32_t CPlayCardMainFunc::MediaPause() { return 0; }
uint32_t CPlayCardMainFunc::MediaStop() { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableFirstFramePause() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableFirstFramePause() { return 0; }
uint32_t CPlayCardMainFunc::MediaGetStatus(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextGetStatus(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::MediaSeek(MediaTimeCode, MediaTimeCode) { return 0; }
uint32_t CPlayCardMainFunc::MediaPeek(MediaTimeCode*, MediaTimeCode*) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetRate(double) { return 0; }
uint32_t CPlayCardMainFunc::MediaEnablePlaybackDve() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisablePlaybackDve() { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableWindowRatioAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableWindowRatioAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::MediaSetBackgroundPicture(const void*) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDveDestWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDveSourceWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDveDestWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDveSourceWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetBaseAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaGetBaseAudioVolumn(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetAudioChannel(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetAudioChannel(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableAudioMute() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableAudioMute() { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableAudioVolumnAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableAudioVolumnAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::MediaSetContrast(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetBrightness(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetHue(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetSaturation(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetContrast(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetBrightness(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetHue(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetSaturation(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDvdAudioIndex(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDvdSubPictureIndex(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDvdAudioIndex(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDvdSubPictureIndex(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaGetTimeCode(MediaTimeCode*) { return 0; }
uint32_t CPlayCardMainFunc::MediaGetFileInformation(MediaFileInfoRecord*) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextGetFileInformation(MediaFileInfoRecord*) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetMosaicRectangles(MosaicRectangle*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetMosaicRectangles(MosaicRectangle*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDemultiplexerNumber(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDVDSubEnable(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaGetAudioPlaybackVolumn(uint32_t*, uint32_t*) { return 0; }
// The frame buffer calls hand out no buffer: the MediaFrame is left as it was and the result is 0.
uint32_t CPlayCardMainFunc::Render0GetVideoFrameBuffer(MediaFrame*) { return 0; }
uint32_t CPlayCardMainFunc::Render1GetVideoFrameBuffer(MediaFrame*) { return 0; }
uint32_t CPlayCardMainFunc::Render0RenderOneVideoFrame(MediaFrame) { return 0; }
uint32_t CPlayCardMainFunc::Render1RenderOneVideoFrame(MediaFrame) { return 0; }
uint32_t CPlayCardMainFunc::Render0GetAudioFrameBuffer(MediaFrame*) { return 0; }
uint32_t CPlayCardMainFunc::Render1GetAudioFrameBuffer(MediaFrame*) { return 0; }
uint32_t CPlayCardMainFunc::Render0RenderOneAudioFrame(MediaFrame) { return 0; }
uint32_t CPlayCardMainFunc::Render1RenderOneAudioFrame(MediaFrame) { return 0; }
uint32_t CPlayCardMainFunc::RenderCaptureGetVideoFrameBuffer(MediaFrame*) { return 0; }
uint32_t CPlayCardMainFunc::RenderCaptureRenderOneVideoFrame(MediaFrame) { return 0; }
uint32_t CPlayCardMainFunc::RenderCaptureGetAudioFrameBuffer(MediaFrame*) { return 0; }
uint32_t CPlayCardMainFunc::RenderCaptureRenderOneAudioFrame(MediaFrame) { return 0; }
uint32_t CPlayCardMainFunc::RecorderOpen(uint32_t, uint32_t, uint32_t, const wchar_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderConfig(uint32_t, uint32_t, RecorderConfiguration*, uint32_t, const wchar_t*) {
    return 0;
}
uint32_t CPlayCardMainFunc::RecorderStart(uint32_t, uint32_t, uint32_t, const wchar_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderStop(uint32_t, uint32_t, uint32_t, const wchar_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderReserved1(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::RecorderReserved2(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::RecorderGetCurrentFileLength(uint32_t, uint32_t, MediaTimeCode*, uint32_t, const wchar_t*) {
    return 0;
}
uint32_t CPlayCardMainFunc::RecorderCgEnable(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::RecorderPlaybackFrameToFile(std::wstring) { return 0; }
uint32_t CPlayCardMainFunc::RecorderGetOneAudioFrame(uint32_t, MediaFrame*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::RecorderGetOneVideoFrame(uint32_t, MediaFrame*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::EnableCgOverlay() { return 0; }
uint32_t CPlayCardMainFunc::DisableCgOverlay() { return 0; }
uint32_t CPlayCardMainFunc::CgSetOverlayMode(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CgGetOverlayMode(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CgClearScreen() { return 0; }
uint32_t CPlayCardMainFunc::CgUpdateOneFrame() { return 0; }
uint32_t CPlayCardMainFunc::CgUpdateOneField() { return 0; }
uint32_t CPlayCardMainFunc::EnableCGUpdateField() { return 0; }
uint32_t CPlayCardMainFunc::DisableCGUpdateField() { return 0; }
uint32_t CPlayCardMainFunc::EnableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::DisableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoPreviewWindowSet(uint32_t, QnWindow, int32_t, int32_t, int32_t, int32_t) { return 0; }
uint32_t CPlayCardMainFunc::EnableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::DisableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::EnableCapturedStreamPlayback() { return 0; }
uint32_t CPlayCardMainFunc::DisableCapturedStreamPlayback() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnablePlaybackDve() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisablePlaybackDve() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetDveDestWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetDveSourceWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnableDelay() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisableDelay() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetDelayTime(uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetBaseAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamGetBaseAudioVolumn(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetAudioChannel(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnableAudioMute() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisableAudioMute() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnableAudioVolumnAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisableAudioVolumnAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVideoBufferNumber(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamGetVideoBufferNumber(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetAudioBufferNumber(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamGetAudioBufferNumber(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVideoMattingParam(const uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnableVideoMatting() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisableVideoMatting() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVideoKeyingParam(const float*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamGetAudioVolumn(uint32_t*, uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::SetVideoOverlayMode(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::SetVideoSourceEx(uint32_t, std::wstring) { return 0; }
// Accepts any value and changes no state; unlike SetVideoSourceEx it reports success.
uint32_t CPlayCardMainFunc::SetVideoSource(uint32_t) { return 1; }

// Only the low four bits choose the size, so 0x15 selects 5 and with it the HD 720 size. Any value
// other than 5 or 6 gives the standard size of the current video mode: PAL for mode 1, NTSC for
// all others.
uint32_t CPlayCardMainFunc::SetVideoOutput(uint32_t output) {
    m_csState.Enter();
    switch (output & 0xF) {
        case 5:
            m_sizeOutput = m_sizeHd720;
            break;
        case 6:
            m_sizeOutput = m_sizeHd1080;
            break;
        default:
            m_sizeOutput = m_nVideoMode == 1 ? m_sizePal : m_sizeNtsc;
            break;
    }
    m_csState.Leave();
    return 1;
}

// Returns a copy made under the state lock, so that a concurrent SetVideoOutput cannot leave the
// caller with half of the old size and half of the new one.
FrameSize CPlayCardMainFunc::GetOutputSize() {
    m_csState.Enter();
    const FrameSize size = m_sizeOutput;
    m_csState.Leave();
    return size;
}
uint32_t CPlayCardMainFunc::SetAudioPlayBackMode(uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoStreamSetTransformEffect(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoStreamSetTransformMode(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoStreamSetTransformEffectDuration(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoStreamTriggerTransform() { return 0; }
uint32_t CPlayCardMainFunc::HDMICaptureShowCrossbarProperty() { return 0; }
uint32_t CPlayCardMainFunc::SetPlayBackWriteCardEnable() { return 0; }
uint32_t CPlayCardMainFunc::SetPlayBackWriteCardDisable() { return 0; }

// ---------------------------------------------------------------- CVq8800playMainFunc

CVq8800playMainFunc::CVq8800playMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
    : CPlayCardMainFunc(cardIndex, board, dma), m_pPlayBoard(board) {}

// The I/O level opens first, and its failure ends the open. The video mode is then read from the
// board to set the standard output size.
uint32_t CVq8800playMainFunc::Open(uint32_t firstInSystem, uint32_t firstInProcess) {
    if (!CIoCardMainFunc::Open(firstInSystem, firstInProcess)) return 0;
    uint32_t mode = 1;
    // Without a board, or when the mode cannot be read, the mode and output size keep their
    // earlier values. A successful read replaces a size chosen by SetVideoOutput, so an HD choice
    // has to be made again after an open.
    if (m_pPlayBoard != nullptr && m_pPlayBoard->GetVideoMode(&mode)) {
        // Mode and size change together under the lock, because SetVideoOutput derives the size
        // from the mode under the same lock.
        m_csState.Enter();
        m_nVideoMode = mode;
        m_sizeOutput = mode == 1 ? m_sizePal : m_sizeNtsc;
        m_csState.Leave();
    }
    // Owner (1), overlay client (2) or both (0); other modes have no role.
    return m_nOpenMode <= 2 ? 1 : 0;
}
