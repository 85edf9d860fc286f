#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteFlowLayout.hpp"
#include "RemoteSurfaceKit/Style/RemotePopoverPlacement.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include "support/Screenshots.hpp"

#include <QAccessible>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vesk {
namespace {

const QString boundedLongWord = QStringLiteral("INT_KITCHEN_NIGHT_SC042_TAKE03_final_v2");
const QChar boundedEllipsisChar(0x2026);

TEST(RemoteBoundedText, NoMinimumWidthFollowsTheText) {
    // A long word, markup and an ampersand: each widget's narrowest is a few characters whatever the text, and it
    // keeps the whole text for assistive technology.
    const QString text = boundedLongWord + QStringLiteral(" <b>Tom</b> & \"Jerry\" ") + boundedLongWord;
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    auto* elided = new RemoteElidedLabel(Qt::ElideRight, &pane);
    auto* middle = new RemoteElidedLabel(Qt::ElideMiddle, &pane);
    auto* wrapped = new RemoteWrappedLabel(&pane);
    auto* twoLines = new RemoteWrappedLabel(&pane);
    twoLines->setMaximumLineCount(2);
    auto* button = new RemoteElidedButton(&pane);
    for (QLabel* label : {static_cast<QLabel*>(elided), static_cast<QLabel*>(middle), static_cast<QLabel*>(wrapped),
                          static_cast<QLabel*>(twoLines)}) {
        label->setText(text);
        column->addWidget(label);
    }
    button->setFullText(text);
    column->addWidget(button);
    const int narrowest = QFontMetrics(pane.font()).horizontalAdvance(QStringLiteral("WWWWWWWWWW"));
    for (QWidget* widget : pane.findChildren<QWidget*>()) {
        EXPECT_LE(widget->minimumSizeHint().width(), narrowest) << widget->metaObject()->className();
    }
    pane.resize(160, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_LE(pane.layout()->minimumSize().width(), 160);

    EXPECT_TRUE(elided->shownText().endsWith(boundedEllipsisChar)) << elided->shownText().toStdString();
    EXPECT_TRUE(elided->shownText().startsWith(QStringLiteral("INT_")));
    EXPECT_TRUE(middle->shownText().contains(boundedEllipsisChar));
    EXPECT_TRUE(middle->shownText().endsWith(QStringLiteral("_v2")));
    // Wrapped: every line fits, the long word broken inside, nothing lost.
    const QStringList lines = wrapped->shownLines();
    EXPECT_GT(lines.size(), 3);
    for (const QString& line : lines) EXPECT_LE(wrapped->fontMetrics().horizontalAdvance(line), wrapped->width());
    EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    EXPECT_GE(wrapped->height(), wrapped->heightForWidth(wrapped->width())) << "as tall as its lines";
    // Two lines at most, the second cut with an ellipsis.
    ASSERT_EQ(twoLines->shownLines().size(), 2);
    EXPECT_TRUE(twoLines->shownLines().back().endsWith(boundedEllipsisChar));
    // The button shows "&" as itself, not as a mnemonic, and says what it cut.
    EXPECT_TRUE(button->shownText().endsWith(boundedEllipsisChar));
    EXPECT_EQ(button->accessibleName(), button->fullText());

    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(elided);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), text) << "the whole text, not the cut one";
    EXPECT_FALSE(testing::saveScreenshot(pane, "bounded-160").empty());
}

