#pragma once

#include <QAbstractButton>
#include <QPointer>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Window/RemoteConnectionPopover.hpp"

#include <functional>
#endif

class QLabel;

namespace vesk {

class RemoteConnectionStatusMark;
class RemoteSurfaceControlling;

// The toolbar control that says at a glance how this computer reaches its
// devices and how many relay join requests wait; pressing it opens the
// connection popover. The host owns the presented flag: it may set it
// (`setPresented`) and follows it through `presentedChanged`, which also tells
// of the popover closing on its own.
class RemoteConnectionPill final : public QAbstractButton {
    Q_OBJECT

public:
    // Asking the operator's attention when a join request arrives in the background.
    struct Attention {
        std::function<bool()> isApplicationActive;
        std::function<void(QWidget* window)> request;
        // The application's own: its active state and QApplication::alert.
        static Attention live();
    };

    RemoteConnectionPill(RemoteSurfaceControlling& controller, RemoteConnectionPopover::Options popoverOptions,
                         Attention attention = Attention::live(), QWidget* parent = nullptr);
    ~RemoteConnectionPill() override;

    bool isPresented() const { return presented_; }
    void setPresented(bool presented);
    // The open popover, or none.
    RemoteConnectionPopover* popover() const { return popover_; }
    // The shared one-second tick, handed on to the open popover.
    void secondTick();
    // Re-reads the controller; done on every change it publishes.
    void refresh();

    QSize sizeHint() const override;

    // What the pill shows, for tests: whether the spinner stands in for the dot,
    // and the pending count (0 when the count label is hidden).
    bool showsSpinner() const;
    int shownPendingCount() const { return shownPending_; }

signals:
    void presentedChanged(bool presented);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void popoverClosed();

    RemoteSurfaceControlling& controller_;
    const RemoteConnectionPopover::Options popoverOptions_;
    const Attention attention_;
    bool presented_ = false;
    int lastPending_ = 0;
    int shownPending_ = 0;

    RemoteConnectionStatusMark* mark_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* pending_ = nullptr;
    QLabel* pendingCount_ = nullptr;
    QLabel* chevron_ = nullptr;
    QPointer<RemoteConnectionPopover> popover_;
};

}  // namespace vesk
