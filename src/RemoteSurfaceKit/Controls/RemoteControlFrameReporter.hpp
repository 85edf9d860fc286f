#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#ifndef Q_MOC_RUN
#include <functional>
#include <optional>
#include <vector>
#endif

class QWidget;

namespace vesk {

enum class RemoteControlPanelSection;

// Where a host wants to learn that section headers and the black-out button
// sit, in the controls pane's coordinates. The main window passes neither.
struct RemoteControlSectionFrameReport {
    std::function<void(RemoteControlPanelSection, const QRect&)> header;
    std::function<void(const QRect&)> blackout;
};

// Tells a callback the frame of one or more widgets (their united rectangle)
// in the coordinates of the controls pane that holds them: once when they
// come on screen, and again whenever the frame changes — a move or resize of
// the widgets or of any parent up to the pane, scrolling included. Several
// changes in one turn of the event loop give one report.
class RemoteControlFrameReporter : public QObject {
    Q_OBJECT

public:
    using Report = std::function<void(const QRect&)>;

    // With no report nothing is watched or measured and null is returned;
    // otherwise the reporter is a child of the first widget.
    static RemoteControlFrameReporter* attach(std::vector<QWidget*> widgets, Report report);

    // The object name of the pane whose coordinates frames are measured in.
    static constexpr const char* paneName = "RemoteControlsPanel";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RemoteControlFrameReporter(std::vector<QWidget*> widgets, Report report);
    void watchAncestors();
    void scheduleMeasure();
    void measure();

    std::vector<QPointer<QWidget>> widgets_;
    std::vector<QPointer<QWidget>> watched_;
    Report report_;
    std::optional<QRect> reported_;
    bool measurePending_ = false;
};

}  // namespace vesk
