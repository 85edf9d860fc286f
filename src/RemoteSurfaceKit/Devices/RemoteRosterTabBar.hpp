#pragma once

#include <QTabBar>

namespace vesk {

// The devices pane's Devices / Groups picker. Qt 6.4 reads the current tab of
// any tab bar to a screen reader as focused, wherever the focus is; this one's
// tabs say they are focused only while the bar has the focus.
class RemoteRosterTabBar final : public QTabBar {
    // Named to the accessibility factory by its class name.
    Q_OBJECT

public:
    explicit RemoteRosterTabBar(QWidget* parent = nullptr);
};

}  // namespace vesk
