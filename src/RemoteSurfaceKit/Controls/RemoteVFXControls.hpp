#pragma once

#include <QColor>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceModel/Commands/RemoteSendCoalescer.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#endif

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace vesk {

class RemoteSurfaceControlling;

// The "VFX Plate" group of the scene safety section: markers, proximity, the
// background preset or a custom colour, the marker's shape, colour and size.
// Every edit goes to the model at once except the marker size, which a drag
// sends through a send coalescer: the model sends VFX settings unthrottled,
// and a relay room refuses a burst of them.
class RemoteVFXControls : public QWidget {
    Q_OBJECT

public:
    RemoteVFXControls(RemoteSurfaceControlling& controller, const RemoteControlsContext& context,
                      QWidget* parent = nullptr);
    ~RemoteVFXControls() override;

    void refresh(bool isActive);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    // The background menu's items, in order, and the selected one.
    std::vector<QString> backgroundItems() const;
    QString selectedBackground() const;
    // The menu's choice by position (a preset, or the trailing "Custom").
    void chooseBackground(int index);
    // A colour picked in the "Custom background" or "Marker Color" picker.
    void pickBackground(const QColor& color);
    void pickMarkerColor(const QColor& color);

    QToolButton* header() const { return header_; }
    QSlider* sizeSlider() const { return size_; }
    QString sizeReadout() const;
    QPushButton* markerColorButton() const { return markerColor_; }
    QCheckBox* markersSwitch() const { return markers_; }
    QLabel* mixedNote() const { return mixedNote_; }
    RemoteSendCoalescer& sizeCoalescer() { return *sizeCoalescer_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void apply(const WireVFXSettings& settings);
    void showSize();

    RemoteSurfaceControlling& controller_;
    std::unique_ptr<RemoteSendCoalescer> sizeCoalescer_;
    std::optional<std::vector<std::string>> lastTargets_;
    bool expanded_ = false;
    bool refreshing_ = false;
    QToolButton* header_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* mixedNote_ = nullptr;
    QCheckBox* markers_ = nullptr;
    QCheckBox* proximity_ = nullptr;
    QLabel* swatch_ = nullptr;
    QComboBox* background_ = nullptr;
    QPushButton* backgroundColor_ = nullptr;
    std::array<QToolButton*, 3> shapes_{};
    QPushButton* markerColor_ = nullptr;
    QSlider* size_ = nullptr;
    QLabel* sizeReadout_ = nullptr;
    std::optional<WireColorRGBA> shownBackground_;
    std::optional<WireColorRGBA> shownMarkerColor_;
};

}  // namespace vesk
