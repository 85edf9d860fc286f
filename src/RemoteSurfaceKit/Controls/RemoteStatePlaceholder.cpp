/*
 * Shows a message in place of controls, with an optional button, and draws the title row of a
 * pane. The placeholder keeps one view and one button for its whole life, and present() refills
 * them for each state. A press runs whatever callback was stored last, so the action and the
 * content are set independently and in either order.
 */
#include "RemoteSurfaceKit/Controls/RemoteStatePlaceholder.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteContentUnavailableView.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

RemoteStatePlaceholder::RemoteStatePlaceholder(const RemoteControlsContext&, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new RemoteContentUnavailableView(this);
    layout->addWidget(view_);
    button_ = new QPushButton;
    button_->setDefault(true);
    view_->addAction(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        // The callback is looked up at press time, so replacing it needs no new connection. The
        // check matters because calling an empty std::function throws.
        if (action_) action_();
    });
}

// Replaces the whole content, including the parts the new state leaves out. A missing button label
// hides the button and clears its object name, and a missing identifier clears the widget's own,
// so no name from the previous state lingers.
void RemoteStatePlaceholder::present(const RemoteControlsPlaceholder& placeholder) {
    view_->setContent(placeholder.systemImage, remoteQString(placeholder.title),
                      remoteQString(placeholder.description));
    button_->setVisible(placeholder.buttonLabel.has_value());
    // The button's text marks mnemonics: keep any "&" literal.
    if (placeholder.buttonLabel) button_->setText(remoteQString(*placeholder.buttonLabel).replace("&", "&&"));
    // The one button a placeholder offers is Connect or Try Again.
    button_->setObjectName(placeholder.buttonLabel ? remoteAXID(RemoteAXID::Controls::connect) : QString());
    setObjectName(placeholder.identifier ? remoteAXID(*placeholder.identifier) : QString());
    // Read after setContent(), so that the name belongs to the content just set.
    setAccessibleName(view_->accessibleName());
}

QString RemoteStatePlaceholder::title() const {
    return view_->title();
}
QString RemoteStatePlaceholder::description() const {
    return view_->description();
}

RemotePanelHeader::RemotePanelHeader(const QString& title, std::string_view systemImage,
                                     const RemoteControlsContext& context, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(32);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    const QIcon icon = context.iconFor(systemImage);
    // A null icon adds no label at all, so it leaves no gap. With a 16 pixel symbol the title
    // starts at 16 + 16 + 8 = 40, without one at the margin of 16.
    if (!icon.isNull()) {
        auto* symbol = new QLabel(this);
        symbol->setPixmap(icon.pixmap(16, 16));
        layout->addWidget(symbol);
    }
    auto* label = new QLabel(title, this);
    label->setFont(remoteFont(RemoteTextStyle::subheadline, QFont::DemiBold));
    label->setAccessibleName(title);
    layout->addWidget(label);
    // The stretch takes up the spare width and keeps the title at the left.
    layout->addStretch(1);
}

}  // namespace vesk
