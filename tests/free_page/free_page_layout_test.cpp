// What the free page shows and how its controls edit the route: no seats, the exit and the home
// country, the entry switch and split routing, the presets and rule chips, the main button
// following the typed domains, the problem placement, the offer cards and the accessible names.
#include "free_page_fixture.h"
#include "widgets/semantics.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using fakes::FakeResponse;

// Adds a tall window, further home countries and helpers that find controls by label, as a user or
// a screen reader would.
class FreePageLayout : public FreePage {
 protected:
  FreePageLayout() {
    // Tall enough that the whole form is on screen and every control can be tapped.
    tester.setSize({480, 4000});
    // Home countries to pick beside Russia: the Netherlands (the exit's) and Germany.
    auto& profiles = data.capabilities["domestic_profiles"];
    for (const char* code : {"NL", "DE"})
      profiles.push_back(
          {{"rules_version", "2026-12-01"}, {"country_code", code}, {"domains", {"example.nl"}}});
  }
  // The key holds the route and the home country, for example "exit:[201,102]RU", so it changes
  // with each edit and has to be built anew before every use.
  Key exitKey(const FreeVpnPageState& p) {
    return Key("exit:" + json(p._cityIds).dump() + (p._policy ? p._policy->countryCode : ""));
  }
  // Picks an entry of a selector's sheet by its label.
  void pick(const Key& selector, const std::string& label) {
    // Opens the selector and goes through the entries by number until a key is missing. The first
    // entry whose text contains the label is tapped; when none does, the test is marked as failed
    // but goes on.
    tester.tap(selector);
    tester.pumpAndSettle();
    for (int i = 0; tester.exists(Key("free-selector-entry-" + std::to_string(i))); ++i) {
      const Key entry("free-selector-entry-" + std::to_string(i));
      if (tester.textOf(entry).find(label) != std::string::npos) {
        tester.tap(entry);
        tester.pumpAndSettle();
        return;
      }
    }
    ADD_FAILURE() << "no entry " << label;
  }
  // The first control (not a text) with that name.
  std::optional<SemanticsData> named(const std::string& label) {
    // Texts are passed over because a visible caption can carry the same words as its control. The
    // data is returned by value, since the collected tree ends with this call.
    const SemanticsNode root = collectSemantics(tester.view());
    for (const SemanticsNode* n : flattenSemantics(root))
      if (n->data.label == label && n->data.role != SemanticsRole::text &&
          n->data.role != SemanticsRole::none)
        return n->data;
    return std::nullopt;
  }
};

TEST_F(FreePageLayout, NoSeatsShowsTheCardAndLeavesNothingToPress) {
  // Only the Russian cities stay available. They can be entries but not exits, so no route can be
  // formed.
  for (auto& l : data.locations)
    if (l["country_code"] != "RU") l["available"] = false;
  serve();
  FreeVpnPageState& p = open();
  ASSERT_TRUE(p._noSeats());
  EXPECT_TRUE(tester.exists(Key("free-no-seats")));
  EXPECT_FALSE(tester.exists(Key("free-exit-invalid")));
  EXPECT_TRUE(p._exits().empty());
  // The exit selector still takes the tap but offers no entry.
  tester.tap(exitKey(p));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(Key("free-selector-entry-0")));
  // Clears away whatever the tap put over the page before the button below is tried.
  tester.backButton();
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.isEnabled(Key("free-entry-switch")));
  EXPECT_NEAR(tester.opacityOf(Key("free-vpn-primary")), 0.45, 1e-9);
  // Drops the requests of the load, so that the zero below speaks about the tap alone.
  backend->clearRequests();
  tester.tap(Key("free-vpn-primary"));
  tester.pumpAndSettle();
  EXPECT_EQ(backend->requestCount(), 0u);
  EXPECT_FALSE(p._busy);
  const auto primary = named(tr("free_action_connect"));
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->role, SemanticsRole::button);
  EXPECT_EQ(primary->enabled, std::optional<bool>(false));
  EXPECT_FALSE(primary->focusable);
}

