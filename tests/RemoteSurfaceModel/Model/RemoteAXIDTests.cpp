/*
 * Checks how accessibility identifiers are spelled: the kebab-case rule, the full table of entries
 * and the joining of an item to its parent. The table test uses kebabCase to work out the prefix
 * each pane should have, so the rule and the table are held to each other.
 */
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vesk {
namespace {

// Each capital after the first character gets a hyphen before it and turns lowercase, so a run of
// capitals splits letter by letter. A digit starts no new word, and accented capitals follow the
// same rule.
TEST(RemoteAXID, KebabCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a", "a"},
        {"input", "input"},
        {"imageAndColor", "image-and-color"},
        {"sceneSafety", "scene-safety"},
        {"resetScene", "reset-scene"},
        {"URL", "u-r-l"},
        {"ABC", "a-b-c"},
        {"Go", "go"},
        {"tile2Size", "tile2-size"},
        {"menuBar", "menu-bar"},
        // A capital with a combining accent is one character.
        {"caf\u00E9\u0301Ok", "caf\u00E9\u0301-ok"},
        {"\u00C9tat\u00C9t\u00E9", "\u00E9tat-\u00E9t\u00E9"},
        {"E\u0301cole", "e\u0301cole"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(RemoteAXID::kebabCase(name), expected) << name;
}

TEST(RemoteAXID, IdentifiersAreUniqueAndUnderTheirPane) {
    // Pins the size of the table: adding or removing an entry means changing this number too.
    EXPECT_EQ(RemoteAXID::all.size(), 139u);
    std::set<std::string_view> seen;
    for (const RemoteAXID::Entry& entry : RemoteAXID::all) {
        EXPECT_TRUE(seen.insert(entry.identifier).second) << entry.identifier;
        if (entry.pane == "Window") {
            // The window and its panes: one word under "remote.".
            EXPECT_EQ(entry.identifier.substr(0, 7), "remote.") << entry.identifier;
            // The search starts at 7, the length of "remote.", so it finds only a second dot.
            EXPECT_EQ(entry.identifier.find('.', 7), std::string_view::npos) << entry.identifier;
            continue;
        }
        // The list holds where the rule would spell the pane otherwise.
        const std::string pane = entry.pane == "VFX" ? "vfx" : RemoteAXID::kebabCase(entry.pane);
        // The rule alone would turn VFX into v-f-x. The closing dot keeps a pane from matching a
        // longer name that starts the same way.
        const std::string prefix = "remote." + pane + ".";
        EXPECT_EQ(entry.identifier.substr(0, prefix.size()), prefix) << entry.identifier;
        const std::string_view last = entry.identifier.substr(prefix.size());
        EXPECT_FALSE(last.empty());
        EXPECT_EQ(last.find('.'), std::string_view::npos) << entry.identifier;
    }
    EXPECT_EQ(RemoteAXID::Toolbar::connectAll, "remote.toolbar.connect-all");
    EXPECT_EQ(RemoteAXID::Dock::go, "remote.dock.go");
}

TEST(RemoteAXID, JoinComposesItemIdentifiers) {
    // join puts a dot between the parts and leaves the item's spelling alone, as "lan:Phone-A"
    // shows, so a camel-case name has to go through kebabCase first.
    EXPECT_EQ(RemoteAXID::join(RemoteAXID::Controls::section, RemoteAXID::kebabCase("imageAndColor")),
              "remote.controls.section.image-and-color");
    EXPECT_EQ(RemoteAXID::join(RemoteAXID::Roster::deviceRow, "lan:Phone-A"), "remote.roster.device-row.lan:Phone-A");
    EXPECT_EQ(RemoteAXID::join(RemoteAXID::MenuBar::panelsItem, "live-monitor"),
              "remote.menu-bar.panels-item.live-monitor");
}

}  // namespace
}  // namespace vesk
