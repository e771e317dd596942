// The split routing card of the server settings against the fake backend: the switch and the
// editor, the per-device copy, the scheme and its names, and an account change while editing.
#include "pages/split/location_split_section.h"

#include <gtest/gtest.h>

#include "blocked_sites/blocked_sites_fixture.h"
#include "localization/translations.h"
#include "services/split_routing/split_prefs.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/split/split_scheme_lines.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Only the id "11" gets the Dutch flag; any other id gets the German one. The country serves both
// as the location and as the English name.
ActiveServicePtr splitService(const std::string& id, bool split, const std::string& country) {
  ActiveServiceFields f;
  f.id = id;
  f.flag = id == "11" ? "nl" : "de";
  f.location = country;
  f.countryNames = {{"en", country}};
  f.access = "owner";
  f.splitTunneling = split;
  return std::make_shared<ActiveService>(f);
}

// A test sets the backend's replies with serve, puts the card on screen with showCard, and then
// compares the card's own state with that of the editor opened from it. The replies must be in
// place before the card is shown, since it may load as soon as it is built.
class LocationSplitSectionTest : public BlockedSitesTest {
 protected:
  // An empty entry means that no service is the entry. The active list holds 11 and 12, so either
  // can be looked up, while country:RU is the one preset with a name.
  void serve(const std::string& entry, json rules = json::array()) {
    backend->on("GET", "/split-tunneling",
                FakeResponse::success({{"revision", 3},
                                       {"entry_service_id", entry},
                                       {"others", "direct"},
                                       {"rules", rules}}));
    backend->on("GET", "/split-tunneling/presets",
                FakeResponse::success(json::array(
                    {{{"id", "country:RU"}, {"name", "Russia"}, {"network_count", 9}}})));
    backend->on(
        "GET", "/services/active",
        FakeResponse::json(200, {{"status", "success"},
                                 {"data", json::array({{{"id", "11"}, {"location", "Amsterdam"}},
                                                       {{"id", "12"}, {"location", "Berlin"}}})}}));
  }
  void showCard(ActiveServicePtr service) {
    card = MyNavigator::pushToRightRaw(
        *home, "card",
        SplitTheme(Column({MakeLocationSplitSection(
            {.service = std::move(service), .onChanged = [this] { ++changed; }})})));
    pump();
  }
  // Looks the state up in the widget tree on each call, so no reference is kept across rebuilds.
  LocationSplitSectionState& section() {
    return tester->stateOf<LocationSplitSectionState>(byType<LocationSplitSection>());
  }
  // Taps and waits for the editor.
  void openEditorWith(const Finder& control) {
    // The editor appears only after its data has loaded, so frames are pumped until it is there
    // instead of once.
    tester->tap(control);
    ASSERT_TRUE(until(
        [&] {
          tester->pump();
          return tester->exists(byType<LocationSplitPage>());
        },
        std::chrono::seconds(5)));
    pump();
  }
  Task<std::any> card;
  // Counts the card's change reports; 0 after an edit means that nothing was passed on as saved.
  int changed = 0;
};

TEST_F(LocationSplitSectionTest, TheSwitchOnThenBackWithoutSavingLeavesItOff) {
  serve("");
  showCard(splitService("11", false, "Netherlands"));
  EXPECT_FALSE(section().enabled);
  openEditorWith(byKey(Key("location-split-switch")));
  EXPECT_TRUE(section().editing);
  EXPECT_EQ(state().c->entryServiceId, "11");  // the wish went into the editor
  EXPECT_EQ(state().widget().args.currentServiceId, std::optional<std::string>("11"));
  // Leaves the editor without a result, so the wish to switch on must be forgotten.
  tester->backButton();
  pump();
  EXPECT_FALSE(section().enabled);
  EXPECT_FALSE(section().editing);
  EXPECT_EQ(changed, 0);
}

TEST_F(LocationSplitSectionTest, SwitchingOffWhileAnotherServiceIsTheEntryKeepsThatEntry) {
  serve("12");
  showCard(splitService("11", true, "Netherlands"));
  ASSERT_TRUE(section().enabled);
  openEditorWith(byKey(Key("location-split-switch")));
  // The card belongs to 11 but the entry is 12. Switching 11 off must therefore not clear the
  // entry, which it does not own.
  EXPECT_EQ(state().c->entryServiceId, "12");
  EXPECT_EQ(state().widget().args.savedEntryServiceId, "12");
}

