#include "RemoteSurfaceKit/Style/RemotePopoverPlacement.hpp"

#include <algorithm>

namespace vesk {

namespace {

// `x` moved as little as needed for [x, x + width) to lie in [left, right); the left edge wins when it cannot.
int popoverKeptWithin(int x, int width, int left, int right) {
    return std::max(left, std::min(x, right - width));
}

}  // namespace

QPoint remotePopoverOrigin(const QRect& anchor, const QSize& popover, const QRect& window, const QRect& screen,
                           int gap) {
    const int width = popover.width();
    const int windowRight = window.left() + window.width();
    int x = anchor.center().x() + 1 - width / 2;
    if (x + width > windowRight) {
        x = anchor.left() + anchor.width() - width;
    } else if (x < window.left()) {
        x = anchor.left();
    }
    x = popoverKeptWithin(x, width, window.left(), windowRight);
    x = popoverKeptWithin(x, width, screen.left(), screen.left() + screen.width());
    int y = anchor.top() + anchor.height() + gap;
    y = popoverKeptWithin(y, popover.height(), screen.top(), screen.top() + screen.height());
    return {x, y};
}

}  // namespace vesk