TEST(RemoteBoundedText, TextThatFitsIsShownWhole) {
    RemoteElidedLabel label(Qt::ElideRight);
    label.setText(QStringLiteral("Tom & Jerry"));
    label.resize(label.sizeHint());
    EXPECT_EQ(label.shownText(), QStringLiteral("Tom & Jerry"));
    RemoteElidedButton button;
    button.setFullText(QStringLiteral("Beats   Tom & Jerry"));
    button.resize(button.sizeHint());
    EXPECT_EQ(button.shownText(), QStringLiteral("Beats   Tom & Jerry"));
    EXPECT_EQ(button.text(), QStringLiteral("Beats   Tom && Jerry"));
    RemoteWrappedLabel wrapped;
    wrapped.setMaximumLineCount(2);
    wrapped.setText(QStringLiteral("Frozen monitor \u00b7 touch paused"));
    EXPECT_EQ(wrapped.shownLines(wrapped.sizeHint().width()), QStringList{wrapped.text()});
}

TEST(RemoteBoundedText, AWrappedLabelRewrapsWhatChangedSinceItsLastWrap) {
    // A wrapped label remembers its wraps; after each change it must show what a new label with the same text,
    // font and settings shows, and something it showed before the change must no longer be true.
    const QString words = QStringLiteral("Phone 12 \u00b7 Beat 2 Intro \u00b7 waiting for the camera to roll again");
    const QString sameLength = QString(words.size(), QLatin1Char('m'));
    QFont larger = remoteFont(RemoteTextStyle::body);
    larger.setPixelSize(larger.pixelSize() * 8 / 5);
    struct Change {
        const char* name;
        std::function<void(RemoteWrappedLabel&)> apply;
    };
    const std::vector<Change> changes = {
        {"another text of the same length", [&](RemoteWrappedLabel& l) { l.setText(sameLength); }},
        {"a larger font", [&](RemoteWrappedLabel& l) { l.setFont(larger); }},
        {"a font from a style sheet", [](RemoteWrappedLabel& l) { l.setStyleSheet(QStringLiteral("font-size: 9px")); }},
        {"a line limit", [](RemoteWrappedLabel& l) { l.setMaximumLineCount(2); }},
        {"cut at a word boundary", [](RemoteWrappedLabel& l) { l.setElidesAtWordBoundary(true); }},
    };
    const auto shown = [](const RemoteWrappedLabel& label, int width) {
        return std::make_tuple(label.shownLines(width), label.heightForWidth(width), label.sizeHint(),
                               label.minimumSizeHint());
    };
    const int width = 130;
    for (const Change& change : changes) {
        RemoteWrappedLabel label;
        label.setText(words);
        // As in a pane on screen: polished, so that a style sheet takes effect when it is set.
        label.ensurePolished();
        if (std::string(change.name) == "cut at a word boundary") label.setMaximumLineCount(2);
        const auto before = shown(label, width);
        EXPECT_EQ(shown(label, width), before) << change.name;
        change.apply(label);
        RemoteWrappedLabel fresh;
        fresh.setText(label.text());
        fresh.setFont(label.font());
        fresh.setMaximumLineCount(label.maximumLineCount());
        fresh.setElidesAtWordBoundary(label.elidesAtWordBoundary());
        EXPECT_NE(shown(fresh, width), before) << change.name << ": the change shows";
        EXPECT_EQ(shown(label, width), shown(fresh, width)) << change.name;
    }
}

