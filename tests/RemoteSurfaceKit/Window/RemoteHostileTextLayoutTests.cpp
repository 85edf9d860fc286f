// Texts from phones as long, odd or hostile as the wire lets through, in every pane of the window at once: nothing
// widens a pane or a row, and whatever is cut says so with an ellipsis.
#include "RemoteSurfaceKit/Devices/RemoteDeviceEntry.hpp"
#include "RemoteSurfaceKit/Dock/RemoteDockButton.hpp"
#include "RemoteSurfaceKit/Rundown/RemoteBeatRundown.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionPill.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionPopover.hpp"
#include "RemoteSurfaceKit/Window/RemoteStandardSurfacePanes.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceKit/Window/RemoteWindowTestRig.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBeatRowPresentation.hpp"

#include "support/Screenshots.hpp"

#include "ControllerCore/Link/ControllerClock.hpp"
#include "support/FixedWallClock.hpp"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Status = RemotePeer::ConnectionStatus;

// The single character U+2026. A cut text must contain this one, so three typed dots would not
// count as a mark.
const QChar hostileEllipsis(0x2026);

// Appends whole copies of the piece until the text is long enough, then trims to the exact byte
// count. The 40-byte take name asked for at 64 becomes 80 bytes after two copies and is cut back
// to 64, ending in "SC042_". Length is in bytes, so a piece should be plain ASCII to avoid a split
// character, and it must not be empty or the loop would not end.
std::string hostileRepeat(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += piece;
    text.resize(bytes);
    return text;
}

// Tags, both kinds of quote and a ready-made entity in one string: it would read differently if a
// widget took it for rich text.
const std::string hostileMarkup = "<b>Props</b> & \"Tom\" 'n' <i>Jerry</i> &amp;";
// Has no space anywhere, so wrapping by words finds no place to break it. The spaced title below
// is the opposite case.
const std::string hostileLongWord = hostileRepeat("INT_KITCHEN_NIGHT_SC042_TAKE03_final_v2_", 64);
const std::string hostileControlsName = "Stage Left Camera Phone Number";  // 30 characters
const std::string hostileSceneTitle = hostileRepeat("INT_KITCHEN_NIGHT_SC042_TAKE03_final_v2_", 120);
const std::string hostileSpacedTitle = hostileRepeat("The long walk to the kitchen door at night, ", 120);
const std::string hostileReason = hostileRepeat("Needs the prop table cleared & \"reset\" before <this> beat ", 200);

// Ids run from "b1" to "b4" in title order. hostilePeer relies on that: its state names "b1" as
// current, "b2" as next and a count of 4, so adding or removing a title means changing the state
// too.
std::vector<WireBeatSummary> hostileBeats() {
    std::vector<WireBeatSummary> beats;
    const std::vector<std::string> titles = {hostileSpacedTitle, hostileSceneTitle, hostileMarkup, "Short"};
    for (std::size_t index = 0; index < titles.size(); ++index) {
        const std::string number = std::to_string(index + 1);
        beats.push_back(WireBeatSummary{.id = "b" + number, .type = "message", .title = titles[index]});
    }
    return beats;
}

// Builds a connected peer whose state and rundown share the revision "rev-1", so the two describe
// the same timeline. The id decides the connection kind, and the refusal text is set on each peer
// whether or not it holds a declined beat.
RemotePeer hostilePeer(const std::string& id, const std::string& name, bool holds) {
    WireState state{.stateSeq = 1,
                    .deviceName = name,
                    .sceneName = hostileSceneTitle,
                    .timelineRevision = "rev-1",
                    .step = 1,
                    .beatIndex = 0,
                    .beatCount = 4,
                    .currentBeatId = "b1",
                    .nextBeatId = "b2",
                    .surface = "messages"};
    if (holds) {
        // The held decline names "b2" at step 1, matching the state's next beat and step above.
        // Change one and the other has to follow.
        state.heldDecline =
            WireHeldDecline::make("b2", 1, WireDecline::make(WireDecline::Code::requirementUnmet, hostileReason));
    }
    state.actorTapRefusal = hostileReason;
    // A starts-with test: rfind limited to position 0 gives 0 for "relay:d" and npos for "lan:a".
    const bool relay = id.rfind("relay:", 0) == 0;
    return RemotePeer::make(id, "stable-" + id, name, "ios", {Status::Connected{}}, std::nullopt, state,
                            PhoneRundown{"rev-1", hostileSceneTitle, hostileBeats()},
                            relay ? RemotePeer::ConnectionKind::relay : RemotePeer::ConnectionKind::localNetwork, {},
                            std::nullopt);
}

