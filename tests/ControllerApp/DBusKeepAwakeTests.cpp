#include "ControllerApp/DBusKeepAwake.hpp"

#include "support/ProgramRun.hpp"
#include "support/QtWait.hpp"
#include "support/TemporaryFolder.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// A bus of the test's own: the keep-awake calls never reach the machine's buses.
class DBusKeepAwakePrivateBus {
public:
    DBusKeepAwakePrivateBus() {
        const std::filesystem::path config = folder_.path() / "bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << folder_.path().string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n";
        const ProgramRun run = ProgramRun::run(
            {"dbus-daemon", "--config-file=" + config.string(), "--fork", "--print-address=1", "--print-pid=1"});
        std::istringstream lines(run.standardOutput);
        std::string pid;
        std::getline(lines, address_);
        std::getline(lines, pid);
        if (run.exitStatus == 0 && !pid.empty()) pid_ = std::stoi(pid);
        // Both buses are this one, for anything that looks them up by name.
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~DBusKeepAwakePrivateBus() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }

    bool running() const { return pid_ > 0 && !address_.empty(); }
    QString address() const { return QString::fromStdString(address_); }

private:
    TemporaryFolder folder_;
    std::string address_;
    int pid_ = -1;
};

// logind's inhibitor call: hands out the write end of a pipe and keeps the
// read end, which reads end-of-file once every copy of the descriptor is closed.
class DBusKeepAwakeFakeLogin final : public QDBusVirtualObject {
public:
    ~DBusKeepAwakeFakeLogin() override {
        for (const int fd : readEnds) close(fd);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Inhibit") return false;
        QStringList call;
        for (const QVariant& argument : message.arguments()) call << argument.toString();
        calls << call;
        int ends[2];
        if (pipe(ends) != 0) return false;
        readEnds.push_back(ends[0]);
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        close(ends[1]);
        return true;
    }
    // The inhibitor's descriptor was closed everywhere.
    bool released(std::size_t index) const {
        pollfd fd{readEnds.at(index), POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) return false;
        char byte;
        return (fd.revents & POLLHUP) != 0 || read(readEnds.at(index), &byte, 1) == 0;
    }

    QList<QStringList> calls;
    std::vector<int> readEnds;
};

class DBusKeepAwakeFakeScreenSaver final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == "Inhibit") {
            QStringList call;
            for (const QVariant& argument : message.arguments()) call << argument.toString();
            inhibits << call;
            connection.send(message.createReply(QVariant::fromValue(quint32(++lastCookie))));
            return true;
        }
        if (message.member() == "UnInhibit") {
            unInhibited << message.arguments().value(0).toUInt();
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    QList<QStringList> inhibits;
    QList<quint32> unInhibited;
    quint32 lastCookie = 40;
};

struct DBusKeepAwakeLive : ::testing::Test {
    DBusKeepAwakePrivateBus bus;
    DBusKeepAwakeFakeLogin login;
    DBusKeepAwakeFakeScreenSaver screenSaver;
    std::vector<std::string> diagnostics;
    std::shared_ptr<DBusKeepAwake> keepAwake;

    void SetUp() override { ASSERT_TRUE(bus.running()); }
    void TearDown() override {
        keepAwake.reset();
        for (const char* name : {"keep-awake-services", "keep-awake-system", "keep-awake-session"}) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    void offer(bool withLogin, bool withScreenSaver) {
        QDBusConnection services = QDBusConnection::connectToBus(bus.address(), "keep-awake-services");
        ASSERT_TRUE(services.isConnected());
        if (withLogin) {
            ASSERT_TRUE(services.registerService("org.freedesktop.login1"));
            ASSERT_TRUE(services.registerVirtualObject("/org/freedesktop/login1", &login));
        }
        if (withScreenSaver) {
            ASSERT_TRUE(services.registerService("org.freedesktop.ScreenSaver"));
            ASSERT_TRUE(services.registerVirtualObject("/org/freedesktop/ScreenSaver", &screenSaver));
        }
        keepAwake = DBusKeepAwake::make(QDBusConnection::connectToBus(bus.address(), "keep-awake-system"),
                                        QDBusConnection::connectToBus(bus.address(), "keep-awake-session"),
                                        [this](const std::string& line) { diagnostics.push_back(line); });
    }
};

TEST_F(DBusKeepAwakeLive, LogindHoldsTheConnectionAndTheScreenSaverTheDisplay) {
    offer(true, true);
    const auto connection = keepAwake->beginConnection();
    const auto display = keepAwake->beginDisplay();
    ASSERT_TRUE(connection && display);
    ASSERT_TRUE(waitUntil([&] { return login.calls.size() == 1 && screenSaver.inhibits.size() == 1; }, 5s));
    EXPECT_EQ(login.calls[0], (QStringList{"idle", "VeskController", "Keeping VeskPlayer devices connected", "block"}));
    EXPECT_EQ(screenSaver.inhibits[0],
              (QStringList{"VeskController", "Keeping the display awake while VeskPlayer devices are linked"}));
    // Held until ended: the inhibitor's descriptor stays open.
    waitUntil([] { return false; }, 50ms);
    EXPECT_FALSE(login.released(0));

    keepAwake->end(connection);
    EXPECT_TRUE(waitUntil([&] { return login.released(0); }, 5s));
    keepAwake->end(display);
    ASSERT_TRUE(waitUntil([&] { return screenSaver.unInhibited.size() == 1; }, 5s));
    EXPECT_EQ(screenSaver.unInhibited[0], screenSaver.lastCookie);

    // Ended before the bus answered: what the answer brings is given back at once.
    keepAwake->end(keepAwake->beginDisplay());
    keepAwake->end(keepAwake->beginConnection());
    ASSERT_TRUE(waitUntil([&] { return screenSaver.unInhibited.size() == 2 && login.calls.size() == 2; }, 5s));
    EXPECT_EQ(screenSaver.unInhibited[1], screenSaver.lastCookie);
    EXPECT_TRUE(waitUntil([&] { return login.released(1); }, 5s));
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(DBusKeepAwakeLive, WithoutLogindTheScreenSaverHoldsTheConnection) {
    offer(false, true);
    const auto connection = keepAwake->beginConnection();
    ASSERT_TRUE(waitUntil([&] { return screenSaver.inhibits.size() == 1; }, 5s));
    EXPECT_EQ(screenSaver.inhibits[0], (QStringList{"VeskController", "Keeping VeskPlayer devices connected"}));
    keepAwake->end(connection);
    ASSERT_TRUE(waitUntil([&] { return screenSaver.unInhibited.size() == 1; }, 5s));
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(DBusKeepAwakeLive, NothingToAskIsSaidOnceAndStillGivesTokens) {
    offer(false, false);
    const auto connection = keepAwake->beginConnection();
    const auto display = keepAwake->beginDisplay();
    EXPECT_TRUE(connection && display);
    ASSERT_TRUE(waitUntil([&] { return !diagnostics.empty(); }, 5s));
    keepAwake->beginConnection();
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(diagnostics.size(), 1u);
    keepAwake->end(connection);
    keepAwake->end(display);
}

}  // namespace
}  // namespace vesk
