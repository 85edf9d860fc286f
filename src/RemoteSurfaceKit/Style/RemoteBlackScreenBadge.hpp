#pragma once

#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"

#include <QWidget>

#include <string_view>

namespace vesk {

// "Screen blacked out" on a capsule of the black-out red, at its ideal size.
class RemoteBlackScreenBadge final : public QWidget {
public:
    static constexpr std::string_view text = RemoteBlackScreenPresentation::badgeText;
    static constexpr const char* symbol = "eye.slash.fill";

    explicit RemoteBlackScreenBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vesk
