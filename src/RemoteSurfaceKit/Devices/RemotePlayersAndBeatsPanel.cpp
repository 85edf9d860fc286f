/*
 * Builds the devices pane and keeps it in step with a controller: a tab bar, a search and filter
 * row, and a scrolled list with one entry per device, or the groups view in their place. Each
 * change ends in refreshTurn, which reads the roster afresh, filters it, finds the entries whose
 * inputs differ, and spends a bounded share of work on them before queueing another turn for the
 * rest. The entry map, the placed order and the set of expanded IDs carry over between turns, so
 * an unfinished turn needs no list of leftovers. Beside this a repeating tick updates the liveness
 * text of rows in view and marks the others as due, to be redrawn when scrolling, layout or
 * showing reveals them.
 */
#include "RemoteSurfaceKit/Devices/RemotePlayersAndBeatsPanel.hpp"

#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "RemoteSurfaceKit/Devices/RemoteControlGroupsRow.hpp"
#include "RemoteSurfaceKit/Devices/RemoteDeviceRenameSheet.hpp"
#include "RemoteSurfaceKit/Devices/RemoteDiscoveryEmptyState.hpp"
#include "RemoteSurfaceKit/Devices/RemoteRosterTabBar.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteRowStack.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Model/RemoteCueAsNext.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDiscoveryEmptyStateCopy.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"

#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace vesk {

namespace {

QFrame* paneDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QFont paneCaption(const QFont&) {
    return remoteFont(RemoteTextStyle::caption);
}

}  // namespace

