/*
 * Checks when a seek drag may still move its devices. A drag is set with the devices it began on;
 * moves then compares them with the current targets, and a cancel blocks it until the drag is
 * cleared.
 */
#include "RemoteSurfaceModel/Model/RemoteRouteSeekDrag.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

const PhoneID seekA{PhoneID::Route::lan, "A"};
const PhoneID seekB{PhoneID::Route::lan, "B"};

// A cancel counts only if it names one of the drag's devices: "lan:C" leaves A and B moving,
// "lan:B" stops both. Setting no drag clears the cancelled mark too.
TEST(RemoteRouteSeekDrag, ADragMovesOnlyItsOwnDevicesUntilCancelled) {
    struct Case {
        const char* name;
        std::vector<std::string> cancelledIDs;
        std::vector<PhoneID> current;
        bool moves;
    };
    for (const Case& c : std::vector<Case>{
             {"same devices", {}, {seekA, seekB}, true},
             {"a device left the targets", {}, {seekA}, false},
             {"a seek cancelled on another device", {"lan:C"}, {seekA, seekB}, true},
             {"a seek cancelled on one of its devices", {"lan:B"}, {seekA, seekB}, false},
         }) {
        SCOPED_TRACE(c.name);
        RemoteRouteSeekDrag drag;
        drag.set(std::vector<PhoneID>{seekA, seekB});
        drag.cancelForAny(c.cancelledIDs);
        EXPECT_EQ(drag.moves(c.current), c.moves);
        drag.set(std::nullopt);
        EXPECT_TRUE(drag.moves(c.current)) << "without a drag every seek moves";
        EXPECT_FALSE(drag.isCancelled());
    }
}

// A cancel with no drag under way must leave no mark, or the next drag would be dead from its
// start.
TEST(RemoteRouteSeekDrag, CancellingWithoutADragLeavesTheNextOneOpen) {
    RemoteRouteSeekDrag drag;
    drag.cancel();
    EXPECT_FALSE(drag.isCancelled());
    drag.set(std::vector<PhoneID>{seekA});
    EXPECT_TRUE(drag.moves({seekA}));
    drag.cancel();
    EXPECT_FALSE(drag.moves({seekA}));
}

}  // namespace
}  // namespace vesk
