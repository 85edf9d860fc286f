/*
 * Tests how sets of extension tables are checked, stored and searched, and how their features
 * enter the hello message. The rule tests start from one valid rig table, apply a small edit and
 * pass the result through build to WireTableSet::make, which yields either a set or an error whose
 * text names the broken rule. One test crosses the rules and its companion sits on their limits,
 * so a changed bound may need an edit in both. The later tests compose feature lists from finished
 * sets and look up tables and variants in them.
 */
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"
#include "support/WireExtensionSamples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vesk {
namespace {

using namespace testing;
using Tables = std::vector<WireExtensionTable>;

// Takes the tables by value and moves them on, so a caller that passes a named list keeps its own
// copy, which the feature budget test relies on.
Expected<WireTableSet, WireSchemaParseError> build(Tables tables) {
    return WireTableSet::make(WireSchema::shared(), std::move(tables));
}

// A second table that is valid on its own.
WireExtensionTable lightsTable(std::string name = "lights") {
    // The kind and feature stay the same whatever name is passed. Two such tables can still sit in
    // one set, because neither has to be unique across tables.
    auto dim = WireVariantDescriptor::make("dim", "lights-v1", {WireRole::controller}, 128, {}, false, false,
                                           WireExtensionExpiry::tap, 2,
                                           {WireOutcomeKind::applied, WireOutcomeKind::rejected}, false);
    return WireExtensionTable{std::move(name), {std::move(dim)}, {}, WireSchema{}};
}

// The reference points into the vector, so it must not be held across a push_back on the tables,
// which may move the elements.
WireVariantDescriptor& pan(Tables& tables) {
    return tables[0].commands[0];
}
WireVariantDescriptor& status(Tables& tables) {
    return tables[0].states[0];
}
// Uses a legal key, so an error can come from the type alone. An existing entry named extra would
// be left as it is by emplace.
void addPanField(Tables& tables, FieldType::Case type) {
    pan(tables).fields.emplace("extra", field(std::move(type)));
}

// Several rules share one text, so a passing row does not tell which of those rules fired. Rows
// with two faults at once pin the order of the checks through the text that is reported.
TEST(WireTableSet, RefusesEachBrokenRuleWithItsText) {
    struct Case {
        const char* what;
        std::function<void(Tables&)> edit;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* reserved = "duplicate or reserved table";
    const char* oneFeature = "one feature required per table";
    const char* descriptor = "invalid extension descriptor";
    const char* sender = "invalid extension sender";
    const Case cases[] = {
        {"table named like a command", [](Tables& t) { t[0].name = "go"; }, reserved},
        {"table named like a frame", [](Tables& t) { t[0].name = "hello"; }, reserved},
        {"table named like an extension frame", [](Tables& t) { t[0].name = "extState"; }, reserved},
        {"two tables of one name", [](Tables& t) { t.push_back(lightsTable("camera-rig")); }, reserved},
        {"table name of 65 bytes", [](Tables& t) { t[0].name = std::string(65, 'r'); }, reserved},
        {"table name with a space", [](Tables& t) { t[0].name = "camera rig"; }, reserved},
        {"empty table name", [](Tables& t) { t[0].name = ""; }, reserved},
        {"bad name before bad variants",
         [](Tables& t) {
             // The name and the byte cap are both wrong and the name is reported, so table names
             // are checked before variants.
             t[0].name = "ping";
             pan(t).maxBytes = 0;
         },
         reserved},
        {"states of another feature", [](Tables& t) { status(t).requiresFeature = "other-v1"; }, oneFeature},
        {"no variants",
         [](Tables& t) {
             // Both lists have to be emptied, since a table with states alone is accepted in the
             // next test.
             t[0].commands.clear();
             t[0].states.clear();
         },
         oneFeature},
        {"v1 command kind", [](Tables& t) { pan(t).kind = "setMute"; }, descriptor},
        {"frame name as kind", [](Tables& t) { status(t).kind = "state"; }, descriptor},
        {"command and state of one kind", [](Tables& t) { status(t).kind = "rigPan"; }, descriptor},
        {"kind with a slash", [](Tables& t) { pan(t).kind = "rig/pan"; }, descriptor},
        {"v1 feature required",
         [](Tables& t) {
             // The two commands and the state change together. Changing one would leave two
             // features in the table and break the one-feature rule as well, as the other-v1 row
             // does.
             for (auto* d : {&pan(t), &t[0].commands[1], &status(t)}) d->requiresFeature = "clock-sync-v1";
         },
         descriptor},
        {"feature of 33 bytes",
         [](Tables& t) {
             for (auto* d : {&pan(t), &t[0].commands[1], &status(t)}) d->requiresFeature = std::string(33, 'f');
         },
         descriptor},
        {"command cap 4097", [](Tables& t) { pan(t).maxBytes = 4097; }, descriptor},
        {"state cap 8193", [](Tables& t) { status(t).maxBytes = 8193; }, descriptor},
        {"command cap 0", [](Tables& t) { pan(t).maxBytes = 0; }, descriptor},
        {"state cap 0", [](Tables& t) { status(t).maxBytes = 0; }, descriptor},
        {"carries media", [](Tables& t) { pan(t).carriesMedia = true; }, descriptor},
        {"lifetime 0", [](Tables& t) { pan(t).answerLifetime = 0; }, descriptor},
        {"negative lifetime", [](Tables& t) { pan(t).answerLifetime = -1; }, descriptor},
        {"lifetime 300.5", [](Tables& t) { pan(t).answerLifetime = 300.5; }, descriptor},
        {"infinite lifetime", [=](Tables& t) { pan(t).answerLifetime = inf; }, descriptor},
        {"lifetime not a number", [=](Tables& t) { pan(t).answerLifetime = nan; }, descriptor},
        {"payload field named kind", [](Tables& t) { pan(t).fields.emplace("kind", field(FieldType::Bool{})); },
         descriptor},
        {"only applied permitted", [](Tables& t) { pan(t).permittedOutcomes = {WireOutcomeKind::applied}; },
         descriptor},
        {"declined without moving the beat",
         [](Tables& t) {
             // The declined outcome is tied to movesBeat: the same three outcomes pass in the next
             // test once that flag is set.
             pan(t).permittedOutcomes = {WireOutcomeKind::applied, WireOutcomeKind::rejected,
                                         WireOutcomeKind::declined};
         },
         descriptor},
        {"state also sent by the controller",
         [](Tables& t) {
             // A state may come from the phone alone, so adding the controller is refused even
             // though the phone is still listed.
             status(t).allowedSenders = {WireRole::controller, WireRole::phone};
         },
         sender},
        {"command sent by the phone", [](Tables& t) { pan(t).allowedSenders = {WireRole::phone}; }, sender},
        {"no sender", [](Tables& t) { pan(t).allowedSenders = {}; }, sender},
        {"descriptor rule before sender rule",
         [](Tables& t) {
             // The sender and the cap are both wrong. The descriptor text wins, so the sender rule
             // is reported after the descriptor rules.
             status(t).allowedSenders = {WireRole::controller};
             status(t).maxBytes = 0;
         },
         descriptor},
        {"payload key with a space", [](Tables& t) { pan(t).fields.emplace("pan speed", field(FieldType::Bool{})); },
         "invalid payload key"},
        {"payload key of 65 bytes",
         [](Tables& t) { pan(t).fields.emplace(std::string(65, 'k'), field(FieldType::Bool{})); },
         "invalid payload key"},
        {"int range crossed",
         [](Tables& t) {
             addPanField(t, FieldType::Int{2, 1});
         },
         "invalid range"},
        {"number bound infinite",
         [=](Tables& t) {
             // The bounds 0 and infinity are in order, so comparing them is not enough; each must
             // also be finite.
             addPanField(t, FieldType::Number{0, inf});
         },
         "invalid range"},
        {"number bound not a number",
         [=](Tables& t) {
             // Ordered comparisons with NaN are false, so a test for lower above upper would let
             // this pair through without a separate check.
             addPanField(t, FieldType::Number{nan, 1});
         },
         "invalid range"},
        {"negative string cap",
         [](Tables& t) {
             // The pair -1 and 4 is not crossed, so the minimum needs its own check against 0.
             addPanField(t, FieldType::String{-1, 4, WireSchema::Charset::id});
         },
         "invalid string cap"},
        {"crossed string caps",
         [](Tables& t) {
             addPanField(t, FieldType::String{5, 4, WireSchema::Charset::text});
         },
         "invalid string cap"},
        {"string cap above the frame cap",
         [](Tables& t) {
             addPanField(t, FieldType::String{0, 32769, WireSchema::Charset::text});
         },
         "invalid string cap"},
        {"empty enum", [](Tables& t) { addPanField(t, FieldType::Enumeration{}); }, "invalid enum"},
        {"repeated enum value",
         [](Tables& t) {
             // The two equal values have another between them, so comparing neighbours would miss
             // the repeat.
             addPanField(t, FieldType::Enumeration{{"a", "b", "a"}});
         },
         "invalid enum"},
        {"unknown type", [](Tables& t) { addPanField(t, FieldType::Object{"Tripod"}); }, "invalid schema reference"},
        {"type only the shared schema has", [](Tables& t) { addPanField(t, FieldType::Object{"CueTiming"}); },
         "invalid schema reference"},
        {"type that holds itself",
         [](Tables& t) { t[0].schema.types["Lens"].emplace("spare", field(FieldType::Object{"Lens"}, true)); },
         "invalid schema reference"},
        {"types that hold each other",
         [](Tables& t) {
             // Each name resolves, so the refusal comes from the loop Lens to Mount to Lens.
             // Following such references without tracking the path would never end.
             t[0].schema.types["Lens"].emplace("mount", field(FieldType::Object{"Mount"}));
             t[0].schema.types["Mount"].emplace("lens", field(FieldType::Object{"Lens"}));
         },
         "invalid schema reference"},
        {"bad bound inside a referenced type",
         [](Tables& t) {
             // The edit leaves the payload fields alone and spoils a type in the table's schema,
             // so the range rule has to reach into types as well.
             t[0].schema.types["Lens"].emplace("stops", field(FieldType::Int{9, 1}));
         },
         "invalid range"},
        {"negative item cap", [](Tables& t) { addPanField(t, arrayOf(FieldType::Bool{}, -1)); }, "invalid array cap"},
        {"item cap above the frame cap", [](Tables& t) { addPanField(t, arrayOf(FieldType::Bool{}, 32769)); },
         "invalid array cap"},
        {"sorted numbers",
         [](Tables& t) {
             // The number range and the item cap are legal, which leaves sorting as the one thing
             // to object to.
             addPanField(t, arrayOf(FieldType::Number{0, 1}, 4, true));
         },
         "sorted arrays require strings"},
        {"bad items of an unsorted array", [](Tables& t) { addPanField(t, arrayOf(FieldType::Enumeration{}, 4)); },
         "invalid enum"},
        {"unknown union", [](Tables& t) { addPanField(t, FieldType::Union{"Tilt"}); }, "invalid union reference"},
        {"union without variants", [](Tables& t) { t[0].schema.unions["Move"].variants.clear(); },
         "invalid union reference"},
        {"union that holds itself",
         [](Tables& t) {
             t[0].schema.unions["Move"].variants["ease"].fields.emplace("then", field(FieldType::Union{"Move"}));
         },
         "invalid union reference"},
        {"variant field named like the tag",
         [](Tables& t) {
             // The style key tells the variants apart, so a field of the same name would compete
             // for one key in the payload.
             t[0].schema.unions["Move"].variants["ease"].fields.emplace("style", field(FieldType::Bool{}));
         },
         "shadowed union tag"},
    };
    for (const Case& c : cases) {
        Tables tables{rigTable()};
        c.edit(tables);
        const auto made = build(std::move(tables));
        ASSERT_FALSE(made.has_value()) << c.what;
        EXPECT_EQ(made.error().description, c.text) << c.what;
    }
}

// The numbers here are the counterparts of refused ones: 4096 against 4097, 8192 against 8193, 300
// against 300.5 and 32 bytes against 33. The other rows show combinations that come close to a
// refusal but are legal.
TEST(WireTableSet, AcceptsTheLimitsOfEachRule) {
    struct Case {
        const char* what;
        std::function<void(Tables&)> edit;
    };
    const Case cases[] = {
        {"command cap 4096", [](Tables& t) { pan(t).maxBytes = 4096; }},
        {"state cap 8192", [](Tables& t) { status(t).maxBytes = 8192; }},
        {"lifetime 300", [](Tables& t) { pan(t).answerLifetime = 300; }},
        {"declined on a beat-moving variant",
         [](Tables& t) {
             pan(t).permittedOutcomes = {WireOutcomeKind::applied, WireOutcomeKind::rejected,
                                         WireOutcomeKind::declined};
             pan(t).movesBeat = true;
         }},
        {"two fields of one type that share a second type",
         [](Tables& t) {
             // Both front and rear lead to Mount and from there to Lens, so each type is reached
             // twice without a loop. A check that refused a type merely because it had been seen
             // before would fail this table.
             t[0].schema.types["Mount"].emplace("lens", field(FieldType::Object{"Lens"}));
             pan(t).fields.emplace("front", field(FieldType::Object{"Mount"}));
             pan(t).fields.emplace("rear", field(FieldType::Object{"Mount"}));
         }},
        {"feature of 32 bytes",
         [](Tables& t) {
             for (auto* d : {&pan(t), &t[0].commands[1], &status(t)}) d->requiresFeature = std::string(32, 'f');
         }},
        {"one kind in two tables",
         [](Tables& t) {
             // Kinds have to be unique within a table, not across tables, so rigPan may appear in
             // both. The push comes first because t[1] does not exist until then.
             t.push_back(lightsTable());
             t[1].commands[0].kind = "rigPan";
         }},
        {"only states", [](Tables& t) { t[0].commands.clear(); }},
    };
    for (const Case& c : cases) {
        Tables tables{rigTable()};
        c.edit(tables);
        const auto made = build(std::move(tables));
        // The streamed text is evaluated when the check fails, so error() is not called on a
        // result that holds a set.
        EXPECT_TRUE(made.has_value()) << c.what << ": " << made.error().description;
    }
}

TEST(WireTableSet, KeepsTablesInNameOrder) {
    const auto made = build({lightsTable("zeta"), lightsTable("alpha")});
    ASSERT_TRUE(made.has_value());
    ASSERT_EQ(made->extensionTables().size(), 2u);
    EXPECT_EQ(made->extensionTables()[0].name, "alpha");
    EXPECT_EQ(made->extensionTables()[1].name, "zeta");
}

TEST(WireTableSet, BaselineHasNoTablesAndAnnouncesNoFeature) {
    const WireTableSet& baseline = WireTableSet::baseline();
    EXPECT_TRUE(baseline.extensionTables().empty());
    EXPECT_EQ(&baseline, &WireTableSet::baseline());

    const auto none = WireTableSet::composeHelloFeatures({}, baseline);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    const auto unrequired = WireTableSet::composeHelloFeatures({"lights-v1"}, baseline);
    ASSERT_FALSE(unrequired.has_value());
    EXPECT_EQ(unrequired.error().description, "composition features must match registered tables");
}

TEST(WireTableSet, ComposesExactlyTheRequiredFeatures) {
    const auto set = build({rigTable(), lightsTable()});
    ASSERT_TRUE(set.has_value());

    // The repeated lights-v1 comes out once, and rigFeature moves to the front although it was
    // given second.
    const auto composed = WireTableSet::composeHelloFeatures({"lights-v1", rigFeature, "lights-v1"}, *set);
    ASSERT_TRUE(composed.has_value()) << composed.error().description;
    EXPECT_EQ(*composed, (std::vector<std::string>{rigFeature, "lights-v1"}));

    // The match has to hold both ways: the first list lacks lights-v1, and the second adds fog-v1,
    // which neither table requires.
    for (const std::vector<std::string>& features :
         {std::vector<std::string>{rigFeature}, std::vector<std::string>{rigFeature, "lights-v1", "fog-v1"}}) {
        const auto refused = WireTableSet::composeHelloFeatures(features, *set);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().description, "composition features must match registered tables");
    }
}

TEST(WireTableSet, ComposedFeaturesMustFitTheHello) {
    // The twelve v1 features leave room for twenty more.
    Tables tables;
    // Each table gets its own name and feature, f0 to f20, so the features do not collapse into
    // one. 12 + 21 = 33 is one over the 32 that fit.
    for (int index = 0; index < 21; ++index) {
        WireExtensionTable table = lightsTable("t" + std::to_string(index));
        table.commands[0].requiresFeature = "f" + std::to_string(index);
        tables.push_back(std::move(table));
    }
    std::vector<std::string> features;
    for (const auto& table : tables) features.push_back(table.commands[0].requiresFeature);
    const auto set = build(tables);
    ASSERT_TRUE(set.has_value());

    const auto refused = WireTableSet::composeHelloFeatures(features, *set);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description, "hello exceeds the feature budget or contains an invalid feature id");

