#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace vesk {

// The widgets of a list of rows, chips or tiles, one per item key. An update keeps the widget of every key it
// has seen before (the same object, so focus, hover and a running animation survive a refresh), makes one for a
// new key, and drops the widgets of the keys that are gone. A dropped widget leaves its parent, and so its layout,
// at once and is deleted when control returns to the event loop: an update may run inside one of its signals.
template <typename Key, typename Widget>
class RemoteKeyedWidgets {
public:
    RemoteKeyedWidgets() = default;
    RemoteKeyedWidgets(const RemoteKeyedWidgets&) = delete;
    RemoteKeyedWidgets& operator=(const RemoteKeyedWidgets&) = delete;

    // The widgets of `keys`, one per key and in their order; `make(key)` makes a missing one.
    template <typename Make>
    std::vector<Widget*> update(const std::vector<Key>& keys, Make&& make) {
        // Each update marks the keys it lists, so that finding the stale needs no set of its own: a list of
        // hundreds of rows refreshes on every tick.
        ++pass_;
        std::vector<Widget*> ordered;
        ordered.reserve(keys.size());
        std::size_t listed = 0;
        for (const Key& key : keys) {
            Slot& slot = widgets_[key];
            if (!slot.widget) slot.widget = make(key);
            if (slot.pass != pass_) ++listed;
            slot.pass = pass_;
            ordered.push_back(slot.widget.data());
        }
        if (widgets_.size() == listed) return ordered;
        for (auto it = widgets_.begin(); it != widgets_.end();) {
            if (it->second.pass == pass_) {
                ++it;
                continue;
            }
            if (Widget* dropped = it->second.widget.data()) {
                dropped->setParent(nullptr);
                dropped->deleteLater();
            }
            it = widgets_.erase(it);
        }
        return ordered;
    }

    // The widget of `key`, or null.
    Widget* find(const Key& key) const {
        const auto found = widgets_.find(key);
        return found == widgets_.end() ? nullptr : found->second.widget.data();
    }
    std::size_t size() const { return widgets_.size(); }
    bool empty() const { return widgets_.empty(); }
    // Calls `visit(key, widget)` in key order, not in the order of the last update.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (const auto& [key, slot] : widgets_) {
            if (slot.widget) visit(key, slot.widget.data());
        }
    }

private:
    struct Slot {
        QPointer<Widget> widget;
        std::uint64_t pass = 0;
    };

    std::map<Key, Slot> widgets_;
    std::uint64_t pass_ = 0;
};

// Puts `widgets` at `first`, `first + 1`… of `layout`, moving only the ones that are not in place: an unchanged
// list costs no relayout, and a row that stays where it is keeps its place under the pointer.
template <typename Widget>
void placeRemoteKeyedWidgets(QBoxLayout& layout, const std::vector<Widget*>& widgets, int first = 0) {
    int index = first;
    for (Widget* widget : widgets) {
        if (layout.indexOf(widget) != index) {
            layout.removeWidget(widget);
            layout.insertWidget(index, widget);
        }
        ++index;
    }
}

}  // namespace vesk
