#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <optional>
#include <string_view>

namespace vesk {

// The presentations name their pictures by symbol ("video.slash",
// "eye.slash.fill"); this is the one table that turns them into icon-theme
// names. The desktop's theme draws them, and the project's fallback theme
// (Adwaita) where the desktop's has none.
namespace RemoteSymbolIcons {

// The icon-theme name of a symbol; none for a symbol not in the table.
std::optional<std::string_view> themeName(std::string_view symbol);

// The symbol drawn in one colour, as the panes tint their symbols (the
// theme's symbolic icons come in one dark grey that a dark window would
// lose). Empty for a symbol not in the table or missing from every theme.
QIcon icon(std::string_view symbol, const QColor& color);
QPixmap pixmap(std::string_view symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace RemoteSymbolIcons
}  // namespace vesk
