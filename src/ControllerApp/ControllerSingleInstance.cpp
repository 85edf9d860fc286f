/*
 * Keeps the application to one instance per folder and turns termination signals into an ordinary
 * quit. claim() tries a lock file: the winner clears any old socket and listens, while a loser
 * connects to that socket, writes a short request and reports handedOver. On the first instance an
 * arriving request runs the activate callback from the event loop. The signal part is separate and
 * shares a file-level socket pair between the handler, which writes, and a notifier, which reads
 * and quits.
 */
#include "ControllerApp/ControllerSingleInstance.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace vesk {
namespace {

constexpr const char* instanceLockName = "VeskController.lock";
constexpr const char* instanceSocketName = "VeskController.socket";
constexpr QByteArrayView showRequest = "show\n";

// The running instance may still be starting (lock taken, socket not yet
// listening): the later launch retries for this long.
constexpr int handOverDeadlineMilliseconds = 5000;

// Retries with a fresh socket, pausing 20 ms between attempts, until one connects. Connecting and
// writing share one 5000 ms budget: if the connection is made after 4200 ms, the write may wait at
// most 800 ms. True means the request was written, not that a window was shown.
bool askRunningInstance(const QString& socketPath) {
    QDeadlineTimer deadline(handOverDeadlineMilliseconds);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(showRequest.data(), showRequest.size());
            if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
                return false;
            }
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
            return true;
        }
        // Not listening yet: the running instance is still starting.
        QThread::msleep(20);
    }
    return false;
}

std::array<int, 2> quitSignalPipe{-1, -1};

void writeQuitSignal(int) {
    const char byte = 1;
    // Nothing to do when the pipe is full: a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(quitSignalPipe[1], &byte, 1);
}

}  // namespace

ControllerSingleInstance::ControllerSingleInstance(std::unique_ptr<QLockFile> lock, std::function<void()> activate)
    : lock_(std::move(lock)), server_(new QLocalServer(this)), activate_(std::move(activate)) {
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one request exists; anything else is read and ignored.
                const QByteArray request = socket->readAll();
                if (request.contains("show") && activate_) activate_();
            });
        }
    });
}

ControllerSingleInstance::~ControllerSingleInstance() {
    // Closes before unlocking: closing removes the socket file, and once the lock is free a new
    // instance may already have created its own at that path.
    server_->close();
    lock_->unlock();
}

QString ControllerSingleInstance::standardFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
}

ControllerSingleInstance::Claim ControllerSingleInstance::claim(const QString& folder, std::function<void()> activate) {
    Claim claim;
    QDir().mkpath(folder);
    const QString socketPath = QDir(folder).filePath(QString::fromUtf8(instanceSocketName));
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QString::fromUtf8(instanceLockName)));
    // A lock left by a process that is gone is taken over (QLockFile checks the holder's process id).
    lock->setStaleLockTime(0);
    // Zero means one attempt without waiting. Only LockFailedError says another process holds the
    // lock; other errors, such as a folder without write permission, are reported as failures.
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError) {
            claim.failure = QStringLiteral("VeskController cannot write its lock file in %1.").arg(folder);
            return claim;
        }
        if (askRunningInstance(socketPath)) {
            claim.outcome = Outcome::handedOver;
        } else {
            claim.failure = QStringLiteral("VeskController is already running but did not answer.");
        }
        return claim;
    }
    std::unique_ptr<ControllerSingleInstance> instance(
        new ControllerSingleInstance(std::move(lock), std::move(activate)));
    // Holding the lock means no other instance listens: a socket file left behind is stale.
    QLocalServer::removeServer(socketPath);
    // Has to be set before listen(), which applies it to the socket file.
    instance->server_->setSocketOptions(QLocalServer::UserAccessOption);
    // On failure the local instance is destroyed on return, which releases the lock for a later
    // launch.
    if (!instance->server_->listen(socketPath)) {
        claim.failure = QStringLiteral("VeskController cannot listen on %1.").arg(socketPath);
        return claim;
    }
    claim.outcome = Outcome::first;
    claim.instance = std::move(instance);
    return claim;
}

void installControllerQuitSignals() {
    if (quitSignalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, quitSignalPipe.data()) != 0) return;
    auto* notifier = new QSocketNotifier(quitSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        // Empties the non-blocking socket so that the notifier does not fire again for the same
        // bytes; several quick signals become one quit.
        while (::read(quitSignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = writeQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Handlers go in last, when the pair is open and watched; had socketpair failed, both signals
    // would keep their previous behaviour.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace vesk
