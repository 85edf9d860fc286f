#pragma once

#include <QProcess>

#include <chrono>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vesk::testing {

// The simulated-phones program, run beside the application under test: it
// publishes the phones on the run's private Avahi, and its JSON lines tell the
// test which commands reached which phone.
class SimulatedPhonesProcess {
public:
    // Null after reporting why when the phones were not published before the deadline.
    static std::unique_ptr<SimulatedPhonesProcess> start(const std::string& program, int count,
                                                         std::chrono::milliseconds deadline);
    ~SimulatedPhonesProcess();

    // As published: device id and display name, in order.
    const std::vector<nlohmann::json>& phones() const { return phones_; }
    // The command frames each phone read so far, in order.
    std::vector<nlohmann::json> commands(const std::string& deviceID);
    // How many commands of that kind ("go", "streamStart", …) the phone read.
    std::size_t commandCount(const std::string& deviceID, const std::string& kind);

private:
    SimulatedPhonesProcess() = default;
    void readLines();

    QProcess process_;
    std::string pending_;
    std::vector<nlohmann::json> phones_;
    std::vector<nlohmann::json> lines_;
};

}  // namespace vesk::testing
