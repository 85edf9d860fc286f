#pragma once

#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"

#include <QWidget>

#ifndef Q_MOC_RUN
#include <functional>
#include <map>
#include <optional>
#include <string>
#endif

class QPushButton;
class QVBoxLayout;

namespace vesk {

class RemoteSurfaceControlling;

// The strip across the main window while relay join requests wait: each
// waiting device by its short tag, what to check on the phone before
// approving, and Deny and Approve in place. From three requests on it shows
// the first alone and a button that opens the connection popover. It draws
// nothing, and takes no space, while no request waits.
class RemoteRelayApprovalBanner final : public QWidget {
    Q_OBJECT

public:
    // `review` opens the connection popover (the host sets its presented flag).
    RemoteRelayApprovalBanner(RemoteSurfaceControlling& controller, std::function<void()> review,
                              QWidget* parent = nullptr);

    // How many requests show as rows for n waiting: all of one or two, else the first.
    static int visibleRowCount(int waiting);
    // "+<n-1> more — Review" from three waiting requests on; none below.
    static std::optional<std::string> reviewTitle(int waiting);

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class RequestRow;

    RemoteSurfaceControlling& controller_;
    const std::function<void()> review_;
    QVBoxLayout* rows_ = nullptr;
    RemoteKeyedWidgets<std::string, RequestRow> rowsByID_;
    QPushButton* reviewButton_ = nullptr;
};

}  // namespace vesk
