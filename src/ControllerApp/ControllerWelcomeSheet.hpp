#pragma once

#include <QDialog>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include <functional>
#include <string>
#endif

class QPushButton;

namespace vesk {

// The welcome over the main window: a few rules on running the console, and
// Continue. It owns no state: Continue calls the application's action, and
// the application watches the sheet close, however it closes.
class ControllerWelcomeSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* continueID = "veskcontroller.welcome.continue";
    static constexpr int sheetWidth = 520;

    // The relay rule is shown only when this build can create a relay room: without one there is no menu item
    // for it to point to.
    ControllerWelcomeSheet(bool relayAvailable, std::function<void()> continueAction, QWidget* parent = nullptr);

    // The two rules composed with the operator key map's glyphs.
    static std::string runTheTakeText();
    static std::string staySafeText();

    QPushButton* continueButton() const { return continue_; }

private:
    std::function<void()> continueAction_;
    QPushButton* continue_;
};

// A fixed picture of the phone's relay choice, "Let it control this device"
// selected; the welcome and the help page show it.
class RelayChoiceMock final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* accessibleLabel = "Illustration of the choice on the device";

    explicit RelayChoiceMock(QWidget* parent = nullptr);
    // The picture as an image, for the help page's text.
    static QImage image(qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vesk
