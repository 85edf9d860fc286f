/*
 * Draws one device of the roster: a checkbox, a wide button carrying the name, scene and status
 * lines, and an actions menu. The widgets are built once, and setInputs() fills, shows or hides
 * them from the inputs and the texts that RemotePlayerRosterRowPresentation derives from them.
 * Presses go out through the callbacks in actions_, and the row shows their outcome when new
 * inputs arrive. Liveness has a path of its own: refreshLiveness() takes a time, asks
 * actions_.liveness and repaints one small text without new inputs. Tints are remembered to avoid
 * needless redrawing and forgotten when the palette or style changes.
 */
#include "RemoteSurfaceKit/Devices/RemotePlayerRosterRow.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteBlackScreenBadge.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteDeviceDot.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteCommandRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDeviceLivenessText.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePlayerRosterRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRouteChipPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/VeskControllerWebsite.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

// A button whose face is its layout: the row's name, scene and status lines.
class RosterMainButton final : public QAbstractButton {
public:
    // The button expands to take the width left between the checkbox and the actions button.
    // Strong focus lets it be reached by Tab as well as by a click.
    explicit RosterMainButton(QWidget* parent) : QAbstractButton(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The size answers come from the layout, because QAbstractButton knows nothing of the widgets
    // inside it. Without a layout they are an invalid size or -1, which Qt reads as no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    // Height for width has to be passed on, or wrapped lines inside the button could not make the
    // row taller in a narrow pane.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }

protected:
    void paintEvent(QPaintEvent*) override {
        // The child widgets paint themselves, so the focus ring is all that is left to draw here.
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        // The inset of 0.75 is half the 1.5 pen, which keeps the whole stroke inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
};

// The liveness text, redrawn every second on every connected row. A label
// would ask the whole list to lay out again each time; this one keeps its
// width until a longer text needs more, and otherwise only repaints.
class RosterLivenessText final : public QWidget {
public:
    explicit RosterLivenessText(QWidget* parent) : QWidget(parent) {
        // With a fixed policy the layout gives exactly the size hint, so the width changes only
        // when setText() raises width_ and calls updateGeometry().
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    const QString& text() const { return text_; }
    void setText(const QString& text, const QColor& color) {
        if (text == text_ && color == color_) return;
        text_ = text;
        color_ = color;
        setAccessibleName(text);
        // The width grows but never shrinks. If "00" is 14 pixels wide, a text of 46 pixels sets
        // the width to 60, and later texts of up to 60 pixels cost a repaint and no new layout.
        const int width = fontMetrics().horizontalAdvance(text_);
        if (width > width_) {
            // Room for a few more digits, so that counting up rarely widens it.
            width_ = width + fontMetrics().horizontalAdvance(QStringLiteral("00"));
            updateGeometry();
        }
        update();
    }
    QSize sizeHint() const override { return QSize(width_, fontMetrics().height()); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color_);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QString text_;
    QColor color_;
    int width_ = 0;
};

// The accent ring that draws the eye to the checkbox of a connected, unchecked device.
class RosterCheckboxRing final : public QWidget {
public:
    // The ring lies over the checkbox as its child, so it must let the mouse through or the box
    // could not be clicked.
    explicit RosterCheckboxRing(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
};

QColor rosterOrange() {
    return remoteSystemColor(RemoteSystemColor::orange);
}
QColor rosterRed() {
    return remoteSystemColor(RemoteSystemColor::red);
}
QColor rosterGreen() {
    return remoteSystemColor(RemoteSystemColor::green);
}
QColor rosterSecondary() {
    return remoteForegroundColor(RemoteForeground::secondary);
}

// Labels inside the main button draw in the button's text role, and a
// placeholder's disabled button must not grey out a warning.
QFont rosterCaption(const QFont&, bool semibold = false, double scale = 0.85) {
    // scale picks a style and does not resize anything: 0.78 gives caption2, and the default 0.85
    // gives caption.
    return remoteFont(scale < 0.8 ? RemoteTextStyle::caption2 : RemoteTextStyle::caption,
                      semibold ? QFont::DemiBold : QFont::Normal);
}

// A wrapped label shows a long text over several lines, an elided one cuts it short. Either starts
// hidden and belongs to parent, and stays out of sight until it is given something to show.
QLabel* rosterLabel(QWidget* parent, const QFont& font, bool wraps) {
    QLabel* label = wraps ? static_cast<QLabel*>(new RemoteWrappedLabel(parent))
                          : static_cast<QLabel*>(new RemoteElidedLabel(Qt::ElideRight, parent));
    label->setFont(font);
    label->hide();
    return label;
}

// A row is redrawn with every change of its device, mostly to the same names: a new name is news to a screen
// reader, the same one is not.
void nameRosterPart(QWidget* part, const QString& name) {
    if (part->accessibleName() != name) part->setAccessibleName(name);
}

void showRosterLine(QLabel* label, const std::optional<std::string>& text) {
    // Without a text the label is hidden and keeps its old words, so readers must check visibility
    // first, as visibleTexts() does. With one, the tooltip repeats it in full for when the line is
    // cut short.
    label->setVisible(text.has_value());
    if (text) {
        label->setText(remoteQString(*text));
        setRemotePlainToolTip(label, remoteQString(*text));
    }
}

}  // namespace

RemotePlayerRosterRow::RemotePlayerRosterRow(RemotePlayerRosterRowActions actions, QWidget* parent)
    : QFrame(parent), actions_(std::move(actions)) {
    // One item of the roster, under the device's name; its controls are its children.
    RemoteAccessibleRoles::setRole(*this, QAccessible::ListItem);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);

    checkbox_ = new QCheckBox(this);
    checkbox_->setToolTip(QStringLiteral("Include in GO"));
    checkbox_->setContentsMargins(3, 3, 3, 3);
    // Every change of the box asks the controller: a click, and as much an assistive technology's toggle, which
    // changes the box without a click.
    connect(checkbox_, &QCheckBox::toggled, this, [this](bool checked) {
        if (actions_.setControlled) actions_.setControlled(checked);
        // The controller decides; the box shows what it decided.
        const QSignalBlocker quiet(checkbox_);
        // Signals are blocked because setting the box back would emit toggled again and ask for
        // the opposite. A click on an unchecked box asks for true, then the box returns to
        // unchecked until inputs with isControlled set arrive. If the callback has already
        // delivered them, inputs_ is current and the box stays checked.
        checkbox_->setChecked(inputs_.isControlled);
    });
    checkboxRing_ = new RosterCheckboxRing(checkbox_);
    checkboxRing_->hide();
    row->addWidget(checkbox_, 0, Qt::AlignVCenter);

    mainButton_ = new RosterMainButton(this);
    connect(mainButton_, &QAbstractButton::clicked, this, [this] {
        if (actions_.activate) actions_.activate();
    });
    auto* content = new QVBoxLayout(mainButton_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(4);

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* dot = new RemoteDeviceDot(8, RemoteDeviceDot::Rim::none, mainButton_);
    dot_ = dot;
    name_ = new RemoteElidedLabel(Qt::ElideRight, mainButton_);
    position_ = remotePlainLabel(mainButton_);
    position_->setFont(rosterCaption(font()));
    setRemoteTextColor(position_, rosterSecondary());
    nameLine->addWidget(dot_, 0, Qt::AlignVCenter);
    nameLine->addWidget(name_, 1);
    nameLine->addSpacing(4);
    nameLine->addWidget(position_, 0);
    content->addLayout(nameLine);

    scene_ = new RemoteElidedLabel(Qt::ElideRight, mainButton_);
    setRemoteTextColor(scene_, rosterSecondary());
    content->addWidget(scene_);

    recording_ = rosterLabel(mainButton_, rosterCaption(font(), false, 0.78), false);
    setRemoteTextColor(recording_, rosterSecondary());
    content->addWidget(recording_);

    // The connected and the offline line are two containers in the same place of the column, and
    // setInputs() shows exactly one of them.
    connectedLine_ = new QWidget(mainButton_);
    auto* connectedRow = new QHBoxLayout(connectedLine_);
    connectedRow->setContentsMargins(0, 0, 0, 0);
    connectedRow->setSpacing(6);
    chip_ = remotePlainLabel(connectedLine_);
    chip_->setFont(rosterCaption(font(), true, 0.78));
    chip_->setContentsMargins(5, 1, 5, 1);
    notResponding_ = rosterLabel(connectedLine_, rosterCaption(font(), true), false);
    setRemoteTextColor(notResponding_, rosterOrange());
    // This must remain a RosterLivenessText: refreshLiveness() and livenessText() cast to it
    // without a check.
    liveness_ = new RosterLivenessText(connectedLine_);
    liveness_->setFont(remoteMonospacedDigitFont(RemoteTextStyle::caption));
    liveness_->hide();
    connectedRow->addWidget(chip_);
    connectedRow->addWidget(notResponding_);
    connectedRow->addWidget(liveness_);
    connectedRow->addStretch(1);
    content->addWidget(connectedLine_);

    offlineLine_ = new QWidget(mainButton_);
    auto* offlineRow = new QHBoxLayout(offlineLine_);
    offlineRow->setContentsMargins(0, 0, 0, 0);
    offlineRow->setSpacing(5);
    offlineIcon_ = new QLabel(offlineLine_);
    offline_ = new RemoteWrappedLabel(offlineLine_);
    offline_->setMaximumLineCount(1);
    offline_->setFont(rosterCaption(font()));
    spinner_ = new QProgressBar(offlineLine_);
    // An empty range makes the bar run as a busy indicator.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(28, 6);
    spinner_->hide();
    download_ = new QLabel(offlineLine_);
    download_->setFont(rosterCaption(font()));
    // Rich text is needed for the anchor that setInputs() writes, and the open-links setting below
    // sends a click on it to the desktop's browser.
    download_->setTextFormat(Qt::RichText);
    // Beside the offline line in a narrow pane: it breaks between its words rather than widen the row.
    download_->setWordWrap(true);
    download_->setOpenExternalLinks(true);
    download_->hide();
    offlineRow->addWidget(offlineIcon_);
    offlineRow->addWidget(offline_, 1);
    offlineRow->addWidget(spinner_);
    offlineRow->addWidget(download_);
    content->addWidget(offlineLine_);

    blackScreen_ = new RemoteBlackScreenBadge(mainButton_);
    blackScreen_->hide();
    content->addWidget(blackScreen_, 0, Qt::AlignLeft);

    holding_ = rosterLabel(mainButton_, rosterCaption(font(), false, 0.78), true);
    setRemoteTextColor(holding_, rosterOrange());
    actorTap_ = rosterLabel(mainButton_, rosterCaption(font(), false, 0.78), true);
    setRemoteTextColor(actorTap_, rosterOrange());
    ring_ = rosterLabel(mainButton_, rosterCaption(font(), false, 0.78), true);
    setRemoteTextColor(ring_, rosterOrange());
    content->addWidget(holding_);
    content->addWidget(actorTap_);
    content->addWidget(ring_);
    // Both record lines are made in advance, and setInputs() fills as many as it has commands for.
    // The label, icon and tone of a line share one index in the three vectors. A tone starts
    // empty, so the first real tone counts as a change and draws the icon.
    for (int line = 0; line < 2; ++line) {
        auto* recordLine = new QHBoxLayout;
        recordLine->setSpacing(4);
        auto* icon = new QLabel(mainButton_);
        icon->hide();
        QLabel* record = rosterLabel(mainButton_, rosterCaption(font()), true);
        recordLine->addWidget(icon, 0, Qt::AlignTop);
        recordLine->addWidget(record, 1);
        records_.push_back(record);
        recordIcons_.push_back(icon);
        recordTones_.emplace_back();
        content->addLayout(recordLine);
    }
    row->addWidget(mainButton_, 1);

    actionsButton_ = new QToolButton(this);
    actionsButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    actionsButton_->setIconSize(QSize(18, 18));
    actionsButton_->setAutoRaise(true);
    actionsButton_->setFixedSize(44, 44);
    actionsButton_->setToolTip(QStringLiteral("Device Actions"));
    // A plain press opens the menu at once, as the button has no action of its own.
    actionsButton_->setPopupMode(QToolButton::InstantPopup);
    actionsButton_->setStyleSheet(RemoteStyleSheets::noMenuIndicator());
    actionsMenu_ = new QMenu(actionsButton_);
    actionsButton_->setMenu(actionsMenu_);
    // The same actions on a right click anywhere on the row; a saved offline
    // placeholder, which has no actions button, has none.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // isVisibleTo() asks whether the button is hidden within this row, whatever the state of
        // the windows around it.
        if (actionsButton_->isVisibleTo(this) && !actionsMenu_->isEmpty()) actionsMenu_->popup(mapToGlobal(at));
    });
    row->addWidget(actionsButton_, 0, Qt::AlignVCenter);
}

RemotePlayerRosterRow::~RemotePlayerRosterRow() = default;

void RemotePlayerRosterRow::setInputs(const RemotePlayerRosterRowInputs& inputs) {
    // Equal inputs end here, so a refresh of the whole roster costs an unchanged row one
    // comparison.
    if (hasInputs_ && inputs == inputs_) return;
    // These comparisons need the previous inputs and so must come before inputs_ is overwritten.
    // The menu depends on the two permissions and, through its object names, on the peer's id.
    // Rebuilding it for other changes would empty a menu the operator may have open.
    const bool menuChanged = !hasInputs_ || inputs.canRelease != inputs_.canRelease ||
                             inputs.canRemove != inputs_.canRemove || inputs.peer.id != inputs_.peer.id;
    // The first inputs count as coming from a disconnected state, so a device that is connected
    // from the start gets its liveness at once.
    const bool wasConnected = hasInputs_ && inputs_.peer.status.isConnected();
    inputs_ = inputs;
    hasInputs_ = true;
    const RemotePeer& peer = inputs_.peer;
    const std::string& name = inputs_.displayName;
    const bool connected = peer.status.isConnected();
    const RemotePlayerRosterRowPresentation shown =
        RemotePlayerRosterRowPresentation::make(peer, name, inputs_.primaryAction, inputs_.isControlled);

    checkbox_->setObjectName(remoteAXID(RemoteAXID::Roster::deviceControl, peer.id));
    {
        // The controller's own state, not a change to ask it for.
        const QSignalBlocker quiet(checkbox_);
        checkbox_->setChecked(inputs_.isControlled);
    }
    checkbox_->setEnabled(shown.checkboxEnabled);
    nameRosterPart(checkbox_, remoteQString(shown.checkboxLabel));
    nameRosterPart(this, remoteQString(name));
    // The ring needs all three: the highlight is asked for, the device is connected and its box is
    // unchecked.
    const bool ring = inputs_.highlightsCheckbox && connected && !inputs_.isControlled;
    checkboxRing_->setVisible(ring);
    // The ring is in no layout, so it is placed by hand over the checkbox.
    if (ring) checkboxRing_->setGeometry(checkbox_->rect());

    mainButton_->setObjectName(remoteAXID(RemoteAXID::Roster::deviceRow, peer.id));
    mainButton_->setEnabled(!peer.isSavedOfflinePlaceholder);
    setRemotePlainToolTip(mainButton_, remoteQString(shown.primaryHelp));
    nameRosterPart(mainButton_, remoteQString(shown.accessibilityLabel));
    nameRosterPart(dot_, remoteQString(shown.dotLabel));
    dot_->setColor(deviceTintColor(peer.id));

    QFont nameFont = font();
    nameFont.setWeight(inputs_.isSelected ? QFont::DemiBold : QFont::Normal);
    // Setting a font makes the label lay out again, so it is set only when the selection or the
    // row's own font has changed it.
    if (name_->font() != nameFont) name_->setFont(nameFont);
    name_->setText(remoteQString(name));
    const RemoteScenePresentation scene = peer.scenePresentation();
    // An em dash stands in when the scene has no position label.
    position_->setText(remoteQString(scene.positionLabel.value_or("\u2014")));
    scene_->setText(remoteQString(scene.sceneTitle));
    setRemotePlainToolTip(scene_, remoteQString(scene.sceneTitle));

    showRosterLine(recording_, shown.recordingLine);

    // Each line's parts are shown or hidden before the line itself: a widget shown inside a shown row asks the
    // display server where the pointer is, while parts shown with their line come with it for nothing.
    if (connected) {
        const RemoteRouteChipPresentation route = RemoteRouteChipPresentation::make(peer.connectionKind);
        // A relayed connection is tinted orange and any other kind green.
        const QColor chipColor = route.isRelay ? rosterOrange() : rosterGreen();
        chip_->setText(remoteQString(route.title));
        nameRosterPart(chip_, remoteQString(route.accessibilityLabel));
        setRemoteStyleSheet(chip_, RemoteStyleSheets::tintedChip(chipColor, 6));
        showRosterLine(notResponding_, shown.notRespondingLine);
        // A row that shows its liveness already redraws it with the pane's tick, or sooner when the pane asks for
        // the rows in view: a device's every frame would otherwise ask the engine again, in view or not.
        if (!wasConnected || liveness_->isHidden()) {
            if (actions_.now) refreshLiveness(actions_.now());
        } else {
            deferLiveness();
        }
    } else {
        const RemotePlayerRosterRowPresentation::OfflineLine& line = shown.offlineLine;
        offline_->setText(remoteQString(line.text));
        offline_->setMaximumLineCount(line.wraps ? 0 : 1);
        setRemotePlainToolTip(offline_, remoteQString(line.help));
        QFont lineFont = rosterCaption(font(), line.alarming);
        if (offline_->font() != lineFont) offline_->setFont(lineFont);
        // An alarming line is red, semibold and has a symbol. A calm one hides the symbol, and its
        // old pixmap may stay because the next alarm draws a new one.
        if (line.alarming) {
            setRemoteTextColor(offline_, rosterRed());
            offlineIcon_->setPixmap(RemoteSymbolIcons::pixmap(line.symbol, rosterRed(), 12, devicePixelRatioF()));
            offlineIcon_->setVisible(true);
        } else {
            setRemoteTextColor(offline_, rosterSecondary());
            offlineIcon_->setVisible(false);
        }
        spinner_->setVisible(line.spins);
        download_->setVisible(shown.offersControllerDownload);
        if (shown.offersControllerDownload) {
            // Escaping keeps characters such as & and quotes in the address from breaking the
            // attribute. Both values go into one arg() call, which replaces the markers in a
            // single pass, so a %20 inside the address is not taken for a marker.
            download_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                   .arg(remoteQString(VeskControllerWebsite::productPageURL()).toHtmlEscaped(),
                                        remoteQString(VeskControllerWebsite::downloadTitle)));
        }
    }
    // Exactly one of the two lines is visible, and the parts of the one about to appear have been
    // settled above.
    connectedLine_->setVisible(connected);
    offlineLine_->setVisible(!connected);