TEST_F(FreePageLayout, TheExitAndTheHomeCountryReshapeTheRoute) {
  serve();
  FreeVpnPageState& p = open();
  // The proposed route: Moscow as the entry, Amsterdam as the exit.
  ASSERT_EQ(p._cityIds, (std::vector<int64_t>{201, 102}));
  // Frankfurt as the entry, then as the exit: one city, the entry off.
  pick(Key("entry:201"), "Germany · Frankfurt");
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{101, 102}));
  // A rule that leads to the entry 101. Once 101 becomes the exit there is no entry left for it to
  // lead to, so the rule has to go as well.
  p._splitEnabled = true;
  p._rules = {{{"preset_id", "country:DE"}, {"destination_city_id", 101}}};
  pick(exitKey(p), "Germany · Frankfurt");
  // Choosing the entry's own city as the exit must not give {101, 101}; the route shrinks to one
  // city.
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{101}));
  EXPECT_EQ(p._entryCityId, 0);
  EXPECT_TRUE(p._rules.empty());
  EXPECT_FALSE(tester.exists(Key("entry:0")));

  // Another home country keeps the route; the exit's own clears it and proposes a new one.
  p._setEntryEnabled(true);
  tester.pumpAndSettle();
  // The entry returns as Moscow while the exit stays Frankfurt. Germany is now the exit's country,
  // so NL below is the harmless choice and DE the one that clashes.
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{201, 101}));
  pick(Key("free-direct-country"), freeCountryName("NL", p._presets));
  EXPECT_EQ(p._policy->countryCode, "NL");
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{201, 101}));
  pick(Key("free-direct-country"), freeCountryName("DE", p._presets));
  EXPECT_EQ(p._policy->countryCode, "RU");  // back to the recommended one
  // Home and exit may not be the same country: picking DE drops {201, 101}, and the proposal
  // starts again from Russia with the first exit.
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{201, 102}));
  EXPECT_TRUE(tester.exists(Key("free-direct-detected")));
}

TEST_F(FreePageLayout, TheEntrySwitchAndTheSplitBoxClearWhatNoLongerFits) {
  serveSaved({201, 102});
  // Both rules lead to the entry 201, one with domains and one with a preset, so that switching
  // the entry off has both the typed text and the chips to clear.
  data.config["split_rules"] =
      json::array({{{"destination_city_id", 201}, {"domains", {"example.com"}}},
                   {{"destination_city_id", 201}, {"preset_id", "country:DE"}}});
  serve();
  FreeVpnPageState& p = open();
  ASSERT_TRUE(p._splitEnabled);
  EXPECT_TRUE(tester.exists(Key("free-split-section")));
  EXPECT_TRUE(tester.exists(Key("free-entry-city-picker")));
  for (const char* code : {"auto", "mow", "led", "ovb"})
    EXPECT_TRUE(tester.exists(Key(std::string("free-entry-city-chip-") + code)));

  tester.tap(Key("free-entry-switch"));
  tester.pumpAndSettle();
  // Only the exit is left. Split routing needs a second city, so its flag, its rules and the typed
  // domains are cleared with the entry.
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{102}));
  EXPECT_EQ(p._entryCityId, 0);
  EXPECT_FALSE(p._splitEnabled);
  EXPECT_TRUE(p._rules.empty());
  EXPECT_EQ(p._domains.text(), "");
  EXPECT_FALSE(tester.exists(Key("free-split-section")));

  // One city: the box is disabled and unticked even with split still set.
  p.setState([&] { p._splitEnabled = true; });
  tester.pumpAndSettle();
  // The box depends on the number of cities as well as on the flag, which is still true here.
  EXPECT_FALSE(tester.isEnabled(Key("free-split-checkbox")));
  EXPECT_EQ(named(tr("free_split_title"))->checked, std::optional<bool>(false));
  EXPECT_FALSE(tester.exists(Key("free-split-section")));

  // On again: the first home city goes in front of the exit.
  tester.tap(Key("free-entry-switch"));
  tester.pumpAndSettle();
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{201, 102}));
  EXPECT_TRUE(tester.isEnabled(Key("free-split-checkbox")));
}

