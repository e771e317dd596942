// The free page against the fake backend and the real free connection over the fake daemon: what
// its load asks for, the route it adopts or proposes, the checks before a connect, the
// pre-connect offer and the notification condition, a configuration conflict, disconnect,
// delete and the ways to the paid tariffs.
#include "free_page_fixture.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using fakes::FakeResponse;
// The load stops as early as it can: signed out it sends nothing, and a blocked tariff ends it
// after the one capabilities request.
TEST_F(FreePage, ASignedOutPageSendsNothingAndAnUnavailableTariffLoadsNoMore) {
  MyAPI::_setAccessToken(std::nullopt);
  serve();
  FreeVpnPageState& out = open();
  EXPECT_TRUE(out._signedOut);
  EXPECT_TRUE(tester.exists(Key("free-vpn-signed-out")));
  EXPECT_EQ(backend->requestCount(), 0u);
  // The view event is sent even without an account.
  ASSERT_TRUE(event("free_page_view"));
  EXPECT_EQ(event("free_page_view")->value("placement", ""), "free_page");

  signIn(token("acc-1", "s1"), "refresh-1");
  data.capabilities["available"] = false;
  data.capabilities["blocked_reason"] = "free_paused";
  serve();
  FreeVpnPageState& blocked = open("server_settings");
  EXPECT_TRUE(blocked._capabilities && !blocked._capabilities->ready());
  EXPECT_EQ(count("GET", "capabilities"), 1u);
  // Neither the locations, the configuration nor the presets are asked for once the capabilities
  // say the tariff is not available.
  EXPECT_EQ(count("GET", "locations") + count("GET", "config"), 0u);
  EXPECT_TRUE(backend->requests("GET", "/split-tunneling/presets").empty());
  EXPECT_TRUE(tester.exists(byText(tr("free_unavailable_title"))));
}

TEST_F(FreePage, TheRussianEntryFollowsThePreferredModeAndTheRouteNeedsAnExitAbroad) {
  Prefs* prefs = await(Prefs::instance());
  ASSERT_TRUE(prefs);
  // The stored mode is trimmed and lowered before it is compared, and an unknown one such as "kaz"
  // reads as "auto".
  await(prefs->setString(kFreeRuEntryModePref, " MOW "));
  EXPECT_EQ(await(FreeVpnPageState::_loadPreferredRuEntryMode()), "mow");
  await(prefs->setString(kFreeRuEntryModePref, "kaz"));
  EXPECT_EQ(await(FreeVpnPageState::_loadPreferredRuEntryMode()), "auto");

  // Stays stored for both pages opened below, which is why each of them takes 202 as its entry.
  await(prefs->setString(kFreeRuEntryModePref, "led"));
  serve();
  FreeVpnPageState& p = open();
  ASSERT_TRUE(p._policy);
  EXPECT_EQ(p._policy->countryCode, "RU");
  EXPECT_EQ(p._entryCityId, 202);
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{202, 102}));  // the Netherlands come first
  EXPECT_EQ(p._presets.size(), 2u);                         // only "country:" presets
  EXPECT_FALSE(p._savedLoaded);

  const auto& locations = p._locations;
  // Arguments: the locations, the mode, the recommended city and, last, a city to leave out.
  // "auto" follows the recommendation 202; 999 is not listed, so the first Russian city 201 is
  // used. A mode that finds no city ends at 201 as well, and so does "led" when its own city 202
  // is left out.
  EXPECT_EQ(FreeVpnPage::resolvePreferredFreeRuEntry(locations, "auto", 202)->cityId, 202);
  EXPECT_EQ(FreeVpnPage::resolvePreferredFreeRuEntry(locations, "auto", 999)->cityId, 201);
  EXPECT_EQ(FreeVpnPage::resolvePreferredFreeRuEntry(locations, "ovb", std::nullopt)->cityId, 201);
  EXPECT_EQ(FreeVpnPage::resolvePreferredFreeRuEntry(locations, "led", std::nullopt, 202)->cityId,
            201);

  // The city code must equal the mode; a location without one is read through its label.
  const std::vector<FreeVpnLocation> coded = {
      {.cityId = 301,
       .label = "Saint Petersburg 2",
       .countryCode = "RU",
       .available = true,
       .cityCode = "led2"},
      {.cityId = 302, .label = "Moscow", .countryCode = "RU", .available = true},
      {.cityId = 303, .label = "Spb", .countryCode = "RU", .available = true, .cityCode = "led"}};
  struct Case {
    const char* mode;
    int64_t cityId;
  };
  // "led" passes over 301, whose code "led2" is not equal although its label names the city, and
  // takes 303. "mow" finds 302 by its label, as that city has no code. "ovb" matches nothing and
  // gets the first listed, 301.
  for (const Case c : {Case{"led", 303}, Case{"mow", 302}, Case{"ovb", 301}})
    EXPECT_EQ(FreeVpnPage::resolvePreferredFreeRuEntry(coded, c.mode, std::nullopt)->cityId,
              c.cityId)
        << c.mode;

  // Nothing abroad: the policy and the entry, no route.
  for (auto& l : data.locations)
    if (l["country_code"] != "RU") l["available"] = false;
  // The entry is still chosen when no exit is left, but the route stays empty: an entry alone is
  // never proposed.
  serve();
  FreeVpnPageState& none = open();
  EXPECT_EQ(none._entryCityId, 202);
  EXPECT_TRUE(none._cityIds.empty());
  EXPECT_TRUE(none._noSeats());
}

