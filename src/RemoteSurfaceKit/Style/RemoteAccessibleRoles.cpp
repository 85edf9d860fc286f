#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>

namespace vesk::RemoteAccessibleRoles {

namespace {

constexpr const char* roleProperty = "veskAccessibleRole";
constexpr const char* expandedProperty = "veskDisclosureExpanded";

// A container under its own role; everything else as Qt reads any widget.
class RemoteRoledAccessible final : public QAccessibleWidget {
public:
    RemoteRoledAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
};

// A disclosure button: pressed like any button, with the expanded state a
// screen reader reads out ("expanded", "collapsed").
class RemoteDisclosureAccessible final : public QAccessibleWidget {
public:
    explicit RemoteDisclosureAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool expanded = button()->property(expandedProperty).toBool();
        state.expandable = true;
        state.expanded = expanded;
        state.collapsed = !expanded;
        return state;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (button()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A scroll area: its viewport, then whichever scroll bars and corner are showing, as Qt lists them. Qt's own
// reading indexes that list without a bounds check, and the list shrinks whenever a scroll bar hides (a list
// re-laid out as rows come and go); a screen reader asking by an index it read a moment earlier then handed Qt a
// pointer from past the list's end, and the application crashed.
class RemoteScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit RemoteScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList list = children();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* widget = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
        return widget ? static_cast<int>(children().indexOf(widget)) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (widget() == nullptr || !widget()->isVisible()) return nullptr;
        for (QWidget* child : children()) {
            if (QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(x, y)) {
                return QAccessible::queryAccessibleInterface(child);
            }
        }
        return nullptr;
    }

private:
    // Empty while the area is being torn down.
    QWidgetList children() const {
        const auto* area = qobject_cast<QAbstractScrollArea*>(widget());
        if (area == nullptr) return {};
        QWidgetList list;
        if (QWidget* viewport = area->viewport()) list.append(viewport);
        // A scroll bar sits in a container of Qt's, which is what the reader gets.
        for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            if (bar != nullptr && bar->isVisible() && bar->parentWidget() != nullptr) list.append(bar->parentWidget());
        }
        if (QWidget* corner = area->cornerWidget(); corner != nullptr && corner->isVisible()) list.append(corner);
        return list;
    }
};

bool isLine(const QFrame& frame) {
    return frame.frameShape() == QFrame::HLine || frame.frameShape() == QFrame::VLine;
}

// Asked for every class of an object's chain, most derived first: it answers
// only for the class the object itself is, so a label or a scroll area (frames
// too) keeps Qt's reading.
QAccessibleInterface* remoteRolesFactory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A window (a popover, a sheet) keeps the window's role.
    if (widget->isWindow()) return nullptr;
    if (auto* button = qobject_cast<QAbstractButton*>(object); button && button->property(expandedProperty).isValid()) {
        return new RemoteDisclosureAccessible(button);
    }
    if (const QVariant role = widget->property(roleProperty); role.isValid()) {
        return new RemoteRoledAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
    }
    // Scroll areas only: a text view or an item view keeps Qt's reading, text and cells included.
    if (auto* area = qobject_cast<QScrollArea*>(object)) return new RemoteScrollAreaAccessible(area);
    // A plain frame, or one of our own frames; Qt's frame classes (labels, splitters, stacks) keep their roles.
    const QMetaObject* meta = object->metaObject();
    const bool ownFrame = meta->superClass() == &QFrame::staticMetaObject &&
                          QLatin1String(meta->className()).startsWith(QLatin1String("vesk::"));
    if (meta == &QFrame::staticMetaObject || ownFrame) {
        const auto* frame = static_cast<QFrame*>(widget);
        return new RemoteRoledAccessible(widget, isLine(*frame) ? QAccessible::Separator : QAccessible::Grouping);
    }
    return nullptr;
}

}  // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(remoteRolesFactory);
        return true;
    }();
    (void)installed;
}

void setRole(QWidget& widget, QAccessible::Role role) {
    install();
    widget.setProperty(roleProperty, static_cast<int>(role));
}

void setDisclosure(QAbstractButton& button, bool expanded) {
    install();
    const QVariant before = button.property(expandedProperty);
    button.setProperty(expandedProperty, expanded);
    if (before.isValid() && before.toBool() == expanded) return;
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(&button, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace vesk::RemoteAccessibleRoles
