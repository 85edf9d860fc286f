#pragma once

#include <QAccessible>

class QAbstractButton;
class QWidget;

namespace vesk {

// Roles and states Qt's own widget interfaces do not give: a plain frame is a
// "frame" (the role of a top-level window) to a screen reader, and a button
// that opens and closes a list has no expanded state. Each call installs the
// application's accessibility factory once, before the widget is first read.
namespace RemoteAccessibleRoles {

// A frame or container read as `role` (grouping, list item, separator…) under
// its accessible name. Frames drawn as lines are separators without this call.
void setRole(QWidget& widget, QAccessible::Role role);

// A button that discloses something: read as expandable, and expanded or not.
// Tells a listening screen reader when the state changes.
void setDisclosure(QAbstractButton& button, bool expanded);

// Installs the factory; the calls above do it too. It also reads every scroll
// area (QScrollArea and its subclasses) itself; call it before creating one.
void install();

}  // namespace RemoteAccessibleRoles

}  // namespace vesk
