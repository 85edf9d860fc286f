#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vesk {

// Where a popover opens under its anchor, all in screen coordinates: centred
// under the anchor where that keeps it inside the window; otherwise it opens
// towards the window's inside from the anchor's outer edge (leftward from a
// pill at the right edge), and in the end it is kept inside the window and
// then inside the screen's available area. A popover wider than the window
// starts at the window's left edge.
QPoint remotePopoverOrigin(const QRect& anchor, const QSize& popover, const QRect& window, const QRect& screen,
                           int gap = 4);

}  // namespace vesk
