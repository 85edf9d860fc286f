#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlsPresentation.hpp"

#include <functional>
#endif

class QLabel;
class QPushButton;

namespace vesk {

// A content-unavailable placeholder: a symbol and title, a description and at
// most one action button, centred. Also the relay recovery panel's body.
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
    const RemoteControlsContext& context_;
    std::string symbol_;
    QLabel* symbolLabel_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QPushButton* button_ = nullptr;
    std::function<void()> action_;
};

// A relay device that is not connected: what to do about it, at least 250 points tall.
class RemoteRelayRecoveryPanel : public RemoteStatePlaceholder {
    Q_OBJECT

public:
    using RemoteStatePlaceholder::RemoteStatePlaceholder;
};

// The title row of a pane: a symbol and title, 32 points tall.
class RemotePanelHeader : public QWidget {
    Q_OBJECT

public:
    RemotePanelHeader(const QString& title, std::string_view systemImage, const RemoteControlsContext& context,
                      QWidget* parent = nullptr);
};

}  // namespace vesk
