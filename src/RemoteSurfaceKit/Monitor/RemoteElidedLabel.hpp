#pragma once

#include <QLabel>

namespace vesk {

// A one-line plain-text label that shortens its text with an ellipsis, in the
// middle or at the end, instead of growing past the width it gets.
class RemoteElidedLabel final : public QLabel {
public:
    explicit RemoteElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    Qt::TextElideMode mode_;
    QString fullText_;
};

}  // namespace vesk
