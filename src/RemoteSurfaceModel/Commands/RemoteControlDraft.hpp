#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <utility>

namespace vesk {

// What the controls show for one device while the operator edits a setting
// that the device confirms only by a later state report: the device's last
// report with the operator's still-held edits laid over it, field by field.
//
// Edits are stamped and aged on a monotonic clock, not on the wall clock: a
// wall clock stepped backwards would make every age negative, and the held
// edits would then never give way to the device's reports.
template <class Value>
class RemoteControlDraft {
public:
    // An edit at least this old no longer holds against the device's report.
    static constexpr double holdInterval = 3.0;

    explicit RemoteControlDraft(Value report) : value_(report), lastReport_(std::move(report)) {}

    const Value& value() const { return value_; }
    const Value& lastReport() const { return lastReport_; }
    template <class Member>
    bool isHeld(Member Value::*field) const {
        return edits_.contains(key(field));
    }
    bool hasEdits() const { return !edits_.empty(); }

    // Holds the operator's value of one field, after releasing expired edits.
    template <class Member>
    void edit(Member Value::*field, Member newValue, ControllerInstant now) {
        expireEdits(now);
        value_.*field = std::move(newValue);
        edits_.insert_or_assign(
            key(field), Edit{now, [field](Value& value, const Value& report) { value.*field = report.*field; }});
    }

    // Every edit at least holdInterval old falls back to the last report.
    void expireEdits(ControllerInstant now) {
        for (auto it = edits_.begin(); it != edits_.end();) {
            if (now.difference(it->second.at) >= holdInterval) {
                it->second.restore(value_, lastReport_);
                it = edits_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Takes a report for one field: kept aside while a young edit still
    // differs from it (the device has not caught up yet), shown otherwise.
    template <class Member>
    void applyReport(Member Value::*field, const Value& report, ControllerInstant now) {
        lastReport_ = report;
        const auto edit = edits_.find(key(field));
        if (edit == edits_.end()) {
            value_.*field = report.*field;
            return;
        }
        const bool caughtUp = report.*field == value_.*field;
        if (!caughtUp && now.difference(edit->second.at) < holdInterval) return;
        value_.*field = report.*field;
        edits_.erase(edit);
    }

    friend bool operator==(const RemoteControlDraft& a, const RemoteControlDraft& b) {
        if (a.value_ != b.value_ || a.lastReport_ != b.lastReport_ || a.edits_.size() != b.edits_.size()) {
            return false;
        }
        for (auto i = a.edits_.begin(), j = b.edits_.begin(); i != a.edits_.end(); ++i, ++j) {
            if (i->first != j->first || i->second.at != j->second.at) return false;
        }
        return true;
    }

private:
    struct Edit {
        ControllerInstant at;
        // Copies the field from a report into the shown value.
        std::function<void(Value&, const Value&)> restore;
    };

    // A field is known by its place inside the value, which is the same for
    // every instance: one key type serves members of every type.
    template <class Member>
    static std::ptrdiff_t key(Member Value::*field) {
        static const Value probe{};
        return reinterpret_cast<const char*>(&(probe.*field)) - reinterpret_cast<const char*>(&probe);
    }

    Value value_;
    Value lastReport_;
    std::map<std::ptrdiff_t, Edit> edits_;
};

}  // namespace vesk
