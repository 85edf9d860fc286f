#include "RemoteSurfaceKit/Rundown/RemoteBeatRundown.hpp"

#include "RemoteSurfaceKit/Devices/DevicesTestPeers.hpp"
#include "RemoteSurfaceKit/Style/RemoteReduceMotion.hpp"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vesk {
namespace {

struct RundownFixture {
    std::vector<int> jumps;
    RemoteBeatRundown rundown{[this](int index) { jumps.push_back(index); }};
    ~RundownFixture() { RemoteReduceMotion::setForTesting(std::nullopt); }

    explicit RundownFixture(int beats, int current = -1, std::optional<std::string> next = std::nullopt,
                            std::optional<std::string> refusal = std::nullopt, int disabled = -1) {
        // Scrolls land at once, so a test reads where they went.
        RemoteReduceMotion::setForTesting(true);
        rundown.resize(380, 500);
        rundown.setInputs(inputs(beats, current, std::move(next), std::move(refusal), disabled));
        rundown.show();
    }
    static RemoteBeatRundownInputs inputs(int beats, int current, std::optional<std::string> next,
                                          std::optional<std::string> refusal = std::nullopt, int disabled = -1) {
        RemoteBeatRundownInputs in;
        in.peerID = "lan:a";
        in.payload = PhoneRundown{"rev-1", "Night", testing::numberedBeats(beats, disabled)};
        in.sceneTitle = "Night exterior";
        in.positionLabel = "1 / " + std::to_string(beats);
        in.currentIndex = current;
        in.nextBeatId = std::move(next);
        in.jumpRefusal = std::move(refusal);
        in.commandsEnabled = !in.jumpRefusal;
        return in;
    }
    RemoteBeatRundownRows& rows() { return *rundown.rows(); }
    QPoint rowCentre(int index) { return rows().rowRect(index).center(); }
    void hover(int index) {
        QTest::mouseMove(&rows(), rowCentre(index));
        rows().hoverRow(index);
    }
    QAccessibleInterface* accessibleRow(int index) {
        return QAccessible::queryAccessibleInterface(&rows())->child(index);
    }
};

TEST(RemoteBeatRundown, ListHeightIsItsRowsWithin44And360) {
    RundownFixture empty(0);
    EXPECT_EQ(empty.rundown.scrollArea()->height(), 44);
    EXPECT_FALSE(empty.rundown.lastScrollTarget());

    RundownFixture three(3);
    EXPECT_EQ(three.rundown.scrollArea()->height(), three.rows().contentHeight());
    EXPECT_GT(three.rows().contentHeight(), 44);

    RundownFixture hundred(100, 80);
    EXPECT_EQ(hundred.rundown.scrollArea()->height(), 360);
    EXPECT_GT(hundred.rundown.scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST(RemoteBeatRundown, NowAndNextMarks) {
    struct Case {
        const char* what;
        int current;
        std::optional<std::string> next;
        std::vector<std::string> spoken;
    };
    const std::vector<Case> cases{
        {"now and next", 0, "b2", {"#1, Beat 1, Message, Current", "#2, Beat 2, Message, Next", "#3, Beat 3, Message"}},
        {"current is also next",
         1,
         "b2",
         {"#1, Beat 1, Message", "#2, Beat 2, Message, Current, Next", "#3, Beat 3, Message"}},
        {"next not in this rundown", -1, "zz", {"#1, Beat 1, Message", "#2, Beat 2, Message", "#3, Beat 3, Message"}},
        {"current out of range",
         7,
         std::nullopt,
         {"#1, Beat 1, Message", "#2, Beat 2, Message", "#3, Beat 3, Message"}},
    };
    for (const Case& c : cases) {
        RundownFixture f(3, c.current, c.next);
        std::vector<std::string> spoken;
        for (int index = 0; index < 3; ++index)
            spoken.push_back(f.accessibleRow(index)->text(QAccessible::Name).toStdString());
        EXPECT_EQ(spoken, c.spoken) << c.what;
        // A row that is both current and next shows no Cue as Next, even hovered.
        f.hover(1);
        EXPECT_EQ(f.rows().cueButtonRow() == 1, c.next != "b2") << c.what;
    }
}

TEST(RemoteBeatRundown, HoverAndSelectionPlaceTheOneCueButton) {
    RundownFixture f(4, 0, "b2");
    QPushButton* cue = f.rundown.cueButton();
    f.hover(2);
    ASSERT_TRUE(cue->isVisible());
    EXPECT_EQ(cue->objectName(), "remote.rundown.cue-as-next.b3");
    f.hover(3);
    EXPECT_EQ(cue->objectName(), "remote.rundown.cue-as-next.b4");
    f.rows().hoverRow(std::nullopt);
    EXPECT_FALSE(cue->isVisible());

    // A click keeps the button after the pointer leaves; a second click clears it.
    QTest::mouseClick(&f.rows(), Qt::LeftButton, {}, f.rowCentre(2));
    f.rows().hoverRow(std::nullopt);
    EXPECT_EQ(f.rows().selectedIndex(), 2);
    EXPECT_TRUE(cue->isVisible());
    EXPECT_TRUE(f.accessibleRow(2)->state().selected);
    QTest::mouseClick(cue, Qt::LeftButton);
    EXPECT_EQ(f.jumps, std::vector<int>{2});
    QTest::mouseClick(&f.rows(), Qt::LeftButton, {}, f.rowCentre(2));
    f.rows().hoverRow(std::nullopt);
    EXPECT_FALSE(f.rows().selectedIndex());
    EXPECT_FALSE(cue->isVisible());

    // The next beat offers no button.
    f.hover(1);
    EXPECT_FALSE(cue->isVisible());
}

TEST(RemoteBeatRundown, RefusedAndDisabledRowsOfferNothing) {
    RundownFixture refused(3, 0, "b2", std::string("Cue as Next needs one checked device."));
    refused.hover(2);
    EXPECT_FALSE(refused.rundown.cueButton()->isVisible());
    QTest::mouseClick(&refused.rows(), Qt::LeftButton, {}, refused.rowCentre(2));
    EXPECT_EQ(refused.rows().selectedIndex(), 2) << "selection still works";
    EXPECT_FALSE(refused.rundown.cueButton()->isVisible());
    EXPECT_EQ(refused.rows().toolTipText(2), "Cue as Next needs one checked device.");
    EXPECT_TRUE(refused.accessibleRow(0)->text(QAccessible::Name).endsWith("Disabled"));
    refused.accessibleRow(2)->actionInterface()->doAction("Cue as Next");
    EXPECT_TRUE(refused.jumps.empty());

    RundownFixture disabled(3, 0, "b2", std::nullopt, 2);
    disabled.hover(2);
    EXPECT_FALSE(disabled.rundown.cueButton()->isVisible());
    EXPECT_EQ(disabled.rows().toolTipText(2), "This beat is unavailable");
    EXPECT_EQ(disabled.rows().toolTipText(0), "Click to select; Cue as Next makes GO play it");
    disabled.accessibleRow(2)->actionInterface()->doAction("Cue as Next");
    EXPECT_TRUE(disabled.jumps.empty());
}

TEST(RemoteBeatRundown, EachRowIsAnAccessibleChildWithTheCueAction) {
    RundownFixture f(3, 0, "b2");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&f.rows());
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface* row = list->child(2);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::UserText), "remote.rundown.beat-row.b3");
    EXPECT_EQ(list->indexOfChild(row), 2);
    ASSERT_NE(row->actionInterface(), nullptr);
    EXPECT_EQ(row->actionInterface()->actionNames(), QStringList{"Cue as Next"});
    row->actionInterface()->doAction("Cue as Next");
    EXPECT_EQ(f.jumps, std::vector<int>{2});
}

