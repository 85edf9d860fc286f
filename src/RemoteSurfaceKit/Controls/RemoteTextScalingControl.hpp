#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include <functional>
#include <optional>
#include <string>
#include <vector>
#endif

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vesk {

// The "Text Size" row: smaller and larger, the combined readout, and a red
// line for each device that refused the last change (told apart by position).
class RemoteTextScalingControl : public QWidget {
    Q_OBJECT

public:
    RemoteTextScalingControl(std::function<void(int)> adjust, QWidget* parent = nullptr);

    void present(bool enabled, const std::optional<std::string>& readout, const std::vector<std::string>& rejections);

    QPushButton* smaller() const { return smaller_; }
    QPushButton* larger() const { return larger_; }
    QLabel* readout() const { return readout_; }
    std::vector<QString> rejectionLines() const;

private:
    std::function<void(int)> adjust_;
    QPushButton* smaller_ = nullptr;
    QPushButton* larger_ = nullptr;
    QLabel* readout_ = nullptr;
    QVBoxLayout* lines_ = nullptr;
    std::vector<QLabel*> lineLabels_;
};

}  // namespace vesk
