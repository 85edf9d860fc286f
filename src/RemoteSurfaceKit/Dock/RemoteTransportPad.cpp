/*
 * Builds a row with a Back button, a framed position readout and a GO button, and keeps it in step
 * with a stored beat index, beat count and command availability. The constructor makes the widgets
 * once; both setters store their values and call refresh, which alone chooses between the opening
 * text and the counter. Clicks leave as an OperatorIntent through the send callback and change
 * nothing here: the readout moves only when the owner calls setPosition.
 */
#include "RemoteSurfaceKit/Dock/RemoteTransportPad.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteButtonStyles.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <utility>

namespace vesk {

namespace {

// The glyph is looked up in the controller key map, so the help text follows the binding instead
// of repeating it. The result is the title, a space and the glyph in parentheses.
QString padHelp(const char* title, OperatorKeyCommand command) {
    return remoteQString(title) + QStringLiteral(" (") +
           remoteQString(OperatorKeyMap::controllerBinding(command).glyph) + QLatin1Char(')');
}

QLabel* padLabel(const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = remotePlainLabel(parent);
    label->setFont(font);
    setRemoteTextColor(label, color);
    return label;
}

}  // namespace

RemoteTransportPad::RemoteTransportPad(std::int64_t currentBeatIndex, std::int64_t totalBeats, bool commandsAvailable,
                                       Send send, QWidget* parent)
    : QWidget(parent),
      currentBeatIndex_(currentBeatIndex),
      totalBeats_(totalBeats),
      commandsAvailable_(commandsAvailable),
      send_(std::move(send)) {
    const RemoteColorScheme scheme = remoteColorScheme(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    back_ = new RemoteBarButton("chevron.backward", padHelp("Back", OperatorKeyCommand::back),
                                remoteAXID(RemoteAXID::TransportPad::back), std::nullopt, this);
    // An empty std::function throws when called, so a pad made without a callback ignores the
    // click.
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (send_) send_(OperatorIntent::back());
    });
    row->addWidget(back_);

    position_ = new QFrame(this);
    position_->setObjectName(remoteAXID(RemoteAXID::TransportPad::position));
    position_->setStyleSheet(RemoteStyleSheets::roundedFrame(
        remoteControlBackgroundColor(scheme), 6,
        remoteWithOpacity(remoteForegroundColor(RemoteForeground::secondary, scheme), 0.35)));
    auto* inset = new QHBoxLayout(position_);
    inset->setContentsMargins(14, 6, 14, 6);
    inset->setSpacing(0);
    // The opening text and the counter share one frame and one layout. A hidden widget takes no
    // room in a Qt layout, so the frame fits whichever of the two refresh leaves visible.
    opening_ = padLabel(remoteFont(RemoteTextStyle::callout, QFont::DemiBold),
                        remoteForegroundColor(RemoteForeground::secondary, scheme), position_);
    opening_->setText(QStringLiteral("At opening"));
    inset->addWidget(opening_);
    counter_ = new QWidget(position_);
    auto* digits = new QHBoxLayout(counter_);
    digits->setContentsMargins(0, 0, 0, 0);
    digits->setSpacing(2);
    const QColor primary = remoteForegroundColor(RemoteForeground::primary, scheme);
    // Digits of equal width keep the row from shifting as the beat changes, for instance from 11
    // to 12.
    number_ = padLabel(remoteMonospacedDigitFont(RemoteTextStyle::headline, QFont::Bold), primary, counter_);
    auto* slash = padLabel(remoteMonospacedDigitFont(RemoteTextStyle::caption),
                           remoteForegroundColor(RemoteForeground::secondary, scheme), counter_);
    slash->setText(QStringLiteral("/"));
    total_ = padLabel(remoteMonospacedDigitFont(RemoteTextStyle::headline, QFont::Bold), primary, counter_);
    digits->addWidget(number_, 0, Qt::AlignVCenter);
    digits->addWidget(slash, 0, Qt::AlignVCenter);
    digits->addWidget(total_, 0, Qt::AlignVCenter);
    inset->addWidget(counter_);
    row->addWidget(position_);

    go_ = new RemoteBarButton("chevron.forward", padHelp("GO", OperatorKeyCommand::go),
                              remoteAXID(RemoteAXID::TransportPad::forward), std::nullopt, this);
    connect(go_, &QAbstractButton::clicked, this, [this] {
        if (send_) send_(OperatorIntent::go());
    });
    row->addWidget(go_);
    // Must come last: refresh uses the labels, the frame and both buttons without null checks.
    refresh();
}

// The index counts from zero and the total is a count. Neither is clamped, so the caller keeps a
// non-negative index below the total.
void RemoteTransportPad::setPosition(std::int64_t currentBeatIndex, std::int64_t totalBeats) {
    currentBeatIndex_ = currentBeatIndex;
    totalBeats_ = totalBeats;
    refresh();
}

void RemoteTransportPad::setCommandsAvailable(bool available) {
    commandsAvailable_ = available;
    refresh();
}

// Reads the labels, so the answer is the text as shown. The case is chosen by the index because
// isVisible would be false for both widgets until the pad itself is on screen.
QString RemoteTransportPad::positionText() const {
    if (currentBeatIndex_ < 0) return opening_->text();
    return number_->text() + QLatin1Char('/') + total_->text();
}

QString RemoteTransportPad::positionAccessibleName() const {
    return position_->accessibleName();
}

// With index 0 of 12 the labels read 1 and 12 and the accessible name is "Beat 1 of 12"; with
// index -1 the counter is hidden and its labels keep their old text until the next beat.
void RemoteTransportPad::refresh() {
    const bool atOpening = currentBeatIndex_ < 0;
    opening_->setVisible(atOpening);
    counter_->setVisible(!atOpening);
    if (atOpening) {
        position_->setAccessibleName(QStringLiteral("At opening"));
    } else {
        number_->setText(QString::number(currentBeatIndex_ + 1));
        total_->setText(QString::number(totalBeats_));
        position_->setAccessibleName(QStringLiteral("Beat ") + QString::number(currentBeatIndex_ + 1) +
                                     QStringLiteral(" of ") + QString::number(totalBeats_));
    }
    // Both buttons depend on command availability alone, so Back stays enabled at the opening.
    back_->setEnabled(commandsAvailable_);
    go_->setEnabled(commandsAvailable_);
}

}  // namespace vesk
