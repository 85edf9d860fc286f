#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"

#include <QAccessible>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// A scroll area lists its viewport and the scroll bars showing. A screen reader
// holds the count it read while the list re-lays out and a scroll bar hides; an
// index from before must read as no child, not as whatever lies past the list.
TEST(RemoteAccessibleRoles, ScrollAreaAnswersAStaleChildIndexWithNothing) {
    RemoteAccessibleRoles::install();
    QWidget window;
    window.resize(200, 200);
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 200, 200);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    window.show();

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(accessible, nullptr);
    ASSERT_EQ(accessible->childCount(), 3);

    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ASSERT_EQ(accessible->childCount(), 1);
    for (const int stale : {-1, 1, 2, 3}) EXPECT_EQ(accessible->child(stale), nullptr) << "index " << stale;

    QAccessibleInterface* viewport = accessible->child(0);
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->object(), area->viewport());
    EXPECT_EQ(accessible->indexOfChild(viewport), 0);
}

}  // namespace
}  // namespace vesk