// The text a bounded widget draws, and the whole text it stands for, each with its white space taken out (a
// wrapped text loses the spaces where it breaks).
struct HostileShown {
    QString what;
    // Both texts are stored with their spaces. The test squashes them only when it compares, so a
    // failure message still prints them readable.
    QString full;
    QString shown;
    // Only the elided labels set this; the entries built from three values keep false and must
    // carry their ellipsis at the end.
    bool cutInTheMiddle = false;
};

QString hostileSquashed(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Gathers full and drawn text from five kinds of widget under the root. Hidden widgets are left
// out. A new kind of text-cutting widget goes unchecked until it gets a loop here.
std::vector<HostileShown> hostileShownTexts(QWidget& root) {
    std::vector<HostileShown> found;
    for (const RemoteElidedLabel* label : root.findChildren<RemoteElidedLabel*>()) {
        if (label->isVisible()) {
            found.push_back(
                {label->objectName(), label->text(), label->shownText(), label->elideMode() == Qt::ElideMiddle});
        }
    }
    for (const RemoteWrappedLabel* label : root.findChildren<RemoteWrappedLabel*>()) {
        // Joining the lines with a space may add one that the full text lacks, which does no harm
        // because white space is dropped before comparing.
        if (label->isVisible()) found.push_back({label->objectName(), label->text(), label->shownLines().join(' ')});
    }
    for (const RemoteElidedButton* button : root.findChildren<RemoteElidedButton*>()) {
        if (button->isVisible()) found.push_back({button->objectName(), button->fullText(), button->shownText()});
    }
    for (const RemoteDockButton* button : root.findChildren<RemoteDockButton*>()) {
        if (button->isVisible()) found.push_back({button->objectName(), button->detail(), button->shownDetail()});
    }
    for (const RemoteBeatRundown* rundown : root.findChildren<RemoteBeatRundown*>()) {
        if (!rundown->isVisible()) continue;
        const std::vector<WireBeatSummary>& beats = rundown->inputs().payload.beats;
        for (int index = 0; index < rundown->rows()->rowCount(); ++index) {
            // A row that reports no drawn lines has nothing to compare and is skipped. Row and
            // beat share one index, so the rundown must not have more rows than beats.
            const QStringList lines = rundown->rows()->shownPrimaryLines(index);
            if (lines.isEmpty()) continue;
            // The row is compared with the label the presentation derives from the beat, not with
            // the raw title, because that label is what the row sets out to draw.
            const RemoteBeatRowPresentation row =
                RemoteBeatRowPresentation::make(index, beats[static_cast<std::size_t>(index)]);
            found.push_back({QStringLiteral("rundown row %1").arg(index), QString::fromStdString(row.primaryLabel),
                             lines.join(' ')});
        }
    }
    return found;
}

// Every visible widget inside a scroll area that scrolls only downwards lies within the area's width.
void expectNothingWiderThanItsScrollArea(QWidget& root) {
    for (const QScrollArea* area : root.findChildren<QScrollArea*>()) {
        if (!area->isVisible() || !area->widget()) continue;
        // An area that may scroll sideways is only asked not to show the bar. Where the bar is
        // switched off, overflow would be clipped without a sign, so the widths are measured below
        // instead.
        if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << area->objectName().toStdString();
            continue;
        }
        const int width = area->viewport()->width();
        EXPECT_LE(area->widget()->width(), width) << area->objectName().toStdString();
        for (const QWidget* child : area->widget()->findChildren<QWidget*>()) {
            if (!child->isVisible()) continue;
            // Mapped into the viewport so nested children share one coordinate system.
            // QRect::right() is left + width - 1: a child filling a 300 pixel viewport from 0
            // reports 299.
            const QRect box(child->mapTo(area->viewport(), QPoint(0, 0)), child->size());
            EXPECT_LE(box.right(), width)
                << area->objectName().toStdString() << " holds " << child->metaObject()->className() << " "
                << child->objectName().toStdString() << " reaching " << box.right();
        }
    }
}

