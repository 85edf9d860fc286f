#include "RemoteSurfaceKit/Style/RemoteRowStack.hpp"

#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace vesk {
namespace {

// A row as the devices pane has them: a fixed line over a wrapped one, so its height depends on its width.
QWidget* stackTestRow(QWidget* parent, const QString& wrapped) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(new QLabel(QStringLiteral("Fixed line"), row));
    auto* text = new RemoteWrappedLabel(row);
    text->setText(wrapped);
    column->addWidget(text);
    return row;
}

// Counts the moves and resizes each row is given.
class StackTestPlacements final : public QObject {
public:
    std::map<QObject*, int> placed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) ++placed[watched];
        return false;
    }
};

const QString stackLongText =
    QStringLiteral("A note long enough to wrap over several lines in a narrow column of rows");

// The stack draws what a vertical box with a closing stretch drew before it, at every width.
TEST(RemoteRowStack, PlacesRowsAsABoxWithAClosingStretchWould) {
    QWidget box;
    auto* boxLayout = new QVBoxLayout(&box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    boxLayout->setSpacing(8);
    RemoteRowStack stack;
    stack.setMargins(QMargins(8, 8, 8, 8));
    stack.setSpacing(8);
    std::vector<QWidget*> boxRows;
    std::vector<QWidget*> stackRows;
    for (const QString& text : {QStringLiteral("Short"), stackLongText, QString(), stackLongText + stackLongText}) {
        boxRows.push_back(stackTestRow(&box, text));
        boxLayout->addWidget(boxRows.back());
        stackRows.push_back(stackTestRow(&stack, text));
    }
    boxLayout->addStretch(1);
    stack.setRows(stackRows);

    for (const int width : {420, 240, 160}) {
        SCOPED_TRACE(width);
        box.resize(width, 900);
        stack.resize(width, 900);
        box.show();
        stack.show();
        QApplication::processEvents();
        EXPECT_EQ(stack.heightForWidth(width), boxLayout->totalHeightForWidth(width));
        for (std::size_t index = 0; index < boxRows.size(); ++index) {
            EXPECT_EQ(stackRows[index]->geometry(), boxRows[index]->geometry()) << "row " << index;
            EXPECT_TRUE(stackRows[index]->isVisible());
        }
    }
}

// A row that grows moves only the rows under it; a row inserted in the middle takes its place before it is first
// shown, and the rows kept are the same widgets; a row deleted before the list is given again is simply gone.
TEST(RemoteRowStack, AChangeMovesOnlyTheRowsBelowIt) {
    RemoteRowStack stack;
    stack.setMargins(QMargins(8, 8, 8, 8));
    stack.setSpacing(8);
    std::vector<QWidget*> rows;
    for (int index = 0; index < 6; ++index) rows.push_back(stackTestRow(&stack, QStringLiteral("Short")));
    stack.setRows(rows);
    stack.resize(300, 900);
    stack.show();
    QApplication::processEvents();
    StackTestPlacements placements;
    for (QWidget* row : rows) row->installEventFilter(&placements);

    // The third row's note grows to several lines.
    rows[2]->findChild<RemoteWrappedLabel*>()->setText(stackLongText);
    const QRect above = rows[1]->geometry();
    const QRect below = rows[3]->geometry();
    // The row lays itself out on one turn and asks the stack on the next.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(placements.placed[rows[0]], 0);
    EXPECT_EQ(placements.placed[rows[1]], 0);
    EXPECT_EQ(rows[1]->geometry(), above);
    EXPECT_GT(placements.placed[rows[2]], 0);
    const int grown = rows[3]->geometry().top() - below.top();
    EXPECT_GT(grown, 0);
    for (std::size_t index = 3; index < rows.size(); ++index) {
        EXPECT_EQ(placements.placed[rows[index]], 1) << "row " << index << " is moved once, not resized";
    }

    // Unchanged rows are left alone on the next turns.
    placements.placed.clear();
    stack.arrange();
    QApplication::processEvents();
    EXPECT_TRUE(placements.placed.empty());

    QWidget* inserted = stackTestRow(&stack, QStringLiteral("New"));
    std::vector<QWidget*> withInserted = rows;
    withInserted.insert(withInserted.begin() + 1, inserted);
    stack.setRows(withInserted);
    EXPECT_TRUE(inserted->isVisible());
    EXPECT_EQ(inserted->geometry().top(), above.top()) << "placed at once, before it is painted";
    EXPECT_EQ(placements.placed[rows[0]], 0);
    for (std::size_t index = 1; index < withInserted.size(); ++index) {
        EXPECT_GT(withInserted[index]->geometry().top(), withInserted[index - 1]->geometry().bottom());
    }

    delete rows[4];
    EXPECT_EQ(stack.rows().size(), withInserted.size() - 1);
    stack.arrange();
    EXPECT_GT(rows[5]->geometry().top(), rows[3]->geometry().bottom());
    EXPECT_EQ(rows[5]->geometry().top(), rows[3]->geometry().bottom() + 1 + 8);
}

}  // namespace
}  // namespace vesk