TEST_F(LocationSplitSectionTest, DeviceOnlyWithAnotherLocalEntryShowsOffAndAsksNothing) {
  serve("11");
  // The per-device settings are stored by account owner, so both writes need the owner of the
  // token now in use.
  const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  await(setSplitTunnelPerDeviceOnly(prefs(), owner, true));
  LocationSplitConfig local;
  local.entryServiceId = "12";
  await(writeLocalLocationSplitConfig(prefs(), owner, local));
  // The service's flag and the backend's entry both say on for 11. The local copy names 12 and has
  // to win over them.
  showCard(splitService("11", true, "Netherlands"));
  settle();
  EXPECT_FALSE(section().enabled);
  EXPECT_FALSE(section().scheme.has_value());
  // These checks come after settle, so a request that was merely late would have been recorded by
  // now.
  EXPECT_TRUE(backend->requests("/split-tunneling").empty());
  EXPECT_TRUE(backend->requests("/services/active").empty());
  EXPECT_TRUE(shown("location-split-summary"));
}

TEST_F(LocationSplitSectionTest, DrawsTheSchemeAndNamesUnknownPresetsByTheirNumber) {
  serve("11", json::array({{{"preset_id", "country:RU"}, {"destination", "direct"}},
                           {{"preset_id", "custom:gone"}, {"destination", "12"}}}));
  // The first rule's preset is among those served; custom:gone is not, so it has no name to show.
  showCard(splitService("11", true, "Netherlands"));
  ASSERT_TRUE(until(
      [&] {
        tester->pump();
        return shown("split-scheme-lines");
      },
      std::chrono::seconds(5)));
  EXPECT_FALSE(shown("location-split-summary"));
  const auto texts = splitSchemeTexts(*section().scheme, section().schemePresets);
  // The texts follow the order of the scheme: 1 and 2 are the two rules and 3 is the remaining
  // traffic. The text at 0 is not compared.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1], "Russia — " + tr("split_exit_direct"));
  // The second rule is numbered 2: named rules count too.
  EXPECT_EQ(texts[2].rfind(trArgs("split_exit_rule_n", {"2"}) + " — ", 0), 0u) << texts[2];
  // The last line follows "others" in the served configuration, which is "direct".
  EXPECT_EQ(texts[3], trArgs("split_exit_rest_full", {tr("split_exit_direct")}));
}

TEST_F(LocationSplitSectionTest, AnAutomaticDomesticEntryGetsItsSchemeWithoutTheConfiguration) {
  serve("12");
  // A separate copy is made so that the pair flag can be set on it before the card receives it.
  auto entry = std::make_shared<ActiveService>(*splitService("11", false, "Russia"));
  entry->isRuAutoPairEntry = true;
  showCard(entry);
  ASSERT_TRUE(until(
      [&] {
        tester->pump();
        return section().scheme.has_value();
      },
      std::chrono::seconds(5)));
  // The switch stays off although a scheme is drawn: for such an entry the two do not depend on
  // each other.
  EXPECT_FALSE(section().enabled);
  EXPECT_FALSE(backend->requests("/services/active").empty());
  // The scheme is built from the list of active services; neither the configuration nor the
  // presets are asked for.
  EXPECT_TRUE(backend->requests("/split-tunneling").empty());
  EXPECT_TRUE(backend->requests("/split-tunneling/presets").empty());
  ASSERT_FALSE(section().scheme->lines.empty());
  EXPECT_EQ(section().scheme->lines.front().kind, SplitLineKind::ruSites);
}

TEST_F(LocationSplitSectionTest, AnAccountSwitchWithTheEditorOpenRetiresTheEdit) {
  serve("");
  showCard(splitService("11", false, "Netherlands"));
  // Opened through the routes text instead of the switch, so no wish to switch on is involved in
  // this edit.
  openEditorWith(byText(tr("location_split_routes")));
  ASSERT_TRUE(section().editing);
  signIn("acc-2");
  // One pump is enough: the edit ends with the account change, while the editor is still on
  // screen.
  tester->pump();
  EXPECT_FALSE(section().editing);
  // The editor's later result belongs to the old account.
  LocationSplitConfig saved;
  // Naming 11 as the entry would turn this card on if the result were accepted, so the checks
  // below can tell a dropped result from a used one.
  saved.entryServiceId = "11";
  BuildContext& editor = state().context();
  // Closes the editor with a result, as a save would, but only after the account has changed.
  MyNavigator::pop(editor, saved);
  pump();
  EXPECT_FALSE(section().enabled);
  EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace quelvo::testing
