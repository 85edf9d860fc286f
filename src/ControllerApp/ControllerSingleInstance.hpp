#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include <functional>
#include <memory>
#endif

class QLocalServer;
class QLockFile;

namespace vesk {

// One running application per user session. The first launch holds a lock
// file and listens on a local socket beside it; a later launch finds the lock
// taken, asks the running one over that socket to show its main window, and
// ends. Both live in the user's runtime folder.
class ControllerSingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Outcome { first, handedOver, failed };

    struct Claim {
        Outcome outcome = Outcome::failed;
        // Held by the first instance for the life of the process.
        std::unique_ptr<ControllerSingleInstance> instance;
        // Why it failed, one sentence.
        QString failure;
    };

    // `folder` holds the lock and the socket; `activate` runs on the first
    // instance each time a later launch asks for the window.
    static Claim claim(const QString& folder, std::function<void()> activate);
    // The user's runtime folder (XDG_RUNTIME_DIR), else the temporary folder.
    static QString standardFolder();

    ~ControllerSingleInstance() override;

private:
    ControllerSingleInstance(std::unique_ptr<QLockFile> lock, std::function<void()> activate);

    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_;
    std::function<void()> activate_;
};

// SIGTERM and SIGINT end the application through its ordinary quit (so
// aboutToQuit runs): the handler only writes to a pipe the event loop reads.
void installControllerQuitSignals();

}  // namespace vesk
