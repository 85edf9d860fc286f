#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QString>

#include <optional>

class QLabel;
class QPainter;
class QRectF;

namespace vesk {

// The bordered plate of the dock's buttons, tinted when given a tint, quieter
// when disabled; also behind the hold-to-confirm button.
// The plate's fill, which may be translucent over the window.
QColor remoteDockPlateFill(const QWidget& widget, const std::optional<QColor>& tint, bool pressed, bool enabled);
void paintRemoteDockPlate(QPainter& painter, const QRectF& bounds, const QWidget& widget,
                          const std::optional<QColor>& tint, bool pressed, bool enabled);
// The focus ring drawn over a focused dock button.
void paintRemoteDockFocusRing(QPainter& painter, const QRectF& bounds, const QWidget& widget);

// A dock button whose content is a title over an optional second line, both
// filling the button's width, and whose screen-reader label, value and hint
// are its own rather than its visible text. The look is painted by the dock
// (`Look`): bordered, tinted, filled or the GO plate.
class RemoteDockButton final : public QPushButton {
    Q_OBJECT

public:
    enum class Look { bordered, filled, go };

    RemoteDockButton(const QString& title, const QFont& titleFont, std::optional<QFont> detailFont,
                     QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Shown on one line, elided in the middle (or at the end) when it does not fit.
    // The second line: cut at its end, at a word boundary, so that what shows
    // reads as whole words ("3 checked devices…", never "3 checked d…ces").
    void setDetail(const QString& detail);
    QString title() const;
    const QString& detail() const { return detail_; }
    // The second line as drawn.
    QString shownDetail() const;

    // Bordered with an optional tint; filled with the tint; or the GO plate,
    // amber when `amber`.
    void setLook(Look look, std::optional<QColor> tint = std::nullopt, bool amber = false);
    Look look() const { return look_; }
    const std::optional<QColor>& tint() const { return tint_; }
    bool isAmber() const { return amber_; }

    void setAccessibilityLabel(const QString& label);
    void setAccessibilityValue(const QString& value);
    void setAccessibilityHint(const QString& hint);
    const QString& accessibilityLabel() const { return accessibilityLabel_; }
    const QString& accessibilityValue() const { return accessibilityValue_; }
    const QString& accessibilityHint() const { return accessibilityHint_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshTitle();
    void refreshDetail();
    void refreshColors();

    QLabel* title_ = nullptr;
    QString titleText_;
    QFont titleFont_;
    QLabel* detailLabel_ = nullptr;
    QString detail_;
    Look look_ = Look::bordered;
    std::optional<QColor> tint_;
    bool amber_ = false;
    QString accessibilityLabel_;
    QString accessibilityValue_;
    QString accessibilityHint_;
};

}  // namespace vesk
