#include "RemoteSurfaceKit/Dock/RemoteDockButton.hpp"

#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteButtonStyles.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

constexpr int contentMinimumHeight = 60;
constexpr double plateRadius = 6;

class RemoteDockButtonAccessible final : public QAccessibleWidget {
public:
    explicit RemoteDockButtonAccessible(RemoteDockButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && button() != nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (!button()) return QAccessibleWidget::text(kind);
        switch (kind) {
            case QAccessible::Name:
                return button()->accessibilityLabel();
            case QAccessible::Value:
                return button()->accessibilityValue();
            case QAccessible::Description:
                return button()->accessibilityHint();
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && button() && button()->isEnabled()) button()->click();
    }

private:
    // Null while the button is being torn down: a screen reader may still read the element then.
    RemoteDockButton* button() const { return qobject_cast<RemoteDockButton*>(widget()); }
};

QAccessibleInterface* dockButtonAccessibleFactory(const QString& key, QObject* object) {
    if (key != QLatin1String(RemoteDockButton::staticMetaObject.className())) return nullptr;
    auto* button = qobject_cast<RemoteDockButton*>(object);
    return button ? new RemoteDockButtonAccessible(button) : nullptr;
}

QLabel* contentLabel(const QFont& font, QWidget* parent) {
    auto* label = remotePlainLabel(parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

QColor remoteDockPlateFill(const QWidget& widget, const std::optional<QColor>& tint, bool pressed, bool enabled) {
    QColor fill = tint ? remoteWithOpacity(*tint, pressed ? 0.42 : 0.3)
                       : remoteControlBackgroundColor(remoteColorScheme(&widget));
    if (!tint && pressed) fill = fill.lighter(130);
    if (!enabled) fill = remoteWithOpacity(fill, 0.5);
    return fill;
}

void paintRemoteDockPlate(QPainter& painter, const QRectF& bounds, const QWidget& widget,
                          const std::optional<QColor>& tint, bool pressed, bool enabled) {
    const RemoteColorScheme scheme = remoteColorScheme(&widget);
    QPainterPath plate;
    plate.addRoundedRect(bounds, plateRadius, plateRadius);
    painter.fillPath(plate, remoteDockPlateFill(widget, tint, pressed, enabled));
    QColor border = tint ? remoteWithOpacity(*tint, 0.7)
                         : remoteWithOpacity(remoteForegroundColor(RemoteForeground::secondary, scheme), 0.45);
    if (!enabled) border = remoteWithOpacity(border, 0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(plate);
}

void paintRemoteDockFocusRing(QPainter& painter, const QRectF& bounds, const QWidget& widget) {
    painter.setPen(QPen(remoteAccentColor(remoteColorScheme(&widget)), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), plateRadius, plateRadius);
}

RemoteDockButton::RemoteDockButton(const QString& title, const QFont& titleFont, std::optional<QFont> detailFont,
                                   QWidget* parent)
    : QPushButton(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(dockButtonAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(2);
    layout->addStretch(1);
    titleFont_ = titleFont;
    title_ = contentLabel(titleFont, this);
    layout->addWidget(title_);
    if (detailFont) {
        detailLabel_ = contentLabel(*detailFont, this);
        layout->addWidget(detailLabel_);
    }
    layout->addStretch(1);
    setTitle(title);
    refreshColors();
}

void RemoteDockButton::setTitle(const QString& title) {
    if (title == titleText_) return;
    titleText_ = title;
    if (accessibilityLabel_.isEmpty()) setAccessibleName(title);
    refreshTitle();
}

QString RemoteDockButton::title() const {
    return titleText_;
}

void RemoteDockButton::setDetail(const QString& detail) {
    if (detail == detail_) return;
    detail_ = detail;
    refreshDetail();
}

void RemoteDockButton::setLook(Look look, std::optional<QColor> tint, bool amber) {
    if (look == look_ && tint == tint_ && amber == amber_) return;
    look_ = look;
    tint_ = std::move(tint);
    amber_ = amber;
    refreshColors();
    update();
}

void RemoteDockButton::setAccessibilityLabel(const QString& label) {
    accessibilityLabel_ = label;
    setAccessibleName(label);
}

void RemoteDockButton::setAccessibilityValue(const QString& value) {
    if (value == accessibilityValue_) return;
    accessibilityValue_ = value;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
}

void RemoteDockButton::setAccessibilityHint(const QString& hint) {
    accessibilityHint_ = hint;
    setAccessibleDescription(hint);
}

QSize RemoteDockButton::sizeHint() const {
    QSize hint = layout()->sizeHint();
    hint.setHeight(std::max(hint.height(), contentMinimumHeight + 12));
    return hint;
}

QSize RemoteDockButton::minimumSizeHint() const {
    return {60, contentMinimumHeight + 12};
}

void RemoteDockButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    switch (look_) {
        case Look::go:
            RemoteGoButtonStyle::paintBackground(painter, bounds, enabled, amber_, pressed);
            break;
        case Look::filled: {
            QPainterPath plate;
            plate.addRoundedRect(bounds, plateRadius, plateRadius);
            const QColor fill = tint_.value_or(remoteAccentColor(remoteColorScheme(this)));
            painter.fillPath(plate, pressed ? fill.darker(115) : fill);
            break;
        }
        case Look::bordered:
            paintRemoteDockPlate(painter, bounds, *this, tint_, pressed, enabled);
            break;
    }
    if (hasFocus()) paintRemoteDockFocusRing(painter, bounds, *this);
}

void RemoteDockButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    refreshTitle();
    refreshDetail();
}

void RemoteDockButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) refreshColors();
}

void RemoteDockButton::refreshTitle() {
    // One line: the title shrinks to 85 % of its size before it is cut short.
    const int width = std::max(0, contentsRect().width() - 20);
    QFont font = titleFont_;
    if (QFontMetrics(font).horizontalAdvance(titleText_) > width) {
        font.setPixelSize(std::max(1, static_cast<int>(titleFont_.pixelSize() * 0.85)));
    }
    title_->setFont(font);
    title_->setText(QFontMetrics(font).elidedText(titleText_, Qt::ElideRight, width));
}

void RemoteDockButton::refreshDetail() {
    if (!detailLabel_) return;
    const int width = std::max(0, contentsRect().width() - 20);
    detailLabel_->setText(remoteElidedAtWordBoundary(QFontMetrics(detailLabel_->font()), detail_, width));
}

QString RemoteDockButton::shownDetail() const {
    return detailLabel_ ? detailLabel_->text() : QString();
}

void RemoteDockButton::refreshColors() {
    const RemoteColorScheme scheme = remoteColorScheme(this);
    QColor text;
    switch (look_) {
        case Look::go:
            text = RemoteGoButtonStyle::labelColor(isEnabled(), amber_);
            break;
        case Look::filled:
            text = Qt::white;
            break;
        case Look::bordered:
            text = remoteForegroundColor(RemoteForeground::primary, scheme);
            break;
    }
    if (!isEnabled() && look_ != Look::go) text = remoteWithOpacity(text, 0.45);
    for (QLabel* label : {title_, detailLabel_}) {
        if (!label) continue;
        setRemoteTextColor(label, text);
    }
}

}  // namespace vesk
