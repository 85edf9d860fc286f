#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>

class QPainter;

namespace vesk {

// The compact icon button of bars and pads: a 32 × 30 rounded plate behind
// the label, the tint at 0.22 (0.32 pressed), or the secondary colour at 0.15
// (0.24) without one; the whole at 0.82 while pressed and 0.7 when disabled.
namespace RemoteCompactButtonStyle {

inline constexpr double plateWidth = 32;
inline constexpr double plateHeight = 30;
inline constexpr double plateRadius = 6;

QColor plateColor(const std::optional<QColor>& tint, bool pressed);
// The label's colour: the tint, else the primary colour.
QColor labelColor(const std::optional<QColor>& tint);
double opacity(bool pressed, bool enabled);
// The plate, centred in `bounds`, drawn at the style's opacity.
void paintPlate(QPainter& painter, const QRectF& bounds, const std::optional<QColor>& tint, bool pressed, bool enabled);

}  // namespace RemoteCompactButtonStyle

// A symbol in a fixed 44 × 44 square, in the compact style; its help text is
// its tooltip and accessibility name, its identifier its object name.
class RemoteBarButton final : public QAbstractButton {
public:
    static constexpr int side = 44;

    RemoteBarButton(std::string systemName, const QString& help, const QString& identifier,
                    std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);

    void setTint(std::optional<QColor> tint);
    const std::string& systemName() const { return systemName_; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string systemName_;
    std::optional<QColor> tint_;
};

// The transport dock's GO button: green, or amber when the next beat waits;
// a quiet plate while disabled.
namespace RemoteGoButtonStyle {

inline constexpr double cornerRadius = 8;

QColor labelColor(bool enabled, bool amber);
QColor backgroundColor(bool enabled, bool amber, bool pressed);
void paintBackground(QPainter& painter, const QRectF& bounds, bool enabled, bool amber, bool pressed);

}  // namespace RemoteGoButtonStyle

}  // namespace vesk
