#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"

#include <QLabel>

namespace vesk {

QLabel* remotePlainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* remotePlainLabel(const QString& text, QWidget* parent) {
    QLabel* label = remotePlainLabel(parent);
    label->setText(text);
    return label;
}

void markRemoteHeading(QWidget* widget) {
    widget->setAccessibleDescription(QStringLiteral("heading"));
}

}  // namespace vesk
