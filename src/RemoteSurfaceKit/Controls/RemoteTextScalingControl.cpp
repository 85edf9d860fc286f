/*
 * Offers two buttons that step the text size and shows the outcome. The widget holds no size of
 * its own: a click passes -1 or +1 to the callback, and the owner reports the result through
 * present(). Refusals are shown by a list of labels that grows and shrinks with the number of
 * messages.
 */
#include "RemoteSurfaceKit/Controls/RemoteTextScalingControl.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace vesk {

RemoteTextScalingControl::RemoteTextScalingControl(std::function<void(int)> adjust, QWidget* parent)
    : QWidget(parent), adjust_(std::move(adjust)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new QLabel("Text Size", this));
    row->addStretch(1);
    readout_ = new QLabel(this);
    setRemoteTextColor(readout_, RemoteColorRole::secondaryText);
    row->addWidget(readout_);
    // Builds one step button and appends it to the row, so the order of the calls is the order on
    // screen. The step is captured by value because the click handler outlives this call.
    const auto makeButton = [this, row](const char* text, const char* name, std::string_view identifier, int step) {
        auto* button = new QPushButton(text, this);
        QFont caption = button->font();
        caption = remoteScaledFont(caption, 0.85);
        caption.setWeight(QFont::DemiBold);
        button->setFont(caption);
        button->setFixedWidth(44);
        button->setAccessibleName(name);
        button->setObjectName(remoteAXID(identifier));
        connect(button, &QPushButton::clicked, this, [this, step] {
            if (adjust_) adjust_(step);
        });
        row->addWidget(button);
        return button;
    };
    smaller_ = makeButton("Aa-", "Decrease text size", RemoteAXID::Controls::textSmaller, -1);
    larger_ = makeButton("Aa+", "Increase text size", RemoteAXID::Controls::textLarger, +1);
    layout->addLayout(row);
    // Starts empty. present() adds the refusal labels here, below the row.
    lines_ = new QVBoxLayout;
    lines_->setSpacing(4);
    layout->addLayout(lines_);
}

void RemoteTextScalingControl::present(bool enabled, const std::optional<std::string>& readout,
                                       const std::vector<std::string>& rejections) {
    smaller_->setEnabled(enabled);
    larger_->setEnabled(enabled);
    readout_->setVisible(readout.has_value());
    // An absent readout also clears the text, so readout() does not hand out an old value from a
    // hidden label.
    readout_->setText(remoteQString(readout.value_or("")));
    // Surplus labels go from the end and the rest are reused. With 3 labels and 1 message, two are
    // deleted and the first gets new text. Deleting a widget also takes it out of its layout, and
    // the pop keeps the vector free of dangling pointers.
    while (lineLabels_.size() > rejections.size()) {
        delete lineLabels_.back();
        lineLabels_.pop_back();
    }
    while (lineLabels_.size() < rejections.size()) {
        auto* line = new RemoteWrappedLabel(this);
        QFont caption = line->font();
        caption = remoteScaledFont(caption, 0.85);
        line->setFont(caption);
        line->setStyleSheet(RemoteStyleSheets::textColor(remoteColor(RemoteColorRole::failure)));
        // Added to the layout and the vector in the same order, so an index in the vector is also
        // the position on screen.
        lines_->addWidget(line);
        lineLabels_.push_back(line);
    }
    // Both lists now have the same length, so the index is valid in each. All texts are written
    // again because reused labels still hold the earlier messages.
    for (std::size_t index = 0; index < rejections.size(); ++index) {
        lineLabels_[index]->setText(remoteQString(rejections[index]));
    }
}

std::vector<QString> RemoteTextScalingControl::rejectionLines() const {
    std::vector<QString> lines;
    for (const QLabel* label : lineLabels_) lines.push_back(label->text());
    return lines;
}

}  // namespace vesk
