#pragma once

#include <QString>

class QWidget;

namespace vesk {

// A tooltip that shows its text exactly as written. Qt reads a tooltip as rich text when Qt::mightBeRichText says
// so and as plain text otherwise, so escaping every tooltip shows "&amp;" where most texts have "&". A text that
// might be read as rich is carried as escaped rich text instead, and plain text is left alone.
QString remotePlainToolTip(const QString& text);

// Sets the widget's tooltip to the text shown exactly. A screen reader takes a widget's description from its tooltip
// when it has none of its own; where the tooltip had to be carried as rich text, the description is set to the
// plain text, so that no markup is read aloud.
void setRemotePlainToolTip(QWidget* widget, const QString& text);

}  // namespace vesk
