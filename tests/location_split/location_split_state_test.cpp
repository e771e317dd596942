// The location split page's state: the start and its two loads, the destination choices, the
// default VPN destination for other traffic, missing choices and destinations, and the pick
// events.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "location_split/location_split_fixture.h"
#include "pages/settings/server_settings_page.h"
#include "services/split_routing/split_prefs.h"

namespace quelvo::testing {
namespace {

// Fills just the id, name and network count; the count defaults to zero, and networks, domains and
// translated names keep their defaults.
TrafficPreset preset(const std::string& id, const std::string& name, int64_t networks = 0) {
  TrafficPreset p;
  p.id = id;
  p.name = name;
  p.networkCount = networks;
  return p;
}

// Adds nothing to the shared fixture and gives these tests a suite name of their own.
class LocationSplitStateTest : public LocationSplitTest {};

TEST_F(LocationSplitStateTest, SplitOffLeavesOthersUnchosenUntilAnEntryAsksForIt) {
  LocationSplitConfig config;  // no entry, others "direct"
  auto& s = open(argsWith(config, {makeService({.id = "11"}), makeService({.id = "12"})}));
  // Without an entry the stored "direct" is not taken as a choice, so the page shows others as
  // still to be chosen.
  EXPECT_EQ(s.c->others, "");
  // The opened text still holds the configuration as it was passed in, with "direct", although the
  // page has already emptied others.
  EXPECT_EQ(s.openedConfigJson, locationSplitConfigText(config));
  // Others is empty, yet nothing counts as missing while split is off. Once an entry is picked
  // below, the same empty value counts as one.
  EXPECT_EQ(s.missingChoices(), 0);
  EXPECT_TRUE(shown("location-split-disabled-chip"));
  EXPECT_NE(tester->textOf(byKey(Key("location-split-entry"))).find(tr("location_split_off")),
            std::string::npos);
  EXPECT_NE(tester->textOf(byKey(Key("destination-others")))
                .find(tr("location_split_choose_destination")),
            std::string::npos);

  tapKey("location-split-entry");
  tapKey("destination-option-11");
  EXPECT_EQ(s.c->entryServiceId, "11");
  // The page edits the shared configuration in place, so whoever holds the arguments sees each
  // pick without a save.
  EXPECT_EQ(opened->entryServiceId, "11");  // the opener's own object
  EXPECT_EQ(s.missingChoices(), 1);
  EXPECT_EQ(s.c->others, "");  // unchosen stays unchosen: only "direct" or the old entry follow
  EXPECT_FALSE(shown("location-split-disabled-chip"));
}

TEST_F(LocationSplitStateTest, FollowEntryMovesOthersOnlyByItsRule) {
  // Others follows a new entry in two cases: it was "direct" with no entry before, or it equalled
  // the old entry. With entry 11 replaced by 12, an others of 11 becomes 12, but "direct" stays
  // because split was already on. An explicit choice stays even if it equals the old entry.
  struct Case {
    std::string previous, others;
    bool explicitChoice;
    std::string expected;
  } cases[] = {
      {"", "direct", false, "12"},       {"", "13", false, "13"},  {"11", "11", false, "12"},
      {"11", "direct", false, "direct"}, {"11", "11", true, "11"},
  };
  auto& s = open(argsWith({}, {makeService({.id = "11"})}, "11"));
  // State is set by hand and followEntry called directly. The new entry must be stored before the
  // call, because just the previous one is passed in.
  for (const auto& k : cases) {
    s.c->entryServiceId = "12";
    s.c->others = k.others;
    s.othersExplicit = k.explicitChoice;
    s.followEntry(k.previous);
    EXPECT_EQ(s.c->others, k.expected) << k.previous << " / " << k.others;
  }
  s.c->entryServiceId = "";
  s.c->others = "direct";
  s.othersExplicit = false;
  s.followEntry("");
  EXPECT_EQ(s.c->others, "direct");  // no new entry: nothing moves
}

TEST_F(LocationSplitStateTest, TheDeviceCopyIsShownWhileTheOpenedTextKeepsTheServers) {
  LocationSplitConfig local;
  local.entryServiceId = "12";
  local.others = "direct";
  local.rules = {{"country:RU", "direct"}};
  local.presets = {preset("custom:1", "Mine")};
  // Translated names and a network count are filled in so that their loss on adoption can be seen
  // below.
  local.presets[0].names = {{"de", "Meins"}};
  local.presets[0].networkCount = 5;
  // Both writes have to finish before the page opens: the switch makes the page prefer the device
  // copy, and the copy has to be there to be read.
  await(setSplitTunnelPerDeviceOnly(prefs(), "acc-1", true));
  await(writeLocalLocationSplitConfig(prefs(), "acc-1", local));

  // Entry and others differ from the device copy, so each check below shows which side a value
  // came from.
  LocationSplitConfig server;
  server.revision = 7;
  server.entryServiceId = "11";
  server.others = "11";
  server.appDestinations = std::vector<std::string>{"11"};
  auto& s = open(argsWith(server, {makeService({.id = "11"}), makeService({.id = "12"})}, "11"));
  EXPECT_TRUE(s.perDeviceOnly);
  EXPECT_EQ(s.c->entryServiceId, "12");
  EXPECT_EQ(s.c->others, "direct");
  ASSERT_EQ(s.c->rules.size(), 1u);
  ASSERT_EQ(s.c->presets.size(), 1u);
  EXPECT_TRUE(s.c->presets[0].names.empty());  // adopted presets carry id, name and targets only
  EXPECT_EQ(s.c->presets[0].networkCount, 0);
  EXPECT_EQ(s.c->revision, 7);  // revision and application lists stay the server's
  EXPECT_TRUE(s.c->appDestinations.has_value());
  // Comparison text and synced configuration stay with the server's version, so the device copy on
  // screen is not mistaken for what the server holds.
  EXPECT_EQ(s.openedConfigJson, locationSplitConfigText(server));
  EXPECT_EQ(s._syncedConfig, server);
  EXPECT_TRUE(s.appPresetsLoaded.isCompleted());
}

TEST_F(LocationSplitStateTest, AStaleOriginLoadsNothingAndShowsOnlyTheBar) {
  LocationSplitConfig config;
  config.entryServiceId = "11";
  auto a = argsWith(config, {makeService({.id = "11"})}, "11");
  // The opener's test fails from the very start, before the page has taken over anything.
  a.isCurrent = [] { return false; };
  auto& s = open(a);
  EXPECT_TRUE(s.appPresetsLoaded.isCompleted());  // a save never waits for it
  // An empty text shows that the start was abandoned before the configuration was recorded as
  // opened.
  EXPECT_TRUE(s.openedConfigJson.empty());
  EXPECT_FALSE(shown("location-split-entry"));
  EXPECT_FALSE(shown("location-split-save"));
  EXPECT_TRUE(tester->exists(byText(tr("split_tunneling"))));
}

TEST_F(LocationSplitStateTest, ARuleToADeletedServiceOffersTheMissingChoiceUntilChosenAway) {
  LocationSplitConfig config;
  config.entryServiceId = "11";
  config.others = "98";
  // Neither 98 nor 99 is among the services below, while 12 is. Two rules share 99, which checks
  // both the merging of duplicates and that all affected rules are reset.
  config.rules = {{"country:RU", "99"}, {"country:IR", "99"}, {"country:DE", "12"}};
  auto& s = open(argsWith(config, {makeService({.id = "11"}), makeService({.id = "12"})}, "11"));
  // The current value is passed in because a destination without a service can be listed just when
  // the caller names it.
  const auto options = s.destinations(std::string("99"), {.allowBlock = true});
  ASSERT_EQ(options.size(), 5u);  // direct, block, missing, 11, 12
  EXPECT_EQ(options[2].value, "99");
  EXPECT_EQ(options[2].label, tr("location_split_missing_vpn"));
  // The missing service is shown so the user sees what the rule points at, but it can't be picked
  // again.
  EXPECT_FALSE(options[2].enabled);
  EXPECT_EQ(options[2].warning, tr("location_split_missing_vpn_row"));
  EXPECT_NE(
      tester->textOf(byKey(Key("destination-country:RU"))).find(tr("location_split_missing_vpn")),
      std::string::npos);
  // The id 99 is listed once although two rules use it, and the missing others destination is
  // included.
  EXPECT_EQ(s.missingDestinations(), (std::vector<std::string>{"98", "99"}));

  // Empties every destination that points at a missing service: both rules to 99 and others at 98.
  // The rule to 12 is left as it was.
  s.chooseInsteadOfMissing();
  pump();
  EXPECT_EQ(s.c->rules[0].destination, "");
  EXPECT_EQ(s.c->rules[1].destination, "");
  EXPECT_EQ(s.c->rules[2].destination, "12");
  EXPECT_EQ(s.c->others, "");
  // The two emptied rules and others make three choices to be made again.
  EXPECT_EQ(s.missingChoices(), 3);
  const auto events = eventsNamed("split_rule_changed");
  // The whole replacement is recorded as one event, not as one for each emptied destination.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["props"]["action"], "missing_exit_choose");
  EXPECT_EQ(events[0]["props"]["count"], 2);
  // The service id is sent as a number, although the configuration holds it as text.
  EXPECT_EQ(events[0]["props"]["service_id"], 11);
}

TEST_F(LocationSplitStateTest, ChoicesListOwnedEntriesAndReachableExitsWithTheirHints) {
  // Four kinds of access: an owned service with a city, an owned shared one without, a guest
  // service and a company service. The lists below differ in which of them they accept.
  const ActiveServiceList services = {
      makeService({.id = "11", .city = "Frankfurt"}),
      makeService({.id = "12", .flag = "nl", .country = "Netherlands", .vpnTier = "shared"}),
      makeService({.id = "13", .access = "guest"}),
      makeService({.id = "14", .access = "corporate", .company = std::string("7")}),
  };
  LocationSplitConfig config;
  config.entryServiceId = "11";
  auto& s = open(argsWith(config, services, "11"));
  // An entry must be an owned service, so the guest and company ones are left out and the off
  // choice comes first: off, 11, 12 make three.
  const auto entry = s.destinations(std::string("11"), {.entry = true});
  ASSERT_EQ(entry.size(), 3u);
  EXPECT_EQ(entry[0].value, "");
  EXPECT_EQ(entry[0].label, tr("location_split_off"));
  EXPECT_EQ(entry[1].label, "Germany · Frankfurt");
  EXPECT_FALSE(entry[1].hint.has_value());
  // No city was given, so the second half of the label is the tier in upper case.
  EXPECT_EQ(entry[2].label, "Netherlands · SHARED");

  const auto rule = s.destinations(std::string("direct"), {.allowBlock = true});
  ASSERT_EQ(rule.size(), 5u);  // direct, block, 11, 12, guest 13; never the company service
  EXPECT_EQ(rule[0].hint, tr("location_split_direct_hint"));
  EXPECT_TRUE(rule[1].danger);
  // Service 11 is the current entry and gets a hint of its own; 12 gets the general one.
  EXPECT_EQ(rule[2].hint, tr("location_split_vpn_entry_hint"));
  EXPECT_EQ(rule[3].hint, tr("location_split_vpn_hint"));
  EXPECT_EQ(rule[4].value, "13");
  // The guest service stays in the list but disabled, with a hint that explains why.
  EXPECT_FALSE(rule[4].enabled);
  EXPECT_EQ(rule[4].hint, tr("location_split_guest_vpn_rules_hint"));

  // The application form: without application destinations only the entry can carry programs.
  const auto apps = s.destinations(std::string("direct"), {.apps = true});
  // Block was not allowed in this call, so index 1 is the first service here and not block as in
  // the rule list.
  EXPECT_EQ(apps[0].hint, tr("app_routes_direct_hint_linux"));
  EXPECT_TRUE(apps[1].enabled);
  EXPECT_EQ(apps[1].hint, tr("app_routes_vpn_hint_linux"));
  EXPECT_FALSE(apps[2].enabled);
  EXPECT_EQ(apps[2].hint, tr("app_routes_other_vpn_unavailable"));
}

TEST_F(LocationSplitStateTest, AServicesSettingsOpenedFromTheEditorFollowTheEditorsOpener) {
  bool current = true;
  LocationSplitPageArgs a = argsWith(LocationSplitConfig{}, {makeService({.id = "11"})});
  // Captured by reference, so changing the variable later changes what the opener's test answers.
  a.isCurrent = [&current] { return current; };
  auto& s = open(std::move(a));
  auto settings = s._openServiceSettings(makeService({.id = "11"}));
  pump();
  Element* page = tester->find(byType<ServerSettingsPage>());
  ASSERT_NE(page, nullptr);
  // Reads the test from the arguments of the mounted settings page, since that is what the page
  // itself would call.
  const auto& test = dynamic_cast<const ServerSettingsPage*>(page->widget().get())->args.isCurrent;
  ASSERT_TRUE(test);
  EXPECT_EQ(test(), std::optional<bool>(true));
  // The second answer has to change without reopening the page. A result copied when the settings
  // opened would still say true.
  current = false;
  EXPECT_EQ(test(), std::optional<bool>(false));
}

TEST_F(LocationSplitStateTest, DefaultVpnDestinationOfOthersFromARussianEntry) {
  // The first flag, "RU ", also checks trimming and case. With two foreign services, 2 and 3,
  // there is no single candidate, so the entry is kept; when 3 is Russian too, 2 is the one left.
  // In the last case 2 and 3 are both foreign again, but the paired exit 3 settles it.
  struct Case {
    const char* name;
    ActiveServiceList services;
    std::string expected;
  } cases[] = {
      {"two foreign owned services: the entry",
       {makeService({.id = "1", .flag = "RU "}), makeService({.id = "2"}),
        makeService({.id = "3", .flag = "nl"})},
       "1"},
      {"one foreign owned service: that one",
       {makeService({.id = "1", .flag = "ru"}), makeService({.id = "2"}),
        makeService({.id = "3", .flag = "ru"})},
       "2"},
      {"an automatic domestic entry counts as Russian",
       {makeService({.id = "1", .ruAutoPairEntry = true}), makeService({.id = "2"})},
       "2"},
      {"a foreign entry: the entry itself",
       {makeService({.id = "1"}), makeService({.id = "2"})},
       "1"},
      {"an owned paired exit wins",
       {makeService({.id = "1", .flag = "ru", .pairedExit = 3}), makeService({.id = "2"}),
        makeService({.id = "3"})},
       "3"},
  };
  for (const auto& k : cases) {
    LocationSplitConfig config;
    config.entryServiceId = "1";
    config.others = "";
    auto& s = open(argsWith(config, k.services, "1"));
    // Asks for the proposed destination without applying it; others stays empty in the
    // configuration.
    EXPECT_EQ(s.defaultVpnOthersDestination(), k.expected) << k.name;
    tester->backButton();
    pump();
  }
}

TEST_F(LocationSplitStateTest, PicksAreRecordedByKindOfDestination) {
  LocationSplitConfig config;
  config.entryServiceId = "11";
  auto& s = open(argsWith(config, {makeService({.id = "11"}), makeService({.id = "12"})}, "11"));
  // Service 11 is the entry, so this pick is recorded as "entry"; 12 on the next line is recorded
  // as "service". Neither id appears as the destination.
  s.trackPick("rule", "11", std::string("custom:1700000000"));
  s.trackPick("others", "12");
  s.trackPick("apps", "vpn");
  s.trackPick("rule", "block", std::string("country:RU"));
  const auto events = eventsNamed("split_rule_changed");
  ASSERT_EQ(events.size(), 4u);
  const char* destinations[] = {"entry", "service", "vpn", "block"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i]["props"]["action"], "destination_picked");
    EXPECT_EQ(events[i]["props"]["destination"], destinations[i]);
    EXPECT_EQ(events[i]["props"]["editor"], "split");
  }
  // A custom preset's own id is cut down to "custom", while a catalogue id such as country:RU is
  // kept whole.
  EXPECT_EQ(events[0]["props"]["preset_id"], "custom");
  // A pick without a preset leaves the field out altogether rather than sending it empty.
  EXPECT_FALSE(events[1]["props"].contains("preset_id"));
  EXPECT_EQ(events[3]["props"]["preset_id"], "country:RU");
  EXPECT_EQ(events[1]["props"]["target_type"], "others");
}

TEST_F(LocationSplitStateTest, NamesComeFromTheConfigurationThenTheCatalogue) {
  LocationSplitConfig config;
  config.presets = {preset("custom:1", "Mine")};
  auto a = argsWith(config, {makeService({.id = "11"})});
  a.catalogPresets = {preset("country:RU", "Russia", 10)};
  auto& s = open(a);
  EXPECT_EQ(s.name("custom:1"), "Mine");
  EXPECT_EQ(s.name("country:RU"), "Russia");
  // An id found in neither source is shown as it is, so a rule never loses its label.
  EXPECT_EQ(s.name("country:XX"), "country:XX");
  // The list joins the configuration's one preset with the catalogue's one.
  EXPECT_EQ(s.presets().size(), 2u);
}

}  // namespace
}  // namespace quelvo::testing
