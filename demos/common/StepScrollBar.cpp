#include "demos/common/StepScrollBar.h"

#include <QScrollBar>

#include <algorithm>

namespace qn::demo {

void StepOnly(QScrollBar* bar, std::function<void(int position)> changed) {
    bar->setContextMenuPolicy(Qt::NoContextMenu);
    // Taken before the bar applies the action: the step counts from the
    // position the bar had, and any other action keeps that position.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, changed = std::move(changed)](int action) {
        int position = bar->value();
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
                position += bar->singleStep();
                break;
            case QAbstractSlider::SliderSingleStepSub:
                position -= bar->singleStep();
                break;
            case QAbstractSlider::SliderPageStepAdd:
                position += bar->pageStep();
                break;
            case QAbstractSlider::SliderPageStepSub:
                position -= bar->pageStep();
                break;
            default:
                break;
        }
        position = std::clamp(position, bar->minimum(), bar->maximum());
        bar->setSliderPosition(position);
        if (changed) changed(position);
    });
}

}  // namespace qn::demo
