// Preview surfaces: making and binding them, showing a picture through them,
// re-creating them after failures, and the software path beside them.
#include "sdk/engine/DirectDrawPreview.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "platform/os/Os.h"
#include "sdk/engine/AudioLevelMeter.h"
#include "sdk/engine/ImageProcess.h"

namespace {

// Shows preview pictures on either of two routes, chosen for each picture. The surface route
// copies a picture into a work surface and blits it to the primary surface, which needs a
// successful Create followed by SetWindow, since making surfaces drops the bound window. Failures
// there lead to Recreate, whose count Draw clears only after a completed blit. The other route
// filters, crops, scales and converts in ordinary memory, using buffers handed in beforehand and
// the picture size Create stored. This atomic supplies the allocator for those buffers.
std::atomic<CDirectDrawPreview::WorkAllocator> gWorkAllocator{&qn::os::AlignedAlloc};

// Cleared, so that no part of a buffer a scaling leaves out shows old memory.
uint8_t* AllocateWork(std::size_t bytes) {
    // Never zero bytes: an empty area still gets buffers that can be handed over.
    if (bytes == 0) bytes = 16;
    auto* buffer = static_cast<uint8_t*>(gWorkAllocator.load()(bytes, 16));
    if (buffer != nullptr) std::memset(buffer, 0, bytes);
    return buffer;
}

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

PreviewGdiWork::~PreviewGdiWork() {
    // Entries may still be null here, because MakeGdiWork drops a set in which some allocation
    // failed.
    qn::os::AlignedFree(filtered);
    qn::os::AlignedFree(scaled);
    qn::os::AlignedFree(bgra);
}

CDirectDrawPreview::~CDirectDrawPreview() { ReleaseSurfaces(); }

// Lets go of the clipper and the surfaces before the device they were made from, then nulls every
// pointer so that a second call finds nothing left to release. The bound window is forgotten too,
// so a caller that wants it back must save it first.
void CDirectDrawPreview::ReleaseSurfaces() {
    qn::display::ReleaseClipper(m_pClipper);
    qn::display::ReleaseSurface(m_pWork);
    qn::display::ReleaseSurface(m_pPrimary);
    qn::display::ReleaseDevice(m_pDevice);
    m_pClipper = nullptr;
    m_pWork = nullptr;
    m_pPrimary = nullptr;
    m_pDevice = nullptr;
    m_hWindow = nullptr;
    m_bReady = 0;
}

// Each step runs only if the one before it succeeded, so the single test of m_pWork at the end
// covers a missing device, a missing primary surface and a kind that is neither 1 nor 2. For kind
// 1, a 720 x 576 picture gets a 704 x 568 work surface.
uint32_t CDirectDrawPreview::MakeSurfaces() {
    ReleaseSurfaces();
    m_pDevice = qn::display::CreateDevice();
    if (m_pDevice != nullptr) m_pPrimary = qn::display::CreatePrimarySurface(m_pDevice);
    if (m_pPrimary != nullptr) {
        if (m_nKind == kKindYuy2) {
            m_pWork = qn::display::CreateWorkSurface(m_pDevice, qn::display::SurfaceFormat::Yuy2,
                                                     m_nWidth - 2 * kSurfaceCropX, m_nHeight - 2 * kSurfaceCropY);
        } else if (m_nKind == kKindScreen) {
            m_pWork =
                qn::display::CreateWorkSurface(m_pDevice, qn::display::SurfaceFormat::Bgra32, m_nWidth, m_nHeight);
        }
    }
    if (m_pWork == nullptr) {
        ReleaseSurfaces();
        return 0;
    }
    m_bReady = 1;
    return 1;
}

uint32_t CDirectDrawPreview::Create(uint32_t kind, int32_t width, int32_t height) {
    m_nKind = kind;
    m_nWidth = width;
    m_nHeight = height;
    // Reset here and not in MakeSurfaces, which Recreate also calls; otherwise the count could
    // never reach its limit.
    m_nRecreations = 0;
    return MakeSurfaces();
}

uint32_t CDirectDrawPreview::Release() {
    ReleaseSurfaces();
    return 1;
}

uint32_t CDirectDrawPreview::SetWindow(QnWindow window) {
    // Whatever happens, the earlier binding ends here.
    qn::display::AttachClipper(m_pPrimary, nullptr);
    // The primary surface is detached from the clipper before the clipper is released.
    qn::display::ReleaseClipper(m_pClipper);
    m_pClipper = nullptr;
    m_hWindow = nullptr;
    if (m_pDevice == nullptr || m_pPrimary == nullptr) return 0;
    if (qn::display::ReadTarget(window, nullptr) != qn::display::TargetStatus::Ok) return 0;
    m_pClipper = qn::display::CreateClipper(m_pDevice);
    if (m_pClipper == nullptr) return 0;
    if (!qn::display::BindClipper(m_pClipper, window) || !qn::display::AttachClipper(m_pPrimary, m_pClipper)) {
        qn::display::ReleaseClipper(m_pClipper);
        m_pClipper = nullptr;
        return 0;
    }
    m_hWindow = window;
    return 1;
}

uint32_t CDirectDrawPreview::IsReady() const {
    // The flag is tested besides the pointers because Recreate can give up while the surfaces are
    // still held.
    return m_pDevice != nullptr && m_pPrimary != nullptr && m_pWork != nullptr && m_bReady != 0 ? 1 : 0;
}

uint32_t CDirectDrawPreview::Recreate(uint32_t kind, int32_t width, int32_t height) {
    // Calls 1 to 11 in a row try again; the twelfth only clears the ready flag, after which
    // ShowFrame takes the software path.
    if (m_nRecreations < kMaxRecreations) {
        ++m_nRecreations;
        // Saved first, because MakeSurfaces clears m_hWindow on its way.
        const QnWindow window = m_hWindow;
        m_nKind = kind;
        m_nWidth = width;
        m_nHeight = height;
        if (MakeSurfaces() != 0 && SetWindow(window) != 0) return 1;
    }
    m_bReady = 0;
    return 0;
}

bool CDirectDrawPreview::CopyIntoWorkSurface(const uint8_t* frame) {
    qn::display::SurfaceLock lock;
    if (!qn::display::LockSurface(m_pWork, &lock)) return false;
    uint32_t copied = 0;
    if (m_nKind == kKindYuy2) {
        const int32_t pitch = m_nWidth * 2;
        // Skips the cropped rows and pixels: at a width of 720 the pitch is 1440, so copying
        // starts at byte 4 x 1440 + 16 = 5776. The even pixel count keeps the start on a YUYV pair
        // boundary.
        const uint8_t* from = frame + static_cast<std::size_t>(kSurfaceCropY) * pitch + kSurfaceCropX * 2;
        copied = CImageProcess::FilterLines121(lock.pixels, from, pitch, lock.pitch, lock.width * 2, lock.height);
    } else {
        copied = CImageProcess::CopyRows32(lock.pixels, lock.pitch, frame, m_nWidth * 4, lock.width, lock.height);
    }
    // The unlock stands first in the condition so that it also runs when the copy failed.
    return qn::display::UnlockSurface(m_pWork) && copied != 0;
}

uint32_t CDirectDrawPreview::Draw(QnWindow window, const uint8_t* frame, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
    // The clipper draws into the bound window only: another window's area
    // cannot be drawn through it.
    if (m_hWindow == nullptr || window != m_hWindow || frame == nullptr || IsReady() == 0) return 0;
    qn::display::TargetRecord record;
    if (qn::display::ReadTarget(window, &record) != qn::display::TargetStatus::Ok) return 0;
    // Sums are taken in 64 bits so that a large x or y cannot overflow past the check. In a client
    // area 800 wide, x = 700 with width 100 passes and width 101 is refused.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t{x} + width > record.clientWidth ||
        int64_t{y} + height > record.clientHeight) {
        return 0;
    }
    const int64_t left = int64_t{record.screenX} + x;
    const int64_t top = int64_t{record.screenY} + y;
    if (!FitsInt32(left + width) || !FitsInt32(top + height) || !FitsInt32(left) || !FitsInt32(top)) return 0;
    const qn::display::ScreenRect target{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                         static_cast<int32_t>(left + width), static_cast<int32_t>(top + height)};

