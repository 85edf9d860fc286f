// A nearby phone's offline status and the operator removing it from the list,
// which also forgets the key the device was pinned to.

#include "ControllerCore/Engine/ControllerCore.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vesk {

PhoneLinkStatus ControllerCore::offlineStatus(const PhoneID& phone, ControllerInstant now) const {
    const auto row = rows_.find(phone);
    if (row == rows_.end() || !row->second.lastSeen) return PhoneLinkStatus{PhoneLinkStatus::Offline{}};
    const double ago = std::max(0.0, now.difference(*row->second.lastSeen));
    const auto lastSeen = wallClock_() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                             std::chrono::duration<double>(std::isfinite(ago) ? ago : 0.0));
    return PhoneLinkStatus{PhoneLinkStatus::Offline{lastSeen}};
}

void ControllerCore::forgetLANPhone(const PhoneID& phone) {
    if (phone.route != PhoneID::Route::lan || links_.contains(phone)) return;
    const auto row = rows_.find(phone);
    if (row == rows_.end()) return;
    const std::string& deviceID = phone.value;
    // A phone refused for presenting another key than its pin is removable
    // too: removing it is how the operator trusts a reset phone's new key.
    if (!row->second.status.isOffline() && !pinRefusedDevices_.contains(deviceID)) return;

    if (const auto dial = dials_.find(deviceID); dial != dials_.end()) {
        const std::shared_ptr<LANDialAttempt> attempt = dial->second.attempt;
        dials_.erase(dial);
        if (attempt) attempt->cancel();
        planner_.recordFailure(deviceID, true, "Removed from the list.", clock_->now());
    }
    if (lastLANSnapshot_) {
        std::vector<LANAdvertisement> ads;
        for (const LANAdvertisement& ad : lastLANSnapshot_->advertisements) {
            if (ad.deviceID() == deviceID) ads.push_back(ad);
        }
        if (!ads.empty()) {
            forgottenLAN_.insert_or_assign(deviceID, std::move(ads));
            lanPhones_.erase(deviceID);
            std::set<std::string> advertised;
            for (const auto& [id, lanPhone] : lanPhones_) {
                if (planner_.advertised(id)) advertised.insert(id);
            }
            planner_.updateAdvertised(advertised, clock_->now());
        }
    }
    lanRecoveryStarted_.erase(deviceID);
    rows_.erase(phone);
    noteRowsChanged();
    forgetPinnedTargetKey(deviceID);
    if (videoForgotten_) videoForgotten_(phone);
    publish();
}

}  // namespace vesk
