#include "RemoteSurfaceKit/Controls/RemoteControlsPanel.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlStack.hpp"
#include "RemoteSurfaceKit/Controls/RemoteStatePlaceholder.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

RemoteControlsPanel::RemoteControlsPanel(RemoteSurfaceControlling& controller, RemoteControlsContext context,
                                         QWidget* parent)
    : QWidget(parent), controller_(controller), context_(std::move(context)) {
    setObjectName("RemoteControlsPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new RemotePanelHeader("Controls", "slider.horizontal.3", context_, this));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    body_ = new QStackedWidget(this);
    auto* noSelectionPage = new QWidget(body_);
    auto* noSelectionLayout = new QVBoxLayout(noSelectionPage);
    noSelectionLayout->setContentsMargins(24, 24, 24, 24);
    noSelection_ = new RemoteStatePlaceholder(context_, noSelectionPage);
    noSelectionLayout->addWidget(noSelection_);
    body_->addWidget(noSelectionPage);

    scroll_ = new QScrollArea(body_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_ = new QWidget;
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(16, 16, 16, 16);
    contentLayout->setSpacing(16);
    // One line that ends in an ellipsis: a long device name must not widen the pane.
    targetHeader_ = new RemoteElidedLabel(Qt::ElideRight, content_);
    targetHeader_->setMinimumHeight(44);
    QFont headline = targetHeader_->font();
    headline.setWeight(QFont::DemiBold);
    targetHeader_->setFont(headline);
    contentLayout->addWidget(targetHeader_);
    placeholder_ = new RemoteStatePlaceholder(context_, content_);
    placeholder_->setAction([this] { controller_.reconnectSelected(); });
    contentLayout->addWidget(placeholder_);
    contentLayout->addStretch(1);
    scroll_->setWidget(content_);
    scroll_->viewport()->installEventFilter(this);
    body_->addWidget(scroll_);
    layout->addWidget(body_, 1);

    connect(&controller_, &RemoteSurfaceControlling::changed, this, &RemoteControlsPanel::refresh);
    refresh();
}

RemoteControlsPanel::~RemoteControlsPanel() = default;

void RemoteControlsPanel::refresh() {
    const std::optional<RemotePeer> selected = controller_.selectedPeer();
    const std::string name = selected ? controller_.displayName(*selected) : std::string();
    state_ = RemoteControlsPanelState::choose(selected, name, selected && context_.roomHasCode(controller_),
                                              context_.wallClock(), PhoneDateContext::current());
    using Kind = RemoteControlsPanelState::Kind;
    if (state_.kind == Kind::noSelection) {
        leaveReady();
        noSelection_->present(*state_.placeholder);
        body_->setCurrentIndex(0);
        return;
    }
    body_->setCurrentIndex(1);
    if (state_.kind == Kind::ready) {
        enterReady();
        if (selected->id != extensionPeerID_) buildExtensions(*selected);
        const std::vector<std::string> names = controller_.connectedControlledPeerNames();
        targetHeader_->setText(QStringLiteral("Controls apply to: ") +
                               remoteQString(RemoteControlsPresentation::targetSummary(names)));
        QStringList hint;
        for (const std::string& each : names) hint << remoteQString(each);
        targetHeader_->setAccessibleDescription(hint.join(", "));
        stack_->refresh();
        return;
    }
    leaveReady();
    placeholder_->present(*state_.placeholder);
    sizeContent();
}

void RemoteControlsPanel::enterReady() {
    placeholder_->hide();
    targetHeader_->show();
    if (stack_) return;
    // A fresh stack each time the ready state begins: its VFX latch starts empty.
    auto* layout = static_cast<QVBoxLayout*>(content_->layout());
    stack_ = new RemoteControlStack(controller_, context_, content_);
    layout->insertWidget(1, stack_);
}

void RemoteControlsPanel::buildExtensions(const RemotePeer& selected) {
    // Made again only when another device is inspected, so an extension's
    // widgets keep their state while the inspected device stays.
    dropExtensions();
    extensionPeerID_ = selected.id;
    auto* layout = static_cast<QVBoxLayout*>(content_->layout());
    int row = layout->indexOf(stack_) + 1;
    if (inspectorSections_) {
        extension_ = inspectorSections_(selected, content_);
        if (extension_) layout->insertWidget(row++, extension_);
    }
    if (checkedInspectorSections_) {
        // The context is made for this call and dropped with it.
        checkedExtension_ =
            checkedInspectorSections_(selected, RemoteInspectorExtensionContext::fromController(controller_), content_);
        if (checkedExtension_) layout->insertWidget(row, checkedExtension_);
    }
}

void RemoteControlsPanel::dropExtensions() {
    delete extension_;
    extension_ = nullptr;
    delete checkedExtension_;
    checkedExtension_ = nullptr;
    extensionPeerID_.clear();
}

void RemoteControlsPanel::leaveReady() {
    targetHeader_->hide();
    placeholder_->show();
    delete stack_;
    stack_ = nullptr;
    dropExtensions();
}

void RemoteControlsPanel::sizeContent() {
    // A placeholder fills the visible height less the insets, and is never shorter than 250 points.
    placeholder_->setMinimumHeight(std::max(250, scroll_->viewport()->height() - 32));
}

bool RemoteControlsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) sizeContent();
    return QWidget::eventFilter(watched, event);
}

}  // namespace vesk