RemotePlayersAndBeatsPanel::RemotePlayersAndBeatsPanel(RemoteSurfaceControlling& controller,
                                                       RemoteDevicesPaneEnvironment environment, QWidget* parent)
    : QWidget(parent), controller_(controller), environment_(std::move(environment)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 16, 10);
    auto* headerIcon = new QLabel(header);
    const QColor secondary = remoteForegroundColor(RemoteForeground::secondary);
    headerIcon->setPixmap(RemoteSymbolIcons::pixmap("list.bullet.rectangle", secondary, 16, devicePixelRatioF()));
    auto* headerTitle = new QLabel(QStringLiteral("Devices & Beats"), header);
    headerTitle->setFont(remoteFont(RemoteTextStyle::headline, QFont::DemiBold));
    headerRow->addWidget(headerIcon);
    headerRow->addWidget(headerTitle, 1);
    column->addWidget(header);
    column->addWidget(paneDivider(this));

    tabsRow_ = new QWidget(this);
    auto* tabsLayout = new QHBoxLayout(tabsRow_);
    tabsLayout->setContentsMargins(16, 16, 16, 16);
    tabs_ = new RemoteRosterTabBar(tabsRow_);
    tabs_->setObjectName(remoteAXID(RemoteAXID::Roster::tabPicker));
    tabs_->setAccessibleName(QStringLiteral("Devices"));
    tabs_->addTab(QStringLiteral("Devices"));
    tabs_->addTab(QStringLiteral("Groups"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->setStyleSheet(RemoteStyleSheets::segmentedTabs());
    tabsLayout->addWidget(tabs_);
    // Connected only after both tabs exist: a QTabBar emits currentChanged when its first tab is
    // added, and at that point the search row, list and empty state that a refresh touches have
    // not been built.
    connect(tabs_, &QTabBar::currentChanged, this,
            [this](int index) { setRosterTab(index == 1 ? RemoteRosterTab::groups : RemoteRosterTab::devices); });
    column->addWidget(tabsRow_);

    searchRow_ = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow_);
    searchLayout->setContentsMargins(16, 0, 16, 8);
    searchLayout->setSpacing(6);
    auto* glass = new QLabel(searchRow_);
    glass->setPixmap(RemoteSymbolIcons::pixmap("magnifyingglass", secondary, 14, devicePixelRatioF()));
    glass->setAccessibleName(QString());
    search_ = new QLineEdit(searchRow_);
    search_->setPlaceholderText(QStringLiteral("Search devices"));
    search_->setObjectName(remoteAXID(RemoteAXID::Roster::search));
    search_->setAccessibleName(QStringLiteral("Search devices"));
    // Click or Tab into it; it gives the focus back when the window opens (see dropSearchFocusLater).
    search_->setFocusPolicy(Qt::StrongFocus);
    clear_ = new QToolButton(searchRow_);
    clear_->setObjectName(remoteAXID(RemoteAXID::Roster::clearSearch));
    clear_->setAccessibleName(QStringLiteral("Clear search"));
    clear_->setAutoRaise(true);
    clear_->setIcon(RemoteSymbolIcons::icon("xmark.circle.fill", secondary));
    clear_->hide();
    // Clearing needs no refresh of its own, because the field's textChanged handler below hides
    // this button and refreshes the list.
    connect(clear_, &QToolButton::clicked, this, [this] { search_->clear(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Shown for any typed text, blanks included: the search itself is trimmed.
        clear_->setVisible(!text.isEmpty());
        refresh();
    });
    filter_ = new QToolButton(searchRow_);
    filter_->setObjectName(remoteAXID(RemoteAXID::Roster::filter));
    filter_->setAutoRaise(true);
    filter_->setPopupMode(QToolButton::InstantPopup);
    filter_->setIcon(RemoteSymbolIcons::icon("line.3.horizontal.decrease.circle", secondary));
    filter_->setStyleSheet(RemoteStyleSheets::noMenuIndicator());
    filter_->setToolTip(QStringLiteral("Filter device list"));
    filter_->setAccessibleName(QStringLiteral("Filter devices"));
    filter_->setAccessibleDescription(remoteQString(RemoteDevicesPaneRules::filterLabel(rosterFilter_)));
    auto* filterMenu = new QMenu(QStringLiteral("Show devices"), filter_);
    auto* filterGroup = new QActionGroup(filterMenu);
    for (RemoteRosterFilter choice : {RemoteRosterFilter::onlyInspected, RemoteRosterFilter::all}) {
        QAction* action = filterMenu->addAction(remoteQString(RemoteDevicesPaneRules::filterLabel(choice)));
        action->setCheckable(true);
        action->setChecked(choice == rosterFilter_);
        filterGroup->addAction(action);
        // Listens to triggered, which a user's choice emits and setChecked does not, so the check
        // marks set in setRosterFilter cannot call it again.
        connect(action, &QAction::triggered, this, [this, choice] { setRosterFilter(choice); });
    }
    filter_->setMenu(filterMenu);
    searchLayout->addWidget(glass);
    searchLayout->addWidget(search_, 1);
    searchLayout->addWidget(clear_);
    searchLayout->addWidget(filter_);
    column->addWidget(searchRow_);

    deviceContent_ = new QWidget(this);
    auto* content = new QVBoxLayout(deviceContent_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    listHeader_ = new QWidget(deviceContent_);
    auto* listHeaderLayout = new QVBoxLayout(listHeader_);
    listHeaderLayout->setContentsMargins(0, 0, 0, 0);
    listHeaderLayout->setSpacing(0);
    hint_ = new QLabel(QStringLiteral("Click a device to inspect it. Check it to include it in GO."), listHeader_);
    hint_->setWordWrap(true);
    hint_->setFont(paneCaption(font()));
    hint_->setForegroundRole(QPalette::PlaceholderText);
    hint_->setContentsMargins(16, 0, 16, 8);
    listHeaderLayout->addWidget(hint_);
    warning_ = remotePlainLabel(listHeader_);
    warning_->setObjectName(remoteAXID(RemoteAXID::Roster::localNetworkBlocked));
    warning_->setWordWrap(true);
    warning_->setFont(paneCaption(font()));
    warning_->setContentsMargins(16, 0, 16, 8);
    setRemoteTextColor(warning_, RemoteColorRole::attention);
    warning_->hide();
    listHeaderLayout->addWidget(warning_);
    listHeaderLayout->addWidget(paneDivider(listHeader_));
    content->addWidget(listHeader_);

    RemoteAccessibleRoles::install();
    scroll_ = new QScrollArea(deviceContent_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listBody_ = new RemoteRowStack(scroll_);
    listBody_->setMargins(QMargins(8, 8, 8, 8));
    listBody_->setSpacing(8);
    scroll_->setWidget(listBody_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &RemotePlayersAndBeatsPanel::refreshRevealedLiveness);
    connect(listBody_, &RemoteRowStack::rowsMoved, this, &RemotePlayersAndBeatsPanel::refreshRevealedLiveness);
    content->addWidget(scroll_, 1);

    // Shares the space of the scrolled list with the same stretch; refreshTurn shows exactly one
    // of the two, depending on whether the roster is empty.
    emptyState_ = new RemoteDiscoveryEmptyState(
        environment_.scheduler, [this] { controller_.reconnectAll(); }, deviceContent_);
    content->addWidget(emptyState_, 1);
    emptyState_->hide();
    column->addWidget(deviceContent_, 1);

    connect(&controller_, &RemoteSurfaceControlling::changed, this, &RemotePlayersAndBeatsPanel::refresh);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) dropSearchFocusLater();
    });

    // Appearing: the remembered beat lists open, and a window may ask for the Groups tab.
    refresh();
    // Comes after the first refresh, which has already seeded the expansion. The groups view is
    // then made by the second refresh inside setRosterTab.
    if (environment_.opensOnGroups) setRosterTab(RemoteRosterTab::groups);
    scheduleLiveness();
}

