#include "RemoteSurfaceKit/Window/RemoteSurfaceWindowMarker.hpp"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QWindow>

#include <algorithm>

namespace vesk {

namespace {

// Every live marker; a window is a surface window while one of them sits in it.
QList<RemoteSurfaceWindowMarker*>& remoteSurfaceWindowMarkers() {
    static QList<RemoteSurfaceWindowMarker*> markers;
    return markers;
}

}  // namespace

RemoteSurfaceWindowMarker::RemoteSurfaceWindowMarker(QWidget* host) : QObject(host), host_(host) {
    remoteSurfaceWindowMarkers().append(this);
    host->installEventFilter(this);
    followWindow();
}

RemoteSurfaceWindowMarker::~RemoteSurfaceWindowMarker() {
    remoteSurfaceWindowMarkers().removeAll(this);
}

bool RemoteSurfaceWindowMarker::isSurfaceWindow(const QWidget* window) {
    if (!window) return false;
    const QList<RemoteSurfaceWindowMarker*>& markers = remoteSurfaceWindowMarkers();
    return std::any_of(markers.begin(), markers.end(), [window](const RemoteSurfaceWindowMarker* marker) {
        return marker->host_ && marker->host_->window() == window;
    });
}

bool RemoteSurfaceWindowMarker::isFocusedSurfaceWindow(const QWidget* window) {
    if (!isSurfaceWindow(window)) return false;
    if (QApplication::activeWindow() != window) return false;
    if (QApplication::activeModalWidget()) return false;
    // A window of our own over it (a popover, a sheet, a tool window) takes
    // the keys; a tooltip does not count.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::none_of(windows.begin(), windows.end(), [window](const QWidget* other) {
        if (other == window || !other->isVisible() || other->windowType() == Qt::ToolTip) return false;
        const QWidget* parent = other->parentWidget();
        return parent && parent->window() == window;
    });
}

bool RemoteSurfaceWindowMarker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
            if (watched == host_) followWindow();
            break;
        case QEvent::WindowStateChange:
            if (watched == markedWindow_) shownMayHaveChanged();
            break;
        case QEvent::Expose:
            if (watched == markedHandle_) shownMayHaveChanged();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void RemoteSurfaceWindowMarker::followWindow() {
    QWidget* window = host_ ? host_->window() : nullptr;
    if (window != markedWindow_) {
        if (markedWindow_ && markedWindow_ != host_) markedWindow_->removeEventFilter(this);
        markedWindow_ = window;
        if (window && window != host_) window->installEventFilter(this);
    }
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (handle != markedHandle_) {
        if (markedHandle_) markedHandle_->removeEventFilter(this);
        markedHandle_ = handle;
        if (handle) handle->installEventFilter(this);
    }
}

void RemoteSurfaceWindowMarker::shownMayHaveChanged() {
    // Closing the window is the surface's disappearance, not a change of sight.
    if (!markedWindow_ || markedWindow_->isHidden()) return;
    const bool minimised = markedWindow_->windowState().testFlag(Qt::WindowMinimized);
    const bool exposed = !markedHandle_ || markedHandle_->isExposed();
    const bool shown = !minimised && exposed;
    if (shown == isShown_) return;
    isShown_ = shown;
    if (onShownChange_) onShownChange_(shown);
}

}  // namespace vesk
