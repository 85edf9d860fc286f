#include "RemoteSurfaceKit/Window/RemoteTabChain.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteReadingOrder.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollArea>
#include <QWidget>

#include <vector>

namespace vesk::RemoteTabChain {

namespace {

bool takesTab(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.isEnabled() &&
           widget.focusProxy() == nullptr && qobject_cast<const QAbstractScrollArea*>(&widget) == nullptr;
}

void collect(QWidget& container, QList<QWidget*>& chain) {
    std::vector<QWidget*> children;
    std::vector<RemoteFitRect> boxes;
    for (QObject* object : container.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow() || !child->isVisible()) continue;
        const QRect box = child->geometry();
        children.push_back(child);
        boxes.push_back({double(box.x()), double(box.y()), double(box.width()), double(box.height())});
    }
    for (const std::size_t index : remoteReadingOrder(boxes)) {
        QWidget& child = *children[index];
        if (takesTab(child)) chain.append(&child);
        collect(child, chain);
    }
}

// The chain's member that holds the focus: the focus widget or the nearest
// one above it (a field inside a spin box, a proxy's target).
int focusedIndex(const QList<QWidget*>& chain) {
    for (QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (const int index = static_cast<int>(chain.indexOf(widget)); index >= 0) return index;
        for (int index = 0; index < chain.size(); ++index) {
            if (chain[index]->focusProxy() == widget) return index;
        }
        if (widget->isWindow()) break;
    }
    return -1;
}

}  // namespace

QList<QWidget*> widgets(QWidget& root) {
    QList<QWidget*> chain;
    collect(root, chain);
    return chain;
}

bool moveFocus(QWidget& root, bool next) {
    const QList<QWidget*> chain = widgets(root);
    if (chain.isEmpty()) return false;
    const int count = static_cast<int>(chain.size());
    const int from = focusedIndex(chain);
    const int to = from < 0 ? (next ? 0 : count - 1) : (from + (next ? 1 : count - 1)) % count;
    QWidget* target = chain[to];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* above = target->parentWidget(); above != nullptr && above != &root; above = above->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) scroll->ensureWidgetVisible(target);
    }
    return true;
}

}  // namespace vesk::RemoteTabChain
