/*
 * Keeps a strip of join request rows in step with the controller. Each changed signal runs
 * refresh, which reads the requests again, picks how many get a row, looks the rows up by request
 * id and sets the review button. The buttons in a row only pass the row's id to the room; what is
 * shown changes when refresh next reads the controller.
 */
#include "RemoteSurfaceKit/Window/RemoteRelayApprovalBanner.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionLook.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionReading.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRelayJoinRequestPresentation.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>
#include <utility>
#include <vector>

namespace vesk {

namespace Look = RemoteConnectionLook;

// One waiting request in the banner.
class RemoteRelayApprovalBanner::RequestRow final : public QWidget {
public:
    // The texts, object names and accessible names all come from the id, so they are set once
    // here. Only whether the buttons are enabled changes later, through setDecidable.
    RequestRow(RemoteRelayRoomControlling& room, const std::string& id, QWidget* parent)
        : QWidget(parent), room_(room), id_(id) {
        const std::string label = RemoteConnectionReading::joinRequestLabel(id);
        setObjectName(remoteAXID(RemoteAXID::Connection::joinRequestBanner, id));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        QLabel* icon = Look::symbolLabel(this, "iphone.gen3", remoteColor(RemoteColorRole::attention), 18);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* title = Look::label(this, RemoteTextStyle::callout, true);
        title->setText(remoteQString(label + " wants to join the relay room"));
        QLabel* hint = Look::label(this, RemoteTextStyle::caption);
        hint->setText(remoteQString(RemoteRelayJoinRequestPresentation::approvalHint(label)));
        setRemoteTextColor(hint, remoteColor(RemoteColorRole::secondaryText));
        texts->addWidget(title);
        texts->addWidget(hint);
        row->addLayout(texts);
        row->addSpacing(8);
        row->addStretch(1);
        deny_ = new QPushButton(QStringLiteral("Deny"), this);
        deny_->setObjectName(remoteAXID(RemoteAXID::Connection::joinDenyBanner, id));
        // Two rows can be on screen with the same "Deny" and "Approve" captions, so the accessible
        // names carry the device's label to tell them apart.
        deny_->setAccessibleName(remoteQString(RemoteRelayJoinRequestPresentation::denyTitle(label)));
        Look::styleButton(deny_, Look::ButtonKind::destructive, true);
        approve_ = new QPushButton(QStringLiteral("Approve"), this);
        approve_->setObjectName(remoteAXID(RemoteAXID::Connection::joinApproveBanner, id));
        approve_->setAccessibleName(remoteQString(RemoteRelayJoinRequestPresentation::approveTitle(label)));
        Look::styleButton(approve_, Look::ButtonKind::prominent, true);
        row->addWidget(deny_, 0, Qt::AlignVCenter);
        row->addWidget(approve_, 0, Qt::AlignVCenter);
        connect(deny_, &QPushButton::clicked, this, [this] { room_.denyJoinRequest(id_); });
        connect(approve_, &QPushButton::clicked, this, [this] { room_.approveJoinRequest(id_); });
    }

    void setDecidable(bool decidable) {
        deny_->setEnabled(decidable);
        approve_->setEnabled(decidable);
    }

private:
    RemoteRelayRoomControlling& room_;
    // The row's own copy: the request list it came from is local to refresh and is gone by the
    // time a button is clicked.
    const std::string id_;
    QPushButton* deny_ = nullptr;
    QPushButton* approve_ = nullptr;
};

RemoteRelayApprovalBanner::RemoteRelayApprovalBanner(RemoteSurfaceControlling& controller, std::function<void()> review,
                                                     QWidget* parent)
    : QWidget(parent), controller_(controller), review_(std::move(review)) {
    setObjectName(remoteAXID(RemoteAXID::Connection::approvalBanner));
    // Fixed in height, so the strip keeps to its size hint and does not take spare height from
    // what lies below or above it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(16, 8, 16, 8);
    rows_->setSpacing(8);
    reviewButton_ = new QPushButton(this);
    reviewButton_->setObjectName(remoteAXID(RemoteAXID::Connection::reviewApprovals));
    reviewButton_->setFlat(true);
    reviewButton_->setCursor(Qt::PointingHandCursor);
    reviewButton_->setFont(Look::font(RemoteTextStyle::callout, true));
    const QColor orange = remoteColor(RemoteColorRole::attention);
    reviewButton_->setStyleSheet(RemoteStyleSheets::linkButton(orange));
    connect(reviewButton_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a banner made without a review action
        // ignores the click.
        if (review_) review_();
    });
    rows_->addWidget(reviewButton_, 0, Qt::AlignLeft);
    connect(&controller_, &RemoteSurfaceControlling::changed, this, [this] { refresh(); });
    // Sets the first state, since the controller may already have requests waiting and has no
    // reason to signal a change.
    refresh();
}

int RemoteRelayApprovalBanner::visibleRowCount(int waiting) {
    if (waiting <= 0) return 0;
    // Two waiting give two rows; three give one row, with the other two counted on the review
    // button.
    return waiting <= 2 ? waiting : 1;
}

std::optional<std::string> RemoteRelayApprovalBanner::reviewTitle(int waiting) {
    // This limit belongs with visibleRowCount: the text is for the case where exactly one row is
    // shown, and the two must change together.
    if (waiting < 3) return std::nullopt;
    // Appended, not concatenated: GCC 12 misreads `"+" + std::to_string(…)` as an overlapping copy.
    std::string title = "+";
    // The one request that has a row is left out: with 5 waiting the title starts with "+4 more".
    title += std::to_string(waiting - 1);
    title += " more \u2014 Review";
    return title;
}

void RemoteRelayApprovalBanner::refresh() {
    const std::vector<RemoteRelayJoinRequestRow> requests = RemoteConnectionReading::joinRequests(controller_);
    const int waiting = static_cast<int>(requests.size());
    setVisible(waiting > 0);
    const bool decidable = RemoteConnectionReading::canDecideJoinRequests(controller_);
    std::vector<std::string> shown;
    // visibleRowCount never returns more than `waiting`, so the index stays inside the list, and
    // an empty list gives no pass at all.
    for (int index = 0; index < visibleRowCount(waiting); ++index) {
        shown.push_back(requests[static_cast<std::size_t>(index)].id);
    }
    // Rows are asked for by id, with a function that can build one for an id; the banner is the
    // parent of each row built.
    const std::vector<RequestRow*> rows =
        rowsByID_.update(shown, [&](const std::string& id) { return new RequestRow(controller_, id, this); });
    placeRemoteKeyedWidgets(*rows_, rows);
    // Done for all rows on each refresh, because whether requests can be decided may change while
    // the list of requests stays the same.
    for (RequestRow* row : rows) row->setDecidable(decidable);
    const std::optional<std::string> review = reviewTitle(waiting);
    reviewButton_->setVisible(review.has_value());
    if (review) reviewButton_->setText(remoteQString(*review));
}

void RemoteRelayApprovalBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor wash = remoteColor(RemoteColorRole::attention);
    // A see-through wash lets the window's background show, so the strip is tinted and not solid.
    wash.setAlphaF(0.14f);
    painter.fillRect(rect(), wash);
    QColor line = remoteColor(RemoteColorRole::attention);
    line.setAlphaF(0.5f);
    // A line one pixel high along the bottom edge: in a strip 60 high it fills y = 59. It is drawn
    // after the wash, on top of it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

}  // namespace vesk
