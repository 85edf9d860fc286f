#include "RemoteSurfaceKit/Style/RemoteRowStack.hpp"

#include <QChildEvent>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <unordered_set>

namespace vesk {

RemoteRowStack::RemoteRowStack(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RemoteRowStack::setMargins(const QMargins& margins) {
    if (margins == margins_) return;
    margins_ = margins;
    arrange();
}

void RemoteRowStack::setSpacing(int spacing) {
    if (spacing == spacing_) return;
    spacing_ = spacing;
    arrange();
}

void RemoteRowStack::setRows(std::vector<QWidget*> rows) {
    std::vector<QWidget*> fresh;
    if (rows != rows_) {
        const std::unordered_set<QWidget*> before(rows_.begin(), rows_.end());
        for (QWidget* row : rows) {
            if (!before.contains(row)) fresh.push_back(row);
        }
        rows_ = std::move(rows);
    }
    arrange();
    // After placing: a row shows where it belongs. A row its owner hid stays hidden.
    for (QWidget* row : fresh) {
        if (!row->testAttribute(Qt::WA_WState_ExplicitShowHide)) row->show();
    }
}

int RemoteRowStack::rowHeight(const QWidget& row, int width) {
    const int height = row.hasHeightForWidth() ? row.heightForWidth(width) : row.sizeHint().height();
    return std::clamp(height, row.minimumHeight(), std::max(row.minimumHeight(), row.maximumHeight()));
}

int RemoteRowStack::contentHeight(int width) const {
    const int rowWidth = std::max(0, width - margins_.left() - margins_.right());
    int height = margins_.top() + margins_.bottom();
    bool first = true;
    for (const QWidget* row : rows_) {
        if (row->testAttribute(Qt::WA_WState_ExplicitShowHide) && row->isHidden()) continue;
        if (!first) height += spacing_;
        first = false;
        height += rowHeight(*row, rowWidth);
    }
    return height;
}

void RemoteRowStack::arrange() {
    const int rowWidth = std::max(0, width() - margins_.left() - margins_.right());
    int top = margins_.top();
    bool first = true;
    bool moved = false;
    for (QWidget* row : rows_) {
        if (row->testAttribute(Qt::WA_WState_ExplicitShowHide) && row->isHidden()) continue;
        if (!first) top += spacing_;
        first = false;
        const QRect place(margins_.left(), top, rowWidth, rowHeight(*row, rowWidth));
        // Moving or resizing a row is what costs; one that keeps its place is not touched.
        if (row->geometry() != place) {
            row->setGeometry(place);
            moved = true;
        }
        top += place.height();
    }
    const int height = top + margins_.bottom();
    arrangedWidth_ = width();
    if (height != arrangedHeight_) {
        arrangedHeight_ = height;
        updateGeometry();
    }
    if (moved) emit rowsMoved();
}

QSize RemoteRowStack::sizeHint() const {
    return stackedSize(&QWidget::sizeHint);
}

QSize RemoteRowStack::minimumSizeHint() const {
    return stackedSize(&QWidget::minimumSizeHint);
}

QSize RemoteRowStack::stackedSize(QSize (QWidget::*hint)() const) const {
    int width = 0;
    int height = margins_.top() + margins_.bottom();
    bool first = true;
    for (const QWidget* row : rows_) {
        if (row->testAttribute(Qt::WA_WState_ExplicitShowHide) && row->isHidden()) continue;
        if (!first) height += spacing_;
        first = false;
        const QSize size = (row->*hint)().expandedTo(row->minimumSize()).boundedTo(row->maximumSize());
        width = std::max(width, size.width());
        height += size.height();
    }
    return {width + margins_.left() + margins_.right(), height};
}

int RemoteRowStack::heightForWidth(int width) const {
    return contentHeight(width);
}

bool RemoteRowStack::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::LayoutRequest:
            // A row changed its size or appeared; requests of one turn come as one.
            arrange();
            break;
        case QEvent::ChildRemoved: {
            // A row deleted before its owner lists the rows again is never measured again.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            rows_.erase(std::remove(rows_.begin(), rows_.end(), child), rows_.end());
            break;
        }
        default:
            break;
    }
    return QWidget::event(event);
}

void RemoteRowStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != arrangedWidth_) arrange();
}

}  // namespace vesk
