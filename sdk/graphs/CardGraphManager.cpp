// The card's media graph manager: its life, set-up and closing.
#include "sdk/graphs/CardGraphManager.h"

#include <cstddef>
#include <string>

#include "platform/com/Registry.h"
#include "sdk/base/LogWriter.h"

namespace {

constexpr wchar_t kMainConceptKey[] = L"Software\\MainConcept\\MainConcept MPEG Demultiplexes\\Default";
// Ends in a separator because the host program's name is appended: this key differs from program
// to program, the one above is the same for all.
constexpr wchar_t kElecardKeyPrefix[] = L"Software\\Elecard\\Elecard MPEG Demultiplexer\\";
// The longest host program path the key's name is taken from.
constexpr std::size_t kProgramPathLimit = 260;

// The host program's name in the second key: its path cut to
// kProgramPathLimit characters, white space trimmed at both ends, then the
// part after the last separator.
std::wstring KeyProgramName() {
    // The cut comes before the name is taken, so a path of 300 characters loses its last 40 and
    // the name comes out shortened or is a folder's.
    std::wstring path = qn::os::Utf8ToWide(qn::os::HostProgramFolder() + "/" + qn::os::HostProgramFileName());
    if (path.size() > kProgramPathLimit) {
        path.resize(kProgramPathLimit);
    }
    constexpr wchar_t kWhiteSpace[] = L" \t\n\v\f\r";
    const std::size_t first = path.find_first_not_of(kWhiteSpace);
    // Nothing but white space is left; npos as the start of substr would throw.
    if (first == std::wstring::npos) {
        return std::wstring();
    }
    // For "  /a/b " the first kept index is 2 and the last 5, so 5 - 2 + 1 = 4 characters remain,
    // "/a/b", and the name becomes "b".
    path = path.substr(first, path.find_last_not_of(kWhiteSpace) - first + 1);
    const std::size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The events are made here so that Init has handles to give to the playback graphs.
CCardGraphManager::CCardGraphManager() {
    for (qn::os::Handle& event : m_hEvents) {
        event = qn::os::CreateEvent(nullptr, true, false);
    }
}

CCardGraphManager::~CCardGraphManager() {
    for (qn::os::Handle event : m_hEvents) {
        if (event != qn::os::kNullHandle) {
            qn::os::CloseHandle(event);
        }
    }
}

// Opens the key if it exists and creates it otherwise, under the current user. False means that
// neither worked or the value was not set.
bool CCardGraphManager::WriteSubpictureSupport(const wchar_t* key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_WRITE, &handle) != ERROR_SUCCESS &&
        RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD one = 1;
    const LONG set =
        RegSetValueExW(handle, L"Subpicture support", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    // The key is closed before the result is looked at, so a failed write does not leak the
    // handle.
    RegCloseKey(handle);
    return set == ERROR_SUCCESS;
}

uint32_t CCardGraphManager::Init(uint32_t cardIndex, uint32_t) {
    qn::os::ScopedLock lock(m_cs);
    m_nCardIndex = cardIndex;
    bool initialised = true;
    for (CFilterGraph* graph : {&m_Playback0, &m_Playback1, &m_Analysis, &m_Recorder0, &m_Recorder1}) {
        // Init stands on the left of && so that it runs for each of the five graphs even after one
        // has failed; the other way round, the first failure would skip the rest.
        initialised = graph->Init(cardIndex, 0, 0) != 0 && initialised;
        graph->m_nScheduleMode = m_nRendererMode.load();
    }
    // Events 0 and 1 go to the two playback graphs as m_hEvent3, events 2 and 3 as m_hEvent4. The
    // graphs get copies; the manager closes the handles.
    m_Playback0.m_hEvent3 = m_hEvents[0];
    m_Playback1.m_hEvent3 = m_hEvents[1];
    m_Playback0.m_hEvent4 = m_hEvents[2];
    m_Playback1.m_hEvent4 = m_hEvents[3];
    if (!initialised) {
        return 0;
    }
    // The outside demultiplexers read these values; a program whose settings
    // cannot be written still plays, without their sub-pictures.
    const std::wstring program = KeyProgramName();
    // The second key is tried only when the first was written.
    const bool written = WriteSubpictureSupport(kMainConceptKey) &&
                         WriteSubpictureSupport((std::wstring(kElecardKeyPrefix) + program).c_str());
    if (!written) {
        GetLogWriter().WriteFormat(
            "CMediaGraphManager::Init: the demultiplexers' sub-picture settings of \"%s\" "
            "could not be written",
            qn::os::WideToUtf8(program).c_str());
    }
    return 1;
}

uint32_t CCardGraphManager::CloseAll() {
    qn::os::ScopedLock lock(m_cs);
    m_Analysis.Close();
    m_Playback0.Close();
    m_Playback1.Close();
    m_Recorder0.RecorderClose();
    m_Recorder1.RecorderClose();
    // Taken while m_cs is still held: code that needs both locks must take them in this order, or
    // two threads can block each other.
    qn::os::ScopedLock captureLock(m_csCapture);
    if (CFilterGraph* capture = m_pCaptureView.load()) {
        capture->Close();
        // An emptied graph is built again by the next start.
        m_pCaptureView = nullptr;
        m_sCaptureDevice.clear();
    }
    return 1;
}

CFilterGraph* CCardGraphManager::Recorder(uint32_t channel) {
    return channel == 0 ? &m_Recorder0 : channel == 1 ? &m_Recorder1 : nullptr;
}

// Splits the signed time into low and high halves: 0x100000005 is handed over as 5 and 1. The cast
// to unsigned makes the shift fill with zeros.
void CCardGraphManager::HandStartTime(CFilterGraph& graph) {
    const uint64_t time = static_cast<uint64_t>(m_llStartTime.load());
    graph.SetStartTime(static_cast<uint32_t>(time), static_cast<uint32_t>(time >> 32));
}
