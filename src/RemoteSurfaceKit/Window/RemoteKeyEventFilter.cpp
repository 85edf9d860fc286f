/*
 * Turns Qt key events into plain values and lets a handler decide whether the rest of the
 * application still gets them. eventFilter passes over other events and other widgets' copies,
 * then builds a RemoteKeyPress and a RemoteKeyDownFacts. At the ShortcutOverride stage it only
 * works out a disposition; the handler runs at the KeyPress stage. The filter stays on the
 * application object for as long as it lives.
 */
#include "RemoteSurfaceKit/Window/RemoteKeyEventFilter.hpp"

#include "RemoteSurfaceKit/Window/RemoteSurfaceWindowMarker.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace vesk {

RemoteKeyEventFilter::RemoteKeyEventFilter(RemoteKeyMonitoring::Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

RemoteKeyEventFilter::~RemoteKeyEventFilter() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

RemoteKeyPress RemoteKeyEventFilter::keyPress(const QKeyEvent& event) {
    // Ctrl+5 on the keypad arrives with the control and keypad bits and keeps only the control
    // bit.
    const Qt::KeyboardModifiers kept =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return RemoteKeyPress{event.key(), event.text(), kept, event.isAutoRepeat()};
}

bool RemoteKeyEventFilter::isEditable(const QWidget* focus) {
    if (!focus || !focus->isEnabled()) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    // QPlainTextEdit does not derive from QTextEdit, so the cast above misses it.
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    // The line edit inside a spin box or an editable combo box hands its focus to the outer
    // widget, so the outer types have to be tested too.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
    return false;
}

RemoteKeyDownFacts RemoteKeyEventFilter::facts(const QWidget* focus) {
    return RemoteKeyDownFacts{
        .applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive,
        .focusedSurfaceWindow = focus && RemoteSurfaceWindowMarker::isFocusedSurfaceWindow(focus->window()),
        .editableFocus = isEditable(focus),
        .touchCaptureFocused = focus && focus->property(touchCaptureProperty).toBool(),
        .focusedControls = !RemoteFocusedControls::isEmpty(),
        // The model knows this one itself.
        .keyboardForwardingActive = false,
    };
}

bool RemoteKeyEventFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    // The press goes to the focus widget, or to the window when nothing has
    // focus; its copies on the way up to the parents are the same press.
    const QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : !widget->isWindow()) return false;

    const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
    const RemoteKeyPress press = keyPress(keyEvent);
    // The class name is needed: the new variable hides the function of the same name in its own
    // initialiser.
    const RemoteKeyDownFacts facts = RemoteKeyEventFilter::facts(widget);
    if (type == QEvent::ShortcutOverride) {
        // Only the operator chords are claimed here; every other key is left
        // to the widgets and the menus until it arrives as a KeyPress.
        if (remoteKeyDownDisposition(press, forwardedKeyFromEvent(press), facts) !=
            RemoteKeyDownDisposition::routeAndSwallow) {
            return false;
        }
        // An accepted override tells Qt to skip shortcut matching and deliver the key as a
        // KeyPress, which is where the handler gets it.
        event->accept();
        return true;
    }
    if (!handler_(press, facts)) return false;
    event->accept();
    return true;
}

std::shared_ptr<void> RemoteApplicationKeyMonitoring::install(Handler handler) {
    // The filter has no parent, so the shared pointer is its only owner. Even as shared_ptr<void>
    // it destroys the real type, and the destructor takes the filter off the application.
    return std::make_shared<RemoteKeyEventFilter>(std::move(handler));
}

}  // namespace vesk
