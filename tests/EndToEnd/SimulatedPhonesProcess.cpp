#include "EndToEnd/SimulatedPhonesProcess.hpp"

#include "support/QtWait.hpp"

#include <QStringList>

#include <algorithm>
#include <iostream>

namespace vesk::testing {

std::unique_ptr<SimulatedPhonesProcess> SimulatedPhonesProcess::start(const std::string& program, int count,
                                                                      std::chrono::milliseconds deadline) {
    std::unique_ptr<SimulatedPhonesProcess> phones(new SimulatedPhonesProcess);
    QProcess& process = phones->process_;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString::fromStdString(program), {QString::number(count)});
    SimulatedPhonesProcess* raw = phones.get();
    const bool ready = waitUntil(
        [&] {
            raw->readLines();
            return !raw->phones_.empty() || process.state() == QProcess::NotRunning;
        },
        deadline);
    if (!ready || raw->phones_.empty()) {
        std::cerr << "simulated-phones did not publish its phones (" << process.errorString().toStdString() << ")\n";
        return nullptr;
    }
    return phones;
}

SimulatedPhonesProcess::~SimulatedPhonesProcess() {
    process_.terminate();
    if (!process_.waitForFinished(10'000)) process_.kill();
    process_.waitForFinished(5'000);
}

void SimulatedPhonesProcess::readLines() {
    const QByteArray chunk = process_.readAllStandardOutput();
    pending_.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        nlohmann::json line = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
        pending_.erase(0, end + 1);
        if (line.is_discarded()) continue;
        if (line.value("event", "") == "ready") {
            for (const auto& phone : line["phones"]) phones_.push_back(phone);
        } else {
            lines_.push_back(std::move(line));
        }
    }
}

std::vector<nlohmann::json> SimulatedPhonesProcess::commands(const std::string& deviceID) {
    readLines();
    std::vector<nlohmann::json> frames;
    for (const auto& line : lines_) {
        if (line.value("event", "") == "command" && line.value("deviceId", "") == deviceID) {
            frames.push_back(line["frame"]);
        }
    }
    return frames;
}

std::size_t SimulatedPhonesProcess::commandCount(const std::string& deviceID, const std::string& kind) {
    const std::vector<nlohmann::json> frames = commands(deviceID);
    return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [&](const nlohmann::json& frame) {
        const auto command = frame.find("command");
        return command != frame.end() && command->is_object() && command->value("kind", "") == kind;
    }));
}

}  // namespace vesk::testing
