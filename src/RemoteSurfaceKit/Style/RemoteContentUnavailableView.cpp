#include "RemoteSurfaceKit/Style/RemoteContentUnavailableView.hpp"

#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

RemoteContentUnavailableView::RemoteContentUnavailableView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch();
    symbol_ = new QLabel(this);
    symbol_->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol_);
    title_ = remotePlainLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setFont(remoteFont(RemoteTextStyle::title, QFont::DemiBold));
    column->addWidget(title_);
    description_ = remotePlainLabel(this);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    description_->setFont(remoteFont(RemoteTextStyle::body));
    setRemoteTextColor(description_, RemoteColorRole::secondaryText);
    description_->hide();
    column->addWidget(description_);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(12);
    actions_->addStretch();
    actions_->addStretch();
    column->addSpacing(4);
    column->addLayout(actions_);
    column->addStretch();
}

void RemoteContentUnavailableView::setContent(const std::string& symbol, const QString& title,
                                              const QString& description) {
    symbol_->setPixmap(
        RemoteSymbolIcons::pixmap(symbol, remoteForegroundColor(RemoteForeground::secondary), 40, devicePixelRatioF()));
    title_->setText(title);
    description_->setText(description);
    description_->setVisible(!description.isEmpty());
    setAccessibleName(description.isEmpty() ? title : title + QStringLiteral(", ") + description);
}

void RemoteContentUnavailableView::addAction(QWidget* action) {
    action->setParent(this);
    actions_->insertWidget(actions_->count() - 1, action);
}

QString RemoteContentUnavailableView::title() const {
    return title_->text();
}

QString RemoteContentUnavailableView::description() const {
    return description_->text();
}

}  // namespace vesk