    // Both lists shrink together so that they still match; dropping from one alone would bring up
    // the mismatch error. That leaves 12 + 20 = 32, which fits.
    tables.pop_back();
    features.pop_back();
    EXPECT_TRUE(WireTableSet::composeHelloFeatures(features, *build(tables)).has_value());
}

TEST(WireTableSet, HelloFeatureListJoinsTheV1Features) {
    const auto list = WireTableSet::helloFeatureList({"zoom-v1", "clock-sync-v1"}, {"aa-v1", "zoom-v1"});
    ASSERT_TRUE(list.has_value());
    // Duplicates merge across both arguments and the v1 list. clock-sync-v1 is already there and
    // zoom-v1 is given twice, so aa-v1 and zoom-v1 are the two additions.
    EXPECT_EQ(list->size(), WireProtocol::supportedFeatures.size() + 2);
    EXPECT_TRUE(std::is_sorted(list->begin(), list->end()));
    EXPECT_EQ(list->front(), "aa-v1");
    EXPECT_EQ(list->back(), "zoom-v1");

    // An empty id, one past 32 bytes and one with a space are each refused, with the same text as
    // an exceeded budget.
    for (const std::string& bad : {std::string(), std::string(33, 'f'), std::string("two words")}) {
        const auto refused = WireTableSet::helloFeatureList({}, {bad});
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error().description, "hello exceeds the feature budget or contains an invalid feature id");
    }
}

