#include "RemoteSurfaceKit/Window/RemotePanelWidthReporter.hpp"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace vesk {

RemotePanelWidthReporter::RemotePanelWidthReporter(QWidget* pane, Config config, std::shared_ptr<UserDefaults> defaults,
                                                   std::shared_ptr<Scheduler> scheduler)
    : QObject(pane),
      pane_(pane),
      config_(std::move(config)),
      defaults_(std::move(defaults)),
      scheduler_(std::move(scheduler)) {
    pane->installEventFilter(this);
    if (pane->isVisible()) lastWidth_ = pane->width();
}

bool RemotePanelWidthReporter::eventFilter(QObject* watched, QEvent* event) {
    // Sizes laid out before the pane is on screen are not widths it was shown with.
    if (watched == pane_ && pane_->isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        widthDidChange(pane_->width());
    }
    return QObject::eventFilter(watched, event);
}

void RemotePanelWidthReporter::widthDidChange(double width) {
    if (!lastWidth_) {
        lastWidth_ = width;
        return;
    }
    if (width == *lastWidth_) return;
    lastWidth_ = width;
    if (config_.isVisible && !config_.isVisible()) return;
    if (width < config_.minimum - 1 || width > config_.maximum + 1) return;
    if (pendingWrite_) pendingWrite_->cancel();
    const double clamped = std::clamp(width, config_.minimum, config_.maximum);
    // The write holds the store, not the reporter: it runs even after the pane is gone.
    pendingWrite_ = scheduler_->schedule(writeDelaySeconds, [defaults = defaults_, key = config_.storageKey, clamped] {
        (void)defaults->set(key, UserDefaultsValue::number(clamped));
    });
}

}  // namespace vesk
