// The engine's life cycle: constructors and destructors, the open and close of
// the base and play levels, the media graph manager's set-up, and the small
// forwards to the board.
#include <cstring>
#include <new>

#include "platform/display/Display.h"
#include "sdk/base/LogWriter.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/AudioLevelMeter.h"
#include "sdk/engine/DirectDrawPreview.h"
#include "sdk/engine/FadeEffect.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "sdk/graphs/recorder/TsPacketPublication.h"
#include "sdk/hardware/BoardSupport.h"

namespace {

// Black in packed 4:2:2 (Y0 U Y1 V).
constexpr uint32_t kBlackYuyv = 0x80108010;
// Where ReadCardFrame starts in the board's overlay memory: behind four overlay frames.
constexpr std::size_t kCardFrameOffset = 4 * 1658880;
// How long a close lets renderer-exchange calls leave after the stop flag
// (each sees it within a millisecond).
constexpr uint32_t kExchangeLeaveMs = 200;

// A 16-byte-aligned work buffer of `bytes`, filled with `word` when `fill` is set.
uint32_t* AllocateWorkBuffer(uint32_t bytes, bool fill, uint32_t word) {
    auto* buffer = static_cast<uint32_t*>(qn::os::AlignedAlloc(bytes, 16));
    if (buffer != nullptr && fill) CMemOps::Fill128(buffer, word, bytes / 4);
    return buffer;
}

void FreeWorkBuffer(uint32_t*& buffer) {
    qn::os::AlignedFree(buffer);
    buffer = nullptr;
}

bool IsOwnerMode(uint32_t mode) { return mode == 0 || mode == 1; }
bool IsClientMode(uint32_t mode) { return mode == 0 || mode == 2; }

}  // namespace

// ---------------------------------------------------------------- CCardMainFunc

CCardMainFunc::CCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board)
    : m_nCardNumber(cardIndex), m_pBoardSupport(board) {}

CCardMainFunc::~CCardMainFunc() {
    // Normally the last close has done this; an engine that was never closed
    // must not leave its thread running on a destroyed object.
    ReleaseFieldEvents();
}

uint32_t CCardMainFunc::Open(uint32_t firstInSystem, uint32_t firstInProcess) {
    if (!firstInProcess) return 1;
    m_pCgBuffer = m_pBoardSupport != nullptr ? m_pBoardSupport->GetOverlayMemory() : nullptr;
    // The first open of the card in the system paints the card's video rings black.
    if (firstInSystem && !ClearFrameMemory()) return 0;
    m_csFieldEvents.Enter();
    if (m_phFieldEvents == nullptr) m_phFieldEvents = new (std::nothrow) qn::os::Handle[kMaxFieldEvents]();
    m_nLastFieldStatus = 0;
    const bool ok = m_phFieldEvents != nullptr;
    m_csFieldEvents.Leave();
    return ok ? 1 : 0;
}

uint32_t CCardMainFunc::Close(uint32_t, uint32_t lastInProcess) {
    if (!lastInProcess) return 1;
    const bool ok = ReleaseFieldEvents();
    m_pCgBuffer = nullptr;
    return ok ? 1 : 0;
}

uint32_t CCardMainFunc::EnableSimulationMode() {
    m_bSimulation = 1;
    return 1;
}

// Without the I/O level there is no card memory to clear.
uint32_t CCardMainFunc::ClearFrameMemory() { return 0; }

