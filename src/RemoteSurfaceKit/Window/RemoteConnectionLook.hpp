#pragma once

// The text styles, fills and symbols the connection pill, its popover and the
// approval banner draw with, in one place so that they follow the window's
// shared styles together.

#include "RemoteSurfaceKit/Window/RemoteConnectionStatusMark.hpp"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

namespace vesk::RemoteConnectionLook {

enum class TextStyle { title, headline, body, callout, caption, caption2 };

inline QFont font(const QFont& base, TextStyle style, bool semibold = false, bool monospaced = false) {
    QFont font = base;
    if (monospaced) font.setFamily(QStringLiteral("monospace"));
    const double size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
        case TextStyle::title:
            font.setPointSizeF(size * 1.6);
            break;
        case TextStyle::headline:
            font.setWeight(QFont::DemiBold);
            break;
        case TextStyle::body:
            break;
        case TextStyle::callout:
            font.setPointSizeF(size * 0.95);
            break;
        case TextStyle::caption:
            font.setPointSizeF(size * 0.85);
            break;
        case TextStyle::caption2:
            font.setPointSizeF(size * 0.8);
            break;
    }
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

inline QColor orange() {
    return RemoteConnectionStatusMark::colorOf(RemoteConnectionTint::orange, QPalette());
}

inline QColor secondary(const QPalette& palette) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.62f);
    return colour;
}

// The quaternary fill: a faint wash of the text colour.
inline QColor quaternaryFill(const QPalette& palette, double opacity = 1.0) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(static_cast<float>(0.1 * opacity));
    return colour;
}

inline QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label for outside or model text: always plain text.
inline QLabel* label(QWidget* parent, TextStyle style, bool semibold = false, bool wraps = false) {
    auto* made = new QLabel(parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font(made->font(), style, semibold));
    made->setWordWrap(wraps);
    return made;
}

inline void setForeground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

inline QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    setForeground(line, quaternaryFill(parent->palette(), 2.0));
    return line;
}

// The symbols the connection views name, as the freedesktop icon theme calls them.
inline QIcon symbol(std::string_view name) {
    if (name == "iphone.gen3") return QIcon::fromTheme(QStringLiteral("phone"));
    if (name == "chevron.down") return QIcon::fromTheme(QStringLiteral("pan-down-symbolic"));
    if (name == "person.crop.circle.badge.exclamationmark") {
        return QIcon::fromTheme(QStringLiteral("avatar-default-symbolic"));
    }
    return {};
}

}  // namespace vesk::RemoteConnectionLook

#include <QPushButton>

namespace vesk::RemoteConnectionLook {

enum class ButtonKind { bordered, prominent, destructive };

// Bordered, bordered prominent (the accent fill) and destructive (bordered, red title) buttons.
inline void styleButton(QPushButton* button, ButtonKind kind, bool small = false) {
    const QPalette palette = button->palette();
    const QColor text = palette.color(QPalette::ButtonText);
    QColor border = text;
    border.setAlphaF(0.28f);
    QColor fill = text;
    fill.setAlphaF(0.08f);
    QColor titleColour = text;
    if (kind == ButtonKind::prominent) {
        fill = palette.color(QPalette::Highlight);
        border = fill;
        titleColour = palette.color(QPalette::HighlightedText);
    } else if (kind == ButtonKind::destructive) {
        titleColour = RemoteConnectionStatusMark::colorOf(RemoteConnectionTint::red, palette);
    }
    QColor disabledTitle = text;
    disabledTitle.setAlphaF(0.35f);
    const QString padding = small ? QStringLiteral("2px 8px") : QStringLiteral("4px 12px");
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 5px; background: %2;"
                                         " color: %3; padding: %4; }"
                                         "QPushButton:pressed { background: %1; }"
                                         "QPushButton:disabled { color: %5; background: transparent; }")
                              .arg(border.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                                   titleColour.name(QColor::HexArgb), padding, disabledTitle.name(QColor::HexArgb)));
    if (small) button->setFont(font(button->font(), TextStyle::callout));
}

}  // namespace vesk::RemoteConnectionLook