TEST_F(FreePage, InvalidRoutesAndSplitSettingsNeverReachTheBackend) {
  serve();
  FreeVpnPageState& p = open();
  // Semicolons, commas, spaces and line breaks all separate domains; the empty piece between the
  // two commas is dropped, and the names are lowered.
  p._domains.setText("Foo.COM; bar.org,, baz.net\n");
  EXPECT_EQ(p._domainList(), (std::vector<std::string>{"foo.com", "bar.org", "baz.net"}));
  // Forgets the load's requests, so that the zero at the end covers just the refused connects.
  backend->clearRequests();

  // The same city twice is refused before anything is sent.
  p._cityIds = {102, 102};
  run(FreeVpnPageState::_connect(&p, p.alive()));
  ASSERT_TRUE(p._problem);
  EXPECT_EQ(p._problem->reason, "free_validation");

  p._cityIds = {202, 102};
  // "a" is not a domain, and one bad name refuses the whole list. The reason is the same as for a
  // bad route, but the text points at the split settings.
  p._domains.setText("example.com a");
  run(FreeVpnPageState::_connect(&p, p.alive()));
  ASSERT_TRUE(p._problem);
  EXPECT_EQ(p._problem->reason, "free_validation");
  EXPECT_EQ(p._problemText, std::optional<std::string>(tr("free_split_invalid")));

  p._domains.setText("example.com");
  p._cityIds = {102};
  EXPECT_FALSE(p._rulesOrNull());  // typed domains need an entry city
  p._cityIds = {202, 102};
  ASSERT_TRUE(p._rulesOrNull());
  // The typed domains become the last rule, which leads to the entry 202 and not to the exit.
  EXPECT_EQ(p._rulesOrNull()->back(),
            json({{"domains", {"example.com"}}, {"destination_city_id", 202}}));
  // The checks come before both the save and the attempt event, so a refused connect leaves no
  // trace in either.
  EXPECT_EQ(backend->requestCount(), 0u);
  EXPECT_FALSE(event("free_connect_attempt"));
}

