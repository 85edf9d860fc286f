/*
 * Turns symbol names into icon-theme names and draws the theme's picture in one colour.
 * themeName() searches a sorted constant table, pixmap() loads and tints one picture at one size
 * and pixel ratio, and icon() collects several of those into a QIcon. Both pixmap() and icon()
 * keep their results in static hashes that are never emptied and have no lock, so they belong on
 * the GUI thread, as QPixmap itself does. An unknown symbol or a picture the theme cannot supply
 * gives an empty result, not an error.
 */
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"

#include <QHash>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::RemoteSymbolIcons {

namespace {

// Sorted by symbol, for the binary search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 82> remoteSymbolTable{{
    {"antenna.radiowaves.left.and.right", "network-transmit-receive-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.counterclockwise", "edit-undo-symbolic"},
    {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
    {"arrow.turn.down.right", "go-jump-symbolic"},
    {"backward.end.fill", "media-skip-backward-symbolic"},
    {"backward.fill", "media-seek-backward-symbolic"},
    {"bell.slash", "notifications-disabled-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"checkmark.square", "checkbox-checked-symbolic"},
    {"chevron.backward", "go-previous-symbolic"},
    {"chevron.down", "go-down-symbolic"},
    {"chevron.forward", "go-next-symbolic"},
    {"chevron.left", "go-previous-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"chevron.up", "go-up-symbolic"},
    {"circle.lefthalf.filled", "display-brightness-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"ellipsis.circle", "view-more-symbolic"},
    {"envelope", "mail-unread-symbolic"},
    {"exclamationmark.circle", "dialog-error-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"eye.fill", "view-reveal-symbolic"},
    {"eye.slash", "view-conceal-symbolic"},
    {"eye.slash.fill", "view-conceal-symbolic"},
    {"forward.end.fill", "media-skip-forward-symbolic"},
    {"forward.fill", "media-seek-forward-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"hand.tap", "input-touchpad-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"info.circle.fill", "dialog-information-symbolic"},
    {"iphone", "phone-symbolic"},
    {"iphone.and.arrow.forward", "send-to-symbolic"},
    {"iphone.gen3", "phone-symbolic"},
    {"iphone.radiowaves.left.and.right", "phone-symbolic"},
    {"iphone.slash", "phone-symbolic"},
    {"keyboard", "input-keyboard-symbolic"},
    {"line.3.horizontal.decrease.circle", "view-list-ordered-symbolic"},
    {"link", "insert-link-symbolic"},
    {"link.badge.plus", "insert-link-symbolic"},
    {"list.bullet", "view-list-symbolic"},
    {"list.bullet.rectangle", "view-list-bullet-symbolic"},
    {"location.north.line", "find-location-symbolic"},
    {"lock.shield", "security-high-symbolic"},
    {"macwindow", "focus-windows-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"map", "mark-location-symbolic"},
    {"minus", "list-remove-symbolic"},
    {"minus.circle", "list-remove-symbolic"},
    {"network", "network-workgroup-symbolic"},
    {"network.slash", "network-offline-symbolic"},
    {"paintpalette", "applications-graphics-symbolic"},
    {"pause.fill", "media-playback-pause-symbolic"},
    {"pencil", "document-edit-symbolic"},
    {"person.2", "system-users-symbolic"},
    {"person.crop.circle.badge.exclamationmark", "avatar-default-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"plus", "list-add-symbolic"},
    {"questionmark.circle", "help-browser-symbolic"},
    {"record.circle", "media-record-symbolic"},
    {"rectangle.expand.vertical", "zoom-fit-best-symbolic"},
    {"rectangle.on.rectangle", "view-dual-symbolic"},
    {"sidebar.left", "sidebar-show-symbolic"},
    {"sidebar.right", "sidebar-show-right-symbolic"},
    {"slash.circle", "action-unavailable-symbolic"},
    {"slider.horizontal.3", "preferences-other-symbolic"},
    {"speaker.slash.fill", "audio-volume-muted-symbolic"},
    {"speaker.wave.2.fill", "audio-volume-high-symbolic"},
    {"square.grid.2x2", "view-app-grid-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    {"sun.max", "display-brightness-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"video.fill", "camera-video-symbolic"},
    {"video.slash", "camera-disabled-symbolic"},
    {"wifi", "network-wireless-symbolic"},
    {"wifi.slash", "network-wireless-disabled-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle.fill", "edit-clear-symbolic"},
}};

// Stops the build when an entry is out of order, since the binary search could then miss it. Order
// is by byte, so a name precedes its longer forms: "eye", "eye.fill", "eye.slash". An array size
// larger than the number of entries fails as well, because the empty pairs filling the end sort
// before the rest.
static_assert(std::is_sorted(remoteSymbolTable.begin(), remoteSymbolTable.end()));

// The theme's picture at that size, every opaque pixel painted in the colour.
QPixmap remoteTintedSymbol(const QIcon& themed, const QColor& color, int size, qreal ratio) {
    // Rounds to the nearest device pixel: 16 at ratio 1.25 gives 20, and 13 at ratio 1.5 gives
    // 19.5, which becomes 20. The minimum of 1 avoids asking for an empty picture.
    const int device = std::max(1, static_cast<int>(size * ratio + 0.5));
    QPixmap shape = themed.pixmap(QSize(device, device));
    if (shape.isNull()) return {};
    // The composition below depends on the picture's alpha, so the image needs a format with an
    // alpha channel; the premultiplied one suits QPainter's blending.
    QImage image = shape.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the colour being painted but multiplies it by the alpha already there. Clear
    // pixels stay clear, and a smoothed edge pixel at alpha 128 takes the new colour at about half
    // strength, so the outline survives while the theme's own colour is lost.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    // The painter must let go of the image before the image is moved from.
    painter.end();
    QPixmap tinted = QPixmap::fromImage(std::move(image));
    // Marks the pixels as dense, so that 32 of them at ratio 2 are laid out as 16. Without it the
    // picture would appear at twice its size.
    tinted.setDevicePixelRatio(ratio);
    return tinted;
}

}  // namespace

// The returned view points into string literals of the table, so it stays valid for the whole run.
std::optional<std::string_view> themeName(std::string_view symbol) {
    const auto found = std::lower_bound(remoteSymbolTable.begin(), remoteSymbolTable.end(), symbol,
                                        [](const auto& entry, std::string_view key) { return entry.first < key; });
    // lower_bound() gives the first entry not less than the key, which need not be a match:
    // "eye.s" lands on "eye.slash". The end test must come first, as a key past the last entry
    // leaves nothing to read.
    if (found == remoteSymbolTable.end() || found->first != symbol) return std::nullopt;
    return found->second;
}

QPixmap pixmap(std::string_view symbol, const QColor& color, int size, qreal devicePixelRatio) {
    const std::optional<std::string_view> name = themeName(symbol);
    // Leaving before the cache is touched keeps unknown symbols out of it.
    if (!name) return {};
    // A list of rows asks for the same few pictures with every receipt; each is looked up, drawn and tinted once.
    static QHash<QString, QPixmap> made;
    // The key holds everything that changes the pixels, for example "eye@#ffff0000@16@2". The
    // ratio is part of it because 16 at ratio 1 and 16 at ratio 2 are different pictures. The
    // length is passed explicitly since a string_view need not end in a null character.
    const QString key = QString::fromLatin1(symbol.data(), static_cast<qsizetype>(symbol.size())) + QLatin1Char('@') +
                        color.name(QColor::HexArgb) + QLatin1Char('@') + QString::number(size) + QLatin1Char('@') +
                        QString::number(devicePixelRatio);
    if (const auto found = made.constFind(key); found != made.constEnd()) return *found;
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name->data(), static_cast<qsizetype>(name->size())));
    QPixmap tinted = remoteTintedSymbol(themed, color, size, devicePixelRatio);
    // A null picture is stored too, so a name the theme lacks is not looked up again on the next
    // call.
    made.insert(key, tinted);
    return tinted;
}

QIcon icon(std::string_view symbol, const QColor& color) {
    // Views ask again on every state change; the tinted pictures are made once per colour.
    static QHash<QString, QIcon> made;
    // The key has no size or ratio because one icon carries them all.
    const QString key = QString::fromLatin1(symbol.data(), static_cast<qsizetype>(symbol.size())) + QLatin1Char('@') +
                        color.name(QColor::HexArgb);
    if (const auto found = made.constFind(key); found != made.constEnd()) return *found;
    QIcon tinted;
    // Six sizes at two ratios give up to twelve pictures, from 12 to 96 device pixels, so QIcon
    // can pick one close to what a view asks for on normal and dense screens. They pass through
    // pixmap() and therefore stay in its cache as well.
    for (const int size : {12, 16, 20, 24, 32, 48}) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap picture = pixmap(symbol, color, size, ratio);
            if (!picture.isNull()) tinted.addPixmap(picture);
        }
    }
    // An icon that received no picture is kept as well, so here, unlike in pixmap(), an unknown
    // symbol does get an entry.
    made.insert(key, tinted);
    return tinted;
}

}  // namespace vesk::RemoteSymbolIcons
