#include "RemoteSurfaceKit/Monitor/RemoteMonitorToolbar.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteMonitorGeometry.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace vesk {

namespace {

QString toolbarPoints(int width) {
    return QStringLiteral("%1 points").arg(width);
}

// The slider reads its width in points to assistive technology.
class RemoteTileSizeSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit RemoteTileSizeSliderAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return toolbarPoints(slider()->value());
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return slider()->value(); }
    // As a drag would: the pane hears it and stores the width.
    void setCurrentValue(const QVariant& value) override {
        slider()->setSliderPosition(value.toInt());
        slider()->triggerAction(QAbstractSlider::SliderMove);
    }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

QAccessibleInterface* remoteTileSizeSliderFactory(const QString&, QObject* object) {
    if (object && object->objectName() == remoteAXID(RemoteAXID::Monitor::tileSize) && object->isWidgetType()) {
        if (auto* slider = qobject_cast<QSlider*>(object)) return new RemoteTileSizeSliderAccessible(slider);
    }
    return nullptr;
}

}  // namespace

RemoteMonitorToolbar::RemoteMonitorToolbar(WidthChosen chosen, QWidget* parent)
    : QWidget(parent), chosen_(std::move(chosen)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(remoteTileSizeSliderFactory);
        return true;
    }();
    (void)factoryInstalled;
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    row->addStretch();

    const QColor secondary = remoteForegroundColor(RemoteForeground::secondary);
    auto* title = new QHBoxLayout;
    title->setSpacing(4);
    titleIcon_ = new QLabel(this);
    titleIcon_->setPixmap(RemoteSymbolIcons::pixmap("rectangle.expand.vertical", secondary, 14, devicePixelRatioF()));
    title->addWidget(titleIcon_);
    titleText_ = new QLabel(QStringLiteral("Tile Size"), this);
    titleText_->setFont(remoteFont(RemoteTextStyle::callout));
    setRemoteTextColor(titleText_, secondary);
    title->addWidget(titleText_);
    row->addLayout(title);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(remoteAXID(RemoteAXID::Monitor::tileSize));
    slider_->setMinimumWidth(80);
    slider_->setMaximumWidth(150);
    slider_->setToolTip(QStringLiteral("Resize device monitors"));
    slider_->setAccessibleName(QStringLiteral("Tile size"));
    slider_->setRange(static_cast<int>(RemoteMonitorSizing::minimumTileWidth),
                      static_cast<int>(RemoteMonitorSizing::maximumTileWidth));
    // Only the operator's moves are stored; the pane's own updates are not.
    connect(slider_, &QSlider::actionTriggered, this, [this] {
        const int position = slider_->sliderPosition();
        value_->setText(QString::number(position));
        if (chosen_) chosen_(position);
    });
    row->addWidget(slider_);

    value_ = new QLabel(this);
    value_->setFont(remoteMonospacedDigitFont(RemoteTextStyle::callout));
    setRemoteTextColor(value_, secondary);
    value_->setFixedWidth(28);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value_);

    fit_ = new QPushButton(QStringLiteral("Fit"), this);
    fit_->setToolTip(QStringLiteral("Fit device tiles to the monitor pane"));
    fit_->setAutoDefault(false);
    connect(fit_, &QPushButton::clicked, this, [this] {
        if (chosen_) chosen_(fitTileWidth_);
    });
    row->addWidget(fit_);
    row->addSpacing(8);
    row->addStretch();
}

void RemoteMonitorToolbar::setWidths(double maximumTileWidth, double fitTileWidth, double tileWidth) {
    fitTileWidth_ = fitTileWidth;
    const QSignalBlocker blocker(slider_);
    slider_->setRange(static_cast<int>(RemoteMonitorSizing::minimumTileWidth),
                      static_cast<int>(std::min(RemoteMonitorSizing::maximumTileWidth, maximumTileWidth)));
    slider_->setValue(static_cast<int>(tileWidth));
    value_->setText(QString::number(static_cast<int>(tileWidth)));
}

QString RemoteMonitorToolbar::valueText() const {
    return value_->text();
}

bool RemoteMonitorToolbar::showsTitleText() const {
    return !titleText_->isHidden();
}

void RemoteMonitorToolbar::updateTitle() {
    // The words go first when the strip is narrow; the symbol stays.
    const int needed = 16 * 2 + 14 + 4 + titleText_->sizeHint().width() + 12 + slider_->minimumWidth() + 12 + 28 + 12 +
                       fit_->sizeHint().width() + 8;
    titleText_->setVisible(width() >= needed);
}

void RemoteMonitorToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateTitle();
}

void RemoteMonitorToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), remoteWithOpacity(remoteForegroundColor(RemoteForeground::quaternary), 0.25));
}

}  // namespace vesk