TEST_F(FreePage, ASavedRouteIsAdoptedConnectedAndDisconnected) {
  serveSaved({201, 102});
  // The rules are split on loading: the domains go into the text field one per line, the preset
  // stays a rule.
  data.config["split_rules"] =
      json::array({{{"destination_city_id", 201}, {"domains", {"example.com", "example.org"}}},
                   {{"destination_city_id", 201}, {"preset_id", "country:DE"}}});
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  FreeVpnPageState& p = open();
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{201, 102}));
  EXPECT_EQ(p._entryCityId, 201);
  EXPECT_EQ(p._domains.text(), "example.com\nexample.org");
  EXPECT_EQ(p._rules,
            (FreeVpnPageState::Rules{{{"destination_city_id", 201}, {"preset_id", "country:DE"}}}));
  EXPECT_TRUE(p._splitEnabled);
  EXPECT_TRUE(p._settingsSaved());
  EXPECT_EQ(p._configRevision, std::optional<std::string>("r1"));
  ASSERT_TRUE(tester.exists(Key("free-vpn-delete-button")));

  // Unchanged saved settings leave the explicit-single mark alone.
  const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  // Marks 102 as a single city the account chose on purpose. The connect below sends unchanged
  // settings, so it must not wipe this mark.
  await(FreePairFallback::rememberChoice({102}, true, owner));
  tester.tap(Key("free-vpn-primary"));
  ASSERT_TRUE(driveUntil([&] { return p._stepsEnded >= 2; }));
  tester.pumpAndSettle();
  EXPECT_TRUE(await(FreePairFallback::isExplicitSingle(owner, 102)));
  EXPECT_EQ(fakes::freeVpnBodies(*backend, "PUT", "config").size(), 1u);
  // The revision read by the load goes out with the save, and the answer's "r2" takes its place
  // below, ready for the next save.
  EXPECT_EQ(backend->requests("PUT", "/free-vpn/config").at(0).param("base_revision"),
            std::optional<std::string>("r1"));
  EXPECT_EQ(p._notice, std::optional<std::string>(tr("free_connected_title")));
  EXPECT_EQ(p._configRevision, std::optional<std::string>("r2"));
  // A base revision left pending would be sent with a later save although this one has already
  // gone through.
  EXPECT_FALSE(FreeVpnConnection::pendingBaseRevision());
  ASSERT_TRUE(event("free_connect_attempt"));
  // Compares the whole set, so an extra property fails the test as well.
  EXPECT_EQ(*event("free_connect_attempt"),
            TelemetryProps({{"placement", "free_page"}, {"route_points", 2}, {"takeover", false}}));
  EXPECT_TRUE(event("free_config_saved"));
  EXPECT_TRUE(tester.exists(byText(tr("free_action_disconnect"))));

  // The same button disconnects now. It is the third step after the load and the connect, and it
  // releases the session without deleting the configuration.
  tester.tap(Key("free-vpn-primary"));
  ASSERT_TRUE(driveUntil([&] { return p._stepsEnded >= 3; }));
  tester.pumpAndSettle();
  EXPECT_EQ(count("DELETE", "session"), 1u);
  EXPECT_EQ(p._notice, std::optional<std::string>(tr("free_disconnected_ok")));
  ASSERT_TRUE(event("free_released"));
  EXPECT_EQ(event("free_released")->value("placement", ""), "free_page");
  EXPECT_FALSE(p._busy);
}

TEST_F(FreePage, ThePreConnectOfferShowsOnlyBeforeAFirstOwnConnect) {
  data.capabilities["ui_policy"]["pre_connect_offer_enabled"] = true;
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  // A takeover never asks.
  FreeVpnPageState& first = open();
  // The third argument makes this a takeover, which goes straight to the attempt although the
  // offer is enabled.
  run(FreeVpnPageState::_connect(&first, first.alive(), true));
  EXPECT_FALSE(event("free_pre_offer_shown"));
  EXPECT_TRUE(event("free_takeover_click"));
  EXPECT_EQ(event("free_connect_attempt")->value("takeover", false), true);

  // Without this, event() would keep finding the first page's events, as it returns the earliest
  // of a name.
  gFreePageEvents.clear();
  backend->clearRequests();
  FreeVpnPageState& p = open("location_picker");
  auto declined = startAtDialog(FreeVpnPageState::_connect(&p, p.alive()));
  EXPECT_TRUE(event("free_pre_offer_shown"));
  // Choosing the paid tariff ends the step without a save: the purchase opens instead of the
  // connection.
  tapAndRun("free-pre-offer-personal", declined);
  EXPECT_FALSE(dialogShown(tester));
  EXPECT_EQ(count("PUT", "config"), 0u);
  ASSERT_EQ(gFreePagePurchases.size(), 1u);
  EXPECT_EQ(gFreePagePurchases[0].second, "free_page_pre_offer_personal");

  // The offer comes up a second time on the same page, so choosing the paid tariff did not use it
  // up. Continuing does, and the same step then goes on to save.
  auto accepted = startAtDialog(FreeVpnPageState::_connect(&p, p.alive()));
  tapAndRun("free-pre-offer-continue", accepted);
  EXPECT_TRUE(p._preOfferShown);
  EXPECT_EQ(count("PUT", "config"), 1u);
  EXPECT_EQ(event("free_connect_attempt")->value("placement", ""), "location_picker");
}