TEST_F(FreePageLayout, PresetsAreOfferedOnceAndRuleChipsRemoveTheirRule) {
  serveSaved({201, 102});
  data.config["split_rules"] = json::array({{{"destination_city_id", 201}, {"domains", {"a.ru"}}}});
  serve();
  // Registered after serve() and before open(), because the load reads the presets. Finland is
  // added so that the menu still has an entry once Germany is used.
  backend->on("GET", "/split-tunneling/presets",
              FakeResponse::success(json::array({{{"id", "country:RU"}, {"name", "Russia"}},
                                                 {{"id", "country:DE"}, {"name", "Germany"}},
                                                 {{"id", "country:FI"}, {"name", "Finland"}}})));
  FreeVpnPageState& p = open();
  // The key carries the preset rules. It starts as [] although a rule is saved, because a rule
  // with domains goes into the text field and not into the rules.
  const Key presets("free-country-resources:[]");
  ASSERT_TRUE(tester.exists(presets));
  tester.tap(presets);
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(Key("menu-item-country:RU")));  // the home country's
  ASSERT_TRUE(tester.exists(Key("menu-item-country:DE")));
  tester.tap(Key("menu-item-country:DE"));
  tester.pumpAndSettle();
  EXPECT_EQ(p._rules,
            (FreeVpnPageState::Rules{{{"preset_id", "country:DE"}, {"destination_city_id", 201}}}));
  // The rule just added is part of the key now, so the old key no longer finds the control.
  const Key after("free-country-resources:" + json(p._rules).dump());
  ASSERT_TRUE(tester.exists(after));
  EXPECT_NE(tester.textOf(after).find(tr("free_split_presets")), std::string::npos);
  tester.tap(after);
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(Key("menu-item-country:DE")));
  EXPECT_TRUE(tester.exists(Key("menu-item-country:FI")));
  // A point in the corner of the 480 by 4000 window that the constructor sets; another size would
  // move it.
  tester.tapAt({470, 3990});  // outside the menu: dismissed
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(Key("menu-item-country:FI")));

  // The preset is chip 0, as the saved domain rule has no chip. Removing it empties the rules.
  ASSERT_TRUE(tester.exists(Key("free-split-rule-0")));
  EXPECT_EQ(p._ruleLabel(p._rules[0]), "Germany");
  tester.tap(Key("free-split-rule-0-delete"));
  tester.pumpAndSettle();
  EXPECT_TRUE(p._rules.empty());
  EXPECT_FALSE(tester.exists(Key("free-split-rule-0")));
}

TEST_F(FreePageLayout, TypingDomainsWhileConnectedTurnsTheButtonBackToConnect) {
  serveSaved({201, 102});
  data.config["split_rules"] = json::array({{{"destination_city_id", 201}, {"domains", {"a.ru"}}}});
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  FreeVpnPageState& p = open();
  tester.tap(Key("free-vpn-primary"));
  // The load was step 1 and the connect is step 2.
  ASSERT_TRUE(driveUntil([&] { return p._stepsEnded >= 2; }));
  tester.pumpAndSettle();
  ASSERT_TRUE(named(tr("free_action_disconnect")));
  // One domain more than was saved makes the settings differ, so the button offers to connect with
  // the new ones. Typing the saved text again restores the match and with it the disconnect.
  tester.enterText(Key("free-split-domains"), "a.ru b.ru");
  tester.pumpAndSettle();
  EXPECT_TRUE(named(tr("free_action_connect")));
  EXPECT_FALSE(named(tr("free_action_disconnect")));
  tester.enterText(Key("free-split-domains"), "a.ru");
  tester.pumpAndSettle();
  EXPECT_TRUE(named(tr("free_action_disconnect")));
}