TEST(RemoteBoundedText, AOneLineTextRecutsWhatChangedSinceItsLastCut) {
    // The eliding label and button remember their cut text and widths; after each change each shows and asks for
    // what a new one with the same text and font shows and asks for, at the same width.
    const QString words = QStringLiteral("Phone 12 \u00b7 Beat 2 Intro \u00b7 waiting for the camera");
    const QString sameLength = QString(words.size(), QLatin1Char('m'));
    QFont larger = remoteFont(RemoteTextStyle::body);
    larger.setPixelSize(larger.pixelSize() * 8 / 5);
    struct Change {
        const char* name;
        std::function<void(QWidget&)> apply;
    };
    const std::vector<Change> changes = {
        {"another text of the same length",
         [&](QWidget& w) {
             if (auto* label = qobject_cast<RemoteElidedLabel*>(&w)) label->setFullText(sameLength);
             if (auto* button = qobject_cast<RemoteElidedButton*>(&w)) button->setFullText(sameLength);
         }},
        {"a larger font", [&](QWidget& w) { w.setFont(larger); }},
        {"a font from a style sheet", [](QWidget& w) { w.setStyleSheet(QStringLiteral("font-size: 9px")); }},
    };
    const auto make = [](bool button, const QString& text) -> std::unique_ptr<QWidget> {
        if (button) {
            auto widget = std::make_unique<RemoteElidedButton>();
            widget->setFullText(text);
            return widget;
        }
        auto widget = std::make_unique<RemoteElidedLabel>(Qt::ElideRight);
        widget->setFullText(text);
        return widget;
    };
    const auto shown = [](const QWidget& w) {
        const auto* label = qobject_cast<const RemoteElidedLabel*>(&w);
        const QString text = label ? label->shownText() : qobject_cast<const RemoteElidedButton*>(&w)->shownText();
        return std::make_tuple(text, w.sizeHint(), w.minimumSizeHint());
    };
    for (const bool button : {false, true}) {
        for (const Change& change : changes) {
            const std::string name = std::string(button ? "button, " : "label, ") + change.name;
            const std::unique_ptr<QWidget> widget = make(button, words);
            widget->setFixedWidth(140);
            widget->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
            const auto before = shown(*widget);
            EXPECT_EQ(shown(*widget), before) << name;
            change.apply(*widget);
            const QString text = button ? qobject_cast<RemoteElidedButton*>(widget.get())->fullText()
                                        : qobject_cast<RemoteElidedLabel*>(widget.get())->fullText();
            const std::unique_ptr<QWidget> fresh = make(button, text);
            fresh->setFont(widget->font());
            fresh->setFixedWidth(140);
            fresh->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.get()));
            EXPECT_NE(shown(*fresh), before) << name << ": the change shows";
            EXPECT_EQ(shown(*widget), shown(*fresh)) << name;
        }
    }
}

TEST(RemoteBoundedText, CutsAtAWordBoundaryWhereThereIsOne) {
    const QFont font = remoteFont(RemoteTextStyle::body);
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("3 checked devices offline \u00b7 5 devices \u2192 Beat 4");
    struct Case {
        const char* name;
        QString text;
        QString fits;  // the width: this text and an ellipsis
        QString expected;
    };
    const QString ellipsis(boundedEllipsisChar);
    const std::vector<Case> cases = {
        {"whole words, the separator dropped", text, QStringLiteral("3 checked devices offline \u00b7 "),
         QStringLiteral("3 checked devices offline") + ellipsis},
        {"inside the first word", text, QStringLiteral("3 che"), QStringLiteral("3") + ellipsis},
        {"one long word is cut where it must", boundedLongWord, QStringLiteral("INT_KITCHEN"), QString()},
        {"room for all", text, text, text},
    };
    for (const Case& c : cases) {
        const int width = metrics.horizontalAdvance(c.fits + ellipsis);
        const QString shown = remoteElidedAtWordBoundary(metrics, c.text, width);
        EXPECT_LE(metrics.horizontalAdvance(shown), width) << c.name;
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("INT_KITCH")) && shown.endsWith(ellipsis)) << c.name;
        } else {
            EXPECT_EQ(shown, c.expected) << c.name;
        }
    }
}

