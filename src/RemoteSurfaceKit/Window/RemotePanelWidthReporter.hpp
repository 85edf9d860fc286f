#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#endif

namespace vesk {

// Remembers a side pane's width as the operator drags the split: each width
// change after the first (the width the pane is first shown with is never
// stored) that lies within a point of the range is clamped and written under
// the key half a second after the last change of a burst. Widths further out
// (the window pushing the pane past its bounds) are ignored, not clamped. A
// pending write runs as scheduled even when the reporter stops recording or
// goes away.
class RemotePanelWidthReporter final : public QObject {
    Q_OBJECT

public:
    static constexpr double writeDelaySeconds = 0.5;

    struct Config {
        std::string storageKey;
        double minimum = 0;
        double maximum = 0;
        // Records only while this holds.
        std::function<bool()> isVisible;
    };

    RemotePanelWidthReporter(QWidget* pane, Config config, std::shared_ptr<UserDefaults> defaults,
                             std::shared_ptr<Scheduler> scheduler);

    // One width the pane took; the first one only sets where changes start from.
    void widthDidChange(double width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> pane_;
    Config config_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<Scheduler> scheduler_;
    std::optional<double> lastWidth_;
    std::shared_ptr<Cancellable> pendingWrite_;
};

}  // namespace vesk