TEST_F(FreePageLayout, ProblemsSitWhereTheirStateBelongs) {
  // Without the locations the form still shows, and the problem stands above the main button; the
  // 1 in the comparison allows for touching edges.
  serve({{"GET locations", FakeResponse::refusal(503, "down", "free_unavailable")}});
  FreeVpnPageState& p = open();
  EXPECT_TRUE(p._formState());
  ASSERT_TRUE(tester.exists(Key("free-vpn-problem")));
  EXPECT_LT(tester.rectOf(Key("free-vpn-problem")).bottom(),
            tester.rectOf(Key("free-vpn-primary")).top() + 1);
  EXPECT_FALSE(tester.exists(Key("free-notice")));

  // Without the capabilities there is no form at all. This open() replaces the first page, so p is
  // not used after it.
  serve({{"GET capabilities", FakeResponse::refusal(500, "down", "free_unavailable")}});
  FreeVpnPageState& failed = open();
  EXPECT_TRUE(failed._loadProblem);
  EXPECT_FALSE(tester.exists(Key("free-vpn-primary")));
  EXPECT_FALSE(tester.exists(Key("free-intro")));
}

TEST_F(FreePageLayout, TheOfferCardsFollowTheLimitsAndTheUpsell) {
  // A first-hour offer running and a free period: the period card first, no usage card.
  data.capabilities["limits"]["first_hour_offer_until"] = "2099-01-01T00:00:00Z";
  // Makes the free period show beside the running offer, which would otherwise leave their order
  // untested.
  data.capabilities["upsell"]["active_days"] = 10;
  serve();
  // The page is opened from "home", yet the purchase source below still begins with "free_page_":
  // the placement does not enter it.
  open("home");
  ASSERT_TRUE(tester.exists(byType<FreeVpnPage>()));
  ASSERT_TRUE(tester.exists(Key("free-period")));
  ASSERT_TRUE(tester.exists(Key("free-first-hour")));
  EXPECT_LT(tester.rectOf(Key("free-period")).top(), tester.rectOf(Key("free-first-hour")).top());
  EXPECT_FALSE(tester.exists(Key("free-usage")));
  // Neither the limits nor the upsell name a code: the personal action applies "GLOWX35".
  tester.tap(Key("free-first-hour-personal"));
  tester.pumpAndSettle();
  ASSERT_EQ(gFreePagePurchases.size(), 1u);
  EXPECT_EQ(gFreePagePurchases[0].first.promo, std::optional<std::string>("GLOWX35"));
  EXPECT_EQ(gFreePagePurchases[0].second, "free_page_first_hour_personal");
}

TEST_F(FreePageLayout, TheControlsCarryTheirNames) {
  serveSaved({201, 102});
  data.config["split_rules"] = json::array({{{"destination_city_id", 201}, {"domains", {"a.ru"}}}});
  serve();
  FreeVpnPageState& p = open();
  ASSERT_TRUE(p._formState());
  // Each name must belong to a control, since named() passes over plain texts. The saved route
  // matters here: with an entry and a saved configuration, the entry, split and delete controls
  // are all present.
  for (const std::string& label :
       {tr("free_action_connect"), tr("free_exit_label"), tr("free_entry_label"),
        tr("free_direct_label"), tr("free_entry_title"), tr("free_split_title"),
        tr("free_delete_confirm"), tr("back")}) {
    const auto node = named(label);
    EXPECT_TRUE(node) << label;
  }
  // The value is read out apart from the name, so the selector tells both what it is and what is
  // chosen.
  EXPECT_EQ(named(tr("free_exit_label"))->value,
            std::optional<std::string>("Netherlands · Amsterdam"));
  EXPECT_EQ(named(tr("free_entry_title"))->checked, std::optional<bool>(true));
}

}  // namespace
}  // namespace quelvo::testing
