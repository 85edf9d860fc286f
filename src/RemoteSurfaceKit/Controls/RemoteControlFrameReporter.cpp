#include "RemoteSurfaceKit/Controls/RemoteControlFrameReporter.hpp"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace vesk {

RemoteControlFrameReporter* RemoteControlFrameReporter::attach(std::vector<QWidget*> widgets, Report report) {
    if (!report || widgets.empty()) return nullptr;
    return new RemoteControlFrameReporter(std::move(widgets), std::move(report));
}

RemoteControlFrameReporter::RemoteControlFrameReporter(std::vector<QWidget*> widgets, Report report)
    : QObject(widgets.front()), report_(std::move(report)) {
    for (QWidget* widget : widgets) widgets_.emplace_back(widget);
    watchAncestors();
    scheduleMeasure();
}

void RemoteControlFrameReporter::watchAncestors() {
    // The widgets and every parent up to the pane: a section's header moves in
    // pane coordinates when the content above it grows or the pane scrolls.
    for (const QPointer<QWidget>& widget : widgets_) {
        for (QWidget* each = widget; each; each = each->parentWidget()) {
            const bool known = std::any_of(watched_.begin(), watched_.end(),
                                           [each](const QPointer<QWidget>& seen) { return seen == each; });
            if (!known) {
                each->installEventFilter(this);
                watched_.emplace_back(each);
            }
            if (each->objectName() == QLatin1String(paneName)) break;
        }
    }
}

bool RemoteControlFrameReporter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            watchAncestors();
            scheduleMeasure();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            scheduleMeasure();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void RemoteControlFrameReporter::scheduleMeasure() {
    if (measurePending_) return;
    measurePending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { measure(); }, Qt::QueuedConnection);
}

void RemoteControlFrameReporter::measure() {
    measurePending_ = false;
    QWidget* pane = nullptr;
    QRect frame;
    for (const QPointer<QWidget>& widget : widgets_) {
        // Nothing is on screen to report while any of the widgets is hidden.
        if (!widget || !widget->isVisible()) return;
        QWidget* owner = widget;
        while (owner && owner->objectName() != QLatin1String(paneName)) owner = owner->parentWidget();
        if (!owner) return;
        pane = owner;
        frame = frame.united(QRect(widget->mapTo(pane, QPoint(0, 0)), widget->size()));
    }
    if (!pane || reported_ == frame) return;
    reported_ = frame;
    report_(frame);
}

}  // namespace vesk
