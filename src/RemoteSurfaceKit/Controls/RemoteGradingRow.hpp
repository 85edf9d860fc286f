#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#ifndef Q_MOC_RUN
#include <functional>
#include <string>
#include <vector>
#endif

class QFontMetrics;
class QLabel;

namespace vesk {

class RemoteGradientTrack;

// One grading field: its name, a gradient track and the readout. Writes go
// to `write`; a double click and the "Reset <label>" action write the neutral value.
class RemoteGradingRow : public QWidget {
    Q_OBJECT

public:
    struct Parameters {
        QString label;
        double lower = -1;
        double upper = 1;
        std::vector<QColor> colors;
        double neutral = 0;
        std::function<QString(double)> display;
        std::function<void(double)> write;
    };

    explicit RemoteGradingRow(Parameters parameters, QWidget* parent = nullptr);

    // What the model shows now; a mixed field reads "Mixed" while the thumb keeps the value.
    void present(double value, bool mixed);
    RemoteGradientTrack* track() const { return track_; }
    QString readout() const;

    // The width of the labels before a slider: 84 points, or more when the
    // longest label ("White Balance") needs it in the font in use, so that
    // every row's slider starts at the same place and no label is cut.
    static int labelWidth(const QFontMetrics& metrics);

    // "remote.controls.grading." and the label lower-cased, words joined with "-".
    static std::string identifier(const QString& label);

private:
    Parameters parameters_;
    RemoteGradientTrack* track_ = nullptr;
    QLabel* readout_ = nullptr;
};

}  // namespace vesk
