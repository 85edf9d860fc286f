#include "ControllerApp/ControllerAboutDialog.hpp"
#include "ControllerApp/ControllerHelpView.hpp"
#include "ControllerApp/ControllerLinks.hpp"
#include "ControllerApp/ControllerWelcomeSheet.hpp"
#include "ControllerApp/VeskControllerBuildInfo.hpp"

#include "support/Screenshots.hpp"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk {
namespace {

using Bundle = VeskControllerBuildInfo::BundleValues;

TEST(VeskControllerBuildInfo, MissingOrEmptyValuesFallBack) {
    struct Case {
        const char* name;
        Bundle bundle;
        const char* versionLine;
        const char* displayName;
    };
    const Case cases[] = {
        {"both", {"Vesk Desk", "2.4", "17"}, "Version 2.4 (17)", "Vesk Desk"},
        {"none", {}, "Version 1.0 (1)", "VeskController"},
        {"no short version", {std::nullopt, std::nullopt, "17"}, "Version 1.0 (17)", "VeskController"},
        {"no build", {std::nullopt, "2.4", std::nullopt}, "Version 2.4 (1)", "VeskController"},
        {"empty values", {"", "", ""}, "Version 1.0 (1)", "VeskController"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VeskControllerBuildInfo::versionLine(c.bundle), c.versionLine);
        EXPECT_EQ(VeskControllerBuildInfo::displayName(c.bundle), c.displayName);
        EXPECT_EQ(ControllerAboutDialog::versionText(c.bundle).toStdString(), c.versionLine);
    }
}

TEST(ControllerLinks, OnlyHttpsPagesAndMailLinksLeaveTheApplication) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://veskcontroller.example/privacy", true},
        {"mailto:support@veskcontroller.example?subject=VeskController%20Help", true},
        {"http://veskcontroller.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<QUrl> opened;
        EXPECT_EQ(
            ControllerLinks::open(QUrl(QString::fromUtf8(c.url)), [&](const QUrl& url) { opened.push_back(url); }),
            c.opens);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    }
}

TEST(ControllerWelcomeSheet, RulesUseTheKeyMapsGlyphsAndTheSheetKeepsItsWidth) {
    EXPECT_EQ(ControllerWelcomeSheet::runTheTakeText(),
              "Check the devices to control; GO Ctrl+Return plays each device’s next beat, Back Ctrl+Backspace steps "
              "back.");
    EXPECT_EQ(ControllerWelcomeSheet::staySafeText(),
              "Black Out Screen / Show Screen Again Ctrl+B changes every checked device instantly.");

    int continued = 0;
    ControllerWelcomeSheet sheet(true, [&] { ++continued; });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.width(), 520);
    EXPECT_EQ(sheet.continueButton()->objectName(), "veskcontroller.welcome.continue");
    EXPECT_TRUE(sheet.continueButton()->isDefault());
    // No rule is cut: every label has the height its wrapped text needs.
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    // The desktop asks no local-network permission, so the welcome has no rule about one.
    for (QLabel* label : sheet.findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("Local Network"));
    QTest::mouseClick(sheet.continueButton(), Qt::LeftButton);
    EXPECT_EQ(continued, 1);
    EXPECT_NE(sheet.findChild<RelayChoiceMock*>(), nullptr);
}

TEST(ControllerWelcomeSheet, RelayRuleOnlyWithTheRelay) {
    const auto mentionsRelay = [](const ControllerWelcomeSheet& sheet) {
        const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [](QLabel* label) { return label->text().contains("Relay"); });
    };
    ControllerWelcomeSheet with(true, [] {});
    EXPECT_TRUE(mentionsRelay(with));
    EXPECT_NE(with.findChild<RelayChoiceMock*>(), nullptr);
    ControllerWelcomeSheet without(false, [] {});
    EXPECT_FALSE(mentionsRelay(without));
    EXPECT_EQ(without.findChild<RelayChoiceMock*>(), nullptr);
    without.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&without));
    EXPECT_FALSE(testing::saveScreenshot(without, "welcome-without-relay").empty());
}

TEST(ControllerHelpView, InternetSectionOnlyWithTheRelay) {
    const Bundle bundle{"VeskController", "2.4", "17"};
    const QString with = ControllerHelpView::pageHTML(true, bundle);
    const QString without = ControllerHelpView::pageHTML(false, bundle);
    EXPECT_TRUE(with.contains("Connect devices over the internet"));
    EXPECT_TRUE(with.contains("picture:relay-choice"));
    EXPECT_FALSE(without.contains("Connect devices over the internet"));
    EXPECT_FALSE(without.contains("picture:relay-choice"));
    // Texts that mention the relay elsewhere stay.
    EXPECT_TRUE(without.contains("Use your own router, or the internet relay."));
    for (const QString& page : {with, without}) {
        EXPECT_TRUE(page.contains("Version 2.4 (17)"));
        EXPECT_TRUE(page.contains("name=\"help-top\""));
        EXPECT_TRUE(page.contains("name=\"shortcuts\""));
        EXPECT_TRUE(page.contains("reopen it by starting VeskController again"));
        EXPECT_TRUE(page.contains("all of the phones&#x27; sound") || page.contains("all of the phones' sound"));
        EXPECT_FALSE(page.contains("vazu"));
        EXPECT_FALSE(page.contains("On the Mac"));
        EXPECT_TRUE(page.contains("subject=VeskController%20Help"));
    }
}

