#pragma once

#include <QWidget>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerApp/ControllerLinks.hpp"
#include "ControllerApp/VeskControllerBuildInfo.hpp"

#include <string>
#endif

class QTextBrowser;

namespace vesk {

// The help window's page: local text in one scrolling browser, opened at its
// top or at its keyboard-shortcut table as the application's request value
// says. It holds no state of its own; the value lives in the application.
class ControllerHelpView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* windowID = "controller-help";
    static constexpr const char* topAnchor = "help-top";
    static constexpr const char* shortcutsAnchor = "shortcuts";
    static constexpr const char* helpMailQuery = "subject=VeskController%20Help";
    static constexpr int minimumWidth = 520;
    static constexpr int minimumHeight = 480;
    static constexpr int columnWidth = 520;
    static constexpr int inset = 24;

    struct Settings {
        VeskControllerBuildInfo::BundleValues bundle;
        // The internet section is there only when the relay can be used.
        bool relayAvailable = false;
        ControllerOpenURL openURL;
    };

    explicit ControllerHelpView(Settings settings, QWidget* parent = nullptr);

    // The page's whole text, for the browser.
    static QString pageHTML(bool relayAvailable, const VeskControllerBuildInfo::BundleValues& bundle);
    // The anchor a request value asks for.
    static const char* anchor(int request);

    int shortcutsRequest() const { return request_; }
    // A changed value scrolls the shown page again.
    void setShortcutsRequest(int request);
    QTextBrowser* browser() const { return browser_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scrollToRequest();

    Settings settings_;
    QTextBrowser* browser_;
    int request_ = 0;
};

}  // namespace vesk
