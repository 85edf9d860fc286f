/*
 * Builds the dock's widgets once and then keeps them in step with the controller. Each change
 * signal runs refresh, which reads the controller into one value, compares it, the status line and
 * the colour scheme with what was last shown, and stops there if they are equal. Otherwise it
 * derives row_ from the readings and updates the widgets, passing over parts whose inputs stayed.
 * shown_ is the memory these comparisons rest on, so it is replaced only after the parts have used
 * it. Presses go the other way, as calls on the controller, and the widgets follow only through
 * refresh.
 */
#include "RemoteSurfaceKit/Dock/RemoteTransportDock.hpp"

#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "RemoteSurfaceKit/Dock/RemoteDockButton.hpp"
#include "RemoteSurfaceKit/Dock/RemoteFocusedMediaTransport.hpp"
#include "RemoteSurfaceKit/Dock/RemoteHoldToConfirmButton.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteFlowLayout.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"
#include "RemoteSurfaceModel/Model/RemoteCommandScopeGathering.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteTransportDockPresentation.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace vesk {

namespace {

// Fixed, so the dock keeps its height as results come and go; longer results scroll inside it.
constexpr int resultsHeight = 58;
// Set widths for these three buttons keep a changing title or detail from moving the buttons
// beside them.
constexpr int blackOutWidth = 160;
constexpr int skipWidth = 160;
constexpr int restartWidth = 120;
// New next-beat lines from this many on are shown with the strip's content rather than one by one.
constexpr std::ptrdiff_t minimumLinesShownTogether = 2;

// Draws the symbol as a square as high as the icon label's font, so that font must be set first.
// The device pixel ratio is passed on so the pixmap suits a scaled screen.
void dockSymbol(QLabel* icon, std::string_view symbol, const QColor& color) {
    const int side = QFontMetrics(icon->font()).height();
    icon->setPixmap(RemoteSymbolIcons::pixmap(symbol, color, side, icon->devicePixelRatioF()));
    icon->setFixedSize(side, side);
}

// A symbol beside a text, leading-aligned across the width.
QWidget* dockSymbolRow(const QFont& font, QLabel*& icon, QLabel*& text, QWidget* parent) {
    // The row owns both labels; the caller gets plain pointers to them through icon and text.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    icon = new QLabel(row);
    // The icon shows no text; its font is there for dockSymbol to measure.
    icon->setFont(font);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // Warnings and results name devices: the text wraps, breaking a long name if it must.
    text = new RemoteWrappedLabel(row);
    text->setFont(font);
    // The text takes the width left over by the symbol, which is what it wraps to.
    layout->addWidget(text, 1);
    return row;
}

// The second line of GO and Back: a size between the headline and the title.
QFont dockTitle3Font() {
    QFont font = remoteFont(RemoteTextStyle::title, QFont::DemiBold);
    // Keeps the family and weight of the title font and replaces its size alone.
    font.setPixelSize(17);
    return font;
}

}  // namespace

RemoteTransportDock::RemoteTransportDock(RemoteSurfaceControlling& controller, Parts parts, QWidget* parent)
    : QWidget(parent), controller_(controller), parts_(std::move(parts)) {
    setObjectName(remoteAXID(RemoteAXID::Window::dock));
    // Read here because the signal connected below reports only later changes.
    appIsActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Comes before the connections and the first refresh, which use the widgets without checking
    // them for null.
    build();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setAppActive(state == Qt::ApplicationActive); });
    connect(&controller_, &RemoteSurfaceControlling::changed, this, &RemoteTransportDock::refresh);
    // The result the dock starts with came before it: only later changes are said.
    const RemoteTransportDockReadings first = RemoteTransportDockReadings::read(controller_);
    // Must be set before the refresh below: announceIfSettled then finds the same key and stays
    // silent.
    announcementKey_ = RemoteTransportDockRow::pressAnnouncementKey(first.lastOperatorPress, first.lastPress);
    refresh();
}

RemoteTransportDock::~RemoteTransportDock() = default;

std::string_view RemoteTransportDock::toneSymbol(RemotePressPresentation::Tone tone) {
    return remoteResultSymbol(tone);
}

