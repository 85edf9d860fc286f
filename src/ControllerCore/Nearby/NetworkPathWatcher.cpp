#include "ControllerCore/Nearby/NetworkPathWatcher.hpp"

#include "ControllerCore/MainThread.hpp"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

namespace vesk {

namespace {

Q_LOGGING_CATEGORY(pathLog, "com.trellimond.controllercore.NetworkPathWatcher")

constexpr std::size_t datagramBufferSize = 64 * 1024;
// Bounds the work of one wake-up so that a burst cannot hold the event loop;
// the notifier fires again while data is left.
constexpr int datagramsPerWake = 64;
// A dump that fails this many times in a row is tried again only on the next
// change notification.
constexpr int retriedDumps = 3;
constexpr int eventBufferBytes = 1 << 20;
constexpr unsigned eventGroups =
    RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;

std::error_code lastError() {
    return {errno, std::system_category()};
}

Expected<int, std::error_code> openSocket(unsigned groups) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return Unexpected(lastError());
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
        const auto error = lastError();
        ::close(fd);
        return Unexpected(error);
    }
    return fd;
}

enum class Receive { datagram, empty, overrun, foreign, failed };

struct Received {
    Receive kind;
    std::size_t size = 0;
};

Received receive(int fd, Bytes& buffer) {
    sockaddr_nl sender{};
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t got;
    do {
        got = ::recvmsg(fd, &message, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {Receive::empty};
        if (errno == ENOBUFS) return {Receive::overrun};
        return {Receive::failed};
    }
    if ((message.msg_flags & MSG_TRUNC) != 0) return {Receive::overrun};
    // Only the kernel speaks on these sockets.
    if (message.msg_namelen != sizeof sender || sender.nl_family != AF_NETLINK || sender.nl_pid != 0) {
        return {Receive::foreign};
    }
    return {Receive::datagram, static_cast<std::size_t>(got)};
}

const char* describeError(int negativeErrno) {
    if (negativeErrno >= 0 || negativeErrno == std::numeric_limits<int>::min()) return "unknown error";
    return std::strerror(-negativeErrno);
}

Bytes dumpRequest(std::uint16_t type, std::uint32_t sequence) {
    std::size_t bodySize = sizeof(rtmsg);
    if (type == RTM_GETLINK) bodySize = sizeof(ifinfomsg);
    if (type == RTM_GETADDR) bodySize = sizeof(ifaddrmsg);
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(bodySize);
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header.nlmsg_seq = sequence;
    // A zero body asks for every family.
    Bytes request(NLMSG_SPACE(bodySize), 0);
    std::memcpy(request.data(), &header, sizeof header);
    return request;
}

}  // namespace

NetworkPathWatcher::NetworkPathWatcher(ChangeHandler onChange) : onChange_(std::move(onChange)) {}

NetworkPathWatcher::~NetworkPathWatcher() {
    stop();
}

Expected<void, std::error_code> NetworkPathWatcher::start() {
    stop();
    // Subscribe before the first dump, so that no change falls between the two.
    auto events = openSocket(eventGroups);
    if (!events) return Unexpected(events.error());
    eventSocket_ = *events;
    // A larger buffer makes overruns rarer; an overrun only costs a fresh dump.
    ::setsockopt(eventSocket_, SOL_SOCKET, SO_RCVBUF, &eventBufferBytes, sizeof eventBufferBytes);
    auto dump = openSocket(0);
    if (!dump) {
        stop();
        return Unexpected(dump.error());
    }
    dumpSocket_ = *dump;

    buffer_.resize(datagramBufferSize);
    alive_ = std::make_shared<bool>(true);
    eventNotifier_ = std::make_unique<QSocketNotifier>(eventSocket_, QSocketNotifier::Read);
    QObject::connect(eventNotifier_.get(), &QSocketNotifier::activated, eventNotifier_.get(), [this] { readEvents(); });
    dumpNotifier_ = std::make_unique<QSocketNotifier>(dumpSocket_, QSocketNotifier::Read);
    QObject::connect(dumpNotifier_.get(), &QSocketNotifier::activated, dumpNotifier_.get(), [this] { readDump(); });
    startDump();
    return {};
}