// Cancels the latest tick, the one whose handle is kept. The delayed walk that makes rows has no
// handle here; its callback holds a QPointer and does nothing once the panel is gone, and Qt drops
// queued calls whose context object was destroyed.
RemotePlayersAndBeatsPanel::~RemotePlayersAndBeatsPanel() {
    if (livenessTick_) livenessTick_->cancel();
}

// Liveness deferred while the list was hidden is caught up here. Focus is dropped twice: at once,
// and again from the event queue, since Qt can hand focus to the field after this event when the
// window becomes active.
void RemotePlayersAndBeatsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshRevealedLiveness();
    search_->clearFocus();
    dropSearchFocusLater();
}

void RemotePlayersAndBeatsPanel::announce(const QString& text) const {
    if (environment_.announcer) environment_.announcer->announce(text, RemoteAnnouncer::Priority::high);
}

void RemotePlayersAndBeatsPanel::dropSearchFocusLater() {
    QPointer<QLineEdit> field(search_);
    QMetaObject::invokeMethod(
        this,
        [field] {
            if (field) field->clearFocus();
        },
        Qt::QueuedConnection);
}

// Serves both a click on the tab bar and a change made in code. An unchanged tab returns early, so
// it costs no refresh; signals of the tab bar are blocked until the end of the method, so moving
// its index does not come back in here.
void RemotePlayersAndBeatsPanel::setRosterTab(RemoteRosterTab tab) {
    if (tab == rosterTab_) return;
    rosterTab_ = tab;
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(tab == RemoteRosterTab::groups ? 1 : 0);
    refresh();
}

void RemotePlayersAndBeatsPanel::setRosterFilter(RemoteRosterFilter filter) {
    rosterFilter_ = filter;
    // Qt 6.4 gives a tool button no accessible value of its own: the choice in force is its description.
    filter_->setAccessibleDescription(remoteQString(RemoteDevicesPaneRules::filterLabel(filter)));
    // Actions are matched to the choice by their text, so the labels of the filter choices must
    // differ from one another and be the same ones the constructor gave the menu.
    for (QAction* action : filter_->menu()->actions()) {
        action->setChecked(action->text() == remoteQString(RemoteDevicesPaneRules::filterLabel(filter)));
    }
    refresh();
}

// Opens the beat lists of remembered devices among the given sessions. Without a defaults store
// the remembered text is empty. refreshTurn calls this on its first run and then only when the
// sessions differ from the last ones, so an ordinary redraw does not read the store.
void RemotePlayersAndBeatsPanel::seedExpansion(const std::vector<RemoteRosterSessionIdentity>& sessions) {
    const std::string stored =
        environment_.defaults ? environment_.defaults->text(RemoteDevicesPaneRules::expandedDevicesKey).value_or("")
                              : std::string();
    expansion_.expandDevices(RemoteDevicesPaneRules::rememberedIDs(stored), sessions);
    noteExpansionChanged();
}

// Must follow every change of expansion_, before the next refresh, because entryInputs and
// entryIsCurrent read only the derived set. Two connections that map to the same key are both
// inserted: with c1 and c2 under an expanded key k, both rows show as open.
void RemotePlayersAndBeatsPanel::noteExpansionChanged() {
    // Asking the state entry by entry would weigh every session against every
    // other on each redraw; the answer changes only with the state.
    expandedIDs_.clear();
    if (expansion_.expanded.empty()) return;
    for (const auto& [connectionID, key] : expansion_.identitiesByConnectionID) {
        if (expansion_.expanded.contains(key)) expandedIDs_.insert(connectionID);
    }
}

