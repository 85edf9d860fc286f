#pragma once

#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include <QColor>

class QWidget;

namespace vesk {

// What a colour is for. Panes name the purpose; the style answers with the colour, so that one purpose has one
// colour everywhere and a change of look is made here.
enum class RemoteColorRole {
    primaryText,
    secondaryText,
    // Links and text buttons on the window.
    accentText,
    // Behind white text: a selection, a prominent button, an active control.
    accentFill,
    // Text and edges on a tint, a banner or a picture.
    onTint,
    // A translucent white fill of a button on a tint, at rest and pressed, and its edge.
    onTintFill,
    onTintPressedFill,
    onTintEdge,
    // Behind a count or position drawn as a pill: the quaternary level with its alpha cut down to 8 bits, as a
    // sheet's fractional alpha is read.
    pillFill,
    // Behind a hint floating over the window.
    hintBackground,
    // The edge of a colour swatch, which must show on any colour.
    swatchEdge,
    // White text of a tinted control that is disabled.
    onTintDisabled,
    // Deleting, and the error lines of sheets: the platform's dark red.
    destructive,
    // Refusals and failures in the controls pane: the style's red, lighter to read as text.
    failure,
    attention,
    success,
    blackout,
};

QColor remoteColor(RemoteColorRole role, RemoteColorScheme scheme = RemoteColorScheme::dark);

// The one text-colour setter: the widget's text in `color`, whether the widget draws it as a label
// (WindowText), as a button (ButtonText; a label inside a button draws in it too) or as a field (Text). Sets
// nothing when the text already has that colour: a palette change polishes the widget again, and most
// refreshes keep the colour.
void setRemoteTextColor(QWidget* widget, const QColor& color);
inline void setRemoteTextColor(QWidget* widget, RemoteColorRole role) {
    setRemoteTextColor(widget, remoteColor(role));
}

}  // namespace vesk
