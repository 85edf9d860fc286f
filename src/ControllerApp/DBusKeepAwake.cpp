#include "ControllerApp/DBusKeepAwake.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>

#include <optional>
#include <utility>

namespace vesk {
namespace {

// Which bus refused, and why, only when asked for (QT_LOGGING_RULES): a session without logind or a screen saver
// refuses every time, and its one plain sentence (sayOnce) is all the operator needs.
Q_LOGGING_CATEGORY(DBusKeepAwakeLog, "com.trellimond.veskcontroller.KeepAwake", QtInfoMsg)

constexpr const char* DBusKeepAwakeLoginService = "org.freedesktop.login1";
constexpr const char* DBusKeepAwakeLoginPath = "/org/freedesktop/login1";
constexpr const char* DBusKeepAwakeLoginInterface = "org.freedesktop.login1.Manager";
constexpr const char* DBusKeepAwakeScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* DBusKeepAwakeScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* DBusKeepAwakeScreenSaverInterface = "org.freedesktop.ScreenSaver";

// Runs `done` with the finished call, once, on the connection's thread.
void DBusKeepAwakeWhenFinished(const QDBusPendingCall& call, std::function<void(QDBusPendingCallWatcher&)> done) {
    auto* watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         done(*finished);
                     });
}

void DBusKeepAwakeUnInhibit(QDBusConnection& bus, quint32 cookie) {
    QDBusMessage message = QDBusMessage::createMethodCall(DBusKeepAwakeScreenSaverService, DBusKeepAwakeScreenSaverPath,
                                                          DBusKeepAwakeScreenSaverInterface, "UnInhibit");
    message << cookie;
    // Nobody waits for the answer: an inhibition the screen saver lost is ended anyway.
    bus.asyncCall(message);
}

}  // namespace

// One held activity: what the bus handed back, once it has answered.
class DBusKeepAwake::Hold {
public:
    explicit Hold(QDBusConnection sessionBus) : sessionBus_(std::move(sessionBus)) {}
    // Let go without ending: an inhibitor's descriptor closes with it.
    ~Hold() = default;

    bool ended() const { return ended_; }
    void takeDescriptor(QDBusUnixFileDescriptor descriptor) {
        if (ended_) return;  // closed as it goes out of scope
        descriptor_ = std::move(descriptor);
    }
    void takeCookie(quint32 cookie) {
        if (ended_) {
            DBusKeepAwakeUnInhibit(sessionBus_, cookie);
            return;
        }
        cookie_ = cookie;
    }
    void end() {
        ended_ = true;
        descriptor_ = QDBusUnixFileDescriptor();
        if (cookie_) DBusKeepAwakeUnInhibit(sessionBus_, *std::exchange(cookie_, std::nullopt));
    }

private:
    QDBusConnection sessionBus_;
    QDBusUnixFileDescriptor descriptor_;
    std::optional<quint32> cookie_;
    bool ended_ = false;
};

std::shared_ptr<DBusKeepAwake> DBusKeepAwake::make(QDBusConnection systemBus, QDBusConnection sessionBus,
                                                   Diagnose diagnose) {
    return std::make_shared<DBusKeepAwake>(MadeByMake{}, std::move(systemBus), std::move(sessionBus),
                                           std::move(diagnose));
}

std::shared_ptr<DBusKeepAwake> DBusKeepAwake::makeLive(Diagnose diagnose) {
    return make(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), std::move(diagnose));
}

DBusKeepAwake::DBusKeepAwake(MadeByMake, QDBusConnection systemBus, QDBusConnection sessionBus, Diagnose diagnose)
    : systemBus_(std::move(systemBus)), sessionBus_(std::move(sessionBus)), diagnose_(std::move(diagnose)) {}

ControllerActivityAssertion::Operations DBusKeepAwake::operations() {
    const std::shared_ptr<DBusKeepAwake> self = shared_from_this();
    return ControllerActivityAssertion::Operations{
        .begin = [self] { return self->beginConnection(); },
        .end = [self](const ControllerActivityAssertion::Token& token) { self->end(token); },
        .beginDisplay = [self] { return self->beginDisplay(); },
        .endDisplay = [self](const ControllerActivityAssertion::Token& token) { self->end(token); },
    };
}

ControllerActivityAssertion::Token DBusKeepAwake::beginConnection() {
    auto hold = std::make_shared<Hold>(sessionBus_);
    QDBusMessage message = QDBusMessage::createMethodCall(DBusKeepAwakeLoginService, DBusKeepAwakeLoginPath,
                                                          DBusKeepAwakeLoginInterface, "Inhibit");
    message << QString("idle") << QString(applicationName)
            << QString(ControllerActivityAssertion::connectionActivityReason) << QString("block");
    DBusKeepAwakeWhenFinished(
        systemBus_.asyncCall(message),
        [weakSelf = weak_from_this(), weakHold = std::weak_ptr<Hold>(hold)](QDBusPendingCallWatcher& call) {
            const std::shared_ptr<Hold> hold = weakHold.lock();
            const std::shared_ptr<DBusKeepAwake> self = weakSelf.lock();
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = call;
            if (!reply.isError()) {
                if (hold) hold->takeDescriptor(reply.value());
                return;
            }
            qCDebug(DBusKeepAwakeLog) << "logind did not take the idle inhibitor:" << reply.error().name();
            if (self && hold && !hold->ended()) {
                self->inhibitScreenSaver(hold, ControllerActivityAssertion::connectionActivityReason, failureSentence);
            }
        });
    return hold;
}

ControllerActivityAssertion::Token DBusKeepAwake::beginDisplay() {
    auto hold = std::make_shared<Hold>(sessionBus_);
    inhibitScreenSaver(hold, ControllerActivityAssertion::displayActivityReason, displayFailureSentence);
    return hold;
}

void DBusKeepAwake::inhibitScreenSaver(const std::shared_ptr<Hold>& hold, const char* reason, const char* failure) {
    QDBusMessage message = QDBusMessage::createMethodCall(DBusKeepAwakeScreenSaverService, DBusKeepAwakeScreenSaverPath,
                                                          DBusKeepAwakeScreenSaverInterface, "Inhibit");
    message << QString(applicationName) << QString(reason);
    DBusKeepAwakeWhenFinished(
        sessionBus_.asyncCall(message), [weakSelf = weak_from_this(), weakHold = std::weak_ptr<Hold>(hold), failure,
                                         bus = sessionBus_](QDBusPendingCallWatcher& call) mutable {
            const QDBusPendingReply<quint32> reply = call;
            if (!reply.isError()) {
                if (const std::shared_ptr<Hold> hold = weakHold.lock()) {
                    hold->takeCookie(reply.value());
                } else {
                    // The token was let go of while the call was out: nothing would ever end it.
                    DBusKeepAwakeUnInhibit(bus, reply.value());
                }
                return;
            }
            qCDebug(DBusKeepAwakeLog) << "the screen saver did not take the inhibitor:" << reply.error().name();
            if (const std::shared_ptr<DBusKeepAwake> self = weakSelf.lock()) self->sayOnce(failure);
        });
}

void DBusKeepAwake::end(const ControllerActivityAssertion::Token& token) {
    if (auto* hold = static_cast<Hold*>(token.get())) hold->end();
}

void DBusKeepAwake::sayOnce(const char* sentence) {
    if (std::exchange(said_, true)) return;
    qCWarning(DBusKeepAwakeLog) << sentence;
    if (diagnose_) diagnose_(sentence);
}

}  // namespace vesk
