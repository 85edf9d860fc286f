#include "RemoteSurfaceKit/Style/RemoteApplicationStyle.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace vesk::RemoteApplicationStyle {

namespace {

QPalette remoteDarkPalette() {
    constexpr RemoteColorScheme dark = RemoteColorScheme::dark;
    const QColor window = remoteWindowBackgroundColor(dark);
    const QColor base = remoteTextBackgroundColor(dark);
    const QColor text(236, 236, 238);
    const QColor disabledText = remoteDisabledTextColor(dark);
    const QColor button = remoteButtonColor(true, dark);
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
    palette.setColor(QPalette::Highlight, remoteAccentFillColor(dark));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, remoteAccentTextColor(dark));
    palette.setColor(QPalette::LinkVisited, remoteSystemColor(RemoteSystemColor::purple, dark));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, remoteButtonColor(false, dark));
    return palette;
}

// Fusion's look, with two changes a dark window needs. Fusion draws an
// unchecked box in the field colour with an edge close to the window's, which
// a dark window all but hides: the box gets an edge that stands out from the
// window, and the checked box the accent. Fusion's scroll bars are light, with
// arrow buttons: here they are a handle on the window's colour, no arrows.
class RemoteApplicationProxyStyle final : public QProxyStyle {
public:
    static constexpr int scrollBarExtent = 12;
    static constexpr int scrollBarMinimumHandle = 28;

    explicit RemoteApplicationProxyStyle(QStyle* base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent) return scrollBarExtent;
        if (metric == PM_ScrollBarSliderMin) return scrollBarMinimumHandle;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, part, widget);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const QRect groove = bar->rect;
        const int length = horizontal ? groove.width() : groove.height();
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        int handle = length;
        if (range > 0) {
            handle = static_cast<int>(qint64(bar->pageStep) * length / (range + bar->pageStep));
            handle = std::clamp(handle, std::min(scrollBarMinimumHandle, length), length);
        }
        const int start =
            sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
        const auto along = [&](int from, int extent) {
            return horizontal ? QRect(groove.left() + from, groove.top(), extent, groove.height())
                              : QRect(groove.left(), groove.top() + from, groove.width(), extent);
        };
        QRect rect;
        switch (part) {
            case SC_ScrollBarGroove:
                rect = groove;
                break;
            case SC_ScrollBarSlider:
                rect = along(start, handle);
                break;
            case SC_ScrollBarSubPage:
                rect = along(0, start);
                break;
            case SC_ScrollBarAddPage:
                rect = along(start + handle, length - start - handle);
                break;
            default:
                // No arrow buttons.
                return {};
        }
        return visualRect(bar->direction, groove, rect);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const RemoteColorScheme scheme = remoteColorScheme(widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(bar->rect, remoteWindowBackgroundColor(scheme));
        if (bar->maximum > bar->minimum) {
            const QRectF handle =
                QRectF(subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget)).adjusted(2.5, 2.5, -2.5, -2.5);
            const bool active =
                bar->activeSubControls & SC_ScrollBarSlider && bar->state & (State_MouseOver | State_Sunken);
            const QColor boundary = remoteControlBoundaryColor(scheme);
            painter->setPen(Qt::NoPen);
            painter->setBrush(active ? boundary.lighter(125) : boundary);
            painter->drawRoundedRect(handle, 3.5, 3.5);
        }
        painter->restore();
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const RemoteColorScheme scheme = remoteColorScheme(widget);
        const bool enabled = option->state & State_Enabled;
        const bool marked = option->state & (State_On | State_NoChange);
        const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor edge = marked ? remoteAccentColor(scheme) : remoteControlBoundaryColor(scheme);
        QColor fill = marked ? remoteAccentColor(scheme) : option->palette.color(QPalette::Base);
        if (!enabled) {
            edge = remoteDisabledTextColor(scheme);
            if (marked) fill = remoteDisabledTextColor(scheme);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(edge, 1.5));
        painter->setBrush(fill);
        painter->drawRoundedRect(box, 3, 3);
        if (marked) {
            const QColor mark = enabled ? QColor(Qt::white) : option->palette.color(QPalette::Base);
            painter->setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QRectF inner = box.adjusted(3, 3, -3, -3);
            if (option->state & State_On) {
                QPainterPath check;
                check.moveTo(inner.left(), inner.center().y());
                check.lineTo(inner.left() + inner.width() * 0.4, inner.bottom());
                check.lineTo(inner.right(), inner.top());
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(check);
            } else {
                painter->drawLine(QPointF(inner.left(), inner.center().y()),
                                  QPointF(inner.right(), inner.center().y()));
            }
        }
        painter->restore();
    }
};

}  // namespace

void apply(QApplication& application) {
    static bool applied = false;
    if (applied) return;
    applied = true;
    // Before any window exists, so that every scroll area a screen reader meets is read through our checked
    // reading, whichever pane made it first.
    RemoteAccessibleRoles::install();
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(new RemoteApplicationProxyStyle(fusion));
    }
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
