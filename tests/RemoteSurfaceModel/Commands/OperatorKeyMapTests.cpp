#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"
#include "RemoteSurfaceModel/Commands/RemoteBeatAction.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vesk {
namespace {

WireKeyboardEvent keyMapDown(std::string key, std::int64_t modifiers) {
    return WireKeyboardEvent{.key = std::move(key), .modifiers = WireKeyModifiers(modifiers), .isKeyDown = true};
}

constexpr std::int64_t keyMapShift = 1;
constexpr std::int64_t keyMapControl = 2;

TEST(OperatorKeyMap, ControllerLookupNeedsTheExactModifiersAndFoldsOneCharacter) {
    struct Case {
        std::string key;
        std::int64_t modifiers;
        std::optional<OperatorKeyCommand> command;
    };
    const Case cases[] = {
        {"return", keyMapControl, OperatorKeyCommand::go},
        {"delete", keyMapControl, OperatorKeyCommand::back},
        {"b", keyMapControl, OperatorKeyCommand::blackScreen},
        {"B", keyMapControl, OperatorKeyCommand::blackScreen},
        {"escape", keyMapControl, OperatorKeyCommand::reset},
        {"B", keyMapControl | keyMapShift, std::nullopt},
        {"return", 0, std::nullopt},
        {"return", keyMapControl | 8, std::nullopt},
        {"RETURN", keyMapControl, std::nullopt},
        {"k", keyMapControl, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OperatorKeyMap::controllerCommand(keyMapDown(c.key, c.modifiers)), c.command)
            << c.key << " " << c.modifiers;
    }
    WireKeyboardEvent up = keyMapDown("return", keyMapControl);
    up.isKeyDown = false;
    EXPECT_EQ(OperatorKeyMap::controllerCommand(up), std::nullopt);
    EXPECT_EQ(OperatorKeyMap::playerCommand(up, true), std::nullopt);
}

TEST(OperatorKeyMap, ClickerKeysCountOnlyWhenAskedFor) {
    for (const char* key : {" ", "pageDown", "rightArrow"}) {
        EXPECT_EQ(OperatorKeyMap::playerCommand(keyMapDown(key, 0), true), OperatorKeyCommand::go) << key;
        EXPECT_EQ(OperatorKeyMap::playerCommand(keyMapDown(key, 0), false), std::nullopt) << key;
    }
    EXPECT_EQ(OperatorKeyMap::playerCommand(keyMapDown(".", 0), true), OperatorKeyCommand::blackScreen);
    // The player's own rows win over the clicker's.
    EXPECT_EQ(OperatorKeyMap::playerCommand(keyMapDown("b", keyMapControl), true), OperatorKeyCommand::blackScreen);
}

TEST(OperatorKeyMap, BindingsAndGlyphsUseLinuxNotation) {
    const std::vector<OperatorKeyBinding> all = OperatorKeyMap::allBindings();
    ASSERT_EQ(all.size(), 13u);
    std::vector<std::string> glyphs;
    for (const OperatorKeyBinding& row : all) glyphs.push_back(row.glyph);
    EXPECT_EQ(glyphs, (std::vector<std::string>{"Ctrl+Return", "Ctrl+Backspace", "Ctrl+B", "Ctrl+Esc", "Ctrl+B",
                                                "Ctrl+Esc", "Space", "Page Down", "→", "Page Up", "←", "B", "."}));
    EXPECT_EQ(all[4].scope, OperatorKeyBinding::Scope::player);
    EXPECT_EQ(all[6].scope, OperatorKeyBinding::Scope::clickerOnPlayer);
    EXPECT_EQ(OperatorKeyMap::controllerBinding(OperatorKeyCommand::reset),
              (OperatorKeyBinding{"escape", keyMapControl, OperatorKeyCommand::reset,
                                  OperatorKeyBinding::Scope::controller, "Ctrl+Esc"}));
    // The wire keeps its own names: Backspace goes out as "delete".
    EXPECT_EQ(OperatorKeyMap::controllerBinding(OperatorKeyCommand::back).key, "delete");
}

TEST(OperatorKeyMap, TablesBuiltFromTwoThreadsAreTheSameTable) {
    const std::vector<OperatorKeyBinding>* seen[2] = {};
    std::thread first([&] { seen[0] = &OperatorKeyMap::clickerTable(); });
    std::thread second([&] { seen[1] = &OperatorKeyMap::clickerTable(); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
}

TEST(OperatorKeyCommand, RawValuesTitlesAndIntents) {
    EXPECT_EQ(rawValue(OperatorKeyCommand::blackScreen), "blackScreen");
    EXPECT_EQ(title(OperatorKeyCommand::reset), "Restart");
    EXPECT_EQ(intent(OperatorKeyCommand::blackScreen, true), OperatorIntent::blackScreen(true));
    EXPECT_EQ(intent(OperatorKeyCommand::reset, true), OperatorIntent::reset());
}

TEST(RemoteKeyboardChordRouting, PlansCommandsForwardsAndPassThroughs) {
    using Plan = RemoteKeyboardDispatchPlan;
    const Plan pass{Plan::PassThrough{}};
    WireKeyboardEvent up = keyMapDown("a", 0);
    up.isKeyDown = false;
    struct Case {
        WireKeyboardEvent event;
        bool forwarding, blackOn, goAllowed, suppress;
        Plan expected;
    };
    const Case cases[] = {
        {up, true, false, true, false, pass},
        {keyMapDown("return", keyMapControl), true, false, true, false, {Plan::OperatorCommand{OperatorIntent::go()}}},
        {keyMapDown("return", keyMapControl), true, false, false, false, pass},
        {keyMapDown("delete", keyMapControl),
         true,
         false,
         false,
         false,
         {Plan::OperatorCommand{OperatorIntent::back()}}},
        {keyMapDown("delete", keyMapControl), true, false, true, true, pass},
        {keyMapDown("b", keyMapControl),
         false,
         true,
         true,
         false,
         {Plan::OperatorCommand{OperatorIntent::blackScreen(true)}}},
        {keyMapDown("a", keyMapShift | 4),
         true,
         false,
         true,
         false,
         {Plan::RawForward{keyMapDown("a", keyMapShift | 4)}}},
        {keyMapDown("a", 0), false, false, true, false, pass},
        {keyMapDown("a", keyMapControl), true, false, true, false, pass},
        {keyMapDown("k", 8), true, false, true, false, pass},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteKeyboardChordRouting::plan(c.event, c.forwarding, c.blackOn, c.goAllowed, c.suppress),
                  c.expected)
            << c.event.modifiers.rawValue();
    }
    EXPECT_EQ(RemoteKeyboardChordRouting::intent(keyMapDown("a", 0), false),
              OperatorIntent::keyboard(keyMapDown("a", 0)));
    EXPECT_FALSE(RemoteChordTransportGate::allows(OperatorIntent::skip(), false));
    EXPECT_TRUE(RemoteChordTransportGate::allows(OperatorIntent::reset(), false));
}

TEST(RemoteBeatAction, TitlesGlyphsAndKeys) {
    std::vector<std::string_view> glyphs;
    for (RemoteBeatAction action : remoteBeatActionAllCases) glyphs.push_back(shortcutGlyph(action));
    EXPECT_EQ(glyphs, (std::vector<std::string_view>{"Ctrl+Return", "Ctrl+Backspace", "Ctrl+B", "Ctrl+Esc"}));
    // The Restart button's help names the restart binding as the key map has it.
    EXPECT_EQ(RemoteDockResetPresentation::restartHelp(),
              "Press and hold to restart. Activating it from a screen reader restarts at once. Return and Space do "
              "nothing; the "
              "keyboard command is Control-Esc Restart.");
}

}  // namespace
}  // namespace vesk