// Returns a copy on purpose of safety in use: a controller call that signals a change runs
// refresh, which replaces roster_, and a reference into it would then dangle in the middle of a
// row's action.
std::optional<RemotePeer> RemotePlayersAndBeatsPanel::rosterPeer(const std::string& id) const {
    for (const RemotePeer& peer : roster_) {
        if (peer.id == id) return peer;
    }
    return std::nullopt;
}

// An ID no longer in the roster is ignored. The new state goes into expansion_ first, then into
// the derived set, then into the store, and the refresh at the end draws it.
void RemotePlayersAndBeatsPanel::toggleExpansion(const std::string& id) {
    const std::optional<RemotePeer> peer = rosterPeer(id);
    if (!peer) return;
    const std::vector<RemoteRosterSessionIdentity> sessions = RemoteDevicesPaneRules::sessionIdentities(roster_);
    const RemoteRosterSessionIdentity session = RemoteDevicesPaneRules::sessionIdentity(*peer);
    expansion_.toggle(session, sessions);
    noteExpansionChanged();
    // Only a device with a stable ID is remembered in the store; for another one the open list
    // lives in expansion_ alone. The store is written only when the text really changes.
    if (peer->stableDeviceID && environment_.defaults) {
        const std::string stored = environment_.defaults->text(RemoteDevicesPaneRules::expandedDevicesKey).value_or("");
        const std::string updated =
            RemoteDevicesPaneRules::afterToggle(stored, *peer->stableDeviceID, expansion_.isExpanded(session));
        if (updated != stored)
            (void)environment_.defaults->set(RemoteDevicesPaneRules::expandedDevicesKey,
                                             UserDefaultsValue::text(updated));
    }
    refresh();
}

void RemotePlayersAndBeatsPanel::openRenameSheet(const RemotePeer& peer) {
    // At most one sheet exists at a time. The pointer is guarded, so it is null after a closed
    // sheet has deleted itself, and deleting null does nothing.
    delete renameSheet_.data();
    RemoteDeviceRenameTarget target{Uuid::random(), peer.stableDeviceID.value_or(""), peer.name};
    renameSheet_ = new RemoteDeviceRenameSheet(
        controller_, std::move(target), [this](const QString& text) { announce(text); }, this);
    renameSheet_->setAttribute(Qt::WA_DeleteOnClose);
    renameSheet_->open();
}

// The callbacks capture the device's ID rather than its data, so each press looks up the roster as
// it is then, not as it was when the row was made. The entry is a child of the list body and goes
// with the panel, which is why capturing the bare panel pointer holds.
RemoteDeviceEntry* RemotePlayersAndBeatsPanel::makeEntry(const std::string& id) {
    QPointer<RemotePlayersAndBeatsPanel> self(this);
    RemotePlayerRosterRowActions actions;
    actions.activate = [this, id] {
        const std::optional<RemotePeer> peer = rosterPeer(id);
        if (!peer || peer->isSavedOfflinePlaceholder) return;
        // The selection has to come first, since reconnectSelected takes no ID and works on
        // whatever is selected. A saved offline placeholder never gets this far.
        controller_.selectDevice(peer->id);
        if (RemoteDevicesPaneRules::primaryAction(*peer) == RemoteRosterPrimaryAction::connect) {
            controller_.reconnectSelected();
        }
    };
    actions.setControlled = [this, id](bool checked) { controller_.setControlled(id, checked); };
    actions.rename = [this, id] {
        if (const std::optional<RemotePeer> peer = rosterPeer(id)) openRenameSheet(*peer);
    };
    // Release asks again at the press: the permission may have lapsed since the row was drawn.
    actions.release = [this, id] { controller_.releaseFromRelayRoom(id); };
    actions.remove = [this, id] { controller_.removeOfflineDevice(id); };
    actions.liveness = [this, id](RemotePlayerRosterRowActions::Date now) { return controller_.liveness(id, now); };
    actions.now = environment_.now;
    auto* entry = new RemoteDeviceEntry(
        std::move(actions), [this, id] { toggleExpansion(id); },
        [this, id](int index) {
            // Both the device and its rundown are looked up again, so a press on a beat does
            // nothing if either has gone since the row was drawn.
            if (const std::optional<RemotePeer> peer = rosterPeer(id); peer && peer->rundown) {
                cueBeat(controller_, index, peer->id, peer->stableDeviceID, *peer->rundown);
            }
        },
        listBody_);
    return entry;
}

