#pragma once

#include <QMargins>
#include <QWidget>

#include <vector>

namespace vesk {

// A column of rows, each as tall as its height for the column's width, one under the other with a fixed gap; the
// room below the last row stays empty. It is what a vertical box layout with a closing stretch would draw, built
// for lists of hundreds of rows: a box layout lays every row out again, asking each its height, whenever one row
// changes or a row's part appears (showing a widget activates every layout above it at once), so a list that
// changes once per row costs the square of its length. Here a row that changes is measured on the next turn of
// the event loop; rows that did not change answer from their layouts' caches and are not moved or resized unless
// one above them changed height.
class RemoteRowStack final : public QWidget {
    Q_OBJECT

public:
    explicit RemoteRowStack(QWidget* parent = nullptr);

    void setMargins(const QMargins& margins);
    void setSpacing(int spacing);

    // The rows, top to bottom; each must be a child of the stack. A row not listed before is shown; one that is no
    // longer listed is left as it is (its owner deletes or hides it). Placing happens here and now, so a row is in
    // place before it is first painted.
    void setRows(std::vector<QWidget*> rows);
    const std::vector<QWidget*>& rows() const { return rows_; }

    // Places the rows for the current width now instead of on the next turn.
    void arrange();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // Rows moved or changed size: one that came into view may show what it showed when it was last in view.
    void rowsMoved();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The rows stacked with the margins and spacing, each at `hint` within its minimum and maximum size.
    QSize stackedSize(QSize (QWidget::*hint)() const) const;
    static int rowHeight(const QWidget& row, int width);
    int contentHeight(int width) const;

    std::vector<QWidget*> rows_;
    QMargins margins_;
    int spacing_ = 0;
    // The height the rows took at the width last arranged, so an unchanged total asks nothing of the scroll area.
    int arrangedWidth_ = -1;
    int arrangedHeight_ = -1;
};

}  // namespace vesk
