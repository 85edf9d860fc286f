#include "RemoteSurfaceKit/Devices/RemoteRosterTabBar.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <map>

namespace vesk {

namespace {

// One tab: not a widget of its own, so the bar answers for it by index. It
// holds the bar weakly and reads nothing once the bar is gone.
class RosterTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RosterTabAccessible(RemoteRosterTabBar* bar, int index) : bar_(bar), index_(index) {}

    bool isValid() const override { return bar() && index_ < bar()->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar() ? bar()->window()->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        if (kind == QAccessible::Name) return bar()->tabText(index_);
        if (kind == QAccessible::Description) return bar()->tabToolTip(index_);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = bar()->tabRect(index_);
        return QRect(bar()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const bool current = bar()->currentIndex() == index_;
        state.selectable = true;
        state.selected = current;
        state.focusable = bar()->focusPolicy() != Qt::NoFocus;
        state.focused = current && bar()->hasFocus();
        state.disabled = !bar()->isTabEnabled(index_);
        state.invisible = !bar()->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (isValid() && name == pressAction()) bar()->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Null once the bar is gone or being torn down.
    RemoteRosterTabBar* bar() const { return qobject_cast<RemoteRosterTabBar*>(bar_.data()); }

    QPointer<RemoteRosterTabBar> bar_;
    int index_;
};

class RosterTabBarAccessible final : public QAccessibleWidget {
public:
    explicit RosterTabBarAccessible(RemoteRosterTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~RosterTabBarAccessible() override {
        for (const auto& [index, id] : tabs_) QAccessible::deleteAccessibleInterface(id);
    }

    bool isValid() const override { return QAccessibleWidget::isValid() && bar() != nullptr; }
    int childCount() const override { return bar() ? bar()->count() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto found = tabs_.find(index);
        if (found == tabs_.end()) {
            found =
                tabs_.emplace(index, QAccessible::registerAccessibleInterface(new RosterTabAccessible(bar(), index)))
                    .first;
        }
        return QAccessible::accessibleInterface(found->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : tabs_) {
            if (QAccessible::accessibleInterface(id) == child) return index;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int index = 0; index < childCount(); ++index) {
            if (QAccessibleInterface* tab = child(index); tab->rect().contains(x, y)) return tab;
        }
        return nullptr;
    }
    // The bar itself never reads as focused: its current tab does, while the bar has the focus.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }
    QAccessibleInterface* focusChild() const override {
        return bar() && bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex()) : nullptr;
    }

private:
    // Null while the bar is being torn down: a screen reader may still read the element then.
    RemoteRosterTabBar* bar() const { return qobject_cast<RemoteRosterTabBar*>(widget()); }
    mutable std::map<int, QAccessible::Id> tabs_;
};

QAccessibleInterface* rosterTabBarAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(RemoteRosterTabBar::staticMetaObject.className())) {
        if (auto* bar = qobject_cast<RemoteRosterTabBar*>(object)) return new RosterTabBarAccessible(bar);
    }
    return nullptr;
}

}  // namespace

RemoteRosterTabBar::RemoteRosterTabBar(QWidget* parent) : QTabBar(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rosterTabBarAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
}

}  // namespace vesk
