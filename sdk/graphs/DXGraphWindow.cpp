// The video window of the graph: its owner, place and full-screen mode. The
// kit's renderers have no window, so the graph manager answers E_NOTIMPL
// here; the calls are made all the same.
#include "sdk/graphs/DXGraph.h"

namespace {

// WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
constexpr LONG kChildWindowStyle = 0x46000000;
constexpr LONG kTrue = -1;

}  // namespace

BOOL CDXGraph::SetVideoWindowOwner(QnWindow window) {
    IVideoWindow* video = m_pVideoWindow.Get();
    if (video == nullptr) {
        return 0;
    }
    const OAHWND owner = reinterpret_cast<OAHWND>(window);
    video->put_Visible(0);
    video->put_Owner(owner);
    // A window here is a preview target with no client area of its own.
    const RECT client{0, 0, 0, 0};
    video->put_Left(0);
    video->put_Top(0);
    video->put_Width(client.right - client.left);
    video->put_Height(client.bottom - client.top);
    video->put_WindowStyle(kChildWindowStyle);
    video->put_MessageDrain(owner);
    video->put_Visible(window != nullptr ? kTrue : 0);
    return 1;
}

BOOL CDXGraph::MoveVideoWindow(LONG left, LONG top, LONG width, LONG height) {
    IVideoWindow* video = m_pVideoWindow.Get();
    if (video == nullptr) {
        return 0;
    }
    LONG visible = kTrue;
    if (FAILED(video->get_Visible(&visible))) {
        visible = kTrue;
    }
    video->put_Visible(0);
    video->put_Left(left);
    video->put_Top(top);
    video->put_Width(width);
    video->put_Height(height);
    video->put_Visible(visible);
    return 1;
}

BOOL CDXGraph::SetFullScreen(BOOL on) {
    return m_pVideoWindow && SUCCEEDED(m_pVideoWindow->put_FullScreenMode(on != 0 ? kTrue : 0)) ? 1 : 0;
}

BOOL CDXGraph::IsFullScreen() {
    LONG mode = 0;
    return m_pVideoWindow && SUCCEEDED(m_pVideoWindow->get_FullScreenMode(&mode)) && mode == kTrue ? 1 : 0;
}