// Gathers all that an entry shows. An input added here that does not follow from the device alone
// also needs a comparison in entryIsCurrent, otherwise rows keep their old value until something
// else about them changes.
RemoteDeviceEntry::Inputs RemotePlayersAndBeatsPanel::entryInputs(const RemotePeer& peer,
                                                                  const std::string& displayName,
                                                                  bool highlightsCheckbox) const {
    RemoteDeviceEntry::Inputs inputs;
    RemotePlayerRosterRowInputs& row = inputs.row;
    row.peer = peer;
    row.displayName = displayName;
    row.isSelected = controller_.selectedID().value() == peer.id;
    row.isControlled = controller_.isControlled(peer.id);
    row.primaryAction = RemoteDevicesPaneRules::primaryAction(peer);
    row.hasLiveness = true;
    row.canRelease = controller_.canReleaseFromRelayRoom(peer.id);
    row.canRemove = controller_.canRemoveOfflineDevice(peer.id);
    row.highlightsCheckbox = highlightsCheckbox;
    inputs.expanded = expandedIDs_.contains(peer.id);
    // The rundown is dereferenced right after this test, so showsRundown may hold only for a
    // device that has one.
    if (RemoteBeatRundownInputs::showsRundown(peer)) {
        inputs.rundown = RemoteBeatRundownInputs::make(
            peer, rundownJumpRefusal(controller_, peer.id, peer.stableDeviceID, *peer.rundown));
    }
    return inputs;
}

// Tells whether a row can be left alone, without building new inputs. An entry that has not been
// given inputs yet counts as out of date.
bool RemotePlayersAndBeatsPanel::entryIsCurrent(const RemoteDeviceEntry& entry, const RemotePeer& peer,
                                                const std::string& displayName, bool highlightsCheckbox) const {
    const RemoteDeviceEntry::Inputs* shown = entry.inputs();
    if (!shown) return false;
    const RemotePlayerRosterRowInputs& row = shown->row;
    // The cheap answers first; the device itself is compared last and in place. What entryInputs derives from the
    // device alone (the primary action, whether beats show and what they list) is equal when the device is.
    if (row.displayName != displayName || row.highlightsCheckbox != highlightsCheckbox ||
        shown->expanded != expandedIDs_.contains(peer.id) ||
        row.isSelected != (controller_.selectedID().value() == peer.id) ||
        row.isControlled != controller_.isControlled(peer.id) ||
        row.canRelease != controller_.canReleaseFromRelayRoom(peer.id) ||
        row.canRemove != controller_.canRemoveOfflineDevice(peer.id) || row.peer != peer) {
        return false;
    }
    // Reached only when the device equals the one shown, so a shown rundown means this device has
    // one too and the dereference holds. The refusal is compared separately because it also
    // depends on the controller.
    return !shown->rundown ||
           shown->rundown->jumpRefusal == rundownJumpRefusal(controller_, peer.id, peer.stableDeviceID, *peer.rundown);
}

void RemotePlayersAndBeatsPanel::refresh() {
    refreshTurn(Turn::told);
}

