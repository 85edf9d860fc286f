#pragma once

// How the connection pill, its popover and the approval banner apply the
// window's shared styles: which text style, foreground and fill each part
// takes, and their bordered, prominent and destructive buttons.

#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <string_view>

namespace vesk::RemoteConnectionLook {

inline QFont font(RemoteTextStyle style, bool semibold = false) {
    return remoteFont(style, semibold ? QFont::DemiBold : QFont::Normal);
}

// A fixed-width face at the style's size: room codes and diagnostic lines.
inline QFont monospaced(RemoteTextStyle style, bool semibold = false) {
    const QFont sized = font(style, semibold);
    QFont fixed = remoteScaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), sized, 1.0);
    fixed.setWeight(sized.weight());
    return fixed;
}

inline QColor quaternaryFill(double opacity = 1.0) {
    return remoteWithOpacity(remoteForegroundColor(RemoteForeground::quaternary), opacity);
}

// A label for outside or model text: always plain text.
inline QLabel* label(QWidget* parent, RemoteTextStyle style, bool semibold = false, bool wraps = false) {
    auto* made = remotePlainLabel(parent);
    made->setFont(font(style, semibold));
    made->setWordWrap(wraps);
    // Lines start at the top of whatever height the layout gives them.
    made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return made;
}

inline QLabel* symbolLabel(QWidget* parent, std::string_view symbol, const QColor& colour, int size) {
    auto* made = new QLabel(parent);
    made->setPixmap(RemoteSymbolIcons::pixmap(symbol, colour, size, parent ? parent->devicePixelRatioF() : 1.0));
    made->setFixedSize(size, size);
    // The symbols here only decorate the text beside them.
    made->setAccessibleName(QString());
    return made;
}

inline QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, remoteForegroundColor(RemoteForeground::quaternary));
    line->setPalette(palette);
    return line;
}

enum class ButtonKind { bordered, prominent, destructive };

// Bordered, bordered prominent (the accent fill) and destructive (bordered,
// red title); small buttons take the callout size.
inline void styleButton(QPushButton* button, ButtonKind kind, bool small = false) {
    const QColor primary = remoteForegroundColor(RemoteForeground::primary);
    QColor border = remoteWithOpacity(primary, 0.28);
    QColor fill = remoteWithOpacity(primary, 0.1);
    QColor title = primary;
    QColor pressed = remoteWithOpacity(primary, 0.22);
    if (kind == ButtonKind::prominent) {
        fill = remoteAccentColor();
        border = fill;
        title = readableForegroundColor(fill);
        pressed = fill.darker(125);
    } else if (kind == ButtonKind::destructive) {
        title = remoteSystemColor(RemoteSystemColor::red);
    }
    const QColor disabledTitle = remoteForegroundColor(RemoteForeground::tertiary);
    const QColor disabledFill = remoteWithOpacity(primary, 0.05);
    button->setStyleSheet(
        RemoteStyleSheets::borderedButton({border, fill, title, pressed, disabledTitle, disabledFill, small}));
    button->setFont(font(small ? RemoteTextStyle::callout : RemoteTextStyle::body));
    button->setProperty("buttonKind", static_cast<int>(kind));
}

}  // namespace vesk::RemoteConnectionLook
