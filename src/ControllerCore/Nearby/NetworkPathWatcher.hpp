#pragma once

#include "ControllerCore/Nearby/NetworkPathTable.hpp"
#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class QSocketNotifier;

namespace vesk {

// Tells its owner, on the Qt main thread, whenever the kernel reports a change
// of links, addresses or routes: whether the path is usable and its signature
// (see NetworkPathTable). It keeps no history and reports every update, also
// one that changes nothing; comparing is the owner's business.
//
// Notifications only say that something changed; the state itself always comes
// from a fresh dump of links, addresses and routes, because the kernel drops
// IPv4 routes without a word when their interface goes down.
class NetworkPathWatcher {
public:
    using ChangeHandler = std::function<void(bool usable, const std::vector<std::string>& signature)>;

    explicit NetworkPathWatcher(ChangeHandler onChange);
    ~NetworkPathWatcher();
    NetworkPathWatcher(const NetworkPathWatcher&) = delete;
    NetworkPathWatcher& operator=(const NetworkPathWatcher&) = delete;

    // Opens the rtnetlink sockets and asks for the first dump; the first report
    // follows from the event loop. Call on the main thread.
    Expected<void, std::error_code> start();
    // No report arrives after this, not even one already on its way.
    void stop();

    // Whether sysfs shows the interface as an 802.11 device.
    static bool isWirelessInterface(const std::string& name);

private:
    enum class DumpStage { idle, links, addresses, routes };

    void readEvents();
    void readDump();
    void requestDump();
    void startDump();
    void requestStage(DumpStage stage);
    void failDump(const char* what);
    void deliver(NetworkPathReport report);

    ChangeHandler onChange_;
    int eventSocket_ = -1;
    int dumpSocket_ = -1;
    std::unique_ptr<QSocketNotifier> eventNotifier_;
    std::unique_ptr<QSocketNotifier> dumpNotifier_;
    std::uint32_t sequence_ = 0;
    DumpStage stage_ = DumpStage::idle;
    bool dumpInterrupted_ = false;
    bool dumpAgain_ = false;
    int failedDumps_ = 0;
    NetworkPathTable dumping_;
    Bytes buffer_;
    // Reports travel through the event loop; they are dropped once this goes.
    std::shared_ptr<bool> alive_;
};

}  // namespace vesk
