#include "RemoteSurfaceModel/Model/RemotePictureDrafts.hpp"

#include "support/ControllerTestInstants.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

// A connected peer reporting a neutral grading and, with `vfx`, these VFX settings.
RemotePeer picturePeer(const std::string& id, std::optional<WireVFXSettings> vfx = std::nullopt) {
    WireState state;
    state.colorGrading = WireColorGrading::neutral;
    state.vfxSettings = vfx;
    return RemotePeer::make(id, std::nullopt, id, "ios", {RemotePeer::ConnectionStatus::Connected{}}, std::nullopt,
                            state, std::nullopt, RemotePeer::ConnectionKind::localNetwork, {}, std::nullopt);
}

WireVFXSettings pictureVFX() {
    WireVFXSettings settings;
    settings.markerSize = 1;
    return settings;
}

TEST(RemotePictureDrafts, GradingSendsArePacedPerDeviceAndRoute) {
    struct Case {
        const char* name;
        std::string id;
        std::optional<double> lastSentAt;
        bool force;
        bool flushScheduled;
        bool sendNow;
        std::optional<double> flushAfter;
    };
    for (const Case& c : std::vector<Case>{
             {"first send", "lan:a", std::nullopt, false, false, true, std::nullopt},
             {"nearby, too soon", "lan:a", 9.95, false, false, false, 0.05},
             {"nearby, interval over", "lan:a", 9.85, false, false, true, std::nullopt},
             {"relay paces a second", "relay:a", 9.5, false, false, false, 0.5},
             {"trailing send already set", "lan:a", 9.0, false, true, false, std::nullopt},
             {"forced", "lan:a", 9.99, true, true, true, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        RemotePictureDrafts drafts;
        drafts.keepInStep({picturePeer(c.id)}, false, {0}, at(0));
        if (c.lastSentAt) ASSERT_TRUE(drafts.noteGradingSent(c.id, *c.lastSentAt).has_value());
        const PhoneID phone = *PhoneID::fromDescription(c.id);
        const auto pace = drafts.paceGrading(c.id, phone, c.force, c.flushScheduled, 10.0);
        EXPECT_EQ(pace.sendNow, c.sendNow);
        ASSERT_EQ(pace.scheduleFlushAfter.has_value(), c.flushAfter.has_value());
        if (c.flushAfter) EXPECT_NEAR(*pace.scheduleFlushAfter, *c.flushAfter, 1e-9);
        // A send that waits leaves its target for the trailing send, taken once.
        EXPECT_EQ(drafts.takePendingGrading(c.id).has_value(), !c.sendNow);
        EXPECT_FALSE(drafts.takePendingGrading(c.id).has_value());
    }
}

TEST(RemotePictureDrafts, AVFXChangeHoldsOnlyWhatChangedUnlessForced) {
    const WireVFXSettings reported = pictureVFX();
    WireVFXSettings previous = reported;
    WireVFXSettings changed = reported;
    changed.markerSize = 2;
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        RemotePictureDrafts drafts;
        drafts.keepInStep({picturePeer("lan:a", reported), picturePeer("lan:b")}, false, {0, 1}, at(0));
        const auto sends =
            drafts.editVFX({picturePeer("lan:a"), picturePeer("lan:b")}, changed, previous, forced, at(1));
        ASSERT_EQ(sends.size(), 1u) << "only a device reporting VFX has a draft";
        EXPECT_EQ(sends.front().second.markerSize, 2);
        const auto& draft = drafts.vfx().at("lan:a");
        EXPECT_TRUE(draft.isHeld(&WireVFXSettings::markerSize));
        EXPECT_EQ(draft.isHeld(&WireVFXSettings::backgroundColor), forced);
        EXPECT_FALSE(draft.isHeld(&WireVFXSettings::markersEnabled));
        drafts.expireEdits(at(1 + RemoteControlDraft<WireVFXSettings>::holdInterval));
        EXPECT_EQ(drafts.vfx().at("lan:a").value().markerSize, 1) << "an unconfirmed edit falls back";
    }
}

TEST(RemotePictureDrafts, DraftsAndPacingGoWithDevicesThatStopReporting) {
    RemotePictureDrafts drafts;
    drafts.keepInStep({picturePeer("lan:a"), picturePeer("lan:b")}, true, {0, 1}, at(0));
    drafts.noteGradingSent("lan:b", 1);
    RemotePeer silent = picturePeer("lan:b");
    silent.state = std::nullopt;
    EXPECT_FALSE(drafts.keepInStep({picturePeer("lan:a"), silent}, false, {}, at(2)))
        << "looked for only when reporting changed";
    EXPECT_TRUE(drafts.keepInStep({picturePeer("lan:a"), silent}, true, {}, at(2)));
    EXPECT_FALSE(drafts.gradings().contains("lan:b"));
    drafts.prunePacing();
    EXPECT_TRUE(drafts.pacedIDs().empty());
}

}  // namespace
}  // namespace vesk
