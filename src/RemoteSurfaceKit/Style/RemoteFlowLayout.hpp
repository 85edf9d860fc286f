#pragma once

#include <QLayout>
#include <QList>

namespace vesk {

// Items side by side, centred, starting a new line where the next item does
// not fit: a row of short texts that grows downwards instead of sideways. An
// item wider than a whole line gets the line's width (an eliding label then
// cuts its text).
class RemoteFlowLayout final : public QLayout {
public:
    explicit RemoteFlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 16, int verticalSpacing = 2);
    ~RemoteFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    // Moves the widget's item to `index` (the widget must be in the layout).
    void moveWidget(QWidget* widget, int index);

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    // The number of lines at `width`.
    int lineCount(int width) const;

private:
    int arrange(const QRect& rect, bool place, int* lines = nullptr) const;

    QList<QLayoutItem*> items_;
    int horizontalSpacing_;
    int verticalSpacing_;
};

}  // namespace vesk