    blackScreen_->setObjectName(remoteAXID(RemoteAXID::Roster::deviceBlackScreen, peer.id));
    blackScreen_->setVisible(RemoteBlackScreenPresentation::isBlackedOut(peer));
    showRosterLine(holding_, shown.holdingLine);
    showRosterLine(actorTap_, shown.actorTapLine);
    showRosterLine(ring_, shown.ringLine);

    // The loop runs over the label slots, not the commands. With one command, slot 0 is filled and
    // slot 1 is hidden with its icon; commands beyond the last slot are not shown.
    for (std::size_t line = 0; line < records_.size(); ++line) {
        QLabel* label = records_[line];
        if (line >= shown.commandLines.size()) {
            label->hide();
            recordIcons_[line]->hide();
            continue;
        }
        const std::string& title = shown.commandLines[line].title;
        const RemoteResultTone tone = shown.commandLines[line].tone;
        // Plain text in the palette's colour, beside its symbol: every receipt
        // rewrites these lines on every row, and a rich text label lays out a
        // whole document for each.
        if (recordTones_[line] != tone) {
            // Attention is red, ok is green, and any other tone takes the secondary colour. Label
            // and icon get the same one.
            const QColor color = tone == RemoteResultTone::attention ? rosterRed()
                                 : tone == RemoteResultTone::ok      ? rosterGreen()
                                                                     : rosterSecondary();
            recordIcons_[line]->setPixmap(
                RemoteSymbolIcons::pixmap(remoteResultSymbol(tone), color, 12, devicePixelRatioF()));
            setRemoteTextColor(label, color);
            recordTones_[line] = tone;
        }
        const QString text = remoteQString(title);
        // Receipts often leave a line as it was, so the text and its tooltip are replaced only
        // when the words differ.
        if (label->text() != text) {
            label->setText(text);
            setRemotePlainToolTip(label, text);
        }
        // Both are shown on each pass, because earlier inputs with fewer commands may have hidden
        // them.
        recordIcons_[line]->show();
        label->show();
    }