TEST(WireTableSet, LooksUpTablesAndVariants) {
    const auto set = build({rigTable(), lightsTable()});
    ASSERT_TRUE(set.has_value());
    const std::vector<std::string> both{"clock-sync-v1", rigFeature};
    const std::vector<std::string> v1Only{"clock-sync-v1"};

    // A table is enabled when both feature lists hold its feature, so leaving it out of either one
    // turns the table off. The unknown fog gives false rather than an error, as does lights, which
    // is registered but whose feature is in neither list.
    EXPECT_TRUE(set->isTableEnabled(rigTableName, both, both));
    EXPECT_FALSE(set->isTableEnabled(rigTableName, both, v1Only));
    EXPECT_FALSE(set->isTableEnabled(rigTableName, v1Only, both));
    EXPECT_FALSE(set->isTableEnabled("fog", both, both));
    EXPECT_FALSE(set->isTableEnabled("lights", both, both));

    // The last argument picks states when true and commands when false, so a kind is not found on
    // the wrong side. A miss gives a null pointer, which is why the result is checked before it is
    // read.
    const WireVariantDescriptor* found = set->descriptor(rigTableName, "rigPan", false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, rigPan());
    EXPECT_EQ(set->descriptor(rigTableName, "rigPan", true), nullptr);
    EXPECT_EQ(set->descriptor(rigTableName, "rigStatus", false), nullptr);
    EXPECT_NE(set->descriptor(rigTableName, "rigStatus", true), nullptr);
    // The search stays in the named table.
    EXPECT_EQ(set->descriptor("lights", "rigPan", false), nullptr);
    EXPECT_EQ(set->descriptor("fog", "rigPan", false), nullptr);
}

}  // namespace
}  // namespace vesk
