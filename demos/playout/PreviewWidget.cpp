/*
 * Takes pictures from the kit's drawing thread and paints the latest one in the window's thread.
 * The constructor fills the record with the widget's size and a callback; Present turns the
 * record's user pointer back into the widget, and Take copies the pixels into image_ and posts a
 * repaint. Both threads reach image_ under mutex_, while the two atomics carry the picture count
 * and whether a repaint is already on its way.
 */
#include "demos/playout/PreviewWidget.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

#include <cstring>

namespace qn::demo::playout {

PreviewWidget::PreviewWidget(const QString& objectName, int width, int height, const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    setObjectName(objectName);
    setFixedSize(width, height);
    QnPreviewTargetInit(&record_);
    record_.clientWidth = width;
    record_.clientHeight = height;
    record_.user = this;
    record_.present = &PreviewWidget::Present;
}

PreviewWidget::~PreviewWidget() = default;

QImage PreviewWidget::Picture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return image_.copy();
}

void PreviewWidget::Present(void* user, const void* pixels, int32_t width, int32_t height, int32_t stride) {
    static_cast<PreviewWidget*>(user)->Take(pixels, width, height, stride);
}

void PreviewWidget::Take(const void* pixels, int32_t width, int32_t height, int32_t stride) {
    // Rows shorter than four bytes a pixel are refused, since the copy would read past them: a
    // width of 320 needs a stride of at least 1280.
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (image_.width() != width || image_.height() != height) {
            image_ = QImage(width, height, QImage::Format_RGB32);
        }
        // The kit's pixels are blue, green, red, alpha in memory, as the
        // image's; the image takes them opaque.
        for (int32_t y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) +
                                                                 static_cast<std::size_t>(y) * stride);
            auto* to = reinterpret_cast<uint32_t*>(image_.scanLine(y));
            for (int32_t x = 0; x < width; ++x) to[x] = from[x] | 0xFF000000u;
        }
    }
    presents_.fetch_add(1);
    // At most one repaint waits in the queue, however fast pictures come.
    if (!repaintPosted_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before update(), so a picture that arrives from here on posts its own
                // repaint.
                repaintPosted_.store(false);
                update();
            },
            Qt::QueuedConnection);
    }
}

void PreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    std::lock_guard<std::mutex> lock(mutex_);
    if (image_.isNull()) {
        painter.fillRect(rect(), palette().window());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, caption_);
        return;
    }
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), image_);
}

}  // namespace qn::demo::playout