    // A saved offline placeholder loses its actions button, and with it the context menu, whose
    // handler tests this visibility.
    actionsButton_->setVisible(!peer.isSavedOfflinePlaceholder);
    actionsButton_->setObjectName(remoteAXID(RemoteAXID::Roster::deviceActions, peer.id));
    nameRosterPart(actionsButton_, remoteQString(shown.actionsLabel));
    // The menu is rebuilt after inputs_ has been replaced, since rebuildMenu() reads the
    // permissions and the id from there.
    if (menuChanged) rebuildMenu();
    updateActionsTint();
    // The selection background is drawn by paintEvent() from inputs_, and no child widget would
    // trigger that repaint.
    update();
}

// clear() deletes the actions the menu owns together with their connections, so repeated rebuilds
// do not make one choice fire twice. Rename is offered in every case, the other two only when the
// inputs allow them. The handlers look up their callback when triggered.
void RemotePlayerRosterRow::rebuildMenu() {
    actionsMenu_->clear();
    const std::string& id = inputs_.peer.id;
    QAction* rename = actionsMenu_->addAction(QStringLiteral("Rename Device\u2026"));
    rename->setObjectName(remoteAXID(RemoteAXID::Roster::deviceActionRename, id));
    connect(rename, &QAction::triggered, this, [this] {
        if (actions_.rename) actions_.rename();
    });
    if (inputs_.canRelease) {
        QAction* release = actionsMenu_->addAction(QStringLiteral("Release from Relay Room"));
        release->setObjectName(remoteAXID(RemoteAXID::Roster::deviceActionRelease, id));
        connect(release, &QAction::triggered, this, [this] {
            if (actions_.release) actions_.release();
        });
    }
    if (inputs_.canRemove) {
        QAction* remove = actionsMenu_->addAction(QStringLiteral("Remove from List"));
        remove->setObjectName(remoteAXID(RemoteAXID::Roster::deviceActionRemoveOffline, id));
        connect(remove, &QAction::triggered, this, [this] {
            if (actions_.remove) actions_.remove();
        });
    }
}

