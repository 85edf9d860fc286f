#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include <array>
#endif

class QToolButton;

namespace vesk {

class RemoteGradingRow;
class RemoteSurfaceControlling;

// The "Advanced Color" group: Contrast, Gamma, White Point and Saturation,
// closed each time it is made. Disabled while no checked device is connected.
class RemoteColorControls : public QWidget {
    Q_OBJECT

public:
    explicit RemoteColorControls(RemoteSurfaceControlling& controller, QWidget* parent = nullptr);

    void refresh();
    bool isAdvancedOpen() const;
    void setAdvancedOpen(bool open);
    QToolButton* disclosure() const { return disclosure_; }
    const std::array<RemoteGradingRow*, 4>& rows() const { return rows_; }

private:
    RemoteSurfaceControlling& controller_;
    QToolButton* disclosure_ = nullptr;
    QWidget* body_ = nullptr;
    std::array<RemoteGradingRow*, 4> rows_{};
};

}  // namespace vesk
