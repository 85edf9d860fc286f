#include "ControllerApp/ControllerAboutDialog.hpp"

#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace vesk {

ControllerAboutDialog::ControllerAboutDialog(const VeskControllerBuildInfo::BundleValues& bundle,
                                             ControllerOpenURL openURL, QWidget* parent)
    : QDialog(parent), openURL_(std::move(openURL)) {
    setObjectName(QStringLiteral("veskcontroller.about"));
    const QString name = remoteQString(VeskControllerBuildInfo::displayName(bundle));
    setWindowTitle(QStringLiteral("About ") + name);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(8);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignHCenter);
    icon->setAccessibleName(QString());
    layout->addWidget(icon);

    name_ = remotePlainLabel(name, this);
    name_->setFont(remoteFont(RemoteTextStyle::title, QFont::Bold));
    name_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name_);

    version_ = remotePlainLabel(versionText(bundle), this);
    version_->setFont(remoteFont(RemoteTextStyle::callout));
    version_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(version_);

    credits_ = new QLabel(creditsHTML(), this);
    credits_->setTextFormat(Qt::RichText);
    credits_->setFont(remoteFont(RemoteTextStyle::caption));
    credits_->setAlignment(Qt::AlignHCenter);
    credits_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    credits_->setOpenExternalLinks(false);
    setRemoteTextColor(credits_, RemoteColorRole::secondaryText);
    connect(credits_, &QLabel::linkActivated, this,
            [this](const QString& link) { ControllerLinks::open(QUrl(link), openURL_); });
    layout->addSpacing(8);
    layout->addWidget(credits_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString ControllerAboutDialog::versionText(const VeskControllerBuildInfo::BundleValues& bundle) {
    return QStringLiteral("Version %1 (%2)")
        .arg(remoteQString(VeskControllerBuildInfo::shortVersion(bundle)),
             remoteQString(VeskControllerBuildInfo::buildVersion(bundle)));
}

QString ControllerAboutDialog::creditsHTML() {
    const QString address = remoteQString(VeskControllerBuildInfo::supportEmailAddress()).toHtmlEscaped();
    const QString privacy = remoteQString(VeskControllerBuildInfo::privacyPageURL()).toHtmlEscaped();
    const QString link = remoteAccentTextColor().name();
    return QStringLiteral(
               "%1<br><a style=\"color:%4\" href=\"mailto:%2\">%2</a><br>"
               "<a style=\"color:%4\" href=\"%3\">Privacy Policy</a>")
        .arg(remoteQString(creditsLine), address, privacy, link);
}

}  // namespace vesk
