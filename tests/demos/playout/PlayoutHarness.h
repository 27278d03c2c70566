// The playout demo's test harness, in process on the offscreen platform with
// the real library on the simulated card (tests/demos/common/DemoHarness.h):
// each test case also gets a registry of its own, with the kit's modules
// registered by qn-regsvr.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "demos/playout/AudioDlg.h"
#include "demos/playout/CaptureDlg.h"
#include "demos/playout/NextVideoDlg.h"
#include "demos/playout/MainFrame.h"
#include "demos/playout/CurVideoDlg.h"
#include "demos/playout/Vq8800playDemoApp.h"
#include "demos/playout/Vq8800playDemoView.h"
#include "demos/playout/PreviewWidget.h"
#include "demos/playout/SystemDlg.h"
#include "tests/demos/common/DemoHarness.h"
#include "tests/support/RegisteredModules.h"

namespace qn::demo::playout::test {

using qn::demo::test::KitCallRecorder;
using qn::demo::test::WindowArgument;

using qn::demo::test::CancelDialog;
using qn::demo::test::ChooseFile;
using qn::demo::test::HolderCloses;
using qn::demo::test::HolderOpens;
using qn::demo::test::ModalWatcher;
using qn::demo::test::WaitFor;

// The card list answered: the position chosen, then OK.
ModalWatcher::Handler ChooseCard(int position);

// The kit's modules (absolute paths).
std::vector<std::string> KitModules();

class PlayoutTest : public qn::demo::test::DemoTest {
protected:
    // `cards`: QN_SIM_CARDS for the test's simulated machine.
    explicit PlayoutTest(unsigned cards = 1);
    ~PlayoutTest() override;
    void SetUp() override;
    void TearDown() override;

    // The program's start-up with the card list answered by `chooser`
    // (default: the first card, OK). True when the main window opened.
    bool StartDemo(ModalWatcher::Handler chooser = ChooseCard(0));
    // Closes the main window (its shut-down closes the card) and ends the program.
    void CloseDemo();

    CMainFrame* Window() const { return demo_ ? demo_->Window() : nullptr; }
    CVq8800playDemoView* View() const { return Window() ? Window()->View() : nullptr; }
    uint32_t Card() const { return View() ? View()->CardIndex() : 0; }

    // A control of the view itself (not of its pages) by its id.
    template <typename T>
    T* Control(int id) const {
        for (T* w : View()->findChildren<T*>(QStringLiteral("id%1").arg(id))) {
            if (!InPages(w)) return w;
        }
        return nullptr;
    }
    template <typename T>
    T* SystemControl(int id) const {
        return View()->System()->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    template <typename T>
    T* AudioControl(int id) const {
        return View()->Audio()->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    template <typename T>
    T* OnAirControl(int id) const {
        return View()->OnAir()->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    template <typename T>
    T* CuedControl(int id) const {
        return View()->Cued()->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    template <typename T>
    T* CaptureControl(int id) const {
        return View()->Capture()->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    // The text a control shows (edit, label or button).
    static QString Text(QWidget* w);
    // Clicks a button or check box of the view.
    void Click(int id);

    // The journal's calls, without the timers' polls (time code, states,
    // input status, the two files' information, the length recorded).
    std::vector<std::string> Calls();
    // The calls after the first `skip`.
    std::vector<std::string> CallsSince(std::size_t skip) {
        std::vector<std::string> all = Calls();
        return skip >= all.size() ? std::vector<std::string>{}
                                  : std::vector<std::string>(all.begin() + skip, all.end());
    }
    // The calls `action` makes.
    template <typename F>
    std::vector<std::string> CallsOf(F action) {
        const std::size_t before = Calls().size();
        action();
        return CallsSince(before);
    }
    // How the window of preview or bar `previewId` appears in the journal.
    std::string WindowOf(int previewId) const { return WindowArgument(View()->Preview(previewId)->Window()); }

    std::unique_ptr<qn::com::test::RegisteredModules> registry_;
    std::unique_ptr<CVq8800playDemoApp> demo_;

private:
    bool InPages(QWidget* w) const;
};

}  // namespace qn::demo::playout::test