// refreshLiveness() relies on this test before calling actions_.liveness, so the check for a
// callback has to stay part of it.
bool RemotePlayerRosterRow::showsLiveness() const {
    return hasInputs_ && inputs_.peer.status.isConnected() && inputs_.hasLiveness && actions_.liveness;
}

void RemotePlayerRosterRow::refreshLiveness(Date now) {
    // The mark is cleared before the early returns, so that a refresh which ends up hiding the
    // text also counts as done.
    livenessDue_ = false;
    if (!showsLiveness()) {
        liveness_->hide();
        return;
    }
    const std::optional<RemoteDeviceLiveness> liveness = actions_.liveness(now);
    // A connected device may still have no liveness to report. The text is then hidden rather than
    // left at its last value.
    if (!liveness) {
        liveness_->hide();
        return;
    }
    const QString text = remoteQString(RemoteDeviceLivenessText::statusText(liveness->state));
    // Offline is tested before stale, so red wins where both hold. A device that is neither gets
    // the quiet secondary colour.
    const QColor color = RemoteDeviceLivenessText::isOffline(*liveness) ? rosterRed()
                         : RemoteDeviceLivenessText::isStale(*liveness) ? rosterOrange()
                                                                        : rosterSecondary();
    static_cast<RosterLivenessText*>(liveness_)->setText(text, color);
    liveness_->show();
}

