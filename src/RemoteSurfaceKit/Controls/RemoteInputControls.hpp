/*
 * Declares a widget that shows and switches four input settings which live in the controller. The
 * Row enum ties the parts together: its values index rows_ and serve as arguments to the
 * accessors. Changes to the settings from elsewhere appear only after refresh() is called.
 */
#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteControlsPresentation.hpp"

#include <array>
#endif

class QCheckBox;
class QLabel;
class QPushButton;

namespace vesk {

class RemoteControlSection;
class RemoteSurfaceControlling;

// The "Input" section: keyboard and touch forwarding, sound and keyboard
// clicks, with the nearby-only note and the keyboard banner under it.
class RemoteInputControls : public QWidget {
    Q_OBJECT

public:
    RemoteInputControls(RemoteSurfaceControlling& controller, const RemoteControlsContext& context,
                        QWidget* parent = nullptr);

    void refresh();
    // Static, so the readings can be taken without building the widget.
    static RemoteInputReadings read(const RemoteSurfaceControlling& controller);

    RemoteControlSection* section() const { return section_; }
    // The row must be one of the Row values, as the index is not checked.
    QCheckBox* toggle(int row) const { return rows_[static_cast<std::size_t>(row)].toggle; }
    QLabel* rowLabel(int row) const { return rows_[static_cast<std::size_t>(row)].label; }
    QLabel* note() const { return note_; }
    QWidget* banner() const { return banner_; }

    // Unscoped on purpose of use: the values convert to int for toggle() and rowLabel() and index
    // rows_ directly.
    enum Row { keyboard, touch, sound, keyboardClicks };

private:
    struct ToggleRow {
        QWidget* row = nullptr;
        QLabel* symbol = nullptr;
        QLabel* label = nullptr;
        // The key of the pixmap last drawn, which lets showRow() skip drawing the same symbol
        // again.
        std::string shownSymbol;
        QCheckBox* toggle = nullptr;
    };
    void showRow(ToggleRow& row, const RemoteInputRowPresentation& presentation);

    // Not owned, like the context below; both must outlive the widget.
    RemoteSurfaceControlling& controller_;
    const RemoteControlsContext& context_;
    RemoteControlSection* section_ = nullptr;
    std::array<ToggleRow, 4> rows_{};
    QLabel* note_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
};

}  // namespace vesk
