#pragma once

#include <QDialog>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerApp/ControllerLinks.hpp"
#include "ControllerApp/VeskControllerBuildInfo.hpp"
#endif

class QLabel;

namespace vesk {

// "About VeskController": the name and versions from the build (with their
// fallbacks) and the credits, whose support address and "Privacy Policy" are
// links.
class ControllerAboutDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* creditsLine = "The computer remote for VeskPlayer.";

    ControllerAboutDialog(const VeskControllerBuildInfo::BundleValues& bundle, ControllerOpenURL openURL,
                          QWidget* parent = nullptr);

    // "Version 1.0 (1)": the short version and the build.
    static QString versionText(const VeskControllerBuildInfo::BundleValues& bundle);
    // The credits as rich text, the address and the privacy page linked.
    static QString creditsHTML();

    QLabel* nameLabel() const { return name_; }
    QLabel* versionLabel() const { return version_; }
    QLabel* creditsLabel() const { return credits_; }

private:
    ControllerOpenURL openURL_;
    QLabel* name_;
    QLabel* version_;
    QLabel* credits_;
};

}  // namespace vesk
