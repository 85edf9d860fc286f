#pragma once

#include <QList>

class QWidget;

namespace vesk::RemoteTabChain {

// The widgets Tab visits under `root`, in the order the window reads: each
// container's children in reading order (lines from the top, left to right),
// the widgets inside a child right after it. Hidden and disabled widgets and
// windows are left out, and so are scroll areas, whose content takes the
// stops. Read afresh at every call, so rows and tiles that arrived since take
// their places.
QList<QWidget*> widgets(QWidget& root);

// Moves the focus to the next (or previous) widget of the chain, from the
// focused one or from the chain's end; the widget is scrolled into view.
// False when the chain is empty.
bool moveFocus(QWidget& root, bool next);

}  // namespace vesk::RemoteTabChain
