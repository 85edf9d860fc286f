#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace vesk {

// A label that shows its text exactly as written: never read as rich text, so a device named "<b>x</b>" or a
// scene called "a < b" shows those characters. Every label made for text goes through here, or is one of the
// eliding and wrapping labels of RemoteBoundedText, which are plain text too.
QLabel* remotePlainLabel(QWidget* parent = nullptr);
QLabel* remotePlainLabel(const QString& text, QWidget* parent = nullptr);

// Marks a label or title as a heading to assistive technology. Qt 6.4 has no heading role, so the accessible
// description says what the widget is.
void markRemoteHeading(QWidget* widget);

}  // namespace vesk