    if (qn::display::IsSurfaceLost(m_pWork)) {
        // The picture is skipped; the next one finds the surface again.
        if (qn::display::RestoreSurface(m_pWork)) return 1;
        return Recreate(m_nKind, m_nWidth, m_nHeight);
    }
    if (!CopyIntoWorkSurface(frame)) return Recreate(m_nKind, m_nWidth, m_nHeight);
    // Checked only after the copy; a restored primary surface skips this picture, returns 1 and
    // leaves the re-creation count as it was.
    if (qn::display::IsSurfaceLost(m_pPrimary)) {
        if (!qn::display::RestoreSurface(m_pPrimary)) return Recreate(m_nKind, m_nWidth, m_nHeight);
        return 1;
    }
    if (!qn::display::Blit(m_pPrimary, target, m_pWork)) return Recreate(m_nKind, m_nWidth, m_nHeight);
    m_nRecreations = 0;
    return 1;
}

// ---------------------------------------------------------------- one preview picture

std::unique_ptr<PreviewGdiWork> CDirectDrawPreview::MakeGdiWork(int32_t width, int32_t height) {
    // The limits also bound the memory: 3,000 x 2,000 pixels take 12,000,000 bytes scaled and
    // 24,000,000 in BGRA.
    if (width < 0 || height < 0 || width > kMaxAreaWidth || height > kMaxAreaHeight) return nullptr;
    auto work = std::make_unique<PreviewGdiWork>();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    work->width = width;
    work->height = height;
    work->filtered = AllocateWork(kFilteredBytes);
    work->scaled = AllocateWork(pixels * 2);
    work->bgra = AllocateWork(pixels * 4);
    if (work->filtered == nullptr || work->scaled == nullptr || work->bgra == nullptr) return nullptr;
    return work;
}

