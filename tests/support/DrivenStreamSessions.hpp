#pragma once

// Real stream sessions that a view test drives into each state by hand: a
// link that records what the session asks of the phone, and one manual
// scheduler that is also the sessions' clock, so one advance moves both.

#include "Foundation/Scheduler.hpp"
#include "VideoMonitor/RemoteStreamSession.hpp"

#include <QImage>

#include <algorithm>

#include <map>
#include <memory>
#include <string>

namespace vesk::testing {

class DrivenStreamClock final : public ControllerClock {
public:
    explicit DrivenStreamClock(std::shared_ptr<ManualScheduler> scheduler) : scheduler_(std::move(scheduler)) {}
    ControllerInstant now() override { return ControllerInstant(scheduler_->now()); }

private:
    std::shared_ptr<ManualScheduler> scheduler_;
};

class DrivenStreamLink final : public RemoteStreamSessionLink {
public:
    void requestStart() override { ++starts; }
    void requestStop() override { ++stops; }
    bool connectReceiver() override {
        ++connects;
        return connectSucceeds;
    }
    void disconnectReceiver() override { ++disconnects; }

    bool connectSucceeds = true;
    int starts = 0;
    int stops = 0;
    int connects = 0;
    int disconnects = 0;
};

class DrivenStreamSessions {
public:
    using Kind = RemoteStreamSessionState::Kind;

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();

    // The session of a device id, made on first use, aimed at that id and stopped.
    std::shared_ptr<RemoteStreamSession> session(const std::string& id) {
        auto& entry = sessions_[id];
        if (!entry.session) {
            entry.link = std::make_shared<DrivenStreamLink>();
            entry.session = RemoteStreamSession::make(entry.link, std::make_shared<DrivenStreamClock>(scheduler),
                                                      scheduler, [] { return std::make_unique<VideoStreamDecoder>(); });
            entry.session->setTargetID(id);
        }
        return entry.session;
    }
    // Stops the device's session and forgets it, as the previews do when its
    // video ends: the next use makes a new one under the same id.
    void replace(const std::string& id) {
        const auto found = sessions_.find(id);
        if (found == sessions_.end()) return;
        found->second.session->stop();
        sessions_.erase(found);
    }
    DrivenStreamLink& link(const std::string& id) {
        session(id);
        return *sessions_[id].link;
    }

    // A phone-shaped test picture: grey bands, so a screenshot shows it.
    static QImage picture(int width = 270, int height = 585) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            const int level = 40 + (y * 160) / std::max(1, height);
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) line[x] = qRgb(level / 2, level, 90 + (x * 100) / std::max(1, width));
        }
        return image;
    }

    // A new picture of the stream now running.
    void deliver(const std::string& id, const QImage& image = picture()) {
        const auto s = session(id);
        s->frameDecoded(image, s->streamGeneration());
    }

    // Drives the device's session from stopped into `kind`, moving the shared
    // clock as the states need (3 s for a stall, 15 s for a failure).
    void driveTo(const std::string& id, Kind kind, const QImage& image = picture()) {
        const auto s = session(id);
        DrivenStreamLink& l = link(id);
        if (kind == Kind::stopped) {
            s->stop();
            return;
        }
        if (kind == Kind::failed) {
            l.connectSucceeds = false;
            s->start();
            scheduler->advance(RemoteStreamSessionMachine::startingFrameDeadline);
            l.connectSucceeds = true;
            return;
        }
        l.connectSucceeds = true;
        s->start();
        if (kind == Kind::starting) return;
        scheduler->advance(RemoteStreamSessionMachine::firstAttemptDelay);
        s->receiverDidConnect();
        if (kind == Kind::noFramesYet) return;
        if (kind == Kind::stalled) {
            scheduler->advance(RemoteStreamSessionMachine::frameDeadline);
            return;
        }
        deliver(id, image);
    }

private:
    struct Entry {
        std::shared_ptr<DrivenStreamLink> link;
        std::shared_ptr<RemoteStreamSession> session;
    };
    std::map<std::string, Entry> sessions_;
};

}  // namespace vesk::testing
