#pragma once

#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// The checked recipients as saved in the defaults: restored at start, written
// as they change, paced while devices arrive, cut at exit to the devices this
// run saw. Which recipients to save is the model's reckoning; this part only
// keeps them. Main thread only.
class RemoteRecipientStore {
public:
    static constexpr const char* checkedRecipientIDsKey = "controller.checkedRecipientIDs";
    static constexpr const char* checkedRecipientRoutesKey = "controller.checkedRecipientRoutes";
    static constexpr const char* checkedRecipientRouteRestrictionsKey = "controller.checkedRecipientRouteRestrictions";
    static constexpr const char* checkedRecipientNamesKey = "controller.checkedRecipientNames";

    // Recipients that changed as devices came and went are written this long
    // after the first change, together; an operator's choice is written at once.
    static constexpr double writeDelay = 1.0;
    // When a change of the recipients reaches the file.
    enum class Write { now, soon };

    // The four recipient values.
    struct Record {
        std::vector<std::string> ids;
        std::map<std::string, std::string> routes;
        std::map<std::string, std::string> restrictions;
        std::map<std::string, std::string> names;
        friend bool operator==(const Record&, const Record&) = default;
    };
    // The stored targets, without the names.
    struct Restored {
        std::vector<std::string> ids;
        std::map<std::string, std::string> routes;
        std::map<std::string, std::string> restrictions;
    };

    RemoteRecipientStore(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<Scheduler> scheduler);
    // A write still waiting is made: no change is lost with the store.
    ~RemoteRecipientStore();
    RemoteRecipientStore(const RemoteRecipientStore&) = delete;
    RemoteRecipientStore& operator=(const RemoteRecipientStore&) = delete;

    // The stored targets, none when no list of ids is stored; every restored
    // id counts as unseen until the model notes it seen.
    std::optional<Restored> restore();
    // The stored names of devices, empty when none or ill-typed.
    std::map<std::string, std::string> savedNames() const;

    // Keeps `record` unless it equals what this run last kept; written now,
    // or with the other changes of the next `writeDelay` seconds.
    void persist(Record record, Write when);
    // A write still waiting is made now.
    void writePending();
    // At exit: the last record without the restored devices never seen in this
    // run. A run that kept nothing leaves the stored recipients as they are.
    void flush();

    // What this run last kept; not on disk yet while a write waits.
    const std::optional<Record>& lastPersisted() const { return last_; }
    const std::set<std::string>& restoredUnseenIDs() const { return restoredUnseenIDs_; }
    bool isRestoredUnseen(const std::string& id) const { return restoredUnseenIDs_.contains(id); }
    void noteSeen(const std::string& id) { restoredUnseenIDs_.erase(id); }
    // A recalled group replaces the restored recipients: none stays unseen.
    void forgetRestored() { restoredUnseenIDs_.clear(); }

private:
    void writeRecord(const Record& record);
    void cancelPending();

    const std::shared_ptr<UserDefaults> defaults_;
    const std::shared_ptr<Scheduler> scheduler_;
    std::set<std::string> restoredUnseenIDs_;
    std::optional<Record> last_;
    // Each write rewrites and syncs the whole defaults file: a crowd of phones
    // arriving wrote it once per phone.
    std::shared_ptr<Cancellable> pendingWrite_;
};

}  // namespace vesk
