/*
 * Stacks one device's roster row, its Beats button and, while open, its rundown in a single
 * column. The row and the button are built once, and setInputs() then passes each change down to
 * them and creates or deletes the rundown to match. A press does not open anything by itself: the
 * button calls the toggle it was given, and the list opens when inputs arrive with expanded set.
 */
#include "RemoteSurfaceKit/Devices/RemoteDeviceEntry.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"

#include <QPushButton>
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

    beats_ = new RemoteElidedButton(this);
    RemoteAccessibleRoles::setDisclosure(*beats_, false);
    beats_->setFlat(true);
    beats_->setMinimumHeight(44);
    beats_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    beats_->setStyleSheet(RemoteStyleSheets::frameless(QStringLiteral("padding-left: 36px; padding-right: 8px;")));
    beats_->setFont(remoteFont(RemoteTextStyle::caption, QFont::Medium));
    beats_->setIconSize(QSize(10, 10));
    // toggle must hold a callable, since it is called here without a check.
    connect(beats_, &QPushButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
    column->addWidget(beats_);
    beats_->hide();
}

void RemoteDeviceEntry::setInputs(const Inputs& inputs) {
    // Before the first call inputs_ is empty and equals no inputs, so the first call goes through.
    if (inputs_ == inputs) return;
    inputs_ = inputs;
    row_->setInputs(inputs.row);
    const std::string& id = inputs.row.peer.id;
    const bool disclosed = inputs.rundown.has_value();
    beats_->setVisible(disclosed);
    if (disclosed) {
        beats_->setObjectName(remoteAXID(RemoteAXID::Roster::deviceBeats, id));
        // The chevron turns down while open; a closed list names its scene.
        beats_->setIcon(RemoteSymbolIcons::icon(inputs.expanded ? "chevron.down" : "chevron.right",
                                                remoteForegroundColor(RemoteForeground::secondary)));
        QString label = QStringLiteral(" Beats");
        // Closed with a scene titled "Act 1", the button reads " Beats   Act 1"; open, it reads
        // just " Beats".
        if (!inputs.expanded) label += QStringLiteral("   ") + remoteQString(inputs.rundown->sceneTitle);
        beats_->setFullText(label);
        beats_->setAccessibleName(remoteQString("Beats for " + inputs.row.displayName));
        RemoteAccessibleRoles::setDisclosure(*beats_, inputs.expanded);
    }
    // expanded alone is not enough. Without a rundown the list stays closed, which also keeps the
    // dereference of inputs.rundown below valid.
    const bool showsRundown = disclosed && inputs.expanded;
    if (showsRundown && !rundown_) {
        rundown_ = new RemoteBeatRundown(jump_, this);
        layout()->addWidget(rundown_);
        rundown_->show();
    } else if (!showsRundown && rundown_) {
        // Deleting the widget takes it out of the layout too. The pointer has to be cleared with
        // it, because rundown() hands it out and the next call tests it.
        delete rundown_;
        rundown_ = nullptr;
    }
    if (rundown_) rundown_->setInputs(*inputs.rundown);
    expanded_ = inputs.expanded;
}

}  // namespace vesk