TEST(RemoteBoundedText, FlowWrapsItsItemsAndCutsOneWiderThanALine) {
    QWidget strip;
    auto* flow = new RemoteFlowLayout(&strip, 16, 2);
    std::vector<RemoteElidedLabel*> labels;
    for (int index = 0; index < 20; ++index) {
        auto* label = new RemoteElidedLabel(Qt::ElideRight, &strip);
        label->setText(QStringLiteral("Phone %1: Beat 2 \u00b7 Intro").arg(index + 1));
        flow->addWidget(label);
        labels.push_back(label);
    }
    labels[3]->setText(QStringLiteral("Phone 4: ") + boundedLongWord + boundedLongWord + boundedLongWord);
    strip.resize(500, flow->heightForWidth(500));
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    EXPECT_GT(flow->lineCount(500), 4);
    EXPECT_EQ(strip.height(), flow->heightForWidth(500));
    for (const RemoteElidedLabel* label : labels) {
        const QRect box = label->geometry();
        EXPECT_GE(box.left(), 0);
        EXPECT_LE(box.right(), strip.width() - 1) << label->text().toStdString();
        EXPECT_LE(box.bottom(), strip.height() - 1) << "every line in view";
    }
    EXPECT_TRUE(labels[3]->shownText().endsWith(boundedEllipsisChar));
    EXPECT_FALSE(testing::saveScreenshot(strip, "flow-20").empty());
}

TEST(RemoteBoundedText, AFlowStripStopsGrowingAndScrollsBesideItsLines) {
    RemoteFlowStrip strip(2, 16, 2);
    for (int index = 0; index < 20; ++index) {
        auto* label = new RemoteElidedLabel(Qt::ElideRight, strip.content());
        label->setText(QStringLiteral("Phone %1: Beat 2 \u00b7 Intro").arg(index + 1));
        strip.flow()->addWidget(label);
    }
    strip.resize(500, 10);
    strip.fitHeight();
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    const int line = strip.content()->findChild<RemoteElidedLabel*>()->sizeHint().height();
    EXPECT_EQ(strip.height(), 2 * line + 2) << "two lines";
    EXPECT_TRUE(strip.verticalScrollBar()->isVisible());
    EXPECT_FALSE(strip.horizontalScrollBar()->isVisible());
    for (const RemoteElidedLabel* label : strip.content()->findChildren<RemoteElidedLabel*>()) {
        EXPECT_LE(label->mapTo(strip.viewport(), QPoint(label->width(), 0)).x(), strip.viewport()->width())
            << "no line under the scroll bar";
    }
    // Few enough items: as tall as they need, no bar.
    while (strip.flow()->count() > 3) delete strip.flow()->itemAt(strip.flow()->count() - 1)->widget();
    strip.fitHeight();
    QTest::qWait(10);
    EXPECT_EQ(strip.height(), line);
    EXPECT_FALSE(strip.verticalScrollBar()->isVisible());
}

TEST(RemotePopoverPlacement, OpensInsideTheWindowAndTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect window(100, 50, 1360, 820);  // right edge at 1460
    const QSize popover(360, 400);
    struct Case {
        const char* name;
        QRect anchor;
        QRect screen;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {"centred where it fits", QRect(600, 60, 120, 28), screen, QPoint(480, 92)},
        {"a pill at the right edge: leftward from its right edge", QRect(1330, 60, 120, 28), screen,
         QPoint(1450 - 360, 92)},
        {"a pill at the left edge: rightward from its left edge", QRect(110, 60, 120, 28), screen, QPoint(110, 92)},
        {"a window past the screen's right edge: the screen wins", QRect(1330, 60, 120, 28), QRect(0, 0, 1400, 1080),
         QPoint(1400 - 360, 92)},
        {"a short screen: lifted to fit", QRect(600, 700, 120, 28), QRect(0, 0, 1920, 900), QPoint(480, 500)},
    };
    for (const Case& c : cases) {
        const QPoint origin = remotePopoverOrigin(c.anchor, popover, window, c.screen);
        EXPECT_EQ(origin, c.expected) << c.name;
        const QRect placed(origin, popover);
        EXPECT_TRUE(c.screen.contains(placed)) << c.name;
    }
    // Narrower than the popover: it starts at the window's left edge.
    EXPECT_EQ(remotePopoverOrigin(QRect(150, 60, 100, 28), popover, QRect(100, 50, 300, 600), screen).x(), 100);
}

}  // namespace
}  // namespace vesk
