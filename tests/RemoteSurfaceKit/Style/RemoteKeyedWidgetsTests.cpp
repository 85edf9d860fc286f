#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The keys of the widgets in the layout, top to bottom, read from their texts.
std::vector<std::string> keysInLayout(QVBoxLayout& layout) {
    std::vector<std::string> keys;
    for (int index = 0; index < layout.count(); ++index) {
        if (auto* label = qobject_cast<QLabel*>(layout.itemAt(index)->widget())) {
            keys.push_back(label->text().toStdString());
        }
    }
    return keys;
}

// Each step lists the keys after the one before it: the rows follow the keys' order, a key kept from the step
// before keeps its widget object, only new keys are made, and a dropped row leaves the layout at once and is gone
// once the event loop has run.
TEST(RemoteKeyedWidgets, RowsFollowTheKeysKeepTheirWidgetsAndDropTheStale) {
    struct Step {
        const char* what;
        std::vector<std::string> keys;
        int made;
    };
    const Step steps[] = {
        {"first rows", {"a", "b", "c"}, 3},
        {"same rows again", {"a", "b", "c"}, 0},
        {"reordered", {"c", "a", "b"}, 0},
        {"one new in the middle", {"c", "d", "a", "b"}, 1},
        {"two dropped", {"d", "b"}, 0},
        {"a dropped key comes back as a new widget", {"a", "d", "b"}, 1},
        {"all dropped", {}, 0},
        {"after empty", {"e"}, 1},
    };

    QWidget list;
    QVBoxLayout layout(&list);
    RemoteKeyedWidgets<std::string, QLabel> rows;
    std::map<std::string, QPointer<QLabel>> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        int made = 0;
        const std::vector<QLabel*> widgets = rows.update(step.keys, [&](const std::string& key) {
            ++made;
            return new QLabel(QString::fromStdString(key), &list);
        });
        placeRemoteKeyedWidgets(layout, widgets);

        EXPECT_EQ(made, step.made);
        ASSERT_EQ(widgets.size(), step.keys.size());
        EXPECT_EQ(keysInLayout(layout), step.keys);
        EXPECT_EQ(rows.size(), step.keys.size());
        std::map<std::string, QPointer<QLabel>> now;
        for (std::size_t index = 0; index < step.keys.size(); ++index) {
            const std::string& key = step.keys[index];
            EXPECT_EQ(rows.find(key), widgets[index]) << key;
            const auto kept = before.find(key);
            if (kept != before.end()) EXPECT_EQ(kept->second.data(), widgets[index]) << key << " was made again";
            now[key] = widgets[index];
        }
        for (const auto& [key, widget] : before) {
            if (now.contains(key)) continue;
            EXPECT_EQ(rows.find(key), nullptr) << key;
            ASSERT_FALSE(widget.isNull()) << key << " deleted inside the update";
            EXPECT_EQ(widget->parent(), nullptr) << key << " still in the list";
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& [key, widget] : before) {
            if (!now.contains(key)) EXPECT_TRUE(widget.isNull()) << key << " never deleted";
        }
        before = std::move(now);
    }
}

// A key listed twice shares one widget, and does not hide that another key went stale.
TEST(RemoteKeyedWidgets, AKeyListedTwiceSharesItsWidgetAndTheStaleStillGo) {
    QWidget list;
    RemoteKeyedWidgets<int, QLabel> rows;
    const auto make = [&list](int) { return new QLabel(&list); };
    const QPointer<QLabel> stale = rows.update({1, 2}, make)[1];
    const std::vector<QLabel*> again = rows.update({1, 1}, make);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], again[1]);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.find(2), nullptr);
    ASSERT_FALSE(stale.isNull());
    EXPECT_EQ(stale->parent(), nullptr);
}

// A row deleted by someone else is made again rather than handed out dangling.
TEST(RemoteKeyedWidgets, ARowDeletedElsewhereIsMadeAgain) {
    QWidget list;
    RemoteKeyedWidgets<int, QLabel> rows;
    const auto make = [&list](int) { return new QLabel(&list); };
    QLabel* first = rows.update({1, 2}, make)[0];
    delete first;
    const std::vector<QLabel*> again = rows.update({1, 2}, make);
    ASSERT_NE(again[0], nullptr);
    EXPECT_EQ(again[0]->parent(), &list);
}

}  // namespace
}  // namespace vesk
