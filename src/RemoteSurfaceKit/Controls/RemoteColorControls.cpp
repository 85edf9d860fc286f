#include "RemoteSurfaceKit/Controls/RemoteColorControls.hpp"

#include "RemoteSurfaceKit/Controls/RemoteGradingRow.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteGradingReadout.hpp"

#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

struct AdvancedRow {
    const char* label;
    RemoteGradingField field;
    double lower;
    double upper;
    double neutral;
};

constexpr AdvancedRow advancedRows[] = {
    {"Contrast", RemoteGradingField::contrast, -1, 1, 0},
    {"Gamma", RemoteGradingField::gamma, 0.5, 2, 1},
    {"White Point", RemoteGradingField::whitePoint, 0, 1, 0},
    {"Saturation", RemoteGradingField::saturation, -1, 1, 0},
};

double advancedField(const WireColorGrading& grading, RemoteGradingField field) {
    switch (field) {
        case RemoteGradingField::contrast:
            return grading.contrast;
        case RemoteGradingField::gamma:
            return grading.gamma;
        case RemoteGradingField::whitePoint:
            return grading.whitePoint;
        case RemoteGradingField::saturation:
            return grading.saturation;
        case RemoteGradingField::temperature:
            return grading.temperature;
        case RemoteGradingField::brightness:
            return grading.brightness;
    }
    return 0;
}

std::vector<QColor> advancedColors(RemoteGradingField field) {
    switch (field) {
        case RemoteGradingField::contrast:
            return {QColor(Qt::black), QColor::fromRgbF(0.35, 0.35, 0.35), QColor::fromRgbF(0.7, 0.7, 0.7),
                    QColor(Qt::white)};
        case RemoteGradingField::saturation:
            return {QColor::fromRgbF(0.62, 0.62, 0.62), QColor::fromRgbF(0.72, 0.62, 0.58), QColor(Qt::red)};
        default:
            return {QColor(Qt::black), QColor(Qt::gray), QColor(Qt::white)};
    }
}

std::function<QString(double)> advancedDisplay(RemoteGradingField field) {
    if (field == RemoteGradingField::gamma) {
        return [](double value) { return QString::number(value, 'f', 2); };
    }
    return [](double value) { return remoteQString(RemoteGradingReadout::percentText(value)); };
}

}  // namespace

RemoteColorControls::RemoteColorControls(RemoteSurfaceControlling& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    disclosure_ = new QToolButton(this);
    disclosure_->setText("Advanced Color");
    disclosure_->setCheckable(true);
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setArrowType(Qt::RightArrow);
    disclosure_->setAutoRaise(true);
    layout->addWidget(disclosure_);
    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 6, 0, 0);
    bodyLayout->setSpacing(8);
    std::size_t index = 0;
    for (const AdvancedRow& row : advancedRows) {
        const RemoteGradingField field = row.field;
        rows_[index++] = new RemoteGradingRow(
            {row.label, row.lower, row.upper, advancedColors(field), row.neutral, advancedDisplay(field),
             [this, field](double value) { controller_.setGradingValue(field, value); }},
            body_);
        bodyLayout->addWidget(rows_[index - 1]);
    }
    layout->addWidget(body_);
    body_->setVisible(false);
    connect(disclosure_, &QToolButton::toggled, this, [this](bool open) {
        disclosure_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body_->setVisible(open);
    });
    refresh();
}

bool RemoteColorControls::isAdvancedOpen() const {
    return disclosure_->isChecked();
}

void RemoteColorControls::setAdvancedOpen(bool open) {
    disclosure_->setChecked(open);
}

void RemoteColorControls::refresh() {
    setEnabled(controller_.hasConnectedControlledPeer());
    const WireColorGrading& grading = controller_.colorGrading().value();
    const std::set<RemoteGradingField>& mixed = controller_.colorGradingMixedFields().value();
    std::size_t index = 0;
    for (const AdvancedRow& row : advancedRows) {
        rows_[index++]->present(advancedField(grading, row.field), mixed.contains(row.field));
    }
}

}  // namespace vesk