TEST_F(FreePage, AMissingPushTokenAsksForNotificationsAndEnablingConnects) {
  data.capabilities["notifications_missing_reason"] = "push_token_retired";
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  // The fixture's constructor does not reset this count.
  gFreePageNotificationSaves = 0;
  freeNotificationSeams().save.replace(keepFreePageNotificationSave);
  FreeVpnPageState& p = open();
  auto declined = startAtDialog(FreeVpnPageState::_connect(&p, p.alive()));
  // Closing the dialog ends the connect with a problem on the page, before anything is saved.
  tapAndRun("free-notifications-close", declined);
  ASSERT_TRUE(p._problem);
  EXPECT_EQ(p._problem->reason, "free_notifications_required");
  EXPECT_EQ(count("PUT", "config"), 0u);

  auto enabled = startAtDialog(FreeVpnPageState::_connect(&p, p.alive()));
  tapAndRun("free-notifications-enable", enabled);
  // The one save had every notification setting on, and the same step went on to connect without a
  // second tap.
  EXPECT_EQ(gFreePageNotificationSaves, 1);
  EXPECT_TRUE(p._notificationsConfirmed);
  EXPECT_EQ(count("PUT", "config"), 1u);
  EXPECT_FALSE(p._problem);
}

TEST_F(FreePage, ASingleRussianCityFailingInTheTunnelIsRetriedThroughAHomeEntry) {
  serveSaved({102});
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  // The daemon fails every start until the pair's session was allocated.
  fakes::FakeBackend* server = backend.get();
  // The count of session requests tells the attempts apart. The first start comes after one
  // request and fails as a tunnel failure; the retry asks for a second session, and from then on
  // the daemon answers normally. The lambda holds a plain pointer, which is good while the
  // fixture's backend lives.
  daemon->on("connect", [server](const fakes::DaemonRequest& r, fakes::FakeDaemon& d) {
    if (server->requests("POST", "/free-vpn/session").size() < 2)
      return fakes::DaemonAnswer::error("tunnel_failed", "carrier failure: timeout");
    return d.defaultAnswer(r);
  });
  FreeVpnPageState& p = open();
  ASSERT_EQ(p._cityIds, (std::vector<int64_t>{102}));
  run(FreeVpnPageState::_connect(&p, p.alive()));
  std::vector<json> routes;
  for (const auto& b : fakes::freeVpnBodies(*backend, "POST", "session"))
    routes.push_back(b.value("city_ids", json()));
  // The retry puts the home city 201 in front of the same exit 102.
  EXPECT_EQ(routes, (std::vector<json>{{102}, {201, 102}}));
  const auto saves = fakes::freeVpnBodies(*backend, "PUT", "config");
  ASSERT_EQ(saves.size(), 2u);  // the single city first, then the pair that worked
  // The page takes over the pair as its route too, so the form, the entry and the saved state
  // agree with what was stored.
  EXPECT_EQ(saves[1]["city_ids"], json({201, 102}));
  EXPECT_EQ(p._cityIds, (std::vector<int64_t>{201, 102}));
  EXPECT_EQ(p._entryCityId, 201);
  EXPECT_TRUE(p._settingsSaved());
  EXPECT_FALSE(p._problem);
  // The ordinary save event is not sent on this path; the attempt event found below tells of the
  // stored pair instead.
  EXPECT_FALSE(event("free_config_saved"));
  const TelemetryProps* pair = nullptr;
  // Looks through all events because two attempts may carry the same name and event() would return
  // the first, which lacks the fallback mark.
  for (const auto& e : gFreePageEvents)
    if (e.name == "free_connect_attempt" && e.props.contains("auto_pair_fallback")) pair = &e.props;
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->value("placement", ""), "free_page");
  EXPECT_EQ(pair->value("persisted", false), true);
}