TEST(RemoteHostileTextLayout, EveryPaneKeepsItsWidthAndMarksWhatItCuts) {
    testing::WindowTestRig rig;
    std::vector<RemotePeer> peers = {
        hostilePeer("lan:a", hostileLongWord, true), hostilePeer("lan:b", hostileMarkup, false),
        hostilePeer("lan:c", hostileControlsName, true), hostilePeer("relay:d", hostileLongWord + " relay", false)};
    RemotePeer failed = testing::windowPeer(
        "lan:e", hostileLongWord,
        {Status::Failed{
            .message = "That device has a newer VeskPlayer. Update VeskController (Help \u203A VeskController website) "
                       "to control it."}});
    peers.push_back(failed);
    rig.controller.peersField.set(peers);
    // The relay peer stays unchecked while the failed one is checked, so the panes show both kinds
    // next to ordinary connected devices.
    rig.controller.controlledIDsField.set({"lan:a", "lan:b", "lan:c", "lan:e"});
    rig.controller.selectedIDField.set("lan:c");
    rig.controller.lastErrorField.set(hostileReason);
    RemoteSurfaceView::Parts parts = rig.parts();
    // The panes take the announcer out of parts, so they have to be built before parts is moved
    // into the view.
    parts.panes = remoteStandardSurfacePanes({.defaults = rig.defaults,
                                              .scheduler = rig.scheduler,
                                              .clock = std::make_shared<ManualControllerClock>(),
                                              .wallClock = testing::fixedWallClock(),
                                              .announcer = parts.announcer});
    RemoteSurfaceView view(rig.controller, std::nullopt, std::move(parts));
    view.resize(1360, 820);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // One rundown open, the others closed on their "Beats ‹scene›" line.
    const QList<RemoteDeviceEntry*> entries = view.findChildren<RemoteDeviceEntry*>();
    ASSERT_FALSE(entries.isEmpty());
    QTest::mouseClick(entries.front()->beatsButton(), Qt::LeftButton);
    QTest::qWait(20);
    // Long texts can raise a layout's minimum and push a top-level window wider than it was sized,
    // so the width is read again after layout has settled.
    EXPECT_EQ(view.width(), 1360);

    QSplitter* splitter = view.splitter();
    for (int index = 0; index < splitter->count(); ++index) {
        QWidget* pane = splitter->widget(index);
        if (!pane->isVisible()) continue;
        // A pane narrower than its own minimum hint would have its contents squeezed or clipped,
        // even with the window at the right width.
        EXPECT_LE(pane->minimumSizeHint().width(), pane->width()) << "pane " << index;
    }
    expectNothingWiderThanItsScrollArea(view);

    int cut = 0;
    for (const HostileShown& text : hostileShownTexts(view)) {
        // Equal once white space is gone means the text was only wrapped, not cut, and needs no
        // ellipsis.
        if (hostileSquashed(text.shown) == hostileSquashed(text.full)) continue;
        ++cut;
        EXPECT_TRUE(text.cutInTheMiddle ? text.shown.contains(hostileEllipsis) : text.shown.endsWith(hostileEllipsis))
            << text.what.toStdString() << ": \"" << text.shown.toStdString() << "\" of \"" << text.full.toStdString()
            << "\"";
    }
    // Without this the loop above would also pass when no text was cut at all. At least six cuts
    // are required.
    EXPECT_GT(cut, 5) << "the texts are long enough to be cut";
    EXPECT_FALSE(testing::saveScreenshot(view, "hostile-texts-1360x820").empty());

    // The connection popover opens from the pill at the window's right edge, leftward, inside the window.
    auto* pill = view.findChild<RemoteConnectionPill*>();
    ASSERT_NE(pill, nullptr);
    QTest::mouseClick(pill, Qt::LeftButton);
    ASSERT_NE(pill->popover(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pill->popover()));
    // The popover's frame geometry is in screen coordinates, so the view's own corner is mapped to
    // the screen before the two are compared.
    const QRect window(view.mapToGlobal(QPoint(0, 0)), view.size());
    EXPECT_TRUE(window.contains(pill->popover()->frameGeometry()))
        << pill->popover()->frameGeometry().x() << "+" << pill->popover()->width() << " in " << window.width();
    expectNothingWiderThanItsScrollArea(*pill->popover());
    EXPECT_FALSE(testing::saveScreenshot(*pill->popover(), "popover").empty());
    pill->popover()->close();

    // One device checked: the controls pane names it, on one line within the pane.
    rig.controller.controlledIDsField.set({"lan:c"});
    QTest::qWait(20);
    // Starts with any elided label, then the loop swaps in the visible one with the expected
    // prefix. If none matches, the text comparison below fails and prints what was found.
    auto* header = view.findChild<RemoteElidedLabel*>(QString(), Qt::FindChildrenRecursively);
    for (RemoteElidedLabel* label : view.findChildren<RemoteElidedLabel*>()) {
        if (label->isVisible() && label->text().startsWith(QStringLiteral("Controls apply to: "))) header = label;
    }
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text().toStdString(), "Controls apply to: " + hostileControlsName);
    expectNothingWiderThanItsScrollArea(view);
    EXPECT_FALSE(testing::saveScreenshot(view, "one-checked-device").empty());

    // The narrowest the window's panes get: the same holds.
    splitter->setSizes({1, 10000, 1});
    QTest::qWait(20);
    expectNothingWiderThanItsScrollArea(view);
    EXPECT_FALSE(testing::saveScreenshot(view, "hostile-texts-narrow-side-panes").empty());
}

}  // namespace
}  // namespace vesk
