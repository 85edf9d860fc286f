#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteControlsPresentation.hpp"

#include <functional>
#endif

class QPushButton;

namespace vesk {

class RemoteContentUnavailableView;

// A state of the controls pane that offers no controls: the shared
// content-unavailable view with at most one action button. A relay device that
// is not connected is told what to do about it here too.
class RemoteStatePlaceholder : public QWidget {
    Q_OBJECT

public:
    RemoteStatePlaceholder(const RemoteControlsContext& context, QWidget* parent = nullptr);

    void present(const RemoteControlsPlaceholder& placeholder);
    // Called when the button is pressed.
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    QString title() const;
    QString description() const;
    QPushButton* button() const { return button_; }

private:
    RemoteContentUnavailableView* view_ = nullptr;
    QPushButton* button_ = nullptr;
    std::function<void()> action_;
};

// The title row of a pane: a symbol and title, 32 points tall.
class RemotePanelHeader : public QWidget {
    Q_OBJECT

public:
    RemotePanelHeader(const QString& title, std::string_view systemImage, const RemoteControlsContext& context,
                      QWidget* parent = nullptr);
};

}  // namespace vesk
