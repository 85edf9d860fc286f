#include "RemoteSurfaceKit/Controls/RemoteStatePlaceholder.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

RemoteStatePlaceholder::RemoteStatePlaceholder(const RemoteControlsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    symbolLabel_ = new QLabel(this);
    symbolLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbolLabel_);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::Bold);
    title_->setFont(titleFont);
    layout->addWidget(title_);
    description_ = new QLabel(this);
    description_->setTextFormat(Qt::PlainText);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    description_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(description_);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    button_ = new QPushButton(this);
    button_->setDefault(true);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (action_) action_();
    });
    buttonRow->addWidget(button_);
    buttonRow->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(buttonRow);
    layout->addStretch(1);
}

void RemoteStatePlaceholder::present(const RemoteControlsPlaceholder& placeholder) {
    if (placeholder.systemImage != symbol_) {
        symbol_ = placeholder.systemImage;
        const QIcon icon = context_.iconFor(symbol_);
        symbolLabel_->setVisible(!icon.isNull());
        if (!icon.isNull()) symbolLabel_->setPixmap(icon.pixmap(40, 40));
    }
    title_->setText(QString::fromStdString(placeholder.title));
    description_->setText(QString::fromStdString(placeholder.description));
    button_->setVisible(placeholder.buttonLabel.has_value());
    // A label of our own, but the button's text marks mnemonics: keep any "&" literal.
    if (placeholder.buttonLabel) button_->setText(QString::fromStdString(*placeholder.buttonLabel).replace("&", "&&"));
    setObjectName(placeholder.identifier ? QString::fromStdString(*placeholder.identifier) : QString());
    setAccessibleName(title_->text());
    setAccessibleDescription(description_->text());
}

QString RemoteStatePlaceholder::title() const {
    return title_->text();
}
QString RemoteStatePlaceholder::description() const {
    return description_->text();
}

RemotePanelHeader::RemotePanelHeader(const QString& title, std::string_view systemImage,
                                     const RemoteControlsContext& context, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(32);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    const QIcon icon = context.iconFor(systemImage);
    if (!icon.isNull()) {
        auto* symbol = new QLabel(this);
        symbol->setPixmap(icon.pixmap(16, 16));
        layout->addWidget(symbol);
    }
    auto* label = new QLabel(title, this);
    QFont semibold = label->font();
    semibold.setWeight(QFont::DemiBold);
    label->setFont(semibold);
    label->setAccessibleName(title);
    layout->addWidget(label);
    layout->addStretch(1);
}

}  // namespace vesk
