// The overlay mode of the composition and the two outside libraries it may
// need: the matting library for mode 3, the keying library for mode 4. Both are
// loaded by absolute path from the host program's folder (never through the
// library search path), at most once each, and freed by the close after the
// worker threads have ended.
#include "sdk/engine/MainFunc.h"

namespace {

template <typename Fn>
Fn Resolve(qn::os::ModuleHandle module, const char* name) {
    return reinterpret_cast<Fn>(qn::os::GetModuleExport(module, name));
}

}  // namespace

uint32_t CPlayCardMainFunc::SetVideoOverlayMode(uint32_t mode) {
    if (mode > 4) return 0;
    if ((mode == 3 || mode == 4) && !LoadOverlayLibrary(mode)) return 0;
    // The mode changes with the entry points under the same lock, and the
    // output thread takes both with its settings.
    m_csState.Enter();
    m_nVideoOverlayMode = mode;
    m_csState.Leave();
    return 1;
}

bool CPlayCardMainFunc::LoadOverlayLibrary(uint32_t mode) {
    m_csState.Enter();
    const bool loaded = (mode == 3 ? m_hMattingLibrary : m_hKeyingLibrary) != nullptr;
    m_csState.Leave();
    // A library loaded before is used as it is.
    if (loaded) return true;
    const std::string folder = m_strModuleFolder.empty() ? qn::os::HostProgramFolder() : m_strModuleFolder;
    qn::os::ModuleHandle module = qn::os::LoadModule(folder, mode == 3 ? kMattingLibraryName : kKeyingLibraryName);
    if (module == nullptr) return false;
    if (mode == 3) {
        const auto matting = Resolve<VideoMattingFn>(module, kMattingExport);
        if (matting == nullptr) {
            qn::os::FreeModule(module);
            return false;
        }
        m_csState.Enter();
        m_hMattingLibrary = module;
        m_pfnVideoMatting = matting;
        m_csState.Leave();
        return true;
    }
    const auto init = Resolve<VideoKeyingInitFn>(module, kKeyingInitExport);
    const auto keying = init != nullptr ? Resolve<VideoKeyingFn>(module, kKeyingExport) : nullptr;
    const auto release = keying != nullptr ? Resolve<VideoKeyingReleaseFn>(module, kKeyingReleaseExport) : nullptr;
    if (release == nullptr) {
        qn::os::FreeModule(module);
        return false;
    }
    m_csState.Enter();
    m_hKeyingLibrary = module;
    m_pfnVideoKeyingInit = init;
    m_pfnVideoKeying = keying;
    m_pfnVideoKeyingRelease = release;
    m_csState.Leave();
    return true;
}

void CPlayCardMainFunc::FreeOverlayLibraries() {
    m_csState.Enter();
    qn::os::ModuleHandle matting = m_hMattingLibrary;
    qn::os::ModuleHandle keying = m_hKeyingLibrary;
    m_hMattingLibrary = m_hKeyingLibrary = nullptr;
    m_pfnVideoMatting = nullptr;
    m_pfnVideoKeyingInit = nullptr;
    m_pfnVideoKeying = nullptr;
    m_pfnVideoKeyingRelease = nullptr;
    m_csState.Leave();
    if (matting != nullptr) qn::os::FreeModule(matting);
    if (keying != nullptr) qn::os::FreeModule(keying);
}
