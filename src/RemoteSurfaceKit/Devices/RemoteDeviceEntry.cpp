#include "RemoteSurfaceKit/Devices/RemoteDeviceEntry.hpp"

#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

RemoteDeviceEntry::RemoteDeviceEntry(RemotePlayerRosterRowActions rowActions, std::function<void()> toggle,
                                     RemoteBeatRundown::Jump jump, QWidget* parent)
    : QWidget(parent), jump_(std::move(jump)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    row_ = new RemotePlayerRosterRow(std::move(rowActions), this);
    column->addWidget(row_);

    beats_ = new QToolButton(this);
    beats_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    beats_->setAutoRaise(true);
    beats_->setMinimumHeight(44);
    beats_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    beats_->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 36px; padding-right: 8px; }"));
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    beats_->setFont(caption);
    connect(beats_, &QToolButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
    column->addWidget(beats_);
    beats_->hide();
}

void RemoteDeviceEntry::setInputs(const Inputs& inputs) {
    row_->setInputs(inputs.row);
    const std::string& id = inputs.row.peer.id;
    const bool disclosed = inputs.rundown.has_value();
    beats_->setVisible(disclosed);
    if (disclosed) {
        beats_->setObjectName(QString::fromStdString(std::string(RemoteAXID::Roster::deviceBeats) + "." + id));
        // The chevron turns down while open; a closed list names its scene.
        QString label = inputs.expanded ? QStringLiteral("\u25be  Beats") : QStringLiteral("\u25b8  Beats");
        if (!inputs.expanded) label += QStringLiteral("   ") + QString::fromStdString(inputs.rundown->sceneTitle);
        beats_->setText(label);
        beats_->setAccessibleName(QString::fromStdString("Beats for " + inputs.row.displayName));
        beats_->setAccessibleDescription(inputs.expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    }
    const bool showsRundown = disclosed && inputs.expanded;
    if (showsRundown && !rundown_) {
        rundown_ = new RemoteBeatRundown(jump_, this);
        layout()->addWidget(rundown_);
    } else if (!showsRundown && rundown_) {
        delete rundown_;
        rundown_ = nullptr;
    }
    if (rundown_) rundown_->setInputs(*inputs.rundown);
    expanded_ = inputs.expanded;
}

}  // namespace vesk
