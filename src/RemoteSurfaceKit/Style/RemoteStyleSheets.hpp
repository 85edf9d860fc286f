#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace vesk {

// Every style sheet a pane sets, made here from colours the pane takes from its roles, so that no pane writes a
// colour into a sheet by hand. A sheet is only for what a palette cannot say: a fill with rounded corners, a
// button without its frame, a tool button without its menu arrow.
namespace RemoteStyleSheets {

// A colour as a sheet reads it: "#aarrggbb", alpha included and exact.
QString color(const QColor& color);

// Text in `color`; an invalid colour clears the sheet, so that the widget's palette shows again.
QString textColor(const QColor& color);
// A push button drawn as its text alone, left-aligned; `padding` holds the padding declarations.
QString frameless(const QString& padding);
// A push button drawn as a link: no frame, no fill, text in `color`.
QString linkButton(const QColor& color);
// A push button with a 1-pixel edge on a fill, for the connection popover and the relay room.
struct BorderedButton {
    QColor border;
    QColor fill;
    QColor title;
    QColor pressedFill;
    QColor disabledTitle;
    QColor disabledFill;
    bool small = false;
};
QString borderedButton(const BorderedButton& button);
// The one prominent push button: white text on the accent fill, edged in the accent's text colour so that the
// button stands out from the window.
QString prominentButton();
// Tabs that read as a segmented control: the selected one filled with the accent, the others outlined.
QString segmentedTabs();
// A button on a tinted banner: white text on a translucent white fill.
QString onTintButton();
// A control filled with `fill` under white text while it is on (the pane's black-out and plate controls).
QString activeTintedButton(const QColor& fill);
// A tool button whose menu opens on a press, without the arrow that would say so.
QString noMenuIndicator();
// A scroll area and its contents drawn on whatever lies behind it.
QString transparentScrollArea();
// A frame (the class itself, not the widgets in it) filled with rounded corners, with an edge when one is valid.
QString roundedFrame(const QColor& fill, int radius, const QColor& edge = QColor());
// The widget named `objectName` (and none in it) filled with a tint at low opacity and edged in the tint.
QString tintedPanel(const QString& objectName, const QColor& tint, int radius);
// A label on a pill of `fill`.
QString pill(const QColor& fill, int radius);
// A label on a tinted chip: the tint at low opacity, edged in the tint at a higher one.
QString tintedChip(const QColor& tint, int radius);
// A label floating over the window: white text on the hint background.
QString hint(int radius);
// A round dot of `color` of the given radius.
QString dot(const QColor& color, int radius);
// The edge around a colour swatch.
QString swatch(int radius);

}  // namespace RemoteStyleSheets

// Sets the sheet when it differs from the widget's: each set parses the sheet and polishes the widget and its
// children again, so refreshes that keep the look go through here.
void setRemoteStyleSheet(QWidget* widget, const QString& styleSheet);

}  // namespace vesk
