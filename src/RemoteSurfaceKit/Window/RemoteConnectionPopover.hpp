#pragma once

#include <QFrame>

#ifndef Q_MOC_RUN
#include "Foundation/Scheduler.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceKit/Window/RemoteRelayRoomSection.hpp"
#include "RemoteSurfaceModel/Model/RemoteRelayReleasePolicy.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteConnectionSummary.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>
#endif

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class RemoteConnectionStatusMark;
class RemoteSurfaceControlling;

// The popover under the connection pill: the connection in words, the join
// requests waiting for approval, the relay room, Reconnect or Rescan, and a
// short diagnostics report for the clipboard. A `Qt::Popup`: a click outside
// closes it, and every way of closing it is told by `closed()`.
class RemoteConnectionPopover final : public QFrame {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 360;
    // How long Copy Diagnostics reads "Copied", in seconds.
    static constexpr double copiedInterval = 1.5;

    struct Options {
        // "Copied" and the relay room's expiry refresh.
        std::shared_ptr<Scheduler> scheduler;
        // Whether the relay may be offered at all: by default, whether the built-in endpoint is usable.
        bool relayAvailable = RemoteRelayReleasePolicy::isRelayAvailable();
        RemoteRelayRoomSection::Clocks clocks() const { return {scheduler, now, calendar}; }
        // The application's wall clock.
        std::function<RemoteRelayRoomSection::Date()> now;
        RelayExpiryCalendar calendar = RelayExpiryCalendar::current();
    };

    RemoteConnectionPopover(RemoteSurfaceControlling& controller, Options options, QWidget* parent = nullptr);
    ~RemoteConnectionPopover() override;

    // Opens under `anchor`, centred on it and kept on its screen.
    void presentUnder(QWidget* anchor);
    // The shared one-second tick.
    void secondTick();
    // Re-reads the controller; done on every change it publishes.
    void refresh();

    void copyDiagnostics();
    bool copiedDiagnostics() const { return copiedDiagnostics_; }
    // The relay room section, when the popover shows one.
    RemoteRelayRoomSection* relayRoomSection() const { return relaySection_; }

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    class RequestCard;

    void buildHeader(QVBoxLayout* layout);
    void buildApprovals(QVBoxLayout* layout);
    void buildActions(QVBoxLayout* layout);
    void buildDiagnostics(QVBoxLayout* layout);
    void refreshApprovals();
    void refreshDiagnostics();
    void reconnect();
    void fitHeight();
    void settleCopied();

    RemoteSurfaceControlling& controller_;
    const Options options_;
    bool copiedDiagnostics_ = false;
    bool diagnosticsExpanded_ = false;
    bool closedTold_ = false;

    RemoteConnectionStatusMark* headerDot_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* attempt_ = nullptr;
    QWidget* relayDivider_ = nullptr;
    RemoteRelayRoomSection* relaySection_ = nullptr;
    QWidget* approvalsDivider_ = nullptr;
    QWidget* approvals_ = nullptr;
    QScrollArea* approvalsScroll_ = nullptr;
    QWidget* cardList_ = nullptr;
    QVBoxLayout* cardLayout_ = nullptr;
    RemoteKeyedWidgets<std::string, RequestCard> cards_;
    QPushButton* reconnect_ = nullptr;
    QPushButton* copy_ = nullptr;
    QToolButton* diagnosticsToggle_ = nullptr;
    QWidget* diagnosticsBody_ = nullptr;
    QVBoxLayout* diagnosticsLayout_ = nullptr;
    std::vector<QLabel*> diagnosticLabels_;
    std::vector<std::shared_ptr<Cancellable>> copiedResets_;
    QMetaObject::Connection changes_;
};

}  // namespace vesk