// One pass over the pane. It starts from the controller's present state every time, so a queued
// turn that runs late works with the newest roster. A told turn leaves existing rows out of view
// for later, while a catching-up turn takes them too.
void RemotePlayersAndBeatsPanel::refreshTurn(Turn turn) {
    roster_ = controller_.rosterPeersWithPlaceholders();
    const std::vector<RemoteRosterSessionIdentity> sessions = RemoteDevicesPaneRules::sessionIdentities(roster_);
    if (!lastSessions_ || *lastSessions_ != sessions) {
        seedExpansion(sessions);
        lastSessions_ = sessions;
    }

    const bool groups = rosterTab_ == RemoteRosterTab::groups;
    const bool empty = roster_.empty();
    searchRow_->setVisible(!groups && !empty);
    deviceContent_->setVisible(!groups);
    if (groups && !groupsRow_) {
        groupsRow_ = new RemoteControlGroupsRow(
            controller_, [this](const QString& text) { announce(text); }, this);
        static_cast<QVBoxLayout*>(layout())->addWidget(groupsRow_, 1);
        groupsRow_->show();
    } else if (!groups && groupsRow_) {
        // The row's view state (open cards, the undo offer) belongs to this showing of the tab.
        delete groupsRow_;
        groupsRow_ = nullptr;
    }
    // With the Groups tab open the device entries stay as they were last drawn, and a running
    // chain of catch-up turns ends here. Going back to Devices refreshes again and picks up what
    // changed meanwhile.
    if (groups) return;

    listHeader_->setVisible(!empty);
    const bool networkDown = controller_.isNetworkDown();
    const bool blocked = controller_.isDiscoveryBlocked();
    // A missing network outranks blocked discovery when both hold. The warning sits in the list
    // header, which is hidden for an empty roster, so the empty state is handed the same two flags
    // below.
    if (networkDown) {
        warning_->setText(remoteQString(RemoteDiscoveryEmptyStateCopy::noNetwork));
    } else if (blocked) {
        warning_->setText(remoteQString(RemoteDiscoveryEmptyStateCopy::blockedFind));
    }
    warning_->setAccessibleName(warning_->text());
    warning_->setVisible(networkDown || blocked);
    scroll_->setVisible(!empty);
    emptyState_->setVisible(empty);
    if (empty) {
        emptyState_->setState(
            {controller_.isBrowsing(), blocked, networkDown, RelayEndpoint::standard().isAvailable()});
    }

    // Names are built from the whole roster, not from the filtered list, so typing in the search
    // field does not change what a device is called.
    const RemoteRoster::RemoteDisplayNames names(roster_);
    const std::vector<RemotePeer> visible = RemoteDevicesPaneRules::visiblePeers(
        roster_, names, rosterFilter_, controller_.selectedID().value(), remoteStdString(search_->text()));

    // This is the same for all rows, so the recipient count going from 0 to 1, or back to 0, makes
    // every row due at once.
    const bool highlightsCheckbox = controller_.commandRecipientCount() == 0;
    // With hundreds of devices most are unchanged on any one refresh: making their inputs would copy each.
    std::vector<std::size_t> due;
    // Collects positions in the visible list rather than devices; both vectors live until the end
    // of this turn. With devices a, b and c, where b changed and c has no entry yet, the result is
    // 1 and 2.
    for (std::size_t index = 0; index < visible.size(); ++index) {
        const RemotePeer& peer = visible[index];
        const auto found = entries_.find(peer.id);
        if (found == entries_.end() ||
            !entryIsCurrent(*found->second, peer, names.displayName(peer), highlightsCheckbox)) {
            due.push_back(index);
        }
    }
    // A GO changes every row and a crowd arriving makes a row each: a turn does a share of that work, the rows in
    // view first, and the next turn goes on, so the window answers in between and the rows in view show the
    // change first. A change told by the controller redraws only the rows in view: the rows below the fold wait
    // for the turns after it, which keeps the telling (and the other panes told with it) short.
    const QRect shownArea = shownListArea();
    // The stable form keeps roster order inside both halves, which the making of rows relies on.
    // If 0, 1, 5 and 7 are due and only rows 5 and 7 are in view, the order becomes 5, 7, 0, 1.
    // Rows not made yet have no geometry and fall in the second half.
    std::stable_partition(due.begin(), due.end(), [&](std::size_t index) {
        const auto found = entries_.find(visible[index].id);
        return found != entries_.end() && shownArea.intersects(found->second->geometry());
    });
    // Rows are made in roster order: once those made reach below the bottom of the view, the rest are out of sight.
    // They are made at a walk, a few on turns of its own a pause apart, so that a crowd arriving is linked first and
    // none of those rows is redrawn for every change of its device on the way. Without a scheduler to pace the walk,
    // they are made with the turn's share, as the rows in view.
    const bool belowTheView = environment_.scheduler && rowsReachBelowTheView(shownArea);
    // Three cases: while the placed rows do not reach past the view, up to a turn's full share may
    // be made; once they do, an ordinary turn makes none; and a turn started by the walk makes its
    // small number.
    const int makeable = !belowTheView ? rowWorkPerTurn : (walkingBelowTheView_ ? belowTheViewRowsPerTurn : 0);
    const std::optional<ControllerInstant> began =
        environment_.clock ? std::optional(environment_.clock->now()) : std::nullopt;
    int work = 0;
    int made = 0;
    bool behind = false;
    bool makingBehind = false;
    // A row made here is shown after the loop, once the rows are placed, at about what making it cost: its time
    // counts twice.
    std::optional<ControllerInstant> lastReading = began;
    double spent = 0;
    bool lastRowMade = false;
    // Every turn does at least one row, however long it takes, so that the rows always catch up.
    const auto shareSpent = [&](int cost) {
        if (work == 0) return false;
        if (!began) return work + cost > rowWorkPerTurn;
        const ControllerInstant now = environment_.clock->now();
        spent += now.difference(*lastReading) * (lastRowMade ? 2 : 1);
        lastReading = now;
        return spent >= rowSecondsPerTurn;
    };
    for (const std::size_t index : due) {
        const RemotePeer& peer = visible[index];
        // Looking up a missing ID inserts a null entry. Each path below that does not make the row
        // must erase it again, because the later loops and the liveness passes dereference every
        // entry in the map. After an erase the reference is dead, so those paths go straight on to
        // the next row.
        RemoteDeviceEntry*& entry = entries_[peer.id];
        // An empty area means the list is not showing; then there is no view to favour and
        // existing rows are redrawn within the turn's share.
        if (turn == Turn::told && entry && !shownArea.isEmpty() && !shownArea.intersects(entry->geometry())) {
            behind = true;
            continue;
        }
        const int cost = entry ? 1 : rowMakingWork;
        if (!entry && made == makeable) {
            makingBehind = true;
            entries_.erase(peer.id);
            continue;
        }
        // The loop goes on after the share is spent, so that every remaining row is still sorted
        // into the right kind of follow-up turn.
        if (shareSpent(cost)) {
            // Rows past the view come on the walk's next turn; the others on the next turn.
            (entry || !belowTheView ? behind : makingBehind) = true;
            if (!entry) entries_.erase(peer.id);
            continue;
        }
        work += cost;
        lastRowMade = !entry;
        if (!entry) {
            entry = makeEntry(peer.id);
            ++made;
        }
        entry->setInputs(entryInputs(peer, names.displayName(peer), highlightsCheckbox));
    }
    if (makingBehind) makeRowsBelowTheViewLater();
    // The flag keeps a single catch-up turn in the queue, however many changes arrive before it
    // runs. It is cleared before that turn starts, so the turn can queue the next one if it too
    // runs out of its share.
    if (behind && !catchingUp_) {
        catchingUp_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                catchingUp_ = false;
                refreshTurn(Turn::catchingUp);
            },
            Qt::QueuedConnection);
    }
    // Rows still waiting to be made are left out and slot into place later: with b unmade the
    // order is a, c, and it becomes a, b, c once b has its entry.
    std::vector<std::string> order;
    order.reserve(visible.size());
    for (const RemotePeer& peer : visible) {
        if (entries_.contains(peer.id)) order.push_back(peer.id);
    }
    std::unordered_set<std::string_view> shown;
    for (const RemotePeer& peer : visible) shown.insert(peer.id);
    // Drops the entries of devices that left the roster or no longer pass the search and filter; a
    // device that matches again later gets a new entry. The views in the set point into the
    // visible list, which outlives this loop. Devices waiting for a row are in the set but not in
    // the map, so they are unaffected.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!shown.contains(it->first)) {
            delete it->second;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    // A deleted entry was part of the last placed order, so its removal always makes the two
    // orders differ and the stack is given a new list without the dead pointer.
    if (order != order_) {
        std::vector<QWidget*> rows;
        rows.reserve(order.size());
        for (const std::string& id : order) rows.push_back(entries_[id]);
        listBody_->setRows(std::move(rows));
        order_ = std::move(order);
    }
    revealSelection();
    // The list may have come back into view (the Devices tab again) with rows whose liveness waited.
    refreshRevealedLiveness();
}

