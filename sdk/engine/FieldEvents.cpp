// Field events: the registration table, the thread that sets every
// registered event at each video field, and the base field-number read.
#include <vector>

#include "sdk/engine/MainFunc.h"
#include "sdk/hardware/BoardSupport.h"

namespace {

// Plain function for CreateThread; the argument is the engine that StartFieldEventThread passes as
// this.
uint32_t RunFieldEventThread(void* engine) { return static_cast<CCardMainFunc*>(engine)->FieldEventThread(); }

}  // namespace

// Called with m_csFieldEvents held. The stop event must exist before the thread does, because
// FieldEventThread reads its handle on entry. The running flag is set last, so a failed start
// leaves it 0 and the next registration tries again.
bool CCardMainFunc::StartFieldEventThread() {
    if (m_pBoardSupport == nullptr || !m_pBoardSupport->RegisterInterruptNotification()) return false;
    m_hFieldEventStop = qn::os::CreateEvent(nullptr, false, false);
    if (m_hFieldEventStop == qn::os::kNullHandle) return false;
    m_hFieldEventThread = qn::os::CreateThread(&RunFieldEventThread, this);
    if (m_hFieldEventThread == qn::os::kNullHandle) {
        qn::os::CloseHandle(m_hFieldEventStop);
        m_hFieldEventStop = qn::os::kNullHandle;
        return false;
    }
    m_bFieldEventThread = 1;
    return true;
}

// Callers hold m_csFieldEvents during the wait. That cannot block the thread's own loop, which
// takes only m_csFieldEventSlots; taking m_csFieldEvents there would make every stop run into the
// time-out.
bool CCardMainFunc::StopFieldEventThread() {
    if (m_hFieldEventThread != qn::os::kNullHandle) {
        qn::os::SetEvent(m_hFieldEventStop);
        const qn::os::WaitResult ended = qn::os::WaitForSingleObject(m_hFieldEventThread, kFieldEventStopTimeoutMs);
        // After a time-out both handles and the flag stay, since the thread may still be using the
        // stop event. A later call can then finish the job.
        if (ended != qn::os::WaitResult::Signaled) {
            qn::os::OutputDebugString("field events: the field thread did not end");
            return false;
        }
        qn::os::CloseHandle(m_hFieldEventThread);
        m_hFieldEventThread = qn::os::kNullHandle;
    }
    if (m_hFieldEventStop != qn::os::kNullHandle) qn::os::CloseHandle(m_hFieldEventStop);
    m_hFieldEventStop = qn::os::kNullHandle;
    m_bFieldEventThread = 0;
    return true;
}

bool CCardMainFunc::IsFieldEventThreadRunning() {
    m_csFieldEvents.Enter();
    // A wait of zero length only asks for the state: a time-out means the thread still runs, a
    // signal that it has ended.
    const bool running = m_bFieldEventThread != 0 && m_hFieldEventThread != qn::os::kNullHandle &&
                         qn::os::WaitForSingleObject(m_hFieldEventThread, 0) == qn::os::WaitResult::Timeout;
    m_csFieldEvents.Leave();
    return running;
}

// Goes through the whole table rather than stopping at the first match. The null handle would
// match free slots and count as found, so callers pass a real one.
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

bool CCardMainFunc::AnyFieldEventSlotUsed() {
    bool used = false;
    m_csFieldEventSlots.Enter();
    for (uint32_t i = 0; m_phFieldEvents != nullptr && i < kMaxFieldEvents && !used; ++i) {
        used = m_phFieldEvents[i] != qn::os::kNullHandle;
    }
    m_csFieldEventSlots.Leave();
    return used;
}

void CCardMainFunc::CloseAllFieldEvents() {
    // The handles come from the table, not the map: a name registered twice has two slots but one
    // map entry. They are gathered under the slot lock and closed after it, which keeps the
    // thread's wait for that lock short.
    std::vector<qn::os::Handle> held;
    m_csFieldEventSlots.Enter();
    for (uint32_t i = 0; m_phFieldEvents != nullptr && i < kMaxFieldEvents; ++i) {
        if (m_phFieldEvents[i] != qn::os::kNullHandle) held.push_back(m_phFieldEvents[i]);
        m_phFieldEvents[i] = qn::os::kNullHandle;
    }
    m_csFieldEventSlots.Leave();
    // Out of the table, so the thread no longer sets them.
    for (qn::os::Handle h : held) qn::os::CloseHandle(h);
    m_mapFieldEvents.clear();
}

void CCardMainFunc::ReleaseRegisteredFieldEvents() {
    m_csFieldEvents.Enter();
    // The result can be ignored here because the table itself stays allocated. A thread that is
    // still running just finds empty slots.
    if (m_bFieldEventThread) StopFieldEventThread();
    CloseAllFieldEvents();
    m_csFieldEvents.Leave();
}

bool CCardMainFunc::ReleaseFieldEvents() {
    m_csFieldEvents.Enter();
    bool ok = true;
    if (m_bFieldEventThread) ok = StopFieldEventThread();
    // The thread indexes the table without a null check, so the table may go only once the thread
    // has ended. Otherwise everything stays in place and the caller gets false.
    if (ok) {
        // The handles the table held belong to the application, which closes them.
        delete[] m_phFieldEvents;
        m_phFieldEvents = nullptr;
        m_mapFieldEvents.clear();
        m_nLastFieldStatus = 0;
    }
    m_csFieldEvents.Leave();
    return ok;
}