void NetworkPathWatcher::stop() {
    alive_.reset();
    eventNotifier_.reset();
    dumpNotifier_.reset();
    for (int* fd : {&eventSocket_, &dumpSocket_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    stage_ = DumpStage::idle;
    dumpAgain_ = false;
    failedDumps_ = 0;
    dumping_ = {};
}

bool NetworkPathWatcher::isWirelessInterface(const std::string& name) {
    // The name comes from the kernel, which allows none of these; it forms a
    // path, so check anyway.
    if (name.empty() || name.size() > 15 || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path("/sys/class/net") / name;
    std::error_code ignored;
    return std::filesystem::exists(folder / "wireless", ignored) ||
           std::filesystem::exists(folder / "phy80211", ignored);
}

void NetworkPathWatcher::readEvents() {
    bool changed = false;
    for (int i = 0; i < datagramsPerWake; ++i) {
        const auto received = receive(eventSocket_, buffer_);
        if (received.kind == Receive::empty) break;
        if (received.kind == Receive::foreign) continue;
        if (received.kind == Receive::failed) {
            qCWarning(pathLog) << "Stopped following network changes:" << std::strerror(errno);
            eventNotifier_->setEnabled(false);
            break;
        }
        // Every datagram on this socket is a change of links, addresses or
        // routes; an overrun means some were lost. Either way, look again.
        changed = true;
    }
    if (changed) requestDump();
}

void NetworkPathWatcher::readDump() {
    for (int i = 0; i < datagramsPerWake && dumpSocket_ >= 0; ++i) {
        const auto received = receive(dumpSocket_, buffer_);
        if (received.kind == Receive::empty) return;
        // Nothing is expected while no dump runs; what comes is drained.
        if (received.kind == Receive::foreign || stage_ == DumpStage::idle) continue;
        if (received.kind == Receive::overrun) return failDump("a reply was cut short");
        if (received.kind == Receive::failed) return failDump(std::strerror(errno));
        const auto messages = NetlinkMessage::parseDatagram(ByteView(buffer_.data(), received.size));
        if (!messages) return failDump("a reply could not be read");
        for (const auto& message : *messages) {
            // Left over from a request given up on.
            if (message.header.sequence != sequence_) continue;
            if ((message.header.flags & NLM_F_DUMP_INTR) != 0) dumpInterrupted_ = true;
            if (const auto* error = std::get_if<NetlinkError>(&message.body)) {
                if (error->code != 0) return failDump(describeError(error->code));
                continue;
            }
            if (!std::holds_alternative<NetlinkDone>(message.body)) {
                dumping_.apply(message);
                continue;
            }
            if (stage_ == DumpStage::links) {
                requestStage(DumpStage::addresses);
            } else if (stage_ == DumpStage::addresses) {
                requestStage(DumpStage::routes);
            } else {
                stage_ = DumpStage::idle;
                // The tables changed while they were read: what came is not one state.
                if (dumpInterrupted_) return startDump();
                failedDumps_ = 0;
                auto report = dumping_.report(isWirelessInterface);
                dumping_ = {};
                if (dumpAgain_) startDump();
                return deliver(std::move(report));
            }
        }
    }
}

void NetworkPathWatcher::requestDump() {
    if (stage_ != DumpStage::idle) {
        dumpAgain_ = true;
        return;
    }
    startDump();
}

void NetworkPathWatcher::startDump() {
    dumpAgain_ = false;
    dumpInterrupted_ = false;
    dumping_ = {};
    if (dumpSocket_ < 0) {
        auto dump = openSocket(0);
        if (!dump) {
            qCWarning(pathLog) << "Could not read the network state:" << QString::fromStdString(dump.error().message());
            return;
        }
        dumpSocket_ = *dump;
        dumpNotifier_->setSocket(dumpSocket_);
        dumpNotifier_->setEnabled(true);
    }
    requestStage(DumpStage::links);
}

void NetworkPathWatcher::requestStage(DumpStage stage) {
    std::uint16_t type = RTM_GETLINK;
    if (stage == DumpStage::addresses) type = RTM_GETADDR;
    if (stage == DumpStage::routes) type = RTM_GETROUTE;
    const auto request = dumpRequest(type, ++sequence_);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const auto sent = ::sendto(dumpSocket_, request.data(), request.size(), 0,
                               reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    if (sent != static_cast<ssize_t>(request.size())) return failDump(std::strerror(errno));
    stage_ = stage;
}

void NetworkPathWatcher::failDump(const char* what) {
    qCWarning(pathLog) << "Reading the network state failed:" << what;
    stage_ = DumpStage::idle;
    // The kernel may still be running the broken dump, and a socket runs one
    // dump at a time: the next try gets a fresh socket.
    dumpNotifier_->setEnabled(false);
    if (dumpSocket_ >= 0) ::close(dumpSocket_);
    dumpSocket_ = -1;
    if (++failedDumps_ < retriedDumps) startDump();
}

void NetworkPathWatcher::deliver(NetworkPathReport report) {
    std::weak_ptr<bool> alive = alive_;
    postQueued(QCoreApplication::instance(), [this, alive, report = std::move(report)] {
        if (!alive.lock()) return;
        // The owner may end this watcher from its handler.
        const auto handler = onChange_;
        if (handler) handler(report.usable, report.signature);
    });
}

}  // namespace vesk