QString RemotePlayerRosterRow::livenessText() const {
    // Visibility is judged relative to the main button. The text is therefore reported even when
    // the window is not on screen, but not while the text or the connected line around it is
    // hidden, in which case the result is empty.
    return liveness_->isVisibleTo(mainButton_) ? static_cast<const RosterLivenessText*>(liveness_)->text() : QString();
}

QStringList RemotePlayerRosterRow::visibleTexts() const {
    QStringList texts;
    // The search goes through nested widgets, so labels in the connected and offline lines are
    // found too. Icon labels drop out because they have no text, and the liveness text is missing
    // because it is not a QLabel; livenessText() gives that one.
    for (const QLabel* label : mainButton_->findChildren<QLabel*>()) {
        if (label->isVisibleTo(mainButton_) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

void RemotePlayerRosterRow::updateActionsTint() {
    const bool strong = inputs_.isSelected || hovered_;
    // actionsTintStrong_ may be empty, and then it equals neither value and the icon is made.
    // Otherwise the icon is made again only when the tint flips: moving the pointer over a
    // selected row changes nothing.
    if (actionsTintStrong_ == strong) return;
    actionsTintStrong_ = strong;
    actionsButton_->setIcon(RemoteSymbolIcons::icon(
        "ellipsis.circle", remoteForegroundColor(strong ? RemoteForeground::primary : RemoteForeground::secondary)));
}

void RemotePlayerRosterRow::enterEvent(QEnterEvent* event) {
    // The flag is set before the tint is updated, because updateActionsTint() reads it together
    // with the selection.
    hovered_ = true;
    updateActionsTint();
    QFrame::enterEvent(event);
}

void RemotePlayerRosterRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    updateActionsTint();
    QFrame::leaveEvent(event);
}

void RemotePlayerRosterRow::changeEvent(QEvent* event) {
    // The selection is drawn paler in an inactive window, so gaining or losing activation needs a
    // repaint.
    if (event->type() == QEvent::ActivationChange) update();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Another colour scheme: the kept colours are redrawn with the next inputs.
        std::fill(recordTones_.begin(), recordTones_.end(), std::nullopt);
        // An empty value makes the next updateActionsTint() draw the icon again, whether a hover
        // or new inputs call it.
        actionsTintStrong_.reset();
    }
    QFrame::changeEvent(event);
}

void RemotePlayerRosterRow::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // Only a selected row gets a background. It is painted by the row itself and so lies beneath
    // the child widgets.
    if (!inputs_.isSelected) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = isActiveWindow();
    QColor fill = remoteAccentColor(remoteColorScheme(this));
    // The outline is copied while the accent colour is still opaque, since fill and outline then
    // take different opacities: 0.2 and 0.65 in the active window, 0.12 and 0.35 in an inactive
    // one.
    QColor outline = fill;
    fill.setAlphaF(active ? 0.2f : 0.12f);
    outline.setAlphaF(active ? 0.65f : 0.35f);
    QPainterPath shape;
    // Half a pixel of inset centres the one-pixel outline inside the edge, so that none of it is
    // clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}

}  // namespace vesk
