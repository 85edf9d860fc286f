/*
 * Builds the text of Qt style sheets from colours and a few measures, and sets a sheet on a
 * widget. Colours enter the text through color(), which keeps their alpha, so the helpers that
 * change alpha run before it. Some functions take their colours from the caller, while others look
 * up colour roles at each call, so a sheet already set keeps its old colours until it is built and
 * set again. The builders touch no widget; setRemoteStyleSheet() does that last step and skips it
 * when the text is unchanged.
 */
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"

#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"

#include <QWidget>

namespace vesk {
namespace RemoteStyleSheets {
namespace {

// The tint at an alpha of its own: a sheet's "0.18" is read as 45 of 255 and "0.4" as 102.
QColor atAlpha(QColor tint, int alpha) {
    // Replaces the tint's own alpha, where remoteWithOpacity() scales it: a tint already at alpha
    // 128 still comes out at 45 here, but at about 23 when scaled by 0.18.
    tint.setAlpha(alpha);
    return tint;
}

// These sheets have always drawn their colours opaque.
QColor opaque(QColor color) {
    color.setAlpha(255);
    return color;
}

}  // namespace

QString color(const QColor& color) {
    return color.name(QColor::HexArgb);
}

QString textColor(const QColor& text) {
    // The null string returned here compares equal to an empty sheet, so setRemoteStyleSheet()
    // leaves a widget without a sheet alone and clears one that has a sheet.
    if (!text.isValid()) return {};
    return QStringLiteral("color: %1;").arg(color(text));
}

// The padding goes in as written with another declaration right after it, so a non-empty value
// must end in a semicolon or it would swallow "border: none".
QString frameless(const QString& padding) {
    return QStringLiteral("QPushButton { text-align: left; %1 border: none; background: transparent; }").arg(padding);
}

QString linkButton(const QColor& text) {
    return QStringLiteral(
               "QPushButton { border: none; background: transparent; color: %1; padding: 0; "
               "text-align: left; }")
        .arg(color(text));
}

QString borderedButton(const BorderedButton& button) {
    // %7 serves as both fill and edge of the disabled button, so its outline disappears into the
    // fill. The disabled rule stays last because, among rules of equal weight, the later one wins.
    return QStringLiteral(
               "QPushButton { border: 1px solid %1; border-radius: 6px; background: %2; color: %3;"
               " padding: %4; }"
               "QPushButton:pressed { background: %5; }"
               "QPushButton:disabled { color: %6; background: %7; border-color: %7; }")
        .arg(color(button.border), color(button.fill), color(button.title),
             button.small ? QStringLiteral("3px 10px") : QStringLiteral("5px 14px"), color(button.pressedFill),
             color(button.disabledTitle), color(button.disabledFill));
}

QString prominentButton() {
    // The fill is made opaque before the darker shades are derived. darker(110) divides the HSV
    // value by 1.1 and darker(125) by 1.25, so a value of 200 becomes about 182 under the pointer
    // and 160 when pressed.
    const QColor fill = opaque(remoteColor(RemoteColorRole::accentFill));
    // A pressed button is usually hovered too, so the pressed rule must follow the hover rule to
    // show. Markers are numbered by argument, not by place in the text: %7, the title colour, is
    // used in the first rule.
    return QStringLiteral(
               "QPushButton { background: %1; color: %7; border: 1px solid %4; border-radius: 6px; "
               "padding: 4px 8px; }"
               "QPushButton:hover { background: %2; }"
               "QPushButton:pressed { background: %3; }"
               "QPushButton:focus { border: 2px solid %4; }"
               "QPushButton:disabled { background: %5; border-color: %5; color: %6; }")
        .arg(color(fill), color(fill.darker(110)), color(fill.darker(125)),
             color(opaque(remoteColor(RemoteColorRole::accentText))), color(opaque(remoteButtonColor(false))),
             color(opaque(remoteDisabledTextColor())), color(remoteColor(RemoteColorRole::onTint)));
}

QString segmentedTabs() {
    // With no margin the tabs touch, and just the outer corners of the first and last are rounded,
    // which makes the row look like one control. The focus rule comes after the selected one so
    // that its 2-pixel border wins on a selected tab.
    return QStringLiteral(
               "QTabBar::tab { color: %1; background: transparent; border: 1px solid %2; padding: 5px "
               "12px; margin: 0; }"
               "QTabBar::tab:first { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
               "QTabBar::tab:last { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
               "QTabBar::tab:selected { color: %5; background: %3; border-color: %4; font-weight: 600; }"
               "QTabBar::tab:focus { border: 2px solid %4; }")
        .arg(color(remoteColor(RemoteColorRole::primaryText)), color(opaque(remoteControlBoundaryColor())),
             color(opaque(remoteColor(RemoteColorRole::accentFill))),
             color(opaque(remoteColor(RemoteColorRole::accentText))), color(remoteColor(RemoteColorRole::onTint)));
}

QString onTintButton() {
    // These role colours skip opaque(), so any alpha they carry reaches the sheet and lets the
    // banner show through.
    return QStringLiteral(
               "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
               " padding: 4px 12px; }"
               "QPushButton:pressed { background: %4; }")
        .arg(color(remoteColor(RemoteColorRole::onTint)), color(remoteColor(RemoteColorRole::onTintFill)),
             color(remoteColor(RemoteColorRole::onTintEdge)), color(remoteColor(RemoteColorRole::onTintPressedFill)));
}

QString activeTintedButton(const QColor& fill) {
    // The pressed rule repeats the normal fill, so a press does not change the look, and the
    // disabled rule changes the text alone.
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; font-weight: 600; border: none; "
               "border-radius: 6px; padding: 3px 8px; } QPushButton:pressed { background: %1; } "
               "QPushButton:disabled { color: %3; }")
        .arg(color(fill), color(remoteColor(RemoteColorRole::onTint)),
             color(remoteColor(RemoteColorRole::onTintDisabled)));
}

QString noMenuIndicator() {
    return QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }");
}

