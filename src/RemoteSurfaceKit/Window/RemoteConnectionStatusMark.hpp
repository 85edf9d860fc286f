#pragma once

#include <QColor>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceModel/Model/RemoteConnectionReading.hpp"
#endif

class QVariantAnimation;

namespace vesk {

// The status mark of the connection pill and the popover's header: a dot in
// the connection's tint, or, while nearby discovery is still searching with
// nothing found, an indeterminate spinner in its place.
class RemoteConnectionStatusMark final : public QWidget {
    Q_OBJECT

public:
    // `diameter` is the dot's; the spinner takes the mark's whole square.
    RemoteConnectionStatusMark(int dotDiameter, int side, QWidget* parent = nullptr);

    void setTint(RemoteConnectionTint tint);
    RemoteConnectionTint tint() const { return tint_; }
    void setSearching(bool searching);
    bool isSearching() const { return searching_; }

    QSize sizeHint() const override;

    // The colour of a tint on the window's dark background.
    static QColor colorOf(RemoteConnectionTint tint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinning();

    const int dotDiameter_;
    const int side_;
    RemoteConnectionTint tint_ = RemoteConnectionTint::secondary;
    bool searching_ = false;
    QVariantAnimation* spin_ = nullptr;
};

}  // namespace vesk
