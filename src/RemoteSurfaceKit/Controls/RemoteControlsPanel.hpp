#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteControlsPresentation.hpp"
#include "RemoteSurfaceModel/Model/RemoteInspectorExtensionContext.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <functional>
#include <memory>
#endif

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vesk {

class RemoteControlStack;
class RemoteStatePlaceholder;
class RemoteSurfaceControlling;

// The right-hand "Controls" pane. It looks at the selected device and shows
// either the control sections that act on the checked devices or a
// placeholder that names why not, with the one action the operator can take
// (connect, try again). It calls no operation but the selected device's reconnect.
class RemoteControlsPanel : public QWidget {
    Q_OBJECT

public:
    // An extension section for the selected device, or none.
    using InspectorSection = std::function<QWidget*(const RemotePeer&, QWidget* parent)>;
    // An extension section that commands the checked devices through the context it is given, or none.
    using CheckedInspectorSection =
        std::function<QWidget*(const RemotePeer&, const RemoteInspectorExtensionContext&, QWidget* parent)>;

    RemoteControlsPanel(RemoteSurfaceControlling& controller, RemoteControlsContext context, QWidget* parent = nullptr);
    ~RemoteControlsPanel() override;

    // Either takes effect when the ready state next begins or the selection next changes.
    void setInspectorSections(InspectorSection sections) { inspectorSections_ = std::move(sections); }
    void setCheckedInspectorSections(CheckedInspectorSection sections) {
        checkedInspectorSections_ = std::move(sections);
    }

    // Re-reads the controller; the pane does so on every change it tells.
    void refresh();

    const RemoteControlsPanelState& state() const { return state_; }
    // Present in the ready state only.
    RemoteControlStack* stack() const { return stack_; }
    QLabel* targetHeader() const { return targetHeader_; }
    RemoteStatePlaceholder* placeholder() const { return placeholder_; }
    RemoteStatePlaceholder* noSelection() const { return noSelection_; }
    const RemoteControlsContext& context() const { return context_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enterReady();
    void leaveReady();
    void buildExtensions(const RemotePeer& selected);
    void dropExtensions();
    void sizeContent();

    RemoteSurfaceControlling& controller_;
    RemoteControlsContext context_;
    RemoteControlsPanelState state_;
    InspectorSection inspectorSections_;
    CheckedInspectorSection checkedInspectorSections_;
    QStackedWidget* body_ = nullptr;
    RemoteStatePlaceholder* noSelection_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* targetHeader_ = nullptr;
    RemoteControlStack* stack_ = nullptr;
    // The extension sections and the device they were made for.
    QWidget* extension_ = nullptr;
    QWidget* checkedExtension_ = nullptr;
    std::string extensionPeerID_;
    RemoteStatePlaceholder* placeholder_ = nullptr;
};

}  // namespace vesk