TEST(RemoteBeatRundown, ScrollsToTheCurrentBeatOnlyWithoutHandScrolling) {
    RundownFixture f(100, 50);
    QScrollBar* bar = f.rundown.scrollArea()->verticalScrollBar();
    const int viewport = f.rundown.scrollArea()->viewport()->height();
    auto expected = [&](int index) {
        const QRect row = f.rows().rowRect(index);
        return std::clamp(row.top() + row.height() / 3 - viewport / 3, 0, bar->maximum());
    };
    EXPECT_EQ(bar->value(), expected(50)) << "the current row sits a third down on appearing";

    auto inputs = RundownFixture::inputs(100, 60, std::nullopt);
    f.rundown.setInputs(inputs);
    EXPECT_EQ(bar->value(), expected(60));

    // A touchpad scroll in progress holds the list where the operator put it.
    QWheelEvent begin(QPointF(10, 10), QPointF(10, 10), {}, {0, -10}, Qt::NoButton, Qt::NoModifier, Qt::ScrollBegin,
                      false);
    QCoreApplication::sendEvent(f.rundown.scrollArea()->viewport(), &begin);
    EXPECT_TRUE(f.rundown.isScrollingByHand());
    bar->setValue(0);
    f.rundown.setInputs(RundownFixture::inputs(100, 70, std::nullopt));
    EXPECT_EQ(bar->value(), 0);
    QWheelEvent end(QPointF(10, 10), QPointF(10, 10), {}, {0, 0}, Qt::NoButton, Qt::NoModifier, Qt::ScrollEnd, false);
    QCoreApplication::sendEvent(f.rundown.scrollArea()->viewport(), &end);
    EXPECT_FALSE(f.rundown.isScrollingByHand());
    EXPECT_EQ(bar->value(), 0) << "no catching up after the hand scroll";
    f.rundown.setInputs(RundownFixture::inputs(100, 80, std::nullopt));
    EXPECT_EQ(bar->value(), expected(80));

    // Pressing the scroller counts as scrolling by hand.
    emit bar->sliderPressed();
    bar->setValue(0);
    f.rundown.setInputs(RundownFixture::inputs(100, 90, std::nullopt));
    EXPECT_EQ(bar->value(), 0);
    emit bar->sliderReleased();
    EXPECT_FALSE(f.rundown.isScrollingByHand());
}

}  // namespace
}  // namespace vesk
