#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// What the operator reads in the tooltip Qt shows for the widget: the tip label's text, read as Qt reads it.
QString shownToolTip(QWidget& widget) {
    QToolTip::showText(widget.mapToGlobal(QPoint(4, 4)), widget.toolTip(), &widget);
    QLabel* tip = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible()) {
                tip = qobject_cast<QLabel*>(top);
            }
        }
        return tip != nullptr;
    }));
    if (!tip) return {};
    QString text = tip->text();
    if (tip->textFormat() == Qt::RichText || (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    QToolTip::hideText();
    return text;
}

QString description(QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    return accessible ? accessible->text(QAccessible::Description) : QString();
}

TEST(RemotePlainToolTip, ShowsOutsideAndOwnTextExactlyInTheTipAndTheDescription) {
    const QString cases[] = {
        QStringLiteral("Tom & Jerry"),
        QStringLiteral("<b>x</b>"),
        QStringLiteral("Act 1 > \"Intro\" & 'Outro'"),
        QStringLiteral("First line\nsecond <i>line</i>"),
        QStringLiteral("Toggle Devices & Beats"),
        QStringLiteral("&amp; stays &amp;"),
        QStringLiteral("<qt>Props</qt>"),
    };
    QPushButton button(QStringLiteral("Target"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    for (const QString& text : cases) {
        setRemotePlainToolTip(&button, text);
        EXPECT_EQ(shownToolTip(button), text) << text.toStdString();
        EXPECT_EQ(description(button), text) << text.toStdString();
    }
    // A plain tooltip after a rich one: the description follows the tooltip again.
    setRemotePlainToolTip(&button, QStringLiteral("Plain"));
    EXPECT_EQ(description(button), QStringLiteral("Plain"));
    EXPECT_TRUE(button.accessibleDescription().isEmpty());
}

TEST(RemotePlainToolTip, AViewsOwnDescriptionIsKept) {
    QPushButton button;
    button.setAccessibleDescription(QStringLiteral("Header"));
    setRemotePlainToolTip(&button, QStringLiteral("<b>x</b>"));
    EXPECT_EQ(description(button), QStringLiteral("Header"));
    setRemotePlainToolTip(&button, QStringLiteral("y"));
    EXPECT_EQ(description(button), QStringLiteral("Header"));
}

}  // namespace
}  // namespace vesk
