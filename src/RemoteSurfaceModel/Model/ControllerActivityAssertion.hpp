#pragma once

#include "ControllerCore/Engine/PhoneSnapshotList.hpp"
#include "ControllerCore/Engine/RelayRoomSnapshot.hpp"

#include <functional>
#include <memory>

namespace vesk {

// Whether the computer must stay awake, and its display on, for what the
// engine publishes.
namespace ControllerActivityPolicy {

// A phone connecting, syncing, connected, not responding or reconnecting.
bool isActive(const PhoneLinkStatus& status);
// Any phone active; else a relay room with a code, ending, or claiming,
// connecting, open or reconnecting.
bool keepsConnected(const PhoneSnapshotList& phones, const RelayRoomSnapshot& room);
// Any phone active; the relay room is not consulted.
bool keepsDisplayAwake(const PhoneSnapshotList& phones);

}  // namespace ControllerActivityPolicy

// The two keep-awake activities the model holds: the connection activity
// (no idle sleep while devices are linked or a room lives) and the display
// activity (the screen stays on while devices are linked). Each is begun at
// most once and ended at most once per holding, whatever the number of
// applies. Main thread only.
class ControllerActivityAssertion {
public:
    // Whatever the system hands back for one held activity; ending takes it back.
    using Token = std::shared_ptr<void>;
    struct Operations {
        std::function<Token()> begin;
        std::function<void(Token)> end;
        std::function<Token()> beginDisplay;
        std::function<void(Token)> endDisplay;
    };

    static constexpr const char* connectionActivityReason = "Keeping VeskPlayer devices connected";
    static constexpr const char* displayActivityReason =
        "Keeping the display awake while VeskPlayer devices are linked";

    explicit ControllerActivityAssertion(Operations operations) : operations_(std::move(operations)) {}
    // Held tokens are let go of without the end operations.
    ~ControllerActivityAssertion() = default;
    ControllerActivityAssertion(const ControllerActivityAssertion&) = delete;
    ControllerActivityAssertion& operator=(const ControllerActivityAssertion&) = delete;

    void setConnectionActivity(bool hold) { set(hold, token_, operations_.begin, operations_.end); }
    void setDisplayActivity(bool hold) { set(hold, displayToken_, operations_.beginDisplay, operations_.endDisplay); }
    // The connection activity first, then the display activity.
    void apply(const PhoneSnapshotList& phones, const RelayRoomSnapshot& room) {
        setConnectionActivity(ControllerActivityPolicy::keepsConnected(phones, room));
        setDisplayActivity(ControllerActivityPolicy::keepsDisplayAwake(phones));
    }
    bool isHoldingConnection() const { return token_ != nullptr; }
    bool isHoldingDisplay() const { return displayToken_ != nullptr; }

private:
    static void set(bool hold, Token& token, const std::function<Token()>& begin,
                    const std::function<void(Token)>& end) {
        if (hold == (token != nullptr)) return;
        if (hold) {
            token = begin();
            // A begin that hands back nothing still counts as held: applies
            // must not ask the system again for every publish.
            if (!token) token = std::make_shared<int>(0);
            return;
        }
        // Forgotten first, so that an end that re-enters sees it released.
        Token released = std::move(token);
        token = nullptr;
        end(std::move(released));
    }

    Operations operations_;
    Token token_;
    Token displayToken_;
};

}  // namespace vesk
