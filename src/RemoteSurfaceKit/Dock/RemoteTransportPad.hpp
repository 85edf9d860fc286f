#pragma once

#include <QWidget>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerCore/Engine/OperatorIntent.hpp"

#include <cstdint>
#include <functional>
#endif

class QFrame;
class QLabel;

namespace vesk {

class RemoteBarButton;

// A Back / GO pair with the current beat position between them. It reads no
// model: the view that places it gives the position and what `send` does.
class RemoteTransportPad final : public QWidget {
    Q_OBJECT

public:
    using Send = std::function<void(const OperatorIntent&)>;

    // A negative index is the opening, before the first beat.
    RemoteTransportPad(std::int64_t currentBeatIndex, std::int64_t totalBeats, bool commandsAvailable, Send send,
                       QWidget* parent = nullptr);

    void setPosition(std::int64_t currentBeatIndex, std::int64_t totalBeats);
    void setCommandsAvailable(bool available);

    // "At opening", or the beat number, "/" and the count as shown.
    QString positionText() const;
    // "At opening" or "Beat 1 of 12".
    QString positionAccessibleName() const;
    RemoteBarButton* backButton() const { return back_; }
    RemoteBarButton* goButton() const { return go_; }

private:
    void refresh();

    std::int64_t currentBeatIndex_ = -1;
    std::int64_t totalBeats_ = 0;
    bool commandsAvailable_ = false;
    Send send_;

    RemoteBarButton* back_ = nullptr;
    RemoteBarButton* go_ = nullptr;
    QFrame* position_ = nullptr;
    QLabel* opening_ = nullptr;
    QWidget* counter_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* total_ = nullptr;
};

}  // namespace vesk
