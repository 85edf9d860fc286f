#pragma once

#include <QColor>
#include <QPushButton>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "Foundation/UserDefaults.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"

#include <optional>
#include <string>
#include <string_view>
#endif

class QFontMetrics;
class QLabel;
class QVBoxLayout;

namespace vesk {

// The collapsible sections of the controls pane, in their order.
enum class RemoteControlPanelSection { input, imageAndColor, sceneSafety };

namespace RemoteControlPanelSections {
std::string_view rawValue(RemoteControlPanelSection section);
std::optional<RemoteControlPanelSection> fromRawValue(std::string_view raw);
// "controllerLayout.controls.section.<raw value>.expanded".
std::string expandedKey(RemoteControlPanelSection section);
// "remote.controls.section.<kebab-case raw value>".
std::string identifier(RemoteControlPanelSection section);
}  // namespace RemoteControlPanelSections

// A section of the controls pane: a header button with chevron, title, symbol
// and (while collapsed) a one-line status, an accessory beside it, and the
// content shown while expanded. The expanded state is the stored preference
// of the section's key: every section bound to the key follows a change at once.
class RemoteControlSection : public QWidget {
    Q_OBJECT

public:
    RemoteControlSection(RemoteControlPanelSection section, const QString& title, std::string_view systemImage,
                         const RemoteControlsContext& context, QWidget* parent = nullptr);

    // The status line and its colour.
    void setStatus(const QString& status, const QColor& color);
    // The header's tooltip.
    void setHeaderHelp(const QString& help);
    // Shown beside the header button; the section does not own a previous one.
    void setAccessory(QWidget* accessory);
    // The content area; its layout holds the section's controls.
    QWidget* content() const { return content_; }
    QVBoxLayout* contentLayout() const { return contentLayout_; }

    bool isExpanded() const { return expanded_; }
    // Stores the new state under the section's key.
    void setExpanded(bool expanded);
    QPushButton* headerButton() const { return header_; }
    // The status text the header shows now ("" while expanded).
    QString shownStatus() const;

    // The whole status when it fits the width, else its part before the first
    // " · ", truncated at the end when even that does not fit.
    static QString fittedStatus(const QString& status, int width, const QFontMetrics& metrics);

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readStored();
    void applyExpanded();
    void fitStatus();

    RemoteControlPanelSection section_;
    QString title_;
    QString status_;
    const RemoteControlsContext& context_;
    UserDefaults::Observation observation_;
    bool expanded_ = false;
    QPushButton* header_ = nullptr;
    QLabel* chevron_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QWidget* accessorySlot_ = nullptr;
    QWidget* accessory_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
};

}  // namespace vesk
