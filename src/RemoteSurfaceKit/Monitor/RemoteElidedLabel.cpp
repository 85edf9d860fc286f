#include "RemoteSurfaceKit/Monitor/RemoteElidedLabel.hpp"

#include <QFontMetrics>

namespace vesk {

RemoteElidedLabel::RemoteElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void RemoteElidedLabel::setFullText(const QString& text) {
    if (text == fullText_) return;
    fullText_ = text;
    updateGeometry();
    elide();
}

QSize RemoteElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("W\u2026W")), metrics.height()};
}

QSize RemoteElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(fullText_), metrics.height()};
}

void RemoteElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void RemoteElidedLabel::elide() {
    const QString shown = QFontMetrics(font()).elidedText(fullText_, mode_, std::max(0, width()));
    if (shown != text()) setText(shown);
}

}  // namespace vesk
