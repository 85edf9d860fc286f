/*
 * Publishes one DNS-SD service and its host name through Avahi, and does so again after the daemon
 * restarts. publish, updateTXT and withdraw record what is wanted in desired_; apply turns that
 * into an entry group once the client is running, and clientChanged calls apply again when the
 * client gets there later. Once the thread runs, the poll's lock covers client_, group_, running_
 * and desired_, while mutex_ covers established_ and error_, which the waiting test reads. Where
 * both locks are held, the poll's lock is taken first.
 */
#include "support/SimulatedPhoneAdvertiser.hpp"

#include "Foundation/Uuid.hpp"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

namespace vesk {
namespace {

constexpr const char* serviceType = "_trellimond._tcp";

// Holds the poll's lock for the caller's scope.
class PollLock {
public:
    explicit PollLock(AvahiThreadedPoll* poll) : poll_(poll) { avahi_threaded_poll_lock(poll_); }
    ~PollLock() { avahi_threaded_poll_unlock(poll_); }
    PollLock(const PollLock&) = delete;
    PollLock& operator=(const PollLock&) = delete;

private:
    AvahiThreadedPoll* poll_;
};

// Avahi builds a string list at its head and writes it to the record from the tail: adding the entries in their
// order is what publishes them in that order.
AvahiStringList* stringList(const TXTEntries& entries) {
    // No entries leave the list null, which Avahi takes as an empty list. The caller frees the
    // result.
    AvahiStringList* list = nullptr;
    for (const std::string& entry : entries) {
        list = avahi_string_list_add_arbitrary(list, reinterpret_cast<const uint8_t*>(entry.data()), entry.size());
    }
    return list;
}

}  // namespace

// Avahi calls these on its thread with the poll's lock held.
struct SimulatedPhoneAdvertiserCallbacks {
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
        auto& self = *static_cast<SimulatedPhoneAdvertiser*>(userdata);
        // Avahi can make this call from inside avahi_client_new, before connect has stored the
        // client; apply needs client_ already set.
        self.client_ = client;
        switch (state) {
            case AVAHI_CLIENT_S_RUNNING:
                self.running_ = true;
                self.apply();
                break;
            case AVAHI_CLIENT_S_REGISTERING:
            case AVAHI_CLIENT_S_COLLISION:
                self.running_ = false;
                // The daemon's own host records are in flux, so the entries are dropped here and
                // added again by apply at the next RUNNING.
                if (self.group_) avahi_entry_group_reset(self.group_);
                break;
            case AVAHI_CLIENT_CONNECTING:
                self.running_ = false;
                break;
            case AVAHI_CLIENT_FAILURE: {
                // The daemon went away: start over with a new client, which waits
                // for the daemon and publishes again once it is back.
                self.running_ = false;
                const AvahiPoll* api = avahi_threaded_poll_get(self.poll_);
                // A client must not be freed inside its own callback. A timeout of zero
                // milliseconds runs reconnect on the same thread as soon as this callback has
                // returned.
                struct timeval now {};
                api->timeout_new(api, avahi_elapse_time(&now, 0, 0), &reconnect, &self);
                break;
            }
        }
    }

    static void reconnect(AvahiTimeout* timeout, void* userdata) {
        auto& self = *static_cast<SimulatedPhoneAdvertiser*>(userdata);
        avahi_threaded_poll_get(self.poll_)->timeout_free(timeout);
        // Freeing the client frees its entry groups too, so group_ is cleared without a free of
        // its own. desired_ survives and is published by the new client.
        avahi_client_free(self.client_);
        self.client_ = nullptr;
        self.group_ = nullptr;
        self.connect();
    }

    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
        auto& self = *static_cast<SimulatedPhoneAdvertiser*>(userdata);
        switch (state) {
            case AVAHI_ENTRY_GROUP_ESTABLISHED: {
                // The waiting thread holds mutex_ and not the poll's lock, so the flag has to
                // change under mutex_ for the wake-up not to be missed.
                std::lock_guard lock(self.mutex_);
                self.established_ = true;
                self.changed_.notify_all();
                break;
            }
            case AVAHI_ENTRY_GROUP_COLLISION:
                self.setError("the name is taken on the network");
                break;
            case AVAHI_ENTRY_GROUP_FAILURE:
                self.setError(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
                break;
            case AVAHI_ENTRY_GROUP_UNCOMMITED:
            case AVAHI_ENTRY_GROUP_REGISTERING:
                break;
        }
    }
};

TXTEntries SimulatedPhoneTXT::entries() const {
    return {"deviceId=" + deviceId,   "protocolVersion=" + protocolVersion,     "authProtocol=" + authProtocol,
            "videoPort=" + videoPort, "sceneTransferPort=" + sceneTransferPort, "displayName=" + displayName};
}