uint32_t CCardMainFunc::ForwardToBoard1(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

uint32_t CCardMainFunc::ForwardToBoard2() {
    return m_pBoardSupport != nullptr ? m_pBoardSupport->RestartVideoCapture() : 0;
}

uint32_t CCardMainFunc::ForwardToBoard3(uint32_t*) {
    return m_pBoardSupport != nullptr ? m_pBoardSupport->IsStatus20Bit0Set(0) : 0;
}

uint32_t CCardMainFunc::ReadCardFrame(uint32_t* pixels) {
    if (pixels == nullptr || m_pBoardSupport == nullptr) return 0;
    const auto* memory = static_cast<const uint8_t*>(m_pBoardSupport->GetOverlayMemory());
    if (memory == nullptr) return 0;
    const std::size_t lines = m_pBoardSupport->IsPal() ? 576 : 488;
    std::memcpy(pixels, memory + kCardFrameOffset, lines * 720 * sizeof(uint32_t));
    return 1;
}

// ---------------------------------------------------------------- CPlayCardMainFunc

CPlayCardMainFunc::CPlayCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
    : CIoCardMainFunc(cardIndex, board, dma), m_pBoard(board) {
    using namespace frame_bytes;
    m_pCgBackBuffer = AllocateWorkBuffer(kOverlay, true, 0);
    m_pBackgroundPicture = AllocateWorkBuffer(kVideo, true, kBlackYuyv);
    for (uint32_t w = 0; w < kPreviewWindows; ++w) {
        m_pPreviewFrame[w] = AllocateWorkBuffer(kVideo, true, kBlackYuyv);
        m_pPreviewWindow[w] = new CDirectDrawPreview();
    }
    m_pMediaPreviewScaled = AllocateWorkBuffer(kVideo, false, 0);
    // Meters 2 and 3 are the program's left and right bars over the output
    // preview, 6 and 7 the captured input's over the input preview; the others
    // are configured when an application gives them a window.
    for (uint32_t m = 0; m < kLevelMeters; ++m) {
        m_pLevelMeter[m] = new CAudioLevelMeter();
        const bool overFrame = m == 2 || m == 3 || m == 6 || m == 7;
        if (overFrame && !m_pLevelMeter[m]->Configure(m % 2 == 0 ? 1 : 2, 5, nullptr)) {
            delete m_pLevelMeter[m];
            m_pLevelMeter[m] = nullptr;
        }
    }
    m_pEncoder = GetMediaGraphFactory().CreateEncoder(&GetLogWriter());
}

CPlayCardMainFunc::~CPlayCardMainFunc() {
    // A close has normally released all of this; an engine destroyed without
    // one must not leave threads, graphs, frames or the section behind.
    if (StopWorkerThreads()) FreeOverlayLibraries();
    WaitForExchangeCallsToLeave(kExchangeLeaveMs);
    ReleaseOwnedObjects();
    CloseOwnerEvents();
    ReleaseFramePools();
    CloseOverlaySection();
    FreeWorkBuffer(m_pCgBackBuffer);
    FreeWorkBuffer(m_pBackgroundPicture);
    for (uint32_t w = 0; w < kPreviewWindows; ++w) {
        FreeWorkBuffer(m_pPreviewFrame[w]);
        if (m_pPreviewWindow[w] != nullptr) m_pPreviewWindow[w]->Release();
        delete m_pPreviewWindow[w];
        m_pPreviewWindow[w] = nullptr;
        // The application may free its windows once the card is closed.
        if (m_hPreviewWindow[w] != nullptr) qn::display::ForgetTarget(m_hPreviewWindow[w]);
        m_hPreviewWindow[w] = nullptr;
    }
    FreeWorkBuffer(m_pMediaPreviewScaled);
    for (CAudioLevelMeter*& meter : m_pLevelMeter) {
        if (meter != nullptr) {
            const QnWindow window = meter->Window();
            meter->Detach();
            if (window != nullptr) qn::display::ForgetTarget(window);
        }
        delete meter;
        meter = nullptr;
    }
}

uint32_t CPlayCardMainFunc::Open(uint32_t firstInSystem, uint32_t firstInProcess) {
    return OpenPlayLevel(firstInSystem, firstInProcess, false);
}

uint32_t CPlayCardMainFunc::OpenPlayLevel(uint32_t firstInSystem, uint32_t firstInProcess, bool productSteps) {
    if (!CIoCardMainFunc::Open(firstInSystem, firstInProcess)) return 0;
    // The I/O level gives its index-0 channel objects the card's bridge DMA
    // channel (the card index modulo 2) when it builds them.

    uint32_t mode = m_nVideoMode;
    if (m_pBoardSupport != nullptr) m_pBoardSupport->GetVideoMode(&mode);
    m_csState.Enter();
    m_nVideoMode = mode;
    const FrameSize raster = mode == 1 ? m_sizePal : m_sizeNtsc;
    m_sizeOutput = raster;
    m_sizeCaptureSource = raster;
    m_sizePreview = raster;
    if (productSteps) {
        m_rcCapturedDveSource = QnRect{0, 0, raster.cx, raster.cy};
        m_rcCapturedDveDest = m_rcCapturedDveSource;
    }
    m_rcMediaDveSource = QnRect{0, 0, 0, 0};
    m_rcNextDveSource = QnRect{0, 0, 0, 0};
    m_rcMediaDveDest = QnRect{0, 0, raster.cx, raster.cy};
    m_rcNextDveDest = m_rcMediaDveDest;
    m_rcMediaPictureWindow = m_rcMediaDveDest;
    m_rcNextPictureWindow = m_rcMediaDveDest;
    m_csState.Leave();

    // An engine opened again after a close makes its encoder anew.
    if (m_pEncoder == nullptr) m_pEncoder = GetMediaGraphFactory().CreateEncoder(&GetLogWriter());

    if (!OpenOverlaySection()) return 0;
    if (IsOwnerMode(m_nOpenMode) && !OpenOwner()) return 0;
    if (IsClientMode(m_nOpenMode)) OpenClientEvents();
    return 1;
}

uint32_t CPlayCardMainFunc::OpenOwner() {
    // A fresh start: an engine opened again after a close stopped its threads.
    m_bStop.store(0);
    // The owner composes into its work buffers; without them it cannot play.
    if (m_pCgBackBuffer == nullptr || m_pBackgroundPicture == nullptr) return 0;
    if (m_pMediaPreviewScaled == nullptr) return 0;
    for (uint32_t w = 0; w < kPreviewWindows; ++w) {
        if (m_pPreviewFrame[w] == nullptr) return 0;
    }
    // The previews' surfaces at the preview size (YUY2). A preview whose
    // surfaces cannot be made draws through the software path; one opened
    // again keeps the window it was given.
    m_csState.Enter();
    const FrameSize preview = m_sizePreview;
    m_csState.Leave();
    for (uint32_t w = 0; w < kPreviewWindows; ++w) {
        CDirectDrawPreview* const p = m_pPreviewWindow[w];
        if (p == nullptr) continue;
        qn::os::ScopedLock lock(m_csPreviewWindow[w]);
        if (!p->Create(CDirectDrawPreview::kKindYuy2, preview.cx, preview.cy)) {
            p->Release();
        } else if (m_hPreviewWindow[w] != nullptr) {
            p->SetWindow(m_hPreviewWindow[w]);
        }
    }

    for (uint32_t pair : {kCapturedVideoPair, kCapturedAudioPair, kRenderCaptureVideoPair, kRenderCaptureAudioPair,
                          kRender0VideoPair, kRender1VideoPair, kRender0AudioPair, kRender1AudioPair}) {
        if (!FillFramePair(pair)) return 0;
    }
    m_csState.Enter();
    m_bRecordCapturedVideo = m_bRecordCapturedAudio = m_bRecordOutputVideo = m_bRecordOutputAudio = 0;
    m_rtRecorderStart = m_rtRecorderTime = m_rtRecorderAudioTime = 0;
    m_bRecordCg = 1;
    m_bSaveFrameRequest = 0;
    m_strSaveFramePath.clear();
    m_nRecorderBitRate = m_nRecorderFormat = m_nRecorderAspect = 0;
    m_nRecorderQuality = m_nRecorderHeight = m_nRecorderWidth = 0;
    m_nRecorderType = 1;
    m_csState.Leave();
    if (!FillFramePair(kRecorderVideoPair) || !FillFramePair(kRecorderAudioPair)) return 0;
    if (m_pEncoder != nullptr && m_pTsPackets == nullptr) {
        m_pTsPackets = new qn::recorder::TsPacketPublication(m_pEncoder, m_nCardNumber);
    }

    // The fade effect with the transition defaults: effect 10 (fade), mode 2,
    // duration 100, no trigger pending. A plane it could not allocate leaves
    // its operations failing, not the open.
    delete m_pFadeEffect;
    m_pFadeEffect = new CEffectFadeInOut();
    m_csState.Enter();
    m_nTransformEffect = 10;
    m_nTransformMode = 2;
    m_nTransformDuration = 100;
    m_bTransformTrigger = 0;
    m_pFadeEffect->SetDuration(static_cast<int32_t>(m_nTransformDuration));
    m_csState.Leave();

    m_hExitEvent =
        InjectedFailure(OpenStep::ExitEvent, 0) ? qn::os::kNullHandle : qn::os::CreateEvent(nullptr, true, false);
    if (m_hExitEvent == qn::os::kNullHandle) return 0;
    if (!FillFramePair(kCgPair)) return 0;
    if (!OpenOwnerEvents()) return 0;
    m_hPreviewEvent = qn::os::CreateEvent(nullptr, false, false);
    m_bCgOverlay.store(1);
    // The mixer starts from the base volumes kept on the card.
    LoadBaseAudioVolumes();
    m_csOutputClock.Enter();
    m_bVideoClockResynced = 0;
    m_bAudioClockResynced = 0;
    m_csOutputClock.Leave();

    for (uint32_t thread = kVideoOutputThread; thread < kGraphMonitorThread; ++thread) {
        if (!StartWorkerThread(thread)) return 0;
    }
    m_pMediaGraphManager = GetMediaGraphFactory().CreateMediaGraphManager();
    if (!InitMediaGraphManager()) return 0;
    return StartWorkerThread(kGraphMonitorThread);
}

uint32_t CPlayCardMainFunc::Close(uint32_t lastInSystem, uint32_t lastInProcess) {
    m_bStop.exchange(1);
    const bool owner = IsOwnerMode(m_nOpenMode);
    if (owner && !StopWorkerThreads()) {
        // A thread that does not end must not hold every open and close of the
        // model; the card keeps this engine alive instead.
        GetLogWriter().WriteFormat("card %u: engine close: worker threads did not end", m_nCardNumber);
        return 0;
    }
    // Producers inside the renderer exchange see the stop flag and leave.
    WaitForExchangeCallsToLeave(kExchangeLeaveMs);
    // The threads have ended: every step runs, and any failure fails the close.
    bool ok = true;
    // The graphs stop before the pools go, so no renderer writes into a freed frame.
    ReleaseOwnedObjects();
    if (owner) {
        CloseOwnerEvents();
        ReleaseFramePools();
    }
    if (lastInProcess && !CloseOverlaySection()) ok = false;
    // No thread calls into the matting and keying libraries any more.
    FreeOverlayLibraries();
    if (!CIoCardMainFunc::Close(lastInSystem, lastInProcess)) ok = false;
    return ok ? 1 : 0;
}

void CPlayCardMainFunc::CancelCallerWaits(bool cancel) {
    m_bCallerWaitsCancelled.store(cancel ? 1 : 0);
    if (cancel) m_csVideoPlay.Wake();
}

void CPlayCardMainFunc::ReleaseOwnedObjects() {
    if (m_pMediaGraphManager != nullptr) {
        m_pMediaGraphManager->MediaStop();
        ReleaseMediaGraphManager();
        delete m_pMediaGraphManager;
        m_pMediaGraphManager = nullptr;
    }
    // A recording still running ends here: its thread first, as it works on
    // the pools that go next.
    ReleaseEncoder();
    delete m_pFadeEffect;
    m_pFadeEffect = nullptr;
}

uint32_t CPlayCardMainFunc::InitMediaGraphManager() {
    if (m_pMediaGraphManager == nullptr) return 0;
    m_pMediaGraphManager->m_nRendererMode = m_bSimulation ? CMediaGraphManager::kNoHardwareRendererMode : 0;
    return m_pMediaGraphManager->Init(m_nCardNumber, m_nGraphOptions) != 0 ? 1 : 0;
}

uint32_t CPlayCardMainFunc::ReleaseMediaGraphManager() {
    return m_pMediaGraphManager != nullptr ? m_pMediaGraphManager->CloseAll() : 0;
}

uint32_t CPlayCardMainFunc::RecorderReserved1(uint32_t, uint32_t, uint32_t, uint32_t) { return 1; }
uint32_t CPlayCardMainFunc::RecorderReserved2(uint32_t, uint32_t, uint32_t, uint32_t) { return 1; }
uint32_t CPlayCardMainFunc::VideoOverlayReserved(uint32_t) { return 1; }

// ---------------------------------------------------------------- CVq8800playMainFunc

CVq8800playMainFunc::CVq8800playMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
    : CPlayCardMainFunc(cardIndex, board, dma), m_pPlayBoard(board) {}

uint32_t CVq8800playMainFunc::Open(uint32_t firstInSystem, uint32_t firstInProcess) {
    if (!OpenPlayLevel(firstInSystem, firstInProcess, true)) return 0;
    // The card's level, by the same version rule in every process (the board's
    // own initialisation runs only in the system's first opener).
    if (m_pPlayBoard != nullptr) {
        m_csState.Enter();
        m_fAudioReferenceLevel = m_pPlayBoard->GetAudioReferenceLevel();
        m_csState.Leave();
    }
    return 1;
}
