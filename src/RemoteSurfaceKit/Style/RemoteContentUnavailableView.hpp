#pragma once

#include <QWidget>

#include <string>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace vesk {

// The placeholder of an empty state: a symbol, a title, an optional
// description and at most a row of actions, centred in all the space it gets.
// Titles and descriptions are plain text, so outside names are safe in them.
class RemoteContentUnavailableView final : public QWidget {
public:
    explicit RemoteContentUnavailableView(QWidget* parent = nullptr);

    void setContent(const std::string& symbol, const QString& title, const QString& description = {});
    // Buttons or links under the description, in order.
    void addAction(QWidget* action);

    QString title() const;
    QString description() const;

private:
    QLabel* symbol_;
    QLabel* title_;
    QLabel* description_;
    QHBoxLayout* actions_;
};

}  // namespace vesk
