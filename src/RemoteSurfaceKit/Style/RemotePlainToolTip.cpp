#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"

#include <QTextDocument>
#include <QVariant>
#include <QWidget>

namespace vesk {
namespace {

// Marks a description this helper set, so that it follows the tooltip and never replaces a view's own.
constexpr const char* plainToolTipDescriptionProperty = "remotePlainToolTipDescription";

}  // namespace

QString remotePlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setRemotePlainToolTip(QWidget* widget, const QString& text) {
    const QString toolTip = remotePlainToolTip(text);
    // Views hand the same texts again on every redraw of a row; each change tells the widget and accessibility.
    if (widget->toolTip() != toolTip) widget->setToolTip(toolTip);
    const bool ownDescription = widget->property(plainToolTipDescriptionProperty).toBool();
    if (toolTip != text) {
        if (ownDescription || widget->accessibleDescription().isEmpty()) {
            if (widget->accessibleDescription() != text) widget->setAccessibleDescription(text);
            if (!ownDescription) widget->setProperty(plainToolTipDescriptionProperty, true);
        }
    } else if (ownDescription) {
        widget->setAccessibleDescription(QString());
        widget->setProperty(plainToolTipDescriptionProperty, false);
    }
}

}  // namespace vesk