// Judges by the rows placed on the previous turn, since new ones have no place yet. QRect's bottom
// is the last row of pixels inside it: for a view 600 high starting at 0 it is 599, so a last row
// ending at 599 gives false and one ending at 600 gives true. A hidden or empty list gives false.
bool RemotePlayersAndBeatsPanel::rowsReachBelowTheView(const QRect& shownArea) const {
    if (shownArea.isEmpty() || order_.empty()) return false;
    const auto last = entries_.find(order_.back());
    return last != entries_.end() && last->second->geometry().bottom() > shownArea.bottom();
}

// Requests made while a walk is pending merge into it. The walking flag is up only during the
// refresh it starts, which is what lets that turn make rows past the view; the pending flag is
// cleared first, so that same refresh can schedule the next step.
void RemotePlayersAndBeatsPanel::makeRowsBelowTheViewLater() {
    if (walkPending_ || !environment_.scheduler) return;
    walkPending_ = true;
    QPointer<RemotePlayersAndBeatsPanel> self(this);
    environment_.scheduler->schedule(belowTheViewRowDelay, [self] {
        if (!self) return;
        self->walkPending_ = false;
        self->walkingBelowTheView_ = true;
        self->refresh();
        self->walkingBelowTheView_ = false;
    });
}

// Scrolls to a selection once, when it is new, so later refreshes do not pull the list back after
// the user has scrolled away. Clearing the selection is recorded too, so choosing the same device
// again scrolls to it again.
void RemotePlayersAndBeatsPanel::revealSelection() {
    const std::optional<std::string>& selected = controller_.selectedID().value();
    if (selected == revealedSelection_) return;
    const auto found = selected ? entries_.find(*selected) : entries_.end();
    // A selection without a row yet is revealed when its row comes.
    if (selected && found == entries_.end()) return;
    revealedSelection_ = selected;
    if (!selected) return;
    // The entry may be deleted by another refresh before the queued call runs, so it is held by a
    // guarded pointer.
    const QPointer<RemoteDeviceEntry> entry(found->second);
    // After the list has placed the row.
    QMetaObject::invokeMethod(
        this,
        [this, entry] {
            if (!entry) return;
            listBody_->arrange();
            scroll_->ensureWidgetVisible(entry, 0, 8);
        },
        Qt::QueuedConnection);
}

