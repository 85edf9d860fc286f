#include "RemoteSurfaceKit/Style/RemoteFlowLayout.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"

#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace vesk {

RemoteFlowLayout::RemoteFlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

RemoteFlowLayout::~RemoteFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void RemoteFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* RemoteFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* RemoteFlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

void RemoteFlowLayout::moveWidget(QWidget* widget, int index) {
    const int from = indexOf(widget);
    if (from < 0 || from == index) return;
    items_.move(from, std::clamp(index, 0, static_cast<int>(items_.size()) - 1));
    invalidate();
}

int RemoteFlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

int RemoteFlowLayout::lineCount(int width) const {
    int lines = 0;
    arrange(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

QSize RemoteFlowLayout::sizeHint() const {
    // All on one line when there is room.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width() + (shown++ > 0 ? horizontalSpacing_ : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize RemoteFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void RemoteFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int RemoteFlowLayout::arrange(const QRect& rect, bool place, int* lines) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int lineWidth = std::max(1, area.width());
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    std::vector<std::vector<Placed>> rows;
    int used = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        const QSize size(std::min(hint.width(), lineWidth), hint.height());
        const int needed =
            rows.empty() || rows.back().empty() ? size.width() : used + horizontalSpacing_ + size.width();
        if (rows.empty() || needed > lineWidth) {
            rows.emplace_back();
            used = size.width();
        } else {
            used = needed;
        }
        rows.back().push_back({item, size});
    }
    int y = area.top();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        int rowWidth = 0;
        int rowHeight = 0;
        for (const Placed& placed : rows[row]) {
            rowWidth += placed.size.width();
            rowHeight = std::max(rowHeight, placed.size.height());
        }
        rowWidth += horizontalSpacing_ * static_cast<int>(rows[row].size() - 1);
        if (place) {
            int x = area.left() + std::max(0, (lineWidth - rowWidth) / 2);
            for (const Placed& placed : rows[row]) {
                placed.item->setGeometry(QRect(QPoint(x, y), placed.size));
                x += placed.size.width() + horizontalSpacing_;
            }
        }
        y += rowHeight + (row + 1 < rows.size() ? verticalSpacing_ : 0);
    }
    if (lines) *lines = static_cast<int>(rows.size());
    const QMargins margins = contentsMargins();
    return y - area.top() + margins.top() + margins.bottom();
}

RemoteFlowStrip::RemoteFlowStrip(int maximumLines, int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QScrollArea(parent), maximumLines_(std::max(1, maximumLines)) {
    RemoteAccessibleRoles::install();
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    content_ = new QWidget(this);
    content_->setAutoFillBackground(false);
    flow_ = new RemoteFlowLayout(content_, horizontalSpacing, verticalSpacing);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
}

void RemoteFlowStrip::fitHeight() {
    int tallest = 0;
    for (int index = 0; index < flow_->count(); ++index) {
        const QLayoutItem* item = flow_->itemAt(index);
        if (!item->isEmpty()) tallest = std::max(tallest, item->sizeHint().height());
    }
    const QMargins margins = flow_->contentsMargins();
    const int most =
        maximumLines_ * tallest + (maximumLines_ - 1) * flow_->verticalSpacing() + margins.top() + margins.bottom();
    const int needed = flow_->heightForWidth(std::max(1, width()));
    const int height = std::min(needed, most);
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

void RemoteFlowStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

}  // namespace vesk
