#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QFrame>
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