// The devices that pass the search and filter and already have a row, in list order. Rows scrolled
// out of sight are included; those still waiting to be made are not.
std::vector<std::string> RemotePlayersAndBeatsPanel::visibleEntryIDs() const {
    return order_;
}

// Null for a device that is filtered out, gone, or still without a row. The panel keeps ownership
// and a later refresh may delete the entry, so callers should not hold on to the pointer.
RemoteDeviceEntry* RemotePlayersAndBeatsPanel::entry(const std::string& id) const {
    const auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : found->second;
}

// Each tick schedules the next after doing its work, and the stored handle is replaced each time,
// so the destructor cancels the one still outstanding. Without a scheduler there is no tick.
void RemotePlayersAndBeatsPanel::scheduleLiveness() {
    if (!environment_.scheduler) return;
    QPointer<RemotePlayersAndBeatsPanel> self(this);
    livenessTick_ = environment_.scheduler->schedule(livenessInterval, [self] {
        if (!self) return;
        self->tickLiveness();
        self->scheduleLiveness();
    });
}

// The visible part of the list in the list body's own coordinates, the same ones the entries'
// geometry uses. Scrolled down by 300 in a view 600 high, it spans 300 to 899: a row starting at
// 880 meets it, one starting at 900 does not. It is empty while the list is hidden.
QRect RemotePlayersAndBeatsPanel::shownListArea() const {
    if (!scroll_->isVisible()) return {};
    return {listBody_->mapFrom(scroll_->viewport(), QPoint(0, 0)), scroll_->viewport()->size()};
}

void RemotePlayersAndBeatsPanel::tickLiveness() {
    // Every row's text counts up each second: redrawing the ones out of view would be most of a tick's work
    // with hundreds of devices, for nothing anyone sees.
    const QRect shown = shownListArea();
    std::optional<RemoteDevicesPaneEnvironment::Date> now;
    for (const auto& [id, entry] : entries_) {
        RemotePlayerRosterRow* row = entry->row();
        if (!row->showsLiveness()) continue;
        if (!shown.intersects(entry->geometry())) {
            row->deferLiveness();
            continue;
        }
        // The clock is read at most once per tick, and only if some row needs it, so all rows
        // redrawn together count from the same moment.
        if (!now) now = environment_.now();
        row->refreshLiveness(*now);
    }
}

// Runs after scrolling, after rows move, on showing, and at the end of each device refresh. It
// touches only rows that a tick passed over and that are now in view. While the list is hidden it
// leaves early and the rows stay due.
void RemotePlayersAndBeatsPanel::refreshRevealedLiveness() {
    const QRect shown = shownListArea();
    if (shown.isEmpty()) return;
    std::optional<RemoteDevicesPaneEnvironment::Date> now;
    for (const auto& [id, entry] : entries_) {
        RemotePlayerRosterRow* row = entry->row();
        if (!row->isLivenessDue() || !shown.intersects(entry->geometry())) continue;
        if (!now) now = environment_.now();
        row->refreshLiveness(*now);
    }
}

}  // namespace vesk