uint32_t CCardMainFunc::InitialFieldEvent(const wchar_t* name, QnHandle* event) {
    if (name == nullptr || event == nullptr) return 0;
    m_csFieldEvents.Enter();
    uint32_t result = 0;
    if (m_bFieldEventThread && m_hFieldEventThread != qn::os::kNullHandle &&
        qn::os::WaitForSingleObject(m_hFieldEventThread, 0) == qn::os::WaitResult::Signaled) {
        // A thread that an earlier stop gave up on has ended since: start afresh.
        StopFieldEventThread();
    }
    // The thread starts with the first registration, not with the open, but the table must already
    // exist from CCardMainFunc::Open.
    if (m_phFieldEvents != nullptr && (m_bFieldEventThread || StartFieldEventThread())) {
        // An existing name gives a new handle of the same event.
        const qn::os::Handle h = qn::os::CreateEvent(qn::os::WideToUtf8(name).c_str(), false, false);
        if (h != qn::os::kNullHandle) {
            // Lock order is m_csFieldEvents, then m_csFieldEventSlots. The slot lock covers the
            // search and the store together, so the thread sees either a free slot or the finished
            // handle.
            m_csFieldEventSlots.Enter();
            uint32_t slot = 0;
            while (slot < kMaxFieldEvents && m_phFieldEvents[slot] != qn::os::kNullHandle) ++slot;
            if (slot < kMaxFieldEvents) m_phFieldEvents[slot] = h;
            m_csFieldEventSlots.Leave();
            if (slot < kMaxFieldEvents) {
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

uint32_t CCardMainFunc::CloseFieldEvent(QnHandle event) {
    m_csFieldEvents.Enter();
    if (!m_bFieldEventThread) {
        m_csFieldEvents.Leave();
        return 0;
    }
    // Handle 0 means all events. For any other handle the result is 1 even if it was not
    // registered; 0 means that no field thread was started.
    if (event != 0) {
        // Only a registered event is closed; any other handle is not ours.
        bool registered = ClearFieldEventSlots(event);
        // A second handle of one name is in the table only, so finding no map entry here is normal
        // and the slot result decides.
        for (auto it = m_mapFieldEvents.begin(); it != m_mapFieldEvents.end(); ++it) {
            if (it->second == event) {
                m_mapFieldEvents.erase(it);
                registered = true;
                break;
            }
        }
        // The slot was cleared under the slot lock: the thread sets it no more.
        if (registered) qn::os::CloseHandle(event);
        if (!AnyFieldEventSlotUsed() || m_mapFieldEvents.empty()) StopFieldEventThread();
    } else {
        CloseAllFieldEvents();
        StopFieldEventThread();
    }
    m_csFieldEvents.Leave();
    return 1;
}

uint32_t CCardMainFunc::CloseFieldEventByName(const wchar_t* name) {
    m_csFieldEvents.Enter();
    if (!m_bFieldEventThread) {
        m_csFieldEvents.Leave();
        return 0;
    }
    if (name != nullptr) {
        const auto it = m_mapFieldEvents.find(name);
        if (it != m_mapFieldEvents.end()) {
            const qn::os::Handle h = it->second;
            // The slot must be emptied before the handle is closed, or the thread could set a
            // handle that no longer exists.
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

// Hands out the registered handle itself, not a new one, so closing it through CloseFieldEvent
// ends the registration for everyone who shares it.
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

uint32_t CCardMainFunc::GetFieldNumber(uint32_t* value) {
    if (value == nullptr || m_pBoardSupport == nullptr) return 0;
    // A field lasts at most 1/50 s; a status that does not toggle within a
    // second is a card that does not report fields.
    constexpr uint32_t kMaxPolls = 1000;
    uint32_t status = 0;
    if (!m_pBoardSupport->GetFieldStatus(&status)) return 0;
    // Waits until bit 0 differs from the status last returned: after 6, a 7 returns at once while
    // 6 or 8 keeps waiting. The stored status is 0 after an open, so the first call waits for an
    // odd one. A failure leaves it and the caller's value unchanged.
    for (uint32_t poll = 0; (status & 1) == (m_nLastFieldStatus & 1); ++poll) {
        if (poll == kMaxPolls) return 0;
        qn::os::Sleep(1);
        if (!m_pBoardSupport->GetFieldStatus(&status)) return 0;
    }
    m_nLastFieldStatus = status;
    *value = status;
    return 1;
}

uint32_t CCardMainFunc::FieldEventThread() {
    // Set before the thread was started and cleared only after it has ended.
    const qn::os::Handle stop = m_hFieldEventStop;
    m_pBoardSupport->EnableFieldInterrupt();
    while (qn::os::WaitForSingleObject(stop, 0) == qn::os::WaitResult::Timeout) {
        // A wait that reports no field sets nothing, but the loop still comes round to check the
        // stop event.
        if (m_pBoardSupport->WaitFieldInterrupt()) {
            // The lock is held while the events are set, so once ClearFieldEventSlots has
            // returned, the thread is done with that handle and it can be closed.
            m_csFieldEventSlots.Enter();
            for (uint32_t i = 0; i < kMaxFieldEvents; ++i) {
                if (m_phFieldEvents[i] != qn::os::kNullHandle) qn::os::SetEvent(m_phFieldEvents[i]);
            }
            m_csFieldEventSlots.Leave();
        }
        // Fields come about every 17 to 20 ms, so 5 ms fits between two of them. The pause also
        // keeps the loop from spinning when the wait fails at once.
        qn::os::Sleep(5);
    }
    return 0;
}
