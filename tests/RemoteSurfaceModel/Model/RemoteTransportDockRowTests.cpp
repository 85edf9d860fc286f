// The dock row's texts from values alone; the model-backed cases are in
// RemoteTransportDockTests.

#include "RemoteSurfaceModel/Model/RemoteTransportDockRow.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Summary = RemoteRecipientCueSummary;

// The dock summary and next-beat tests share these cues; only a shared cue carries a text of its
// own.
const Summary none{Summary::None{}};
const Summary waiting{Summary::Waiting{}};
const Summary mixed{Summary::Mixed{}};
Summary shared(std::string text) {
    return Summary{Summary::Shared{std::move(text)}};
}

// The same counts and cue feed both texts. A mixed cue reads as "next beats" for GO and "previous
// beats" for back.
TEST(RemoteTransportDockRow, GoAndBackSummaries) {
    struct Case {
        std::int64_t checked;
        std::int64_t connected;
        Summary cue;
        const char* go;
        bool offline;
        const char* back;
    };
    // The offline count is checked minus connected: 3 checked and 2 connected give "1/3". The noun
    // follows the checked count in that part and the connected count in the next, so 1 and 0 read
    // "1/1 checked device" and "0 devices". The back text mentions offline devices only when there
    // is no cue; with a mixed cue it gives just the connected count.
    const Case cases[] = {
        {0, 0, none, "Tick the box beside a device to enable GO", false, "No devices checked"},
        {1, 1, shared("Intro"), "1 device \u2192 Intro", false, "Intro"},
        {3, 2, mixed, "1/3 checked devices offline \u00B7 2 devices \u00B7 different next beats", true,
         "2 devices \u00B7 different previous beats"},
        {2, 1, mixed, "1/2 checked devices offline \u00B7 1 device \u00B7 different next beats", true,
         "1 device \u00B7 different previous beats"},
        {2, 2, waiting, "2 devices \u00B7 waiting for state", false, "Waiting for state"},
        {1, 0, none, "1/1 checked device offline \u00B7 0 devices ready", true, "1 checked device offline"},
        {3, 1, none, "2/3 checked devices offline \u00B7 1 device ready", true, "2 of 3 checked devices offline"},
        {2, 2, none, "2 devices ready", false, "Waiting for state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        const RemoteDockGoSummary go = RemoteTransportDockRow::goSummaryText(c.checked, c.connected, c.cue);
        EXPECT_EQ(go.text, c.go);
        EXPECT_EQ(go.isOffline, c.offline);
        EXPECT_EQ(RemoteTransportDockRow::backSummaryText(c.checked, c.connected, c.cue), c.back);
    }
}

// Whether anything is connected matters only while nothing is checked. With devices checked, the
// last two rows give the same reason for either value.
TEST(RemoteTransportDockRow, UnavailableReason) {
    struct Case {
        std::int64_t checked;
        std::int64_t connected;
        bool anyConnected;
        const char* reason;
    };
    for (const Case& c :
         {Case{0, 0, true, "Check a device"}, Case{0, 0, false, "No device connected"},
          // Checked devices all offline name the checked devices, connected or not elsewhere.
          Case{2, 0, true, "No checked device connected"}, Case{2, 0, false, "No checked device connected"}}) {
        EXPECT_EQ(RemoteTransportDockRow::unavailableReasonText(c.checked, c.connected, c.anyConnected), c.reason);
    }
}

// The key joins press, tone and label with bars, so a change in one of them gives a new key. The
// headline is not part of it.
TEST(RemoteTransportDockRow, AnnouncementKeyChangesWithPressToneAndLabel) {
    const Uuid press = Uuid::random();
    RemotePressPresentation result{.label = "GO: 1 done · 10:42",
                                   .headline = "GO · 10:42",
                                   .tone = RemotePressPresentation::Tone::pending,
                                   .lines = {}};
    // Without a result there is nothing to announce and so no key. Without a press the key is
    // still made, with an empty first part before the bar.
    EXPECT_FALSE(RemoteTransportDockRow::pressAnnouncementKey(press, std::nullopt));
    EXPECT_EQ(RemoteTransportDockRow::pressAnnouncementKey(press, result),
              press.lowerText() + "|pending|GO: 1 done · 10:42");
    EXPECT_EQ(RemoteTransportDockRow::pressAnnouncementKey(std::nullopt, result), "|pending|GO: 1 done · 10:42");
    // Kept before the tone is changed below, so that the two keys differ by tone alone.
    const auto pending = RemoteTransportDockRow::pressAnnouncementKey(press, result);
    result.tone = RemotePressPresentation::Tone::ok;
    EXPECT_NE(RemoteTransportDockRow::pressAnnouncementKey(press, result), pending);
    EXPECT_NE(RemoteTransportDockRow::pressAnnouncementKey(Uuid::random(), result),
              RemoteTransportDockRow::pressAnnouncementKey(press, result));
}

// The peer is connected but was built without any optional details. The line then falls back to
// the given name and a waiting text, and no decline is held.
TEST(RemoteTransportDockRow, NextBeatLineOfATargetWithoutACaption) {
    RemotePeer peer =
        RemotePeer::make("lan:a", std::nullopt, "A", "ios", {RemotePeer::ConnectionStatus::Connected{}}, std::nullopt,
                         std::nullopt, std::nullopt, RemotePeer::ConnectionKind::localNetwork, {}, std::nullopt);
    const RemoteDockNextBeatLine line = RemoteTransportDockRow::nextBeatLine(peer, "Hero", waiting);
    EXPECT_EQ(line.text, "Hero: Waiting for target state");
    EXPECT_FALSE(line.holdsDecline);
}

TEST(RemoteTransportDockRow, NextBeatsInTheRostersOrder) {
    // Target order is the order of checking; the strip lists as the devices pane does.
    const auto named = [](const std::string& id, const std::string& name) {
        return RemotePeer::make(id, std::nullopt, name, "ios", {RemotePeer::ConnectionStatus::Connected{}},
                                std::nullopt, std::nullopt, std::nullopt, RemotePeer::ConnectionKind::localNetwork, {},
                                std::nullopt);
    };
    // Chosen so that a plain text sort would fail: it would put "Phone 10" ahead of "phone 2", and
    // capitals before small letters. The expected order ignores case and compares the numbers by
    // value.
    const std::vector<RemotePeer> targets = {named("lan:c", "Phone 10"), named("lan:a", "phone 2"),
                                             named("lan:b", "Phone 1"), named("lan:d", "Props")};
    const std::vector<std::size_t> order = RemoteTransportDockRow::nextBeatOrder(targets);
    // The result holds positions in targets, not peers: 2 is "Phone 1", 1 is "phone 2", 0 is
    // "Phone 10" and 3 is "Props".
    EXPECT_EQ(order, (std::vector<std::size_t>{2, 1, 0, 3}));
}

}  // namespace
}  // namespace vesk
