/*
 * Turns Qt's aboutToQuit, SIGTERM and SIGINT into a single termination notice for subscribers. A
 * signal travels from the handler through a socket pair to a notifier on the event loop, which
 * calls quit; aboutToQuit then bumps a counter, and that change is what subscribers hear. The
 * sockets and the taken flag are shared by the whole process, so one instance at a time owns them
 * and gives them back in its destructor.
 */
#include "RemoteSurfaceModel/Model/RemoteApplicationTermination.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <csignal>

namespace vesk {
namespace {

// A signal handler may do next to nothing: it writes one byte to a socket
// whose other end the event loop watches, and the loop quits from there.
std::array<int, 2> signalSockets{-1, -1};
std::atomic<bool> signalsTaken{false};

extern "C" void writeSignalByte(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
}

}  // namespace

QtApplicationTermination::QtApplicationTermination() {
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this,
                [this] { terminations_.set(terminations_.value() + 1); });
    }
    // The exchange claims the signals in one step; a later instance returns here but still reports
    // aboutToQuit.
    if (signalsTaken.exchange(true)) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets.data()) != 0) {
        // The claim is given back, so another instance may try again.
        signalsTaken = false;
        return;
    }
    ownsSignals_ = true;
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    signalNotifier_ = notifier;
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char bytes[16];
        // Emptying the non-blocking socket merges several signals into one quit; the read ends the
        // loop once nothing is left.
        while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

QtApplicationTermination::~QtApplicationTermination() {
    if (!ownsSignals_) return;
    struct sigaction action {};
    // Default handling returns before the sockets close, so a new signal cannot write to a closed
    // descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    delete signalNotifier_;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets = {-1, -1};
    signalsTaken = false;
}

RemoteApplicationTermination::Subscription QtApplicationTermination::subscribeToWillTerminate(
    std::function<void()> handler) {
    return terminations_.subscribe([handler = std::move(handler)](const std::uint64_t&) { handler(); });
}

}  // namespace vesk
