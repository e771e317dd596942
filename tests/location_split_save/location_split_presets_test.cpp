// The location split page's preset operations: adding, the one-click presets and their VPN
// choice, the domestic direct card, deleting a custom preset and the device-only switch.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "location_split/location_split_fixture.h"
#include "location_split_save/fake_split_engine.h"
#include "models/split_one_click_preset.h"
#include "services/split_routing/split_prefs.h"

namespace quelvo::testing {
namespace {

// The lookup's result is dereferenced unchecked, so the id must be one the lookup knows.
SplitTunnelPreset oneClick(const std::string& id) { return *findSplitTunnelPreset(id); }

// Runs preset operations on an opened page whose engine is the fake. Some tests tap the card or
// the button, others call the page's method directly through run().
class LocationSplitPresetsTest : public LocationSplitTest {
 protected:
  void SetUp() override {
    LocationSplitTest::SetUp();
    engine.install();
  }
  // Starts the operation and pumps once, so what a test checks next must be done by the end of
  // that pump.
  void run(Task<void> t) {
    spawn(t, "test preset op");
    pump();
  }
  // A member, so it outlives TearDown() and resets the engine only when the fixture is destroyed.
  FakeSplitEngine engine;
};

// Both countries are in the catalogue, but Russia already has a rule, so only China is offered.
// Picking it appends a rule with an empty destination.
TEST_F(LocationSplitPresetsTest, AddOffersOnlyPresetsWithoutARule) {
  LocationSplitConfig c;
  c.entryServiceId = "11";
  c.others = "11";
  c.rules = {{"country:RU", "direct"}};
  auto a = argsWith(c, {makeService({.id = "11"})}, "11");
  a.catalogPresets = {{.id = "country:RU", .name = "Russia", .networkCount = 10},
                      {.id = "country:CN", .name = "China", .networkCount = 10}};
  auto& s = open(a);
  tapKey("location-split-add");
  EXPECT_FALSE(shown("preset-option-country:RU"));
  ASSERT_TRUE(shown("preset-option-country:CN"));
  tapKey("preset-option-country:CN");
  ASSERT_EQ(s.c->rules.size(), 2u);
  EXPECT_EQ(s.c->rules[1], (TrafficRule{"country:CN", ""}));
  // The empty destination is the one missing choice; "direct" counts as chosen.
  EXPECT_EQ(s.missingChoices(), 1);
}

// Applying a preset again must find its earlier entry by id. A second append would leave two
// presets and two rules with the same id.
TEST_F(LocationSplitPresetsTest, AOneClickPresetTwiceLeavesOnePresetAndOneDirectRule) {
  auto& s = open(argsWith({}, {makeService({.id = "11"})}));
  run(s._applyOneClickRoutingPreset(oneClick("lan_corporate_direct")));
  // Moves the rule off "direct", so the check at the end shows that the second application sets
  // the destination back and doesn't just skip a known preset.
  s.c->rules[0].destination = "11";
  run(s._applyOneClickRoutingPreset(oneClick("lan_corporate_direct")));
  ASSERT_EQ(s.c->presets.size(), 1u);
  const TrafficPreset& p = s.c->presets[0];
  EXPECT_EQ(p.id, "custom:lan_corporate_direct");
  EXPECT_EQ(p.name, tr("split_tunnel_preset_lan_corporate_direct_name"));
  EXPECT_EQ(p.networks,
            (std::vector<std::string>{"10.0.0.0/8", "192.168.0.0/16", "172.16.0.0/12"}));
  EXPECT_EQ(p.domains, (std::vector<std::string>{"*.local", "es.tsu"}));
  EXPECT_EQ(s.c->rules, (std::vector<TrafficRule>{{"custom:lan_corporate_direct", "direct"}}));
}

// The destination is looked for in order: a foreign others, a foreign entry, the first foreign
// owned service, then the first owned one. With nothing owned it is the entry's id, or "direct"
// when there is no entry either. The flags " RU " and "ru" must both count as domestic, so blanks
// and letter case don't matter.
TEST_F(LocationSplitPresetsTest, TheViaVpnPresetPrefersAForeignService) {
  const auto ru1 = makeService({.id = "21", .flag = " RU "});
  const auto ru2 = makeService({.id = "22", .flag = "ru"});
  const auto de = makeService({.id = "23", .flag = "de"});
  const auto nl = makeService({.id = "24", .flag = "nl"});
  struct Case {
    std::string entry, others;
    ActiveServiceList owned;
    std::string expected;
  } cases[] = {
      {"21", "24", {ru1, nl}, "24"},       // a foreign others
      {"23", "21", {ru1, de}, "23"},       // a domestic others, a foreign entry
      {"21", "22", {ru1, ru2, nl}, "24"},  // both domestic: the first foreign owned
      {"21", "22", {ru1, ru2}, "21"},      // none foreign: the first owned
      {"", "direct", {}, "direct"},       {"21", "direct", {}, "21"},
  };
  for (const auto& k : cases) {
    LocationSplitConfig c;
    c.entryServiceId = k.entry;
    c.others = k.others;
    // The preset's rule starts second and direct. It must end up first with the new destination
    // while the count stays at two: moved, not added again.
    c.rules = {{"country:RU", "direct"}, {"custom:blocked_media_ai_vpn", "direct"}};
    applyViaVpnOneClickRule(c, "custom:blocked_media_ai_vpn", k.owned);
    ASSERT_EQ(c.rules.size(), 2u);
    EXPECT_EQ(c.rules[0], (TrafficRule{"custom:blocked_media_ai_vpn", k.expected}))
        << k.entry << "/" << k.others;
  }
  EXPECT_EQ(pickViaVpnPresetDestination({}), std::nullopt);
}

// The page already has a rule for the catalogue's country:IR, sent to service 11. The preset takes
// over that rule, turns it to direct and moves it ahead of custom:x, without adding a rule for its
// own custom id.
TEST_F(LocationSplitPresetsTest, TheIranianPresetUsesTheCatalogueRuleWhenThereIsOne) {
  auto a = argsWith({}, {makeService({.id = "11"})});
  a.catalogPresets = {{.id = "country:IR", .name = "Iran", .networkCount = 5}};
  auto& s = open(a);
  s.c->rules = {{"custom:x", "direct"}, {"country:IR", "11"}};
  run(s._applyOneClickRoutingPreset(oneClick("ir_banks_services_direct")));
  EXPECT_EQ(s.c->rules,
            (std::vector<TrafficRule>{{"country:IR", "direct"}, {"custom:x", "direct"}}));
  // The custom preset is stored all the same, although no rule names it.
  ASSERT_EQ(s.c->presets.size(), 1u);
  EXPECT_EQ(s.c->presets[0].id, "custom:ir_banks_services_direct");
}

// The page opens with no entry chosen. The first tap has to fill in entry and others before its
// rule means anything; the second takes back just the rule and leaves what was filled in.
TEST_F(LocationSplitPresetsTest, TheDomesticCardFillsASplitOffPageAndASecondTapRemovesItsRule) {
  auto a = argsWith({}, {makeService({.id = "11", .flag = "ru"}), makeService({.id = "12"})});
  a.currentServiceId = "12";
  auto& s = open(a);
  s.c->rules = {{"custom:x", "direct"}};
  tapKey("split-ru-direct-preset-card");
  // The service given as current, not service 11, which comes first in the list.
  EXPECT_EQ(s.c->entryServiceId, "12");
  EXPECT_EQ(s.c->others, s.defaultVpnOthersDestination());
  EXPECT_TRUE(s.othersExplicit);
  ASSERT_EQ(s.c->rules.size(), 2u);
  // Placed ahead of the existing custom:x rule.
  EXPECT_EQ(s.c->rules[0], (TrafficRule{"custom:ru_banks_marketplaces_direct", "direct"}));
  EXPECT_TRUE(s._isRuDirectPresetActive());
  EXPECT_TRUE(shown("split-ru-direct-active"));
  ASSERT_EQ(s.c->presets.size(), 1u);
  EXPECT_EQ(s.c->presets[0].name, tr("split_tunnel_ru_direct_card_title"));

  // Kept from before the second tap, to show that removing the rule leaves the others destination
  // alone.
  const std::string others = s.c->others;
  tapKey("split-ru-direct-preset-card");
  EXPECT_EQ(s.c->rules, (std::vector<TrafficRule>{{"custom:x", "direct"}}));
  EXPECT_EQ(s.c->presets.size(), 1u);  // the preset stays
  EXPECT_EQ(s.c->entryServiceId, "12");
  EXPECT_EQ(s.c->others, others);

  // With the catalogue's Russia preset the card uses it, first.
  auto b = argsWith({}, {makeService({.id = "11"})});
  b.catalogPresets = {{.id = "country:RU", .name = "Russia", .networkCount = 5}};
  // Closes the first page before the next one opens; s is not used after this.
  MyNavigator::pop(*home);
  pump();
  auto& t = open(b);
  // The country:RU rule exists but goes to service 11 and stands second. The card must turn it to
  // direct and move it to the front, so there are still two rules and no custom one.
  t.c->rules = {{"custom:x", "direct"}, {"country:RU", "11"}};
  run(t._toggleRuDirectPreset());
  EXPECT_EQ(t.c->entryServiceId, "11");
  EXPECT_EQ(t.c->rules[0], (TrafficRule{"country:RU", "direct"}));
  EXPECT_EQ(t.c->rules.size(), 2u);
}

// In device-only mode a deletion is written to the local copy at once, without a save. The rule
// that names the preset goes with it, as it would otherwise point at nothing; the country:RU rule
// stays.
TEST_F(LocationSplitPresetsTest, DeletingACustomPresetDropsItsRulesAndWritesTheDeviceCopy) {
  LocationSplitConfig c;
  c.entryServiceId = "11";
  c.others = "11";
  c.presets = {{.id = "custom:1", .name = "Mine", .domains = {"a.com"}}};
  c.rules = {{"custom:1", "direct"}, {"country:RU", "direct"}};
  // The switch and the local copy are written before the page opens, so that it starts in
  // device-only mode.
  await(setSplitTunnelPerDeviceOnly(prefs(), "acc-1", true));
  await(writeLocalLocationSplitConfig(prefs(), "acc-1", c));
  auto& s = open(argsWith(c, {makeService({.id = "11"})}, "11"));
  ASSERT_TRUE(s.perDeviceOnly);
  // Set by hand to stand for a running save: the deletion must then leave the page's presets
  // alone.
  s.saving = true;
  run(s._deleteCustomPreset("custom:1"));
  EXPECT_EQ(s.c->presets.size(), 1u);  // nothing while a save runs
  s.saving = false;
  run(s._deleteCustomPreset("custom:1"));
  EXPECT_TRUE(s.c->presets.empty());
  EXPECT_EQ(s.c->rules, (std::vector<TrafficRule>{{"country:RU", "direct"}}));
  // Read back from the preferences, so this checks what was stored and not the page's own state.
  const auto local = readLocalLocationSplitConfig(prefs(), "acc-1");
  ASSERT_TRUE(local.has_value());
  EXPECT_TRUE(local->presets.empty());
  // A deletion makes the cached profiles and service configurations stale, so both are dropped
  // here too.
  EXPECT_TRUE(engine.logged("profiles"));
  EXPECT_TRUE(engine.logged("configurations"));
}

// Turning the switch off must discard the device's edits from the page and bring back the
// configuration the page was opened with.
TEST_F(LocationSplitPresetsTest, DeviceOnlyOffRestoresTheServersConfigurationAndKeepsTheCopy) {
  LocationSplitConfig server;
  server.entryServiceId = "11";
  server.others = "11";
  server.rules = {{"country:RU", "direct"}};
  auto& s = open(argsWith(server, {makeService({.id = "11"}), makeService({.id = "12"})}, "11"));
  tapKey("split-per-device-toggle");
  EXPECT_TRUE(s.perDeviceOnly);
  EXPECT_TRUE(isSplitTunnelPerDeviceOnly(prefs(), "acc-1"));
  // Three things to undo: another entry, a rule without a destination and the marking of missing
  // choices. Any of them left over would mix the device's edits into the server's configuration.
  s.c->entryServiceId = "12";
  s.c->rules.push_back({"country:CN", ""});
  s.showMissingChoices = true;
  run(s._togglePerDeviceOnly(false));
  EXPECT_FALSE(s.perDeviceOnly);
  EXPECT_FALSE(isSplitTunnelPerDeviceOnly(prefs(), "acc-1"));
  EXPECT_EQ(s.c->entryServiceId, "11");
  EXPECT_EQ(s.c->rules, server.rules);
  EXPECT_FALSE(s.showMissingChoices);
  // The local copy outlives the switch; its presence is checked here, not its content.
  EXPECT_TRUE(readLocalLocationSplitConfig(prefs(), "acc-1").has_value());
}

}  // namespace
}  // namespace quelvo::testing
