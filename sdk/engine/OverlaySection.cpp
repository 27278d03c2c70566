// The overlay section shared by the owner and the overlay client of a card, and
// its two auto-reset events: the client draws into the section and sets the
// first (request) event; the owner's snapshot thread copies the section into an
// overlay frame and answers with the second event.
//
// Names: the card name followed by "MainFuncCgBufferObject%d",
// "FirstUpdateCgEvent%d" and "SecondUpdateCgEvent%d" with the card index.
//
// A section outlives its owner while an overlay client holds it (an owner that
// was killed, or that closed while the client stayed). An owner that the card
// admitted as the only live one adopts such a section: it keeps the client's
// drawing, and the client's later drawing reaches it. Any other owner finding
// the section takes it for the mark of a live owner and refuses to open.
#include "sdk/base/LogWriter.h"
#include "sdk/engine/MainFunc.h"

uint32_t CCardMainFunc::CgGetBufferAddress(void** address) {
    if (address == nullptr) return 0;
    *address = m_pCgBuffer;
    return 1;
}

uint32_t CPlayCardMainFunc::CgGetBufferAddress(void** address) {
    if (address == nullptr) return 0;
    *address = m_bCgUpdateField.load() ? static_cast<void*>(m_pCgBackBuffer) : m_pCgBuffer;
    return 1;
}

std::string CPlayCardMainFunc::OverlayObjectName(const wchar_t* suffix) const {
    return qn::os::WideToUtf8(m_strCardName) + qn::os::WideToUtf8(suffix) + std::to_string(m_nCardNumber);
}

uint32_t CPlayCardMainFunc::OpenOverlaySection() {
    const bool owner = m_nOpenMode == 0 || m_nOpenMode == 1;
    if (!owner && m_nOpenMode != 2) return 0;  // no role: no section
    const std::string name = OverlayObjectName(L"MainFuncCgBufferObject");
    m_strCgBufferName = qn::os::Utf8ToWide(name);
    m_bCgSectionAdopted = 0;
    if (InjectedFailure(OpenStep::Section, 0)) return 0;
    qn::os::Handle section = qn::os::kNullHandle;
    if (owner) {
        bool existed = false;
        section = qn::os::CreateSection(name.c_str(), frame_bytes::kOverlay, &existed);
        if (section == qn::os::kNullHandle) return 0;
        if (existed && !m_bOwnerAdmitted) {
            GetLogWriter().WriteFormat("card %u: the overlay section exists, another owner holds the card",
                                       m_nCardNumber);
            qn::os::CloseHandle(section);
            return 0;
        }
        m_bCgSectionAdopted = existed ? 1 : 0;
    } else {
        section = qn::os::OpenSection(name.c_str());
        if (section == qn::os::kNullHandle) return 0;
    }
    m_hCgBufferMapping = section;
    void* view = InjectedFailure(OpenStep::View, 0) ? nullptr : qn::os::MapView(section);
    if (view == nullptr) return 0;
    m_pCgView = view;
    m_pCgBuffer = view;
    return 1;
}

uint32_t CPlayCardMainFunc::OpenOwnerEvents() {
    const wchar_t* const suffixes[2] = {L"FirstUpdateCgEvent", L"SecondUpdateCgEvent"};
    qn::os::Handle* const events[2] = {&m_hFirstUpdateCgEvent, &m_hSecondUpdateCgEvent};
    for (uint32_t i = 0; i < 2; ++i) {
        if (InjectedFailure(OpenStep::OwnerEvent, i)) return 0;
        // Creates the event, or opens the one an adopted section came with.
        *events[i] = qn::os::CreateEvent(OverlayObjectName(suffixes[i]).c_str(), false, false);
        if (*events[i] == qn::os::kNullHandle) return 0;
    }
    if (m_bCgSectionAdopted) {
        // No owner was there to answer, so no answer is due; whatever the
        // client drew waits for the snapshot thread.
        qn::os::ResetEvent(m_hSecondUpdateCgEvent);
        qn::os::SetEvent(m_hFirstUpdateCgEvent);
    }
    return 1;
}

void CPlayCardMainFunc::OpenClientEvents() {
    m_hClientFirstUpdateCgEvent = qn::os::OpenEvent(OverlayObjectName(L"FirstUpdateCgEvent").c_str());
    m_hClientSecondUpdateCgEvent = qn::os::OpenEvent(OverlayObjectName(L"SecondUpdateCgEvent").c_str());
}

namespace {

void CloseAndClear(qn::os::Handle& handle) {
    if (handle != qn::os::kNullHandle) qn::os::CloseHandle(handle);
    handle = qn::os::kNullHandle;
}

}  // namespace

void CPlayCardMainFunc::CloseOwnerEvents() {
    CloseAndClear(m_hFirstUpdateCgEvent);
    CloseAndClear(m_hSecondUpdateCgEvent);
    CloseAndClear(m_hPreviewEvent);
}

bool CPlayCardMainFunc::CloseOverlaySection() {
    CloseAndClear(m_hClientFirstUpdateCgEvent);
    CloseAndClear(m_hClientSecondUpdateCgEvent);
    bool ok = true;
    if (m_pCgView != nullptr) {
        if (m_pCgBuffer == m_pCgView) m_pCgBuffer = nullptr;
        if (!qn::os::UnmapView(m_pCgView)) ok = false;
        m_pCgView = nullptr;
    }
    if (m_hCgBufferMapping != qn::os::kNullHandle && !qn::os::CloseHandle(m_hCgBufferMapping)) ok = false;
    m_hCgBufferMapping = qn::os::kNullHandle;
    m_bCgSectionAdopted = 0;
    return ok;
}