TEST_F(FreePage, ATwoCityRouteFailingInTheTunnelIsReportedWithoutARetry) {
  serveSaved({201, 102});
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  // Fails every start with the text that caused a retry in the test above; here the route already
  // has an entry.
  daemon->on("connect", [](const fakes::DaemonRequest&, fakes::FakeDaemon&) {
    return fakes::DaemonAnswer::error("tunnel_failed", "carrier failure: timeout");
  });
  FreeVpnPageState& p = open();
  // A copy taken before the edit, to compare with after the failed connect.
  const std::string saved = *p._savedFingerprint;
  p._domains.setText("example.com");  // an edit the failed connect does not mark as saved
  run(FreeVpnPageState::_connect(&p, p.alive()));
  // One session request proves that no second route was tried.
  EXPECT_EQ(count("POST", "session"), 1u);
  ASSERT_TRUE(p._problem);
  EXPECT_EQ(p._problem->reason, "free_connect_unconfirmed");
  EXPECT_EQ(p._savedFingerprint, std::optional<std::string>(saved));
  ASSERT_TRUE(event("free_connect_failed"));
  EXPECT_EQ(event("free_connect_failed")->value("reason", ""), "free_connect_unconfirmed");
}

TEST_F(FreePage, AConfigurationConflictIsFollowedOnceThenShown) {
  serveSaved({201, 102}, "r1");
  const FakeResponse conflict =
      FakeResponse::json(409, {{"error", {{"code", "free_config_changed"}}}});
  serve({{"PUT config", conflict}});
  FreeVpnPageState& p = open();
  // The server moves on to r5 after the page has read r1, so the page's first save is based on an
  // old revision.
  serveSaved({201, 102}, "r5");
  serve({{"PUT config", conflict}});
  tester.tap(Key("free-vpn-primary"));
  // The problem alone is not the end: the page may still be busy or following the server, and the
  // counts below hold only after both are over.
  ASSERT_TRUE(driveUntil([&] {
    tester.pump();
    return p._problem.has_value() && !p._busy && !p._followingServer;
  }));
  EXPECT_EQ(p._problem->reason, "free_config_changed");
  // The sequence is load, save with r1, refusal, re-read that brings r5, save with r5, refusal.
  // The second refusal is shown instead of followed, which keeps a steady conflict from looping.
  EXPECT_EQ(count("GET", "config"), 2u);  // the load and one re-read
  EXPECT_EQ(count("PUT", "config"), 2u);  // the connect and one reconnect
  EXPECT_EQ(backend->requests("PUT", "/free-vpn/config").at(1).param("base_revision"),
            std::optional<std::string>("r5"));
}

