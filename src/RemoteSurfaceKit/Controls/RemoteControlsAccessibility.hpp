#pragma once

#include <QAccessibleWidget>
#include <QString>

namespace vesk {

// A control that assistive technology adjusts: a value, steps and a named reset.
class RemoteAccessibleAdjustable {
public:
    virtual ~RemoteAccessibleAdjustable() = default;
    virtual QString adjustableValueText() const = 0;
    virtual double adjustableValue() const = 0;
    virtual double adjustableMinimum() const = 0;
    virtual double adjustableMaximum() const = 0;
    virtual double adjustableStep() const = 0;
    virtual void adjustableSet(double value) = 0;
    virtual void adjustableStepBy(int direction) = 0;
    // Empty when the control has no reset action.
    virtual QString adjustableResetName() const = 0;
    virtual void adjustableReset() = 0;
};

// The accessibility element of an adjustable control: a slider with its
// value, the increase and decrease actions and its named reset. A disabled
// control answers with its value but ignores every action and every value set:
// no device would receive the change. The control is looked up through the
// widget at every call, never kept: a screen reader may read the element while
// the widget is being torn down, and then it answers with nothing.
class RemoteAdjustableAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit RemoteAdjustableAccessible(QWidget* widget);

    bool isValid() const override;

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    // Null once the widget is gone or its own destructor has run.
    RemoteAccessibleAdjustable* adjustable() const;
};

namespace RemoteControlsAccessibility {
// Registers the elements of the controls pane's own widgets, once per process.
void install();
}  // namespace RemoteControlsAccessibility

}  // namespace vesk
