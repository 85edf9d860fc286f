#include "RemoteSurfaceKit/Controls/RemoteControlSection.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsPresentation.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

namespace RemoteControlPanelSections {

std::string_view rawValue(RemoteControlPanelSection section) {
    switch (section) {
        case RemoteControlPanelSection::input:
            return "input";
        case RemoteControlPanelSection::imageAndColor:
            return "imageAndColor";
        case RemoteControlPanelSection::sceneSafety:
            return "sceneSafety";
    }
    return "input";
}

std::optional<RemoteControlPanelSection> fromRawValue(std::string_view raw) {
    for (RemoteControlPanelSection section :
         {RemoteControlPanelSection::input, RemoteControlPanelSection::imageAndColor,
          RemoteControlPanelSection::sceneSafety}) {
        if (rawValue(section) == raw) return section;
    }
    return std::nullopt;
}

std::string expandedKey(RemoteControlPanelSection section) {
    std::string key = "controllerLayout.controls.section.";
    key += rawValue(section);
    key += ".expanded";
    return key;
}

std::string identifier(RemoteControlPanelSection section) {
    return RemoteAXID::join(RemoteAXID::Controls::section, RemoteAXID::kebabCase(rawValue(section)));
}

}  // namespace RemoteControlPanelSections

RemoteControlSection::RemoteControlSection(RemoteControlPanelSection section, const QString& title,
                                           std::string_view systemImage, const RemoteControlsContext& context,
                                           QWidget* parent)
    : QWidget(parent), section_(section), title_(title), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    header_ = new QPushButton(this);
    RemoteAccessibleRoles::setDisclosure(*header_, expanded_);
    header_->setFlat(true);
    header_->setMinimumHeight(28);
    header_->setCursor(Qt::PointingHandCursor);
    header_->setObjectName(remoteAXID(RemoteControlPanelSections::identifier(section)));
    header_->setStyleSheet(RemoteStyleSheets::frameless(QStringLiteral("padding: 0;")));
    auto* inner = new QHBoxLayout(header_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    chevron_ = new QLabel(header_);
    chevron_->setFixedWidth(12);
    QFont captionFont = font();
    captionFont = remoteScaledFont(captionFont, 0.85);
    captionFont.setWeight(QFont::DemiBold);
    chevron_->setFont(captionFont);
    chevron_->setStyleSheet(RemoteStyleSheets::textColor(remoteColor(RemoteColorRole::secondaryText)));
    inner->addWidget(chevron_);
    const QIcon icon = context_.iconFor(systemImage);
    if (!icon.isNull()) {
        auto* symbol = new QLabel(header_);
        symbol->setPixmap(icon.pixmap(16, 16));
        inner->addWidget(symbol);
    }
    auto* titleLabel = remotePlainLabel(title, header_);
    QFont titleFont = font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    inner->addWidget(titleLabel);
    inner->addSpacing(8);
    statusLabel_ = remotePlainLabel(header_);
    QFont statusFont = captionFont;
    statusFont.setWeight(QFont::Normal);
    statusLabel_->setFont(statusFont);
    statusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    inner->addWidget(statusLabel_, 1);
    statusLabel_->installEventFilter(this);
    for (QLabel* label : header_->findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(header_, 1);
    accessorySlot_ = new QWidget(this);
    auto* slotLayout = new QHBoxLayout(accessorySlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(accessorySlot_);
    layout->addLayout(row);

    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 12, 0, 0);
    contentLayout_->setSpacing(12);
    layout->addWidget(content_);

    connect(header_, &QPushButton::clicked, this, [this] { setExpanded(!expanded_); });
    if (const auto& report = context_.sectionFrameReport.header) {
        RemoteControlFrameReporter::attach({header_, accessorySlot_},
                                           [report, section](const QRect& frame) { report(section, frame); });
    }
    if (context_.defaults) {
        observation_ =
            context_.defaults->observe(RemoteControlPanelSections::expandedKey(section_), [this] { readStored(); });
    }
    readStored();
    applyExpanded();
}

void RemoteControlSection::readStored() {
    const bool stored =
        context_.defaults
            ? context_.defaults->boolean(RemoteControlPanelSections::expandedKey(section_)).value_or(false)
            : expanded_;
    if (stored == expanded_) return;
    expanded_ = stored;
    applyExpanded();
    emit expandedChanged(expanded_);
}

void RemoteControlSection::setExpanded(bool expanded) {
    if (context_.defaults) {
        // The stored preference is the state; its observer applies it here and in every other section of the key.
        (void)context_.defaults->set(RemoteControlPanelSections::expandedKey(section_),
                                     UserDefaultsValue::boolean(expanded));
    }
    if (expanded_ != expanded) {
        expanded_ = expanded;
        applyExpanded();
        emit expandedChanged(expanded_);
    }
}

void RemoteControlSection::applyExpanded() {
    chevron_->setText(expanded_ ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
    content_->setVisible(expanded_);
    header_->setAccessibleName(title_ + ", " + status_);
    header_->setAccessibleDescription((expanded_ ? "Collapse " : "Expand ") + title_);
    RemoteAccessibleRoles::setDisclosure(*header_, expanded_);
    fitStatus();
}

void RemoteControlSection::setStatus(const QString& status, const QColor& color) {
    if (status != status_) {
        status_ = status;
        setRemotePlainToolTip(statusLabel_, status);
        header_->setAccessibleName(title_ + ", " + status_);
        fitStatus();
    }
    // The header button is styled by a style sheet, which decides its children's colours too.
    setRemoteStyleSheet(statusLabel_, RemoteStyleSheets::textColor(color));
}

void RemoteControlSection::setHeaderHelp(const QString& help) {
    setRemotePlainToolTip(header_, help);
}

void RemoteControlSection::setAccessory(QWidget* accessory) {
    if (accessory_ == accessory) return;
    if (accessory_) accessory_->setParent(nullptr);
    accessory_ = accessory;
    if (accessory) accessorySlot_->layout()->addWidget(accessory);
}

QString RemoteControlSection::shownStatus() const {
    return expanded_ ? QString() : statusLabel_->text();
}

QString RemoteControlSection::fittedStatus(const QString& status, int width, const QFontMetrics& metrics) {
    if (metrics.horizontalAdvance(status) <= width) return status;
    const QString first = remoteQString(RemoteControlsPresentation::firstStatusPart(remoteStdString(status)));
    if (metrics.horizontalAdvance(first) <= width) return first;
    return metrics.elidedText(first, Qt::ElideRight, width);
}

bool RemoteControlSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusLabel_ && event->type() == QEvent::Resize) fitStatus();
    return QWidget::eventFilter(watched, event);
}

void RemoteControlSection::fitStatus() {
    // An expanded section shows no status; the label stays, empty, holding the title at the leading edge.
    if (expanded_) {
        statusLabel_->clear();
        return;
    }
    statusLabel_->setText(fittedStatus(status_, statusLabel_->width(), statusLabel_->fontMetrics()));
}

}  // namespace vesk