TEST_F(FreePage, DeleteAsksWithCancelFocusedAndClosesThePageOnSuccess) {
  serveSaved({201, 102});
  serve({{"DELETE config", FakeResponse::refusal(500, "down", "free_unavailable")}});
  FreeVpnPageState& p = open();
  auto failing = startAtDialog(FreeVpnPageState::_confirmDeleteVpn(&p, p.alive()));
  // Cancel has the focus when the dialog opens, so a key that presses the focused control does not
  // delete anything.
  const FocusNode* focused = tester.view().focus().primary();
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->element(), tester.findAll(Key(kConfirmDialogCancelKey)).at(0));
  tapAndRun("free-vpn-delete-confirm", failing);
  // A failed delete leaves the page open and usable, so the second try below runs on the same
  // state.
  EXPECT_EQ(p._problemText, std::optional<std::string>(tr("free_delete_failed")));
  EXPECT_FALSE(p._busy);

  serve({{"DELETE config", FakeResponse::success()}});
  // The successful delete closes the page, so the wait is for the push's task and not for the
  // step. The step is held in a variable until then.
  auto deleting = startAtDialog(FreeVpnPageState::_confirmDeleteVpn(&p, p.alive()));
  tester.tap(Key("free-vpn-delete-confirm"));
  ASSERT_TRUE(driveUntil([&] {
    tester.pumpAndSettle();
    return closed->done();
  }));
  // The page hands true to whoever pushed it, which tells the opener that the configuration is
  // gone.
  EXPECT_EQ(std::any_cast<bool>(closed->get()), true);
  EXPECT_TRUE(event("free_deleted"));
  EXPECT_EQ(count("DELETE", "config"), 2u);
}

TEST_F(FreePage, TheWaysToPaidTariffsCarryTheirTargetsAndTheRoutesExit) {
  data.capabilities["upsell"]["trial_available"] = true;
  // With no exit in the upsell, the shared entry has to take it from the route.
  data.capabilities["upsell"].erase("exit_country");
  data.capabilities["upsell"].erase("exit_city");
  data.capabilities["ui_policy"]["upsell_promo_code"] = "SPRING";
  serve();
  FreeVpnPageState& p = open("deeplink");
  // The available trial is added to the event's target as "_trial" and set on the purchase. The
  // upsell's SPRING code is left out here, though the shared entry below carries it.
  p._upgradePersonal("period_personal");
  ASSERT_EQ(gFreePagePurchases.size(), 1u);
  EXPECT_EQ(gFreePagePurchases[0].second, "free_page_period_personal");
  const PurchaseEntry& personal = gFreePagePurchases[0].first;
  EXPECT_EQ(personal.tab, PurchaseTab::personal);
  EXPECT_TRUE(personal.trial);
  EXPECT_FALSE(personal.promo);
  EXPECT_EQ(*event("free_upsell_click"),
            TelemetryProps({{"placement", "deeplink"}, {"target", "period_personal_trial"}}));

  // The shared entry takes the exit of the route: the Netherlands, Amsterdam.
  p._upgrade(true, "period_shared");
  // The purchase gets the country and the bare city name, with a term of 12, and is not marked as
  // a free route.
  ASSERT_EQ(gFreePagePurchases.size(), 2u);
  const PurchaseEntry& shared = gFreePagePurchases[1].first;
  EXPECT_EQ(shared.tab, PurchaseTab::shared);
  EXPECT_EQ(shared.exitCountry, std::optional<std::string>("NL"));
  EXPECT_EQ(shared.exitCity, std::optional<std::string>("Amsterdam"));
  EXPECT_FALSE(shared.freeRoute);
  EXPECT_EQ(shared.term, std::optional<int>(12));
  EXPECT_EQ(shared.promo, std::optional<std::string>("SPRING"));

  // A code named by the caller goes into both the purchase and the event, in place of SPRING.
  p._upgradePersonalWithPromo("GLOWX35", "usage_personal");
  EXPECT_EQ(gFreePagePurchases.at(2).first.promo, std::optional<std::string>("GLOWX35"));
  EXPECT_EQ(gFreePageEvents.back().props.value("promo", ""), "GLOWX35");
  // False opens the catalogue instead of a purchase, so the list of purchases stays at three.
  p._upgrade(false, "error_compare");
  EXPECT_EQ(gFreePageCatalogues, 1);
  // Every event recorded since the page opened, the view included, keeps the placement it was
  // opened with.
  for (const auto& e : gFreePageEvents) EXPECT_EQ(e.props.value("placement", ""), "deeplink");
}

}  // namespace
}  // namespace quelvo::testing
