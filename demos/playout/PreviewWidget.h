// A fixed-size widget the kit draws into: it owns the preview-target record
// handed to the kit for a preview or a level bar. The kit presents each drawn
// picture on its preview thread; the widget copies it into its own image under
// a short lock and asks for a repaint through the event queue, never waiting
// for the window's thread (the card's close waits for the preview thread).
//
// The record must stay valid while the kit holds it: until the card closes or
// the window is set to another value. The view closes the card before any of
// its widgets goes.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "sdk/api/Vq8800play.h"
#include "sdk/api/Vq8800playPreview.h"

namespace qn::demo::playout {

class PreviewWidget : public QWidget {
    Q_OBJECT

public:
    // `caption` is shown until the kit first draws (the static's own text).
    PreviewWidget(const QString& objectName, int width, int height, const QString& caption, QWidget* parent);
    ~PreviewWidget() override;

    // The record to hand to the kit.
    QnWindow Window() { return &record_; }

    // ---- what the kit drew (any thread)
    QImage Picture() const;
    uint64_t Presents() const { return presents_.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void Present(void* user, const void* pixels, int32_t width, int32_t height, int32_t stride);
    void Take(const void* pixels, int32_t width, int32_t height, int32_t stride);

    QnPreviewTarget record_;
    QString caption_;
    mutable std::mutex mutex_;  // image_
    QImage image_;
    std::atomic<uint64_t> presents_{0};
    std::atomic<bool> repaintPosted_{false};
};

}  // namespace qn::demo::playout