SimulatedPhoneAdvertiser::SimulatedPhoneAdvertiser()
    : hostName_("vesk-phone-" + Uuid::random().lowerText().substr(0, 8) + ".local") {
    poll_ = avahi_threaded_poll_new();
    // With poll_ null the publishing methods return at once and leave this error in place, so a
    // wait returns false without running out its time.
    if (!poll_) {
        setError("could not make an Avahi poll");
        return;
    }
    // The thread has not started yet, so the client can be made without the poll's lock.
    connect();
    if (avahi_threaded_poll_start(poll_) < 0) setError("could not start the Avahi thread");
}

SimulatedPhoneAdvertiser::~SimulatedPhoneAdvertiser() {
    if (!poll_) return;
    // Must be called without the poll's lock. Once the thread has stopped no callback can run, and
    // the client can be freed without locking.
    avahi_threaded_poll_stop(poll_);
    // Freeing the client withdraws everything it published.
    if (client_) avahi_client_free(client_);
    avahi_threaded_poll_free(poll_);
}

void SimulatedPhoneAdvertiser::connect() {
    int error = AVAHI_OK;
    // NO_FAIL lets the client be made while the daemon is absent: it starts in CONNECTING and
    // reports RUNNING when the daemon appears.
    AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL,
                                           &SimulatedPhoneAdvertiserCallbacks::clientChanged, this, &error);
    if (!client) setError(avahi_strerror(error));
    client_ = client;
}

void SimulatedPhoneAdvertiser::publish(SimulatedPhoneService service) {
    if (!poll_) return;
    PollLock lock(poll_);
    {
        // The old result is cleared before apply can report a new one. The inner scope releases
        // mutex_ first, because apply may call setError, which locks it again.
        std::lock_guard state(mutex_);
        established_ = false;
        error_.reset();
    }
    desired_ = std::move(service);
    apply();
}

void SimulatedPhoneAdvertiser::updateTXT(TXTEntries txt) {
    if (!poll_) return;
    PollLock lock(poll_);
    if (!desired_) return;
    desired_->txt = std::move(txt);
    // The new entries are already in desired_, so the next apply publishes them.
    if (!running_ || !group_) return;
    AvahiStringList* list = stringList(desired_->txt);
    // Interface, protocol, name, type and domain must match those given when apply added the
    // service, since they are how Avahi finds the record to change.
    const int result =
        avahi_entry_group_update_service_txt_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                    desired_->instanceName.c_str(), serviceType, nullptr, list);
    avahi_string_list_free(list);
    if (result < 0) setError(avahi_strerror(result));
}

void SimulatedPhoneAdvertiser::withdraw() {
    if (!poll_) return;
    PollLock lock(poll_);
    desired_.reset();
    apply();
}

// Takes mutex_ alone: holding the poll's lock here would keep Avahi's thread from delivering the
// result. An error also ends the wait, and outweighs an established group.
bool SimulatedPhoneAdvertiser::waitUntilEstablished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return established_ || error_.has_value(); });
    return established_ && !error_;
}

std::optional<std::string> SimulatedPhoneAdvertiser::lastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Needs the poll's lock, or to run in a callback that has it. While the client is not running it
// does nothing, and the RUNNING callback catches up later.
void SimulatedPhoneAdvertiser::apply() {
    if (!running_ || !client_) return;
    // The reset withdraws the earlier entries and keeps the group for reuse. With desired_ empty,
    // this is the whole of a withdrawal.
    if (group_) avahi_entry_group_reset(group_);
    if (!desired_) return;
    if (!group_) {
        group_ = avahi_entry_group_new(client_, &SimulatedPhoneAdvertiserCallbacks::groupChanged, this);
        if (!group_) {
            setError(avahi_strerror(avahi_client_errno(client_)));
            return;
        }
    }
    AvahiAddress address;
    // Takes IPv4 or IPv6 literals; a name such as "localhost" is refused and nothing is published.
    if (!avahi_address_parse(desired_->address.c_str(), AVAHI_PROTO_UNSPEC, &address)) {
        setError("not a numeric address: " + desired_->address);
        return;
    }
    AvahiStringList* list = stringList(desired_->txt);
    int result = avahi_entry_group_add_address(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AVAHI_PUBLISH_NO_REVERSE,
                                               hostName_.c_str(), &address);
    if (result >= 0) {
        result = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                      desired_->instanceName.c_str(), serviceType, nullptr,
                                                      hostName_.c_str(), desired_->port, list);
    }
    avahi_string_list_free(list);
    // Nothing is announced before the commit. A failed step skips those after it, and its code
    // becomes the error.
    if (result >= 0) result = avahi_entry_group_commit(group_);
    if (result < 0) setError(avahi_strerror(result));
}

void SimulatedPhoneAdvertiser::setError(std::string error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    changed_.notify_all();
}

}  // namespace vesk
