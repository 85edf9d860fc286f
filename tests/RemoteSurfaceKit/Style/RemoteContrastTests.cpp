// Every colour pair the dark look puts text or a control's edge on, against the contrast a reader needs: 4.5 : 1
// for text, 3 : 1 for the edges and marks that make a control visible. Translucent colours are laid on what is
// under them first, as the screen shows them.
#include "RemoteSurfaceKit/Dock/RemoteHoldToConfirmButton.hpp"
#include "RemoteSurfaceKit/Style/RemoteButtonStyles.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include "ControllerCore/Link/ControllerClock.hpp"
#include "Foundation/Scheduler.hpp"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

double contrastLinear(double component) {
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

double contrastLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * contrastLinear(rgb.redF()) + 0.7152 * contrastLinear(rgb.greenF()) +
           0.0722 * contrastLinear(rgb.blueF());
}

// The contrast ratio of `front` laid on the opaque `back`.
double contrastRatio(const QColor& front, const QColor& back) {
    const double a = contrastLuminance(remoteCompositedColor(front, back));
    const double b = contrastLuminance(back);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

constexpr double textContrast = 4.5;
constexpr double edgeContrast = 3.0;

TEST(RemoteContrast, EveryPairOfTheDarkLookReads) {
    constexpr RemoteColorScheme dark = RemoteColorScheme::dark;
    const QPalette palette = QApplication::palette();
    const QColor window = remoteWindowBackgroundColor(dark);
    const QColor control = remoteControlBackgroundColor(dark);
    const QColor field = remoteTextBackgroundColor(dark);
    const QColor alternate = palette.color(QPalette::AlternateBase);
    const QColor button = remoteButtonColor(true, dark);
    const QColor disabledButton = remoteButtonColor(false, dark);
    const QColor white(Qt::white);
    const QColor primary = remoteForegroundColor(RemoteForeground::primary, dark);
    const QColor secondary = remoteForegroundColor(RemoteForeground::secondary, dark);
    const auto on = [](const QColor& tint, double opacity, const QColor& under) {
        return remoteCompositedColor(remoteWithOpacity(tint, opacity), under);
    };

    struct Pair {
        std::string name;
        QColor front;
        QColor back;
        double needed;
    };
    std::vector<Pair> pairs = {
        // Text on the window, the panes' controls and fields.
        {"palette text on the window", palette.color(QPalette::WindowText), window, textContrast},
        {"palette text on a field", palette.color(QPalette::Text), field, textContrast},
        {"palette text on a button", palette.color(QPalette::ButtonText), button, textContrast},
        {"palette text on alternate rows", palette.color(QPalette::Text), alternate, textContrast},
        {"tooltip text", palette.color(QPalette::ToolTipText), palette.color(QPalette::ToolTipBase), textContrast},
        {"selected text", palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight), textContrast},
        {"placeholder text on a field", palette.color(QPalette::PlaceholderText), field, textContrast},
        {"disabled text on the window", palette.color(QPalette::Disabled, QPalette::WindowText), window, textContrast},
        {"disabled text on a disabled button", palette.color(QPalette::Disabled, QPalette::ButtonText), disabledButton,
         textContrast},
        {"link on the window", palette.color(QPalette::Link), window, textContrast},
        {"accent text on a tile", remoteAccentTextColor(dark), control, textContrast},
        {"accent text on a button", remoteAccentTextColor(dark), button, 4.5},
        {"white on the accent fill (prominent buttons, the selected tab)", white, remoteAccentFillColor(dark),
         textContrast},
        {"white on the black-out red", white, makeBlackoutTint(), textContrast},
    };
    for (const QColor& back : {window, control}) {
        const std::string where = back == window ? " on the window" : " on a tile";
        pairs.push_back({"primary" + where, primary, back, textContrast});
        pairs.push_back({"secondary" + where, secondary, back, textContrast});
        for (const RemoteSystemColor tint :
             {RemoteSystemColor::red, RemoteSystemColor::orange, RemoteSystemColor::green, RemoteSystemColor::gray}) {
            pairs.push_back({"system colour " + std::to_string(static_cast<int>(tint)) + " as text" + where,
                             remoteSystemColor(tint, dark), back, textContrast});
        }
        // The chips: white text on the colour at 0.18.
        for (const RemoteSystemColor tint :
             {RemoteSystemColor::green, RemoteSystemColor::orange, RemoteSystemColor::blue}) {
            pairs.push_back({"chip " + std::to_string(static_cast<int>(tint)) + where, white,
                             on(remoteSystemColor(tint, dark), 0.18, back), textContrast});
        }
    }
    // GO, enabled in both colours and pressed; disabled.
    for (const bool amber : {false, true}) {
        for (const bool pressed : {false, true}) {
            pairs.push_back({std::string("GO label") + (amber ? " amber" : " green") + (pressed ? " pressed" : ""),
                             RemoteGoButtonStyle::labelColor(true, amber),
                             remoteCompositedColor(RemoteGoButtonStyle::backgroundColor(true, amber, pressed), window),
                             textContrast});
        }
    }
    pairs.push_back({"GO label disabled", RemoteGoButtonStyle::labelColor(false, false),
                     remoteCompositedColor(RemoteGoButtonStyle::backgroundColor(false, false, false), window),
                     textContrast});

    // Edges and marks.
    const QColor boundary = remoteControlBoundaryColor(dark);
    for (const QColor& back : {window, control, alternate}) {
        pairs.push_back({"an unchecked box's edge", boundary, back, edgeContrast});
        pairs.push_back({"a checked box's fill", remoteAccentColor(dark), back, edgeContrast});
        pairs.push_back({"a disabled box's edge", remoteDisabledTextColor(dark), back, edgeContrast});
        pairs.push_back({"the focus ring", remoteAccentColor(dark), back, edgeContrast});
    }
    pairs.push_back({"a check mark on its box", white, remoteAccentColor(dark), edgeContrast});
    pairs.push_back({"a scroll bar's handle on its groove", boundary, window, edgeContrast});
    pairs.push_back({"a prominent button's edge", remoteAccentTextColor(dark), window, edgeContrast});
    pairs.push_back({"a tab's outline", boundary, window, edgeContrast});

    for (const Pair& pair : pairs) {
        EXPECT_GE(contrastRatio(pair.front, pair.back), pair.needed)
            << pair.name << ": " << pair.front.name(QColor::HexArgb).toStdString() << " on "
            << pair.back.name().toStdString();
    }
}

TEST(RemoteContrast, TheHeldRestartLabelReadsOverItsFill) {
    const auto clock = std::make_shared<ManualControllerClock>();
    const auto scheduler = std::make_shared<ManualScheduler>();
    const QColor orange = remoteSystemColor(RemoteSystemColor::orange);
    RemoteHoldToConfirmButton restart(
        orange, false, "Restart", "Hold to restart", [] {}, [] {}, RemoteHoldToConfirmButton::Timing{clock, scheduler});
    restart.setTint(orange);
    const QColor window = remoteWindowBackgroundColor();
    for (const bool pressed : {false, true}) {
        const QColor plate = remoteCompositedColor(remoteWithOpacity(orange, pressed ? 0.42 : 0.3), window);
        const QColor swept = remoteCompositedColor(remoteWithOpacity(orange, 0.4), plate);
        EXPECT_GE(contrastRatio(restart.holdLabelColorOverFill(pressed), swept), textContrast) << pressed;
    }
}

}  // namespace
}  // namespace vesk