QString transparentScrollArea() {
    // The second selector reaches two levels down, where the contents sit inside the viewport;
    // widgets nested deeper are not matched.
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
}

// The leading dot matches QFrame itself and not its subclasses. QLabel derives from QFrame, so
// without the dot labels inside would get the fill and edge too; for the same reason a QFrame
// subclass given this sheet is not painted by it.
QString roundedFrame(const QColor& fill, int radius, const QColor& edge) {
    const QString border = edge.isValid() ? QStringLiteral(" border: 1px solid %1;").arg(color(edge)) : QString();
    return QStringLiteral(".QFrame { background-color: %1;%2 border-radius: %3px; }")
        .arg(color(fill), border)
        .arg(radius);
}

QString tintedPanel(const QString& objectName, const QColor& tint, int radius) {
    // The two-string arg() fills its markers in one pass and leaves the radius marker for the
    // integer call after it. The name must equal the widget's objectName, or the rule matches
    // nothing.
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(objectName, color(remoteWithOpacity(tint, 0.18)), color(tint))
        .arg(radius);
}

QString pill(const QColor& fill, int radius) {
    return QStringLiteral("QLabel { background: %1; border-radius: %2px; }").arg(color(fill)).arg(radius);
}

QString tintedChip(const QColor& tint, int radius) {
    // Fill and edge get fixed alphas whatever the tint's own alpha is, unlike tintedPanel(), which
    // scales the fill and edges with the tint as given.
    return QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: %3px; }")
        .arg(color(atAlpha(tint, 45)), color(atAlpha(tint, 102)))
        .arg(radius);
}

QString hint(int radius) {
    return QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; }")
        .arg(color(remoteColor(RemoteColorRole::onTint)), color(remoteColor(RemoteColorRole::hintBackground)))
        .arg(radius);
}

QString dot(const QColor& fill, int radius) {
    // Having no selector, the declarations apply straight to the widget given the sheet. The dot
    // is round when the widget's sides are twice the radius, such as 8 by 8 for a radius of 4.
    return QStringLiteral("background-color: %1; border-radius: %2px;").arg(color(fill)).arg(radius);
}

QString swatch(int radius) {
    return QStringLiteral("border: 1px solid %1; border-radius: %2px;")
        .arg(color(remoteColor(RemoteColorRole::swatchEdge)))
        .arg(radius);
}

}  // namespace RemoteStyleSheets

void setRemoteStyleSheet(QWidget* widget, const QString& styleSheet) {
    // The widget must not be null. The texts are compared exactly, so two sheets that look alike
    // but are spelled differently still cause a new parse.
    if (widget->styleSheet() != styleSheet) widget->setStyleSheet(styleSheet);
}

}  // namespace vesk
