// The location split screen and its pickers: the sections and when they show, rule order, the
// quick preset chips, the error notice, the destination picker's search and settings buttons, and
// the preset picker.
#include <gtest/gtest.h>

#include "localization/text_case.h"
#include "localization/translations.h"
#include "location_split/location_split_fixture.h"
#include "models/service_flag_code.h"

namespace quelvo::testing {
namespace {

// The two helpers use matching ids: servicesOf starts at 11 and withRules makes 11 both the entry
// and the others destination, so one or more services are enough for a configuration without
// missing destinations.
class LocationSplitScreenTest : public LocationSplitTest {
 protected:
  // Ids count up from 11, so servicesOf(3) gives 11 Amsterdam, 12 Berlin and 13 Paris. Flag and
  // country are the same throughout, which leaves the city to tell the options apart in a search.
  // From the eighth service on the cities repeat, while the ids stay unique.
  ActiveServiceList servicesOf(int n) {
    const char* cities[] = {"Amsterdam", "Berlin", "Paris", "Madrid", "Rome", "Vienna", "Oslo"};
    ActiveServiceList out;
    for (int i = 0; i < n; ++i) {
      out.push_back(makeService({.id = std::to_string(11 + i),
                                 .flag = "nl",
                                 .country = "Netherlands",
                                 .city = cities[i % 7]}));
    }
    return out;
  }
  // Rules keep the order of the given ids and all go to "direct". A test that needs an unchosen
  // rule has to clear the destination itself.
  LocationSplitConfig withRules(std::vector<std::string> presets) {
    LocationSplitConfig c;
    c.entryServiceId = "11";
    c.others = "11";
    for (auto& p : presets) c.rules.push_back({p, "direct"});
    return c;
  }
};

TEST_F(LocationSplitScreenTest, OneReachableServiceShowsTheOneServiceNotice) {
  struct Case {
    int services;
    bool notice;
  } cases[] = {{0, false}, {1, true}, {2, false}};
  for (const auto& k : cases) {
    open(argsWith({}, servicesOf(k.services)));
    EXPECT_EQ(shown("location-split-one-vpn"), k.notice) << k.services;
    // Closes the page before the next case, so that a key found in the next round belongs to the
    // newly opened page.
    tester->backButton();
    pump();
  }
}

TEST_F(LocationSplitScreenTest, RuleOrderControlsAndTheQuickChipsUnderThreeRules) {
  // Rule order through the test: a, b, c; moving a down gives b, a, c; moving c up gives b, c, a;
  // removing c leaves b, a; removing a leaves b.
  auto& s = open(argsWith(withRules({"a", "b", "c"}), servicesOf(2), "11"));
  EXPECT_FALSE(shown("location-split-quick-presets"));
  // The first rule can't move up and the last can't move down, while the opposite direction stays
  // available for both.
  EXPECT_FALSE(tester->isEnabled(byKey(Key("rule-up-a"))));
  EXPECT_TRUE(tester->isEnabled(byKey(Key("rule-down-a"))));
  EXPECT_TRUE(tester->isEnabled(byKey(Key("rule-up-c"))));
  EXPECT_FALSE(tester->isEnabled(byKey(Key("rule-down-c"))));
  EXPECT_NE(tester->textOf(byKey(Key("rule-number-c"))).find("03"), std::string::npos);

  tapKey("rule-down-a");
  EXPECT_EQ(s.c->rules[0].presetId, "b");
  EXPECT_EQ(s.c->rules[1].presetId, "a");
  tapKey("rule-up-c");
  EXPECT_EQ(s.c->rules[1].presetId, "c");
  EXPECT_EQ(s.c->rules[2].presetId, "a");

  tapKey("rule-remove-c");
  ASSERT_EQ(s.c->rules.size(), 2u);
  // Two rules are left, which is below the limit of three, so the chips that were hidden at the
  // start appear.
  EXPECT_TRUE(shown("location-split-quick-presets"));
  EXPECT_TRUE(shown("split-preset-chip-ru_banks_marketplaces_direct"));
  tapKey("rule-remove-a");
  EXPECT_FALSE(tester->isEnabled(byKey(Key("rule-up-b"))));  // one rule: both disabled
  EXPECT_FALSE(tester->isEnabled(byKey(Key("rule-down-b"))));
}

TEST_F(LocationSplitScreenTest, TheIranChipNeedsPersianOrAnIranianPresetOrRule) {
  // Each case that expects the chip has a single trigger, with the other inputs neutral, so a
  // failure points at the one condition that broke.
  struct Case {
    const char* name;
    std::string locale;
    std::vector<std::string> catalogue;
    std::vector<std::string> rules;
    bool shown;
  } cases[] = {
      {"English, nothing Iranian", "en", {"country:RU"}, {"country:RU"}, false},
      {"Persian interface", "fa_IR", {}, {}, true},
      {"the Iranian catalogue preset", "en", {"country:IR"}, {}, true},
      {"a rule of the Iranian one-click preset",
       "en",
       {},
       {"custom:ir_banks_services_direct"},
       true},
      {"a rule to country:IR", "en", {}, {"country:IR"}, true},
  };
  for (const auto& k : cases) {
    // The locale is set before the page opens, so the page is built in that language from the
    // start.
    tester->setLocale(k.locale);
    auto a = argsWith(withRules(k.rules), servicesOf(2), "11");
    for (const auto& id : k.catalogue) a.catalogPresets.push_back({.id = id, .name = id});
    open(a);
    EXPECT_EQ(shown("split-preset-chip-ir_banks_services_direct"), k.shown) << k.name;
    // This chip is expected in every case. It proves that the chip row itself is on screen, so an
    // absent Iranian chip can't be explained by a hidden row.
    EXPECT_TRUE(shown("split-preset-chip-blocked_media_ai_vpn")) << k.name;
    tester->backButton();
    pump();
  }
  tester->setLocale("en");
}

TEST_F(LocationSplitScreenTest, TheChooseNoticeGoesOnceTheLastChoiceIsMade) {
  LocationSplitConfig config = withRules({"a", "b"});
  // The helper fills in "direct", so both destinations are emptied to make two choices missing.
  config.rules[0].destination = "";
  config.rules[1].destination = "";
  auto& s = open(argsWith(config, servicesOf(2), "11"));
  // Puts the page into its error state by hand instead of going through a save, which keeps the
  // test on when the notice disappears.
  s.setState([&] {
    s.errorText = tr("location_split_choose_required");
    s.errorCode = "location_split_choose_required";
    s.showMissingChoices = true;
  });
  pump();
  EXPECT_TRUE(shown("location-split-error"));
  tapKey("destination-a");
  tapKey("destination-option-direct");
  // Rule b is still unchosen, so one pick out of two must not clear the notice.
  EXPECT_TRUE(shown("location-split-error"));
  tapKey("destination-b");
  tapKey("destination-option-12");
  EXPECT_EQ(s.c->rules[1].destination, "12");
  EXPECT_FALSE(shown("location-split-error"));

  // Any other error stays.
  s.setState([&] { s.errorCode = "location_split_save_failed"; });
  pump();
  EXPECT_TRUE(shown("location-split-error"));
}

TEST_F(LocationSplitScreenTest, TheSaveButtonReadsTheSaveState) {
  auto& s = open(argsWith(withRules({"a"}), servicesOf(2), "11"));
  EXPECT_NE(tester->textOf(byKey(Key("location-split-save"))).find(tr("location_split_save")),
            std::string::npos);
  EXPECT_TRUE(tester->isEnabled(byKey(Key("location-split-save"))));
  // A failed reconnect with a service still waiting for it turns the same button from save into
  // connect.
  s.setState([&] {
    s.errorText = "x";
    s.errorCode = "location_split_reconnect_failed";
    s.pendingReconnectServiceId = "11";
  });
  pump();
  EXPECT_NE(tester->textOf(byKey(Key("location-split-save"))).find(tr("location_split_connect")),
            std::string::npos);
  // The error and the waiting service from the previous step are still set, so this also shows
  // that a running reconnect takes precedence over the connect label. The button is disabled
  // meanwhile.
  s.setState([&] { s.reconnecting = true; });
  pump();
  EXPECT_NE(
      tester->textOf(byKey(Key("location-split-save"))).find(tr("location_split_reconnecting")),
      std::string::npos);
  EXPECT_FALSE(tester->isEnabled(byKey(Key("location-split-save"))));
}

TEST_F(LocationSplitScreenTest, SearchFromEightOptionsFindsACityInAnyCase) {
  // direct, block and five services: seven options, no search.
  open(argsWith(withRules({"a"}), servicesOf(5), "11"));
  tapKey("destination-a");
  EXPECT_TRUE(shown("destination-option-15"));
  EXPECT_FALSE(shown("location-split-destination-search"));
  tapKey("location-split-picker-close");
  tester->backButton();
  pump();

  // A sixth service makes eight options with direct and block, the first count at which the search
  // field appears.
  auto& s = open(argsWith(withRules({"a"}), servicesOf(6), "11"));
  tapKey("destination-a");
  ASSERT_TRUE(shown("location-split-destination-search"));
  // "AMS" is matched inside the label without regard to case. Direct is filtered like the
  // services, so it disappears as well.
  tester->enterText(byKey(Key("location-split-destination-search")), "AMS");
  pump();
  EXPECT_TRUE(shown("destination-option-11"));  // Netherlands · Amsterdam
  EXPECT_FALSE(shown("destination-option-12"));
  EXPECT_FALSE(shown("destination-option-direct"));
  // Picking from the filtered list must store the id of the option shown, not the one at the same
  // position in the full list.
  tapKey("destination-option-11");
  EXPECT_EQ(s.c->rules[0].destination, "11");
  tester->backButton();
  pump();

  // Place names in other scripts are found in either case too.
  ActiveServiceList services = servicesOf(5);
  services.push_back(
      makeService({.id = "20", .flag = "ru", .country = "Россия", .city = "Москва"}));
  open(argsWith(withRules({"a"}), services, "11"));
  tapKey("destination-a");
  // Folding ASCII letters alone would leave "МОСК" unchanged and miss "Москва", so the search
  // needs Unicode lower-casing.
  tester->enterText(byKey(Key("location-split-destination-search")), "МОСК");
  pump();
  EXPECT_TRUE(shown("destination-option-20"));
  EXPECT_FALSE(shown("destination-option-11"));
}

TEST_F(LocationSplitScreenTest, ClosingPicksNothingAndRepickingTheChosenValueStillCounts) {
  LocationSplitConfig config = withRules({});
  // Others starts at "direct", so picking direct again below leaves the value unchanged and the
  // explicit flag and the event are what can differ.
  config.others = "direct";
  auto& s = open(argsWith(config, servicesOf(2), "11"));
  ASSERT_TRUE(shown("location-split-others-direct-warning"));
  tapKey("destination-others");
  tapKey("location-split-picker-close");
  EXPECT_FALSE(s.othersExplicit);
  EXPECT_TRUE(eventsNamed("split_rule_changed").empty());

  tapKey("destination-others");
  tapKey("destination-option-direct");
  EXPECT_EQ(s.c->others, "direct");
  // The flag matters later: followEntry leaves an explicitly chosen others destination alone when
  // the entry changes.
  EXPECT_TRUE(s.othersExplicit);
  EXPECT_EQ(eventsNamed("split_rule_changed").size(), 1u);
}

TEST_F(LocationSplitScreenTest, NoSettingsButtonForThePagesOwnServiceOrADisabledOption) {
  ActiveServiceList services = servicesOf(2);
  // A guest service is listed among the rule destinations but can't be chosen, which makes it the
  // disabled option here.
  services.push_back(makeService({.id = "13", .access = "guest"}));
  auto a = argsWith(withRules({"a"}), services, "11");
  // Marks service 11 as the one whose settings the page came from; its button would lead back to
  // where the user already was.
  a.currentServiceId = "11";
  open(a);
  tapKey("destination-a");
  EXPECT_FALSE(shown("split-exit-gear-11"));
  EXPECT_TRUE(shown("split-exit-gear-12"));
  EXPECT_FALSE(shown("split-exit-gear-13"));
  // Direct is not a service and has no settings to open, even when there is no current service to
  // exclude.
  EXPECT_FALSE(destinationHasGear({.value = "direct"}, std::nullopt));
}

TEST_F(LocationSplitScreenTest, ThePresetPickerSearchesNamesAndIdsAndPicksOnlyWhatRoutes) {
  // The three differ in what makes a preset pickable: a custom one passes without any networks,
  // while a catalogue one needs a network count above zero.
  std::vector<TrafficPreset> presets = {
      {.id = "custom:1", .name = "Empty mine"},
      {.id = "country:RU", .name = "Russia", .names = {{"de", "Russland"}}, .networkCount = 12},
      {.id = "country:XX", .name = "Nowhere", .networkCount = 0},
  };
  EXPECT_TRUE(presetPickable(presets[0]));
  EXPECT_TRUE(presetPickable(presets[1]));
  EXPECT_FALSE(presetPickable(presets[2]));
  // The text is found in the ids of the two country presets; their names don't contain it.
  EXPECT_EQ(presetsMatching(presets, "country:").size(), 2u);
  // "Russland" is just the German entry in names, so translated names are searched whatever the
  // interface language is.
  ASSERT_EQ(presetsMatching(presets, "russland").size(), 1u);
  presets[1].names["ru"] = "Россия";
  // The query is lowered by the caller, and the function has to lower the stored name to match it.
  EXPECT_EQ(presetsMatching(presets, unicodeLower("РОССИЯ")).size(), 1u);
  EXPECT_EQ(presetsMatching(presets, "").size(), 3u);

  auto a = argsWith(withRules({"country:RU"}), servicesOf(2), "11");
  // The custom preset comes from the configuration and the country presets from the catalogue, so
  // the picker has to join both sources.
  a.config->presets = {presets[0]};
  a.catalogPresets = {presets[1], presets[2]};
  auto& s = open(a);
  tapKey("location-split-add");
  EXPECT_FALSE(shown("preset-option-country:RU"));  // a rule uses it already
  tapKey("preset-option-country:XX");
  EXPECT_TRUE(shown("preset-option-country:XX"));  // not pickable: the sheet stays
  tapKey("preset-option-custom:1");
  // The new rule goes after the existing one with an empty destination, so the user still has to
  // choose where it leads.
  ASSERT_EQ(s.c->rules.size(), 2u);
  EXPECT_EQ(s.c->rules[1].presetId, "custom:1");
  EXPECT_EQ(s.c->rules[1].destination, "");
}

TEST(LocationSplitFlag, TwoLettersTrimmedAndLowerCased) {
  // Trimming comes before the length check: "DE " becomes "de", whereas "DEU" is too long and a
  // lone space leaves nothing, so both give no code.
  struct Case {
    std::string flag;
    std::optional<std::string> code;
  } cases[] = {
      {"DE ", "de"}, {" gb", "gb"}, {"DEU", std::nullopt}, {"", std::nullopt}, {" ", std::nullopt}};
  for (const auto& k : cases) {
    EXPECT_EQ(serviceFlagCode(*makeService({.id = "1", .flag = k.flag})), k.code) << k.flag;
  }
}

TEST(LocationSplitSearch, BothSidesLowerCased) {
  std::vector<Destination> all = {{.value = "1", .label = "Netherlands · Amsterdam"},
                                  {.value = "2", .label = "Germany · Berlin"}};
  // The query arrives as "ams" and still finds "Amsterdam", so the function lowers the label
  // itself.
  EXPECT_EQ(destinationsMatching(all, lowerAscii("AMS")).size(), 1u);
  // An empty query matches everything, which keeps the full list visible before anything is typed.
  EXPECT_EQ(destinationsMatching(all, "").size(), 2u);
}

}  // namespace
}  // namespace quelvo::testing
