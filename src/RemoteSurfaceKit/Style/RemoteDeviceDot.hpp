#pragma once

#include <QColor>
#include <QWidget>

namespace vesk {

// The small round dot in a device's colour that rows and tiles show beside its
// name. A tile's dot, drawn over pictures and light fills, may carry a faint rim
// in the light scheme so that a pale device colour still reads as a dot.
class RemoteDeviceDot final : public QWidget {
public:
    enum class Rim { none, onLightScheme };

    RemoteDeviceDot(int diameter, Rim rim, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Rim rim_;
    QColor color_;
};

}  // namespace vesk
