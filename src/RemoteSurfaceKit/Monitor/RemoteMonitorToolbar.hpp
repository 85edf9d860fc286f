#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace vesk {

// The tile-size strip above the grid: a slider from 180 to the largest width
// the pane's height allows (at most 560), the width in force, and Fit, which
// asks for the width at which two tiles share a row. It only shows numbers
// the pane computes; a change goes to the pane, which stores it.
class RemoteMonitorToolbar final : public QWidget {
public:
    using WidthChosen = std::function<void(double)>;

    explicit RemoteMonitorToolbar(WidthChosen chosen, QWidget* parent = nullptr);

    void setWidths(double maximumTileWidth, double fitTileWidth, double tileWidth);

    QSlider* slider() const { return slider_; }
    QPushButton* fitButton() const { return fit_; }
    QString valueText() const;
    bool showsTitleText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTitle();

    WidthChosen chosen_;
    double fitTileWidth_ = 180;
    QLabel* titleIcon_ = nullptr;
    QLabel* titleText_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
    QPushButton* fit_ = nullptr;
};

}  // namespace vesk