void CDirectDrawPreview::SwapGdiWork(std::unique_ptr<PreviewGdiWork>& work) { m_pGdiWork.swap(work); }

void CDirectDrawPreview::ReplaceWorkAllocator(WorkAllocator allocator) {
    gWorkAllocator.store(allocator != nullptr ? allocator : &qn::os::AlignedAlloc);
}

uint32_t CDirectDrawPreview::DrawWithGdi(QnWindow window, const uint8_t* frame, int32_t x, int32_t y, int32_t width,
                                         int32_t height) const {
    const PreviewGdiWork* work = m_pGdiWork.get();
    // The area may be smaller than the buffers; rows are then packed at the requested width, not
    // at the buffers' width.
    if (work == nullptr || width <= 0 || height <= 0 || width > work->width || height > work->height) return 0;
    const int32_t pitch = m_nWidth * 2;
    // The size tests come first, so the product is formed from positive values. A 720 x 576
    // picture gives 1440 x 576 = 829,440 bytes, which just fits; one more row is refused.
    if (m_nWidth <= kGdiCropWidth || m_nHeight <= kGdiCropHeight ||
        static_cast<std::size_t>(pitch) * m_nHeight > kFilteredBytes) {
        return 0;
    }
    if (CImageProcess::FilterLines121(work->filtered, frame, pitch, pitch, pitch, m_nHeight) == 0) return 0;
    // For 720 x 576 this is the rectangle (8, 4) to (696, 564), or 688 x 560 pixels.
    const QnRect part{kGdiCropLeft, kGdiCropTop, kGdiCropLeft + m_nWidth - kGdiCropWidth,
                      kGdiCropTop + m_nHeight - kGdiCropHeight};
    if (CImageProcess::ResizeYuyvRect(work->filtered, m_nWidth, m_nHeight, pitch, part, work->scaled, width * 2, width,
                                      height, 1, 2) == 0) {
        return 0;
    }
    if (CImageProcess::ConvertYuyvToBgra(work->scaled, width * 2, work->bgra, width * 4, width, height, 255) == 0) {
        return 0;
    }
    return CImageProcess::ShowBgraInWindow(window, work->bgra, x, y, width, height);
}

uint32_t CDirectDrawPreview::ShowFrame(QnWindow window, const uint8_t* frame, int32_t x, int32_t y, int32_t width,
                                       int32_t height) {
    if (window == nullptr || frame == nullptr) return 0;
    // The result of Draw is final for this picture: a failure there does not fall through to the
    // software path, which takes over from a later call once the object is unready or unbound.
    if (IsReady() != 0 && m_hWindow == window) return Draw(window, frame, x, y, width, height);
    return DrawWithGdi(window, frame, x, y, width, height);
}

uint32_t CDirectDrawPreview::DrawSafeMargins(uint8_t* frame, int32_t width, int32_t height) {
    return CImageProcess::DrawSafeMargins(frame, width, height, kSafeMarginPattern, kSafeMarginThickness,
                                          kSafeMarginPercent);
}

uint32_t CDirectDrawPreview::DrawBars(uint8_t* frame, int32_t width, int32_t height, CAudioLevelMeter* left,
                                      CAudioLevelMeter* right) {
    uint32_t drawn = 1;
    for (CAudioLevelMeter* meter : {left, right}) {
        // A failing meter does not stop the other from being drawn, and with both null the result
        // stays 1.
        if (meter != nullptr && meter->DrawIntoFrame(frame, width * 2, width, height) == 0) drawn = 0;
    }
    return drawn;
}
