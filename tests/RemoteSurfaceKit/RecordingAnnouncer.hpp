#pragma once

#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"

#include <QString>

#include <string>
#include <vector>

namespace vesk::testing {

// Writes down what would be spoken, and how urgently. One type for every widget
// test: the test executable links them all, so two recorders of one name would
// be one class with two layouts.
class RecordingAnnouncer final : public RemoteAnnouncer {
public:
    RecordingAnnouncer() : said(own_) {}
    // Writes into the caller's list instead.
    explicit RecordingAnnouncer(std::vector<std::string>& into) : said(into) {}
    RecordingAnnouncer(const RecordingAnnouncer&) = delete;
    RecordingAnnouncer& operator=(const RecordingAnnouncer&) = delete;

    void announce(const QString& text, Priority priority) override {
        said.push_back(text.toStdString());
        priorities.push_back(priority);
    }

private:
    std::vector<std::string> own_;

public:
    std::vector<std::string>& said;
    std::vector<Priority> priorities;
};

}  // namespace vesk::testing
