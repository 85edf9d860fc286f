#pragma once

#include <QColor>
#include <QWidget>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerCore/Link/ControllerClock.hpp"
#include "Foundation/Scheduler.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceModel/Model/RemoteTransportDockRow.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteTransportDockPresentation.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#endif

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vesk {

class RemoteFlowStrip;

class RemoteAnnouncer;
class RemoteDockButton;
class RemoteFocusedMediaTransport;
class RemoteHoldToConfirmButton;
class RemoteSurfaceControlling;

// The bar along the bottom of the main window from which the operator drives
// the show: the focused device's maps route strip, a status line, the
// keys-paused banner and the dock notice, one next-beat line per command
// target, the transport buttons (Black Out, Skip, hold-to-Restart, Back, GO)
// and the results of the last presses, announced once each settles.
//
// Everything shown is read again from the controller on each of its changes;
// the widgets are kept and updated in place. The focused device is the
// controller's selected device while it is connected.
class RemoteTransportDock final : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        // The maps strip's release hold and Restart's hint.
        std::shared_ptr<Scheduler> scheduler;
        // Times Restart's hold.
        std::shared_ptr<ControllerClock> clock;
        // Where settled press results are said; none says nothing.
        std::shared_ptr<RemoteAnnouncer> announcer;
    };

    RemoteTransportDock(RemoteSurfaceControlling& controller, Parts parts, QWidget* parent = nullptr);
    ~RemoteTransportDock() override;

    // Reads the controller again; its change signal does this.
    void refresh();

    bool appIsActive() const { return appIsActive_; }
    const RemoteTransportDockRow& row() const { return row_; }
    const std::optional<std::string>& pressAnnouncementKey() const { return announcementKey_; }
    RemoteFocusedMediaTransport* mapsStrip() const { return strip_; }
    RemoteHoldToConfirmButton* restartButton() const { return restart_; }
    // The press result's symbol and colour as shown.
    std::string_view pressSymbol() const { return pressSymbol_; }
    const QColor& pressColor() const { return pressColor_; }

    // A press result's tone as a symbol and a colour: pending and neutral in
    // the secondary colour, ok in green, attention in red.
    static std::string_view toneSymbol(RemotePressPresentation::Tone tone);
    static QColor toneColor(RemotePressPresentation::Tone tone, RemoteColorScheme scheme);

private:
    void build();
    void setAppActive(bool active);
    // The status line's content: no device connected, nothing, or a warning.
    struct StatusLine {
        enum class Kind { noDeviceConnected, hidden, warning };
        Kind kind = Kind::hidden;
        std::optional<RemoteTransportDockPresentation::Warning> warning;
        friend bool operator==(const StatusLine&, const StatusLine&) = default;
    };
    // What the widgets were last made from.
    struct Shown {
        RemoteTransportDockReadings readings;
        StatusLine status;
        RemoteColorScheme scheme = RemoteColorScheme::light;
    };
    struct ShownNextBeat {
        RemoteDockNextBeatLine line;
        RemoteColorScheme scheme = RemoteColorScheme::light;
    };

    void refreshStrip(const std::optional<RemotePeer>& focused);
    StatusLine statusLineFor(const std::optional<RemotePeer>& focused, bool anyPeerConnected) const;
    void refreshStatusLine(const StatusLine& status);
    void refreshBanners(const RemoteTransportDockReadings& readings);
    // Whether a line came, went or changed.
    bool refreshNextBeats(const RemoteTransportDockReadings& readings);
    void refreshButtons();
    void refreshResults(const RemoteTransportDockReadings& readings);
    void announceIfSettled(const RemoteTransportDockReadings& readings);
    // Lays out and paints the window's waiting changes now rather than after the rest of this turn.
    void showNow();
    void pressBlackOut();

    RemoteSurfaceControlling& controller_;
    Parts parts_;
    bool appIsActive_ = true;
    RemoteTransportDockRow row_;
    std::optional<std::string> announcementKey_;

    QVBoxLayout* stripSlot_ = nullptr;
    RemoteFocusedMediaTransport* strip_ = nullptr;

    QWidget* statusLine_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;

    QWidget* keysPaused_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* noticeText_ = nullptr;

    RemoteFlowStrip* nextBeats_ = nullptr;
    RemoteKeyedWidgets<std::string, QLabel> nextBeatLines_;
    std::map<std::string, ShownNextBeat, std::less<>> nextBeatLinesShown_;
    std::optional<Shown> shown_;

    RemoteDockButton* blackOut_ = nullptr;
    RemoteDockButton* skip_ = nullptr;
    RemoteHoldToConfirmButton* restart_ = nullptr;
    RemoteDockButton* back_ = nullptr;
    RemoteDockButton* go_ = nullptr;

    QLabel* takeLine_ = nullptr;
    QWidget* pressBlock_ = nullptr;
    QLabel* pressIcon_ = nullptr;
    QLabel* pressHeadline_ = nullptr;
    QVBoxLayout* pressLinesColumn_ = nullptr;
    std::vector<QLabel*> pressLines_;
    std::string_view pressSymbol_;
    QColor pressColor_;
};

}  // namespace vesk
