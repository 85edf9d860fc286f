#pragma once

#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

namespace vesk {

// The small capsule label of a tile's header ("STREAMING", "INSPECTING"):
// the colour at 18% behind white text. Given a symbol, it shows that symbol
// alone in the colour when the text does not fit the width it gets.
class RemoteMonitorHeaderChip final : public QWidget {
public:
    explicit RemoteMonitorHeaderChip(QWidget* parent = nullptr);

    void setContent(const QString& text, const QColor& color, std::optional<std::string> fallbackSymbol = {});
    QString text() const { return text_; }
    bool showsSymbolOnly() const;
    // The text's full width on its capsule.
    int fullWidth() const;
    // Asks for the symbol alone (when there is one), so the name beside it keeps its width.
    void setCompact(bool compact);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
    std::optional<std::string> fallbackSymbol_;
    bool compact_ = false;
};

}  // namespace vesk
