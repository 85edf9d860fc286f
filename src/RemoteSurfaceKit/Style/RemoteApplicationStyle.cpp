#include "RemoteSurfaceKit/Style/RemoteApplicationStyle.hpp"

#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>

namespace vesk::RemoteApplicationStyle {

namespace {

QPalette remoteDarkPalette() {
    constexpr RemoteColorScheme dark = RemoteColorScheme::dark;
    const QColor window = remoteWindowBackgroundColor(dark);
    const QColor base = remoteTextBackgroundColor(dark);
    const QColor text(236, 236, 238);
    const QColor disabledText(128, 128, 132);
    const QColor button(58, 58, 62);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(44, 44, 48));
    palette.setColor(QPalette::ToolTipBase, QColor(52, 52, 56));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(80, 80, 86));
    palette.setColor(QPalette::Midlight, QColor(66, 66, 70));
    palette.setColor(QPalette::Mid, QColor(46, 46, 50));
    palette.setColor(QPalette::Dark, QColor(20, 20, 22));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, remoteAccentColor(dark));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, remoteAccentColor(dark));
    palette.setColor(QPalette::LinkVisited, remoteSystemColor(RemoteSystemColor::purple, dark));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(48, 48, 52));
    return palette;
}

}  // namespace

void apply(QApplication& application) {
    static bool applied = false;
    if (applied) return;
    applied = true;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setPalette(remoteDarkPalette());
    QFont font = QApplication::font();
    font.setPixelSize(13);
    QApplication::setFont(font);
    // Platforms without a desktop theme (offscreen, minimal) search no icon
    // folders at all: add the XDG ones.
    QStringList searchPaths = QIcon::themeSearchPaths();
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dataDirs.isEmpty()) dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString& dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!searchPaths.contains(icons)) searchPaths.append(icons);
    }
    QIcon::setThemeSearchPaths(searchPaths);
    // The desktop's theme first; the project installs Adwaita for what it lacks.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    (void)application;
}

}  // namespace vesk::RemoteApplicationStyle