QColor RemoteTransportDock::toneColor(RemotePressPresentation::Tone tone, RemoteColorScheme scheme) {
    switch (tone) {
        case RemotePressPresentation::Tone::ok:
            // The light scheme has a fixed green of its own in place of the system one.
            return scheme == RemoteColorScheme::dark ? remoteSystemColor(RemoteSystemColor::green, scheme)
                                                     : QColor::fromRgbF(0, 0.45f, 0.13f);
        case RemotePressPresentation::Tone::attention:
            return remoteSystemColor(RemoteSystemColor::red, scheme);
        // Both fall through to the secondary colour after the switch. With no default label, a
        // compiler can warn when a new tone is left out.
        case RemotePressPresentation::Tone::pending:
        case RemotePressPresentation::Tone::neutral:
            break;
    }
    return remoteForegroundColor(RemoteForeground::secondary, scheme);
}

void RemoteTransportDock::build() {
    const RemoteColorScheme scheme = remoteColorScheme(this);
    // A child widget paints its palette's window colour only with this set.
    setAutoFillBackground(true);
    QPalette bar = palette();
    bar.setColor(QPalette::Window, remoteControlBackgroundColor(scheme));
    setPalette(bar);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    // Holds the focused device's strip. The slot stays empty while there is none, and it keeps the
    // strip's place at the top when a new one is made.
    stripSlot_ = new QVBoxLayout;
    stripSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(stripSlot_);

    // statusIcon_ and statusText_ are filled in by this call. The text is made as a
    // RemoteWrappedLabel, which refreshStatusLine relies on when it casts it back.
    statusLine_ = dockSymbolRow(remoteFont(RemoteTextStyle::caption, QFont::DemiBold), statusIcon_, statusText_, this);
    statusLine_->setObjectName(remoteAXID(RemoteAXID::Dock::status));
    statusText_->setWordWrap(true);
    column->addWidget(statusLine_);

    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    column->addLayout(block);

    // Local pointers are enough here: this row's symbol and text are set once, and later only its
    // visibility changes.
    QLabel* keysIcon = nullptr;
    QLabel* keysText = nullptr;
    keysPaused_ = dockSymbolRow(remoteFont(RemoteTextStyle::callout, QFont::DemiBold), keysIcon, keysText, this);
    keysPaused_->setObjectName(remoteAXID(RemoteAXID::Dock::keysPaused));
    const QColor orange = remoteSystemColor(RemoteSystemColor::orange, scheme);
    dockSymbol(keysIcon, "keyboard", orange);
    keysText->setText(remoteQString(RemoteDockNoticePresentation::keysPausedNotice));
    keysText->setWordWrap(true);
    setRemoteTextColor(keysText, orange);
    keysPaused_->setAccessibleName(keysText->text());
    block->addWidget(keysPaused_);

    QLabel* noticeIcon = nullptr;
    notice_ = dockSymbolRow(remoteFont(RemoteTextStyle::callout, QFont::DemiBold), noticeIcon, noticeText_, this);
    notice_->setObjectName(remoteAXID(RemoteAXID::Dock::notice));
    const QColor secondary = remoteForegroundColor(RemoteForeground::secondary, scheme);
    dockSymbol(noticeIcon, "clock", secondary);
    setRemoteTextColor(noticeText_, secondary);
    noticeText_->setWordWrap(true);
    block->addWidget(notice_);

    // The next beats wrap onto more lines rather than scroll sideways under a
    // scroll bar; a line wider than the dock is cut. Past four lines (some
    // twenty devices) the strip scrolls downwards, its bar beside the lines.
    nextBeats_ = new RemoteFlowStrip(4, 16, 2, this);
    nextBeats_->setObjectName(remoteAXID(RemoteAXID::Dock::nextBeats));
    nextBeats_->flow()->setContentsMargins(0, 4, 0, 4);
    block->addWidget(nextBeats_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Back and GO grow to their widest before the row's margins do.
    buttons->addStretch(0);
    const QFont subheadlineSemibold = remoteFont(RemoteTextStyle::subheadline, QFont::DemiBold);

    // Made without a title, which refreshButtons sets from row_ because it depends on the black
    // screen state.
    blackOut_ = new RemoteDockButton(QString(), subheadlineSemibold, std::nullopt, this);
    blackOut_->setObjectName(remoteAXID(RemoteAXID::Dock::blackScreen));
    blackOut_->setFixedWidth(blackOutWidth);
    connect(blackOut_, &QAbstractButton::clicked, this, &RemoteTransportDock::pressBlackOut);
    buttons->addWidget(blackOut_);

    skip_ = new RemoteDockButton(QStringLiteral("SKIP"), remoteFont(RemoteTextStyle::subheadline, QFont::Bold),
                                 remoteFont(RemoteTextStyle::caption), this);
    skip_->setObjectName(remoteAXID(RemoteAXID::Dock::skip));
    skip_->setFixedWidth(skipWidth);
    skip_->setAccessibilityLabel(QStringLiteral("Skip"));
    connect(skip_, &QAbstractButton::clicked, this, [this] { controller_.perform(OperatorIntent::skip()); });
    buttons->addWidget(skip_);

    // Given as both the hold action and the assistive action, so a screen reader's press restarts
    // at once while the mouse has to hold.
    const auto restartAction = [this] { controller_.perform(OperatorIntent::reset()); };
    // Starts out disabled; the refresh at the end of the constructor decides whether it can be
    // held.
    restart_ = new RemoteHoldToConfirmButton(orange, true, QStringLiteral("Restart the scene on checked devices"),
                                             QStringLiteral("Hold to restart"), restartAction, restartAction,
                                             RemoteHoldToConfirmButton::Timing{parts_.clock, parts_.scheduler}, this);
    restart_->setObjectName(remoteAXID(RemoteAXID::Dock::reset));
    restart_->setText(QStringLiteral("Restart"));
    restart_->setFont(subheadlineSemibold);
    restart_->setFixedWidth(restartWidth);
    restart_->setMinimumHeight(72);
    restart_->setAccessibleDescription(remoteQString(
        RemoteDockResetPresentation::restartHelp(OperatorKeyMap::controllerBinding(OperatorKeyCommand::reset).glyph)));
    buttons->addWidget(restart_);
    buttons->addSpacing(8);

    back_ = new RemoteDockButton(QStringLiteral("BACK"), remoteFont(RemoteTextStyle::title, QFont::DemiBold),
                                 dockTitle3Font(), this);
    back_->setObjectName(remoteAXID(RemoteAXID::Dock::back));
    // The fixed and minimum widths of the five buttons add up to 160 + 160 + 120 + 240 + 400 =
    // 1080 pixels, before spacing and margins.
    back_->setMinimumWidth(240);
    back_->setMaximumWidth(420);
    back_->setAccessibilityLabel(QStringLiteral("Back"));
    connect(back_, &QAbstractButton::clicked, this, [this] { controller_.perform(OperatorIntent::back()); });
    // Back and GO share the row's width 1 to 3 within their limits. Once Back is at 420 and GO at
    // 580, further width goes to the empty stretches at both ends.
    buttons->addWidget(back_, 1);

    go_ = new RemoteDockButton(QStringLiteral("GO"), remoteFont(RemoteTextStyle::title, QFont::Bold), dockTitle3Font(),
                               this);
    go_->setObjectName(remoteAXID(RemoteAXID::Dock::go));
    go_->setMinimumWidth(400);
    go_->setMaximumWidth(580);
    go_->setAccessibilityLabel(QStringLiteral("GO"));
    go_->setAccessibilityHint(QStringLiteral(
        "Perform the next action on connected checked devices. Each device uses its own playback state."));
    connect(go_, &QAbstractButton::clicked, this, [this] { controller_.perform(OperatorIntent::go()); });
    buttons->addWidget(go_, 3);
    buttons->addStretch(0);
    block->addLayout(buttons);

    auto* results = new QScrollArea(this);
    results->setObjectName(remoteAXID(RemoteAXID::Dock::results));
    results->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the viewport's width, so the result lines wrap; with the horizontal
    // bar off, there would be no other way to read a wide one.
    results->setWidgetResizable(true);
    results->setFixedHeight(resultsHeight);
    results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport would otherwise paint a background of its own over the dock's colour.
    results->viewport()->setAutoFillBackground(false);
    auto* resultsColumn = new QWidget(results);
    auto* resultsLayout = new QVBoxLayout(resultsColumn);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(3);
    takeLine_ = new RemoteWrappedLabel(resultsColumn);
    takeLine_->setObjectName(remoteAXID(RemoteAXID::Dock::takeResult));
    takeLine_->setFont(remoteFont(RemoteTextStyle::callout));
    takeLine_->setWordWrap(true);
    resultsLayout->addWidget(takeLine_);
    pressBlock_ = new QWidget(resultsColumn);
    pressBlock_->setObjectName(remoteAXID(RemoteAXID::Dock::pressResult));
    auto* pressColumn = new QVBoxLayout(pressBlock_);
    pressColumn->setContentsMargins(0, 0, 0, 0);
    pressColumn->setSpacing(2);
    pressColumn->addWidget(
        dockSymbolRow(remoteMonospacedDigitFont(RemoteTextStyle::headline), pressIcon_, pressHeadline_, pressBlock_));
    // Empty here; refreshResults adds and removes lines to match the press on show.
    pressLinesColumn_ = new QVBoxLayout;
    pressLinesColumn_->setSpacing(2);
    pressColumn->addLayout(pressLinesColumn_);
    resultsLayout->addWidget(pressBlock_);
    // Takes up the spare height, so short results sit at the top of the area.
    resultsLayout->addStretch(1);
    // Set once its layout is in place, as a scroll area needs for sizing; the scroll area then
    // owns the column.
    results->setWidget(resultsColumn);
    block->addWidget(results);
}

void RemoteTransportDock::setAppActive(bool active) {
    if (active == appIsActive_) return;
    appIsActive_ = active;
    // Set here directly, because the app's state is not among the things refresh compares, and a
    // refresh could return before reaching the banners.
    keysPaused_->setVisible(!appIsActive_);
}

void RemoteTransportDock::refresh() {
    RemoteTransportDockReadings readings = RemoteTransportDockReadings::read(controller_);
    std::optional<RemotePeer> focused = controller_.selectedPeer();
    // A selected device that is not connected counts as no focused device, for the strip as well
    // as for the warning.
    if (focused && !focused->status.isConnected()) focused.reset();
    // The strip reads the controller for itself.
    refreshStrip(focused);
    StatusLine status = statusLineFor(focused, readings.anyPeerConnected);
    const RemoteColorScheme scheme = remoteColorScheme(this);
    // The controller tells of every change of anything, many times a second
    // with two hundred phones: when nothing the dock shows was made from
    // changed, its widgets are left as they are.
    if (shown_ && shown_->readings == readings && shown_->status == status && shown_->scheme == scheme) return;
    // Copied before row_ is replaced, so the end of this method can tell whether GO changed.
    const RemoteDockGoSummary goBefore = row_.goSummary;
    const bool goEnabledBefore = row_.go.enabled;
    row_ = RemoteTransportDockRow::make(readings);
    // Most changes move the targets' beats alone. A part whose inputs stayed is left as it is: setting a
    // symbol or a text again asks its layout, and the press results' wrapped lines, to be measured again.
    const bool sameScheme = shown_ && shown_->scheme == scheme;
    // With shown_ empty sameScheme is false, so the tests here and below stop before they would
    // read from it.
    if (!sameScheme || shown_->status != status) refreshStatusLine(status);
    if (!sameScheme || shown_->readings.dockNotice != readings.dockNotice) refreshBanners(readings);
    const bool nextBeatsChanged = refreshNextBeats(readings);
    // Runs whenever the early return was not taken, because row_ as a whole was made anew.
    refreshButtons();
    if (!sameScheme || shown_->readings.takePress != readings.takePress ||
        shown_->readings.lastPress != readings.lastPress) {
        refreshResults(readings);
    }
    // The widgets already hold the new result when it is spoken.
    announceIfSettled(readings);
    // Moves readings and status away, so nothing after this line may use them.
    shown_ = Shown{std::move(readings), std::move(status), scheme};
    // The dock is told of a change first; the panes after it may redraw hundreds of rows and tiles before the
    // window would paint. What the operator watches after a press, GO and the next beats, goes to the screen
    // before that; the rest of the dock (a press's pending results) paints with the window, and does not hold
    // back the phones' answers, read after this turn.
    if (nextBeatsChanged || row_.goSummary != goBefore || row_.go.enabled != goEnabledBefore) showNow();
}

void RemoteTransportDock::showNow() {
    // The layouts waiting, then the window's waiting paint, which holds the dock's changes.
    if (!isVisible()) return;
    // Layouts go first, so the paint sees the final sizes. The null receiver takes in waiting
    // layout requests of every widget, not just the dock's own. Only these two event types are
    // sent, so no posted event of another kind runs in the middle of a refresh.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
}

void RemoteTransportDock::refreshStrip(const std::optional<RemotePeer>& focused) {
    if (strip_ && (!focused || focused->id != strip_->peerID())) {
        // A strip belongs to one device: its drag and held release go with it.
        delete strip_;
        // Cleared at once, since the checks below take a null pointer to mean that a strip has to
        // be made.
        strip_ = nullptr;
    }
    if (!focused) return;
    if (!strip_) {
        strip_ = new RemoteFocusedMediaTransport(controller_, *focused, parts_.scheduler, this);
        stripSlot_->addWidget(strip_);
        // The new strip was given this report in its constructor, so it needs no setPeer.
        return;
    }
    // Reached on every refresh with the same device, even one that leaves the rest of the dock
    // alone.
    strip_->setPeer(*focused);
}

RemoteTransportDock::StatusLine RemoteTransportDock::statusLineFor(const std::optional<RemotePeer>& focused,
                                                                   bool anyPeerConnected) const {
    // Outranks a warning about the focused device, which is then not looked up.
    if (!anyPeerConnected) return {StatusLine::Kind::noDeviceConnected, std::nullopt};
    std::optional<RemoteTransportDockPresentation::Warning> warning = transportDockWarning(focused, controller_);
    if (!warning) return {StatusLine::Kind::hidden, std::nullopt};
    return {StatusLine::Kind::warning, std::move(warning)};
}

void RemoteTransportDock::refreshStatusLine(const StatusLine& status) {
    const RemoteColorScheme scheme = remoteColorScheme(this);
    const QColor secondary = remoteForegroundColor(RemoteForeground::secondary, scheme);
    if (status.kind == StatusLine::Kind::noDeviceConnected) {
        // Only this case hides the symbol, which is why the warning case shows it again.
        statusIcon_->hide();
        statusText_->setText(QStringLiteral("No device connected"));
        setRemoteTextColor(statusText_, secondary);
        statusLine_->setAccessibleName(statusText_->text());
        statusLine_->show();
        return;
    }
    // Covers the hidden kind, which carries no warning, and protects the access below.
    if (!status.warning) {
        statusLine_->hide();
        return;
    }
    const RemoteTransportDockPresentation::Warning& warning = *status.warning;
    const QColor red = remoteSystemColor(RemoteSystemColor::red, scheme);
    // The info symbol is orange whether or not the warning is a caution; others are red for a
    // caution and secondary if not. The text looks at the caution alone, so an info symbol on a
    // caution is orange beside red text.
    const QColor symbolColor = warning.systemImage == "info.circle.fill"
                                   ? remoteSystemColor(RemoteSystemColor::orange, scheme)
                                   : (warning.isCaution ? red : secondary);
    dockSymbol(statusIcon_, warning.systemImage, symbolColor);
    statusIcon_->show();
    statusText_->setText(remoteQString(warning.text));
    setRemoteTextColor(statusText_, warning.isCaution ? red : secondary);
    // At most two lines of the warning.
    static_cast<RemoteWrappedLabel*>(statusText_)->setMaximumLineCount(2);
    statusLine_->setAccessibleName(statusText_->text());
    statusLine_->show();
}

void RemoteTransportDock::refreshBanners(const RemoteTransportDockReadings& readings) {
    // The first refresh sets the starting visibility from the app state read in the constructor;
    // later switches go through setAppActive.
    keysPaused_->setVisible(!appIsActive_);
    notice_->setVisible(readings.dockNotice.has_value());
    if (readings.dockNotice) {
        noticeText_->setText(remoteQString(*readings.dockNotice));
        notice_->setAccessibleName(noticeText_->text());
    }
}

// Brings the lines in step with the targets, one label per target id, and returns true when a line
// was added, rewritten or removed, which makes refresh paint at once.
bool RemoteTransportDock::refreshNextBeats(const RemoteTransportDockReadings& readings) {
    nextBeats_->setVisible(!readings.targets.empty());
    const std::size_t linesBefore = nextBeatLinesShown_.size();
    bool changed = false;
    const RemoteColorScheme scheme = remoteColorScheme(this);
    // Holds indices into targets in the order of display. With an order of 2, 0, 1 the third
    // target comes first: place counts lines, index picks the target and its name.
    const std::vector<std::size_t> order = RemoteTransportDockRow::nextBeatOrder(readings.targets);
    std::vector<std::string> ids;
    ids.reserve(order.size());
    for (const std::size_t index : order) ids.push_back(readings.targets[index].id);
    // Showing a widget inside a shown window asks the X server where the pointer is, a round trip for each
    // new line (two hundred as the phones arrive). Made and shown while the strip's content is hidden, the
    // lines come up with it, for one round trip; what shows at the end of the turn is the same. Hiding and
    // showing the content touches every line it holds: worth it while the new lines are most of them.
    QWidget* content = nextBeats_->content();
    const auto isNew = [this](const std::string& id) { return nextBeatLines_.find(id) == nullptr; };
    // Counted before the update below, which makes lines for the new ids and would leave none to
    // count. Hidden content needs no such treatment, so it counts as 0.
    const auto fresh = content->isVisible() ? std::count_if(ids.begin(), ids.end(), isNew) : 0;
    // With 2 lines present and 3 new ones the content is hidden and shown as a whole; with 10
    // present and 3 new, or with a single new line, the lines are shown one by one.
    const bool showTogether =
        fresh >= minimumLinesShownTogether && fresh >= static_cast<std::ptrdiff_t>(nextBeatLines_.size());
    if (showTogether) content->hide();
    // The labels come back in the order of ids, which the loop below relies on when it pairs
    // labels[place] with order[place]. The function passed in runs for ids that have no label yet.
    const std::vector<QLabel*> labels = nextBeatLines_.update(ids, [this](const std::string& id) {
        auto* label = new RemoteElidedLabel(Qt::ElideRight, nextBeats_->content());
        label->setObjectName(remoteAXID(RemoteAXID::Dock::nextBeat, id));
        label->setFont(remoteFont(RemoteTextStyle::callout));
        nextBeats_->flow()->addWidget(label);
        return label;
    });
    // What was shown for devices no longer targets goes with their labels.
    const std::unordered_set<std::string_view> targetIDs(ids.begin(), ids.end());
    // targetIDs holds views into the strings of ids, so ids must stay unchanged while it is in
    // use.
    std::erase_if(nextBeatLinesShown_, [&](const auto& entry) { return !targetIDs.contains(entry.first); });
    for (std::size_t place = 0; place < order.size(); ++place) {
        const std::size_t index = order[place];
        const RemotePeer& target = readings.targets[index];
        RemoteDockNextBeatLine line = RemoteTransportDockRow::nextBeatLine(
            target, readings.targetNames[index],
            RemoteRecipientCueSummary::make({RemoteRecipientCueDescriptor::forNextAction(target)}));
        QLabel* label = labels[place];
        // Done before the check that skips unchanged lines, because a line can change its place
        // while its text stays the same.
        nextBeats_->flow()->moveWidget(label, static_cast<int>(place));
        // A change of some targets leaves the other lines' text, tooltip and colour as they are.
        const auto shown = nextBeatLinesShown_.find(target.id);
        // The scheme is compared too, since the same line needs another colour after a switch
        // between light and dark.
        if (shown != nextBeatLinesShown_.end() && shown->second.line == line && shown->second.scheme == scheme) {
            continue;
        }
        const QString text = remoteQString(line.text);
        label->setText(text);
        setRemotePlainToolTip(label, text);
        setRemoteTextColor(label, line.holdsDecline ? remoteSystemColor(RemoteSystemColor::orange, scheme)
                                                    : remoteForegroundColor(RemoteForeground::primary, scheme));
        // Needed for a label just made: a widget added to a parent already on screen stays hidden
        // until it is shown.
        label->show();
        // Recorded after the widget is up to date. The line is moved from here, so its text and
        // colour choice have to be used above.
        nextBeatLinesShown_.insert_or_assign(target.id, ShownNextBeat{std::move(line), scheme});
        changed = true;
    }
    // Tests the same flag as the hide above, so content that was hidden for another reason is not
    // shown here.
    if (showTogether) content->show();
    // The number of lines and their widths may have changed, so the strip's height is worked out
    // after the loop.
    nextBeats_->fitHeight();
    // The count catches removals on their own: when 2 of 5 targets leave and the other 3 lines
    // stay as they were, changed is false but 3 differs from 5.
    return changed || nextBeatLinesShown_.size() != linesBefore;
}

// Copies row_ to the buttons, so row_ must have been made from the current readings first. No
// decision about what is allowed is taken here; each enabled flag comes with the help text that
// goes with it.
void RemoteTransportDock::refreshButtons() {
    const RemoteColorScheme scheme = remoteColorScheme(this);
    const RemoteDockBlackScreenAction& blackScreen = row_.blackScreenAction;
    // The title is a plain-text label, not a button text: no mnemonic to escape.
    blackOut_->setTitle(remoteQString(blackScreen.label));
    // The tint goes with the filled look only; an inactive black screen has the plain bordered
    // plate.
    blackOut_->setLook(blackScreen.active ? RemoteDockButton::Look::filled : RemoteDockButton::Look::bordered,
                       blackScreen.active ? std::optional<QColor>(makeBlackoutTint()) : std::nullopt);
    blackOut_->setEnabled(row_.blackOut.enabled);
    setRemotePlainToolTip(blackOut_, remoteQString(row_.blackOut.help));
    blackOut_->setAccessibilityLabel(remoteQString(blackScreen.accessibilityLabel));

    skip_->setDetail(remoteQString(row_.skipSummary));
    skip_->setLook(
        RemoteDockButton::Look::bordered,
        row_.skipTinted ? std::optional<QColor>(remoteSystemColor(RemoteSystemColor::orange, scheme)) : std::nullopt);
    skip_->setEnabled(row_.skip.enabled);
    setRemotePlainToolTip(skip_, remoteQString(row_.skip.help));
    // The summary is spoken as the button's value, so its name stays the same while the detail
    // changes.
    skip_->setAccessibilityValue(remoteQString(row_.skipSummary));

    // Goes through setDisabledState rather than setEnabled, so the button's own flag is set and a
    // hold under way is cancelled and reset.
    restart_->setDisabledState(!row_.restart.enabled);
    // Orange while there are targets, the darker orange on a light window.
    const QColor restartTint = scheme == RemoteColorScheme::dark ? remoteSystemColor(RemoteSystemColor::orange, scheme)
                                                                 : QColor::fromRgbF(0.76f, 0.29f, 0);
    restart_->setTint(row_.restartTinted ? std::optional<QColor>(restartTint) : std::nullopt);
    setRemotePlainToolTip(restart_, remoteQString(row_.restart.help));

    back_->setDetail(remoteQString(row_.backSummary));
    back_->setEnabled(row_.back.enabled);
    setRemotePlainToolTip(back_, remoteQString(row_.back.help));
    back_->setAccessibilityValue(remoteQString(row_.backSummary));

    go_->setDetail(remoteQString(row_.goSummary.text));
    // GO keeps its own look and takes no tint; the last argument tells it that the summary is an
    // offline one.
    go_->setLook(RemoteDockButton::Look::go, std::nullopt, row_.goSummary.isOffline);
    go_->setEnabled(row_.go.enabled);
    setRemotePlainToolTip(go_, remoteQString(row_.go.help));
    go_->setAccessibilityValue(remoteQString(row_.goSummary.text));
}

void RemoteTransportDock::refreshResults(const RemoteTransportDockReadings& readings) {
    const RemoteColorScheme scheme = remoteColorScheme(this);
    // The take line and the press block are shown independently, so either can stand alone.
    takeLine_->setVisible(readings.takePress.has_value());
    if (readings.takePress) {
        takeLine_->setText(remoteQString(readings.takePress->label));
        setRemoteTextColor(takeLine_, readings.takePress->tone == RemotePressPresentation::Tone::attention
                                          ? remoteSystemColor(RemoteSystemColor::red, scheme)
                                          : remoteForegroundColor(RemoteForeground::secondary, scheme));
    }
    pressBlock_->setVisible(readings.lastPress.has_value());
    // Without a press the block is hidden and its widgets keep their old content, which the next
    // press overwrites.
    if (!readings.lastPress) return;
    const RemotePressPresentation& press = *readings.lastPress;
    const QColor color = toneColor(press.tone, scheme);
    pressSymbol_ = toneSymbol(press.tone);
    pressColor_ = color;
    dockSymbol(pressIcon_, pressSymbol_, color);
    pressHeadline_->setText(remoteQString(press.headline));
    setRemoteTextColor(pressHeadline_, color);
    // A press without lines shows its label as the single line, so the block has at least one line
    // under the headline.
    const std::vector<std::string> lines = press.lines.empty() ? std::vector<std::string>{press.label} : press.lines;
    // Labels are reused rather than made anew: going from 3 lines to 5 adds 2, and from 5 to 1
    // deletes 4.
    while (pressLines_.size() < lines.size()) {
        auto* label = new RemoteWrappedLabel(pressBlock_);
        label->setFont(remoteFont(RemoteTextStyle::body));
        label->setWordWrap(true);
        pressLinesColumn_->addWidget(label);
        pressLines_.push_back(label);
    }
    while (pressLines_.size() > lines.size()) {
        // Deleting the label also takes it out of its layout; the pointer is dropped right after,
        // so none is left dangling.
        delete pressLines_.back();
        pressLines_.pop_back();
    }
    // Both vectors have the same size by now, which makes the shared index valid.
    for (std::size_t index = 0; index < lines.size(); ++index) pressLines_[index]->setText(remoteQString(lines[index]));
    // The spoken name is built from the press's own lines, not from the fallback: a press without
    // lines is read as its headline alone.
    std::vector<std::string> spoken{press.headline};
    spoken.insert(spoken.end(), press.lines.begin(), press.lines.end());
    pressBlock_->setAccessibleName(remoteQString(OperatorSentences::joinSentences(spoken)));
}

void RemoteTransportDock::announceIfSettled(const RemoteTransportDockReadings& readings) {
    std::optional<std::string> key =
        RemoteTransportDockRow::pressAnnouncementKey(readings.lastOperatorPress, readings.lastPress);
    // Refreshes that leave the press's key as it was say nothing, so a result is not repeated when
    // other things change.
    if (key == announcementKey_) return;
    // Stored before the tests below, so a result passed over as pending or empty is also
    // remembered; a later one is spoken only if it comes with a different key.
    announcementKey_ = std::move(key);
    if (!announcementKey_ || !readings.lastPress) return;
    const RemotePressPresentation& press = *readings.lastPress;
    // A pending press has no outcome to tell yet, and an empty label has nothing to read out.
    if (press.tone == RemotePressPresentation::Tone::pending || press.label.empty()) return;
    // The announcer is optional; without one the key is still kept up to date.
    if (parts_.announcer) parts_.announcer->announce(remoteQString(press.label), RemoteAnnouncer::Priority::medium);
}

void RemoteTransportDock::pressBlackOut() {
    // Asks for a toggle and passes no state, so the controller decides which way it goes rather
    // than the title on show.
    controller_.toggleBlackOut();
}

}  // namespace vesk
