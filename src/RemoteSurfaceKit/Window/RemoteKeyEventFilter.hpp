#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Monitor/RemoteStreamTouchCaptureView.hpp"
#include "RemoteSurfaceModel/Commands/RemoteKeyPress.hpp"
#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"
#include "RemoteSurfaceModel/Model/RemoteKeyMonitoring.hpp"

#include <memory>
#endif

class QKeyEvent;
class QWidget;

namespace vesk {

// The operator's key monitor: an application event filter that hands every
// key press to the model's routing, once, with what the window knows about
// where the press landed, and swallows it when the routing says so.
//
// A press reaches Qt first as a ShortcutOverride (is any focused widget
// taking this key before the menus' shortcuts?) and then as a KeyPress; both
// pass each widget from the focus widget up to its window. The filter looks
// only at the focus widget's copy, so each press is seen once of each kind.
// The four operator chords are taken at the ShortcutOverride, so that a menu
// action with the same shortcut (the Beats menu) does not fire as well, and
// routed at the KeyPress.
class RemoteKeyEventFilter final : public QObject {
    Q_OBJECT

public:
    // A widget with this dynamic property set to true is a monitor tile's
    // touch capture: with forwarding off it keeps the arrows and Return.
    static constexpr const char* touchCaptureProperty = RemoteStreamTouchCaptureView::focusProperty;

    explicit RemoteKeyEventFilter(RemoteKeyMonitoring::Handler handler, QObject* parent = nullptr);
    ~RemoteKeyEventFilter() override;

    // The press as the routing reads it: Shift, Ctrl, Alt and Super, and
    // nothing of the keypad or the AltGr group.
    static RemoteKeyPress keyPress(const QKeyEvent& event);
    // What the window knows of a press at this focus widget.
    static RemoteKeyDownFacts facts(const QWidget* focus);
    // An enabled text or spin field the operator can type into.
    static bool isEditable(const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RemoteKeyMonitoring::Handler handler_;
};

// The live key monitoring: each install puts a filter on the application.
class RemoteApplicationKeyMonitoring final : public RemoteKeyMonitoring {
public:
    std::shared_ptr<void> install(Handler handler) override;
};

}  // namespace vesk
