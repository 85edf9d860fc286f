#pragma once

#include <QLayout>
#include <QList>
#include <QScrollArea>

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
    int verticalSpacing() const { return verticalSpacing_; }

private:
    int arrange(const QRect& rect, bool place, int* lines = nullptr) const;

    QList<QLayoutItem*> items_;
    int horizontalSpacing_;
    int verticalSpacing_;
};

// A flow of short texts that grows to at most `maximumLines` lines; past
// that it scrolls downwards, its scroll bar beside the lines, never over them.
class RemoteFlowStrip final : public QScrollArea {
public:
    RemoteFlowStrip(int maximumLines, int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    RemoteFlowLayout* flow() const { return flow_; }
    // Sets the strip's height for its items at its width; call after changing them.
    void fitHeight();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int maximumLines_;
    QWidget* content_;
    RemoteFlowLayout* flow_;
};

}  // namespace vesk
