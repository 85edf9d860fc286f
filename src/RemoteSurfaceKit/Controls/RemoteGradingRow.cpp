/*
 * Joins a track and a text readout for one value and passes the operator's edits on to the
 * caller's write function. An edit updates the readout first and then writes; present() brings a
 * value back the other way. Since present() goes through the track's setValue(), which emits
 * nothing, showing a value does not write it again.
 */
#include "RemoteSurfaceKit/Controls/RemoteGradingRow.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"

#include "RemoteSurfaceKit/Controls/RemoteGradientTrack.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

#include <utility>

namespace vesk {

// A display function is required, because present() calls it before the constructor ends; write
// may be empty, and edits then change only the row itself.
RemoteGradingRow::RemoteGradingRow(Parameters parameters, QWidget* parent)
    : QWidget(parent), parameters_(std::move(parameters)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* name = remotePlainLabel(parameters_.label, this);
    name->setFixedWidth(labelWidth(name->fontMetrics()));
    name->setAccessibleName(QString());
    layout->addWidget(name);
    track_ = new RemoteGradientTrack(parameters_.label, parameters_.lower, parameters_.upper, parameters_.colors,
                                     parameters_.neutral, parameters_.display, this);
    track_->setObjectName(remoteAXID(identifier(parameters_.label)));
    // Only writes the neutral value; the thumb and the readout follow when present() is next
    // called.
    track_->setResetAction("Reset " + parameters_.label, [this] {
        if (parameters_.write) parameters_.write(parameters_.neutral);
    });
    // The readout label is created further down, which is fine because the lambda reads the member
    // only when an edit arrives.
    connect(track_, &RemoteGradientTrack::valueEdited, this, [this](double value) {
        readout_->setText(track_->isMixed() ? QStringLiteral("Mixed") : parameters_.display(value));
        if (parameters_.write) parameters_.write(value);
    });
    layout->addWidget(track_, 1);
    readout_ = new QLabel(this);
    readout_->setFixedWidth(64);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setRemoteTextColor(readout_, RemoteColorRole::secondaryText);
    layout->addWidget(readout_);
    // Comes last because it needs both the track and the readout.
    present(parameters_.neutral, false);
}

void RemoteGradingRow::present(double value, bool mixed) {
    track_->setValue(value);
    track_->setMixed(mixed);
    readout_->setText(mixed ? QStringLiteral("Mixed") : parameters_.display(value));
}

QString RemoteGradingRow::readout() const {
    return readout_->text();
}

int RemoteGradingRow::labelWidth(const QFontMetrics& metrics) {
    return std::max(84, metrics.horizontalAdvance(QStringLiteral("White Balance")) + 4);
}

// "White Balance" becomes "white-balance" before the prefix is joined on. Empty parts are skipped,
// so a double space does not produce a double hyphen.
std::string RemoteGradingRow::identifier(const QString& label) {
    const QStringList words = label.toLower().split(' ', Qt::SkipEmptyParts);
    return RemoteAXID::join(RemoteAXID::Controls::grading, remoteStdString(words.join('-')));
}

}  // namespace vesk
