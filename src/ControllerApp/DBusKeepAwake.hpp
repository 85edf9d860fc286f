#pragma once

#include "RemoteSurfaceModel/Model/ControllerActivityAssertion.hpp"

#include <QDBusConnection>

#include <functional>
#include <memory>
#include <string>

namespace vesk {

// The keep-awake activities on a Linux desktop. The connection activity is a
// logind idle inhibitor ("block" mode, held as long as its file descriptor is
// open), or, where logind does not answer, a screen-saver inhibition; the
// display activity is a screen-saver inhibition. Every bus call is
// asynchronous: a begin hands back its token at once and the token takes the
// bus's answer when it comes, so the main thread never waits on the bus. A
// token ended before its answer came releases what the answer brings.
//
// A begin that fails still yields a token, so the model does not ask the bus
// again for every publish; what failed is said once per run to `diagnose`.
// Main thread only.
class DBusKeepAwake : public std::enable_shared_from_this<DBusKeepAwake> {
public:
    using Diagnose = std::function<void(const std::string&)>;

    static constexpr const char* applicationName = "VeskController";
    static constexpr const char* failureSentence =
        "The computer could not be kept awake: neither logind nor the screen saver accepted an inhibitor.";
    static constexpr const char* displayFailureSentence =
        "The display could not be kept on: the screen saver did not accept an inhibitor.";

    static std::shared_ptr<DBusKeepAwake> make(QDBusConnection systemBus, QDBusConnection sessionBus,
                                               Diagnose diagnose);
    // The system's own buses.
    static std::shared_ptr<DBusKeepAwake> makeLive(Diagnose diagnose);

    // The four operations of the model's assertion, holding this object.
    ControllerActivityAssertion::Operations operations();

    ControllerActivityAssertion::Token beginConnection();
    ControllerActivityAssertion::Token beginDisplay();
    void end(const ControllerActivityAssertion::Token& token);

    class Hold;

private:
    struct MadeByMake {};

public:
    DBusKeepAwake(MadeByMake, QDBusConnection systemBus, QDBusConnection sessionBus, Diagnose diagnose);

private:
    void inhibitScreenSaver(const std::shared_ptr<Hold>& hold, const char* reason, const char* failure);
    void sayOnce(const char* sentence);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    Diagnose diagnose_;
    bool said_ = false;
};

}  // namespace vesk