TEST(ControllerHelpView, ScrollsToTheRequestWhenShownAndOnEveryChange) {
    ControllerHelpView page({.bundle = {}, .relayAvailable = true, .openURL = nullptr});
    page.setShortcutsRequest(1);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.minimumSize(), QSize(520, 480));
    QScrollBar* scroll = page.browser()->verticalScrollBar();
    const int table = scroll->value();
    EXPECT_GT(table, 0);
    page.setShortcutsRequest(0);
    EXPECT_EQ(scroll->value(), 0);
    scroll->setValue(scroll->maximum() / 3);
    page.setShortcutsRequest(-1);
    EXPECT_EQ(scroll->value(), 0);
    page.setShortcutsRequest(2);
    EXPECT_EQ(scroll->value(), table);
}

TEST(ControllerHelpView, TheColumnIsCentredFromTheFirstShow) {
    // The page is longer than the window: the scroll bar shows, and the column sits in the middle of what is left,
    // at its full width, the first time the page is shown as much as after a resize.
    for (const int width : {900, 700}) {
        ControllerHelpView page({.bundle = {}, .relayAvailable = true, .openURL = nullptr});
        page.resize(width, 600);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        QTextBrowser* browser = page.browser();
        ASSERT_TRUE(browser->verticalScrollBar()->isVisible());
        const QWidget* viewport = browser->viewport();
        const int left = viewport->geometry().left();
        const int bar = browser->verticalScrollBar()->mapTo(browser, QPoint(0, 0)).x();
        const int right = bar - viewport->geometry().right() - 1;
        EXPECT_NEAR(left, right, 2) << width;
        EXPECT_EQ(viewport->width(), ControllerHelpView::columnWidth + 2 * ControllerHelpView::inset) << width;
    }
}

TEST(ControllerHelpView, LinksGoThroughTheSafeOpener) {
    std::vector<QUrl> opened;
    ControllerHelpView page(
        {.bundle = {}, .relayAvailable = false, .openURL = [&](const QUrl& url) { opened.push_back(url); }});
    emit page.browser()->anchorClicked(QUrl("mailto:support@veskcontroller.example?subject=VeskController%20Help"));
    emit page.browser()->anchorClicked(QUrl("file:///etc/passwd"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "mailto");
}

TEST(ControllerAboutDialog, NameVersionAndLinkedCredits) {
    std::vector<QUrl> opened;
    ControllerAboutDialog about(Bundle{}, [&](const QUrl& url) { opened.push_back(url); });
    EXPECT_EQ(about.nameLabel()->text(), "VeskController");
    EXPECT_EQ(about.versionLabel()->text(), "Version 1.0 (1)");
    const QString credits = ControllerAboutDialog::creditsHTML();
    EXPECT_TRUE(credits.contains(ControllerAboutDialog::creditsLine));
    EXPECT_TRUE(credits.contains(
        QString::fromStdString("href=\"mailto:" + VeskControllerBuildInfo::supportEmailAddress() + "\"")));
    EXPECT_TRUE(credits.contains(QString::fromStdString("href=\"" + VeskControllerBuildInfo::privacyPageURL() + "\"")));
    emit about.creditsLabel()->linkActivated(QString::fromStdString(VeskControllerBuildInfo::privacyPageURL()));
    ASSERT_EQ(opened.size(), 1u);
}

TEST(ControllerAppScreenshots, WelcomeHelpAndAbout) {
    ControllerWelcomeSheet sheet(true, [] {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_FALSE(testing::saveScreenshot(sheet, "welcome").empty());

    ControllerHelpView page({.bundle = {"VeskController", "2.4", "17"}, .relayAvailable = true, .openURL = nullptr});
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_FALSE(testing::saveScreenshot(page, "help-top").empty());
    page.setShortcutsRequest(1);
    EXPECT_FALSE(testing::saveScreenshot(page, "help-shortcuts").empty());

    ControllerAboutDialog about(Bundle{"VeskController", "2.4", "17"}, nullptr);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_FALSE(testing::saveScreenshot(about, "about").empty());
}

}  // namespace
}  // namespace vesk
