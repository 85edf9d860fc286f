/*
 * Tests a pad with a back button, a go button and a position text. Each test builds the pad from
 * an index, a total, an availability flag and a send callback, then reads its texts or clicks its
 * buttons and checks which intents reached the callback.
 */
#include "RemoteSurfaceKit/Dock/RemoteTransportPad.hpp"

#include "RemoteSurfaceKit/Style/RemoteButtonStyles.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

TEST(RemoteTransportPad, PositionSpokenLabelAndTooltips) {
    struct Case {
        std::int64_t index;
        std::int64_t total;
        const char* shown;
        const char* spoken;
    };
    // The index counts from zero and is shown plus one, so 11 of 12 reads "12/12"; -1 has no
    // fraction and reads as words.
    for (const Case& c : {Case{-1, 12, "At opening", "At opening"}, Case{0, 12, "1/12", "Beat 1 of 12"},
                          Case{11, 12, "12/12", "Beat 12 of 12"}}) {
        RemoteTransportPad pad(c.index, c.total, true, nullptr);
        EXPECT_EQ(pad.positionText(), c.shown);
        EXPECT_EQ(pad.positionAccessibleName(), c.spoken);
    }
    RemoteTransportPad pad(0, 3, true, nullptr);
    EXPECT_EQ(pad.backButton()->toolTip(), "Back (Ctrl+Backspace)");
    EXPECT_EQ(pad.goButton()->toolTip(), "GO (Ctrl+Return)");
    EXPECT_EQ(pad.backButton()->objectName(), "remote.transport-pad.back");
    EXPECT_EQ(pad.goButton()->objectName(), "remote.transport-pad.forward");
}

TEST(RemoteTransportPad, ButtonsSendBackAndGoWhileCommandsAreAvailable) {
    std::vector<OperatorIntent> sent;
    RemoteTransportPad pad(2, 5, true, [&](const OperatorIntent& intent) { sent.push_back(intent); });
    pad.backButton()->click();
    pad.goButton()->click();
    EXPECT_EQ(sent, (std::vector<OperatorIntent>{OperatorIntent::back(), OperatorIntent::go()}));

    pad.setCommandsAvailable(false);
    EXPECT_FALSE(pad.backButton()->isEnabled());
    EXPECT_FALSE(pad.goButton()->isEnabled());
    // Qt's click() does nothing on a disabled button, so the list keeps the two intents sent
    // above.
    pad.goButton()->click();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(pad.positionText(), "3/5") << "the position still shows";
}

}  // namespace
}  // namespace vesk
