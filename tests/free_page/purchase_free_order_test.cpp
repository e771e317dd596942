// The purchase page's free tab: its route from the free locations, the order that saves and
// connects it through the real free connection, its problem cards and its paid ways out.
#include "free_page/free_page_fixture.h"
#include "pages/purchase/subscription_page_state.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Drives the purchase page as a pushed route, then checks the state object it holds, the requests
// it sent and the telemetry it logged. Each test shapes the fixture's data, hands it out with
// serve() and only then calls openOrder(), because the page loads while it opens. tapAndSettle()
// presses a control and pumps until the test's condition holds. A finished order closes the page
// and completes the future in closed, while a problem or a paid way out leaves the page up for
// more checks. The package built here carries a personal and a shared price.
VpnPackage freeOrderPackage() {
  return VpnPackage::fromJson(RecordJson(json{
      {"id", "de-1"},
      {"names", json::array({{{"lang", "en"}, {"name", "Frankfurt"}}})},
      {"pricing",
       json::array(
           {{{"id", "de-1-1m"},
             {"price", "4.99"},
             {"currency", "USD"},
             {"term", "1"},
             {"shared_vpn", {{"price", "1.99"}, {"currency", "USD"}, {"available", true}}}}})}}));
}

class PurchaseFreeOrder : public FreePage {
 protected:
  // The empty box comes first so that a navigator left from an earlier call is torn down instead
  // of updated, which the table tests need as they open the page once per case. The returned
  // reference holds only while the page is mounted; code that may run after it closes goes through
  // order() or closed.
  SubscriptionPageState& openOrder() {
    tester.pumpWidget(SizedBox(0, 0));
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [](BuildContext&, const RouteSettings&) { return Text("root"); }}},
         .root = true}));
    SubscriptionPageInputs in;
    in.package = freeOrderPackage();
    in.initialFreeTab = true;
    in.countryId = "de";
    in.cityId = "de-fra";
    in.selectedLocationLabel = "Germany · Frankfurt";
    // Replaces the future of the previous case, so closed always speaks of the page opened last.
    closed.emplace(MyNavigator::pushToRightOn(*rootNavigator(), kSubscriptionPageRoute,
                                              MakeSubscriptionPage(std::move(in))));
    EXPECT_TRUE(until([&] { return order() && !order()->free_.loading; }));
    tester.pumpAndSettle();
    return *order();
  }
  // Looks the page up afresh on every call and gives nullptr once it has left the tree, so wait
  // conditions can poll it while the page opens or closes.
  SubscriptionPageState* order() {
    if (tester.findAll(byType<SubscriptionPage>()).empty()) return nullptr;
    return &tester.stateOf<SubscriptionPageState>(byType<SubscriptionPage>());
  }
  // Pumps before each check of done(), since replies and rebuilds show up only after a frame. A
  // done() that waits for the page to close should test closed, because order() is null by then.
  void tapAndSettle(const char* key, const std::function<bool()>& done) {
    tester.tap(Key(key));
    EXPECT_TRUE(driveUntil([&] {
      tester.pump();
      return done();
    })) << key;
    tester.pumpAndSettle();
  }
  // The result follows the order of this list, not the layout on the page, so expected vectors
  // must be written in the same order: "free-problem-shared" stands before "free-problem-retry".
  std::vector<std::string> cardActions() {
    std::vector<std::string> out;
    for (const char* k : {"free-enable-notifications", "free-takeover", "free-sign-in",
                          "free-problem-shared", "free-problem-compare", "free-problem-retry"})
      if (tester.exists(Key(k))) out.push_back(k);
    return out;
  }
  // False also when the page is gone, which lets callers write idle() && order()->free_.problem
  // without a null check of their own.
  bool idle() { return order() && !order()->free_.busy; }
};

TEST_F(PurchaseFreeOrder, TheOrderSavesTheRouteConnectsAndClosesThePage) {
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  SubscriptionPageState& p = openOrder();
  EXPECT_EQ(p.free_.country, "RU");
  EXPECT_EQ(p.free_.exit, 102);  // the Netherlands come first among the exits abroad
  EXPECT_EQ(p.free_.entry, 0);
  EXPECT_TRUE(tester.exists(Key("purchase-free-entry")));
  EXPECT_FALSE(tester.exists(Key("purchase-pay")));

  // Sets the entry on the state directly, without the picker. The saved city_ids run from entry to
  // exit, so entry 201 and exit 102 become {201, 102}, and the attempt is logged with route_points
  // 2.
  p.setState([&] { p.free_.entry = 201; });
  tapAndSettle("purchase-free-connect", [&] { return closed->done(); });
  EXPECT_EQ(std::any_cast<bool>(closed->get()), true);
  // Compares the whole list of bodies, so a second save of the same route would fail here as well.
  EXPECT_EQ(fakes::freeVpnBodies(*backend, "PUT", "config"),
            std::vector<json>{json({{"city_ids", {201, 102}},
                                    {"domestic_country_code", "RU"},
                                    {"split_rules", json::array()}})});
  ASSERT_TRUE(event("free_connect_attempt"));
  EXPECT_EQ(*event("free_connect_attempt"),
            TelemetryProps({{"placement", "checkout"}, {"route_points", 2}, {"takeover", false}}));
  ASSERT_TRUE(event("free_config_saved"));
  EXPECT_EQ(*event("free_config_saved"), TelemetryProps({{"placement", "checkout"}}));
}

TEST_F(PurchaseFreeOrder, ProblemsShowTheirCardWithThePagesWaysOut) {
  using V = std::vector<std::string>;
  // An empty session means the card is already there after loading; a set one means the problem
  // appears only when connecting is refused.
  struct Case {
    const char* name;
    std::function<void(fakes::FreeVpnFakeData&)> data;
    std::optional<FakeResponse> session;  // the answer to a new session
    const char* cardKey;
    V actions;
  } cases[] = {
      {"no exit abroad",
       [](fakes::FreeVpnFakeData& d) {
         // Only the Russian cities stay available, which leaves possible entries but no exit
         // abroad.
         for (auto& l : d.locations)
           if (l["country_code"] != "RU") l["available"] = false;
       },
       std::nullopt, "free-no-seats", V{"free-problem-shared"}},
      {"session on another device", [](fakes::FreeVpnFakeData&) {},
       FakeResponse::json(409, {{"error", {{"code", "free_session_active"}}}}), "free-problem",
       V{"free-takeover"}},
      {"free period over",
       [](fakes::FreeVpnFakeData& d) {
         d.capabilities["available"] = false;
         d.capabilities["blocked_reason"] = "free_period_expired";
       },
       std::nullopt, "free-problem", V{"free-problem-shared", "free-problem-retry"}},
  };
  // The cases edit the fixture's data in place, so each starts from this copy; otherwise the
  // cities switched off by the first case would still be off in the next.
  const fakes::FreeVpnFakeData base = data;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data = base;
    c.data(data);
    serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
    // Registered after serve() so that this refusal is what the page gets for a new session.
    if (c.session) backend->on("POST", "/free-vpn/session", *c.session);
    openOrder();
    if (c.session)
      tapAndSettle("purchase-free-connect", [&] { return idle() && order()->free_.problem; });
    EXPECT_TRUE(tester.exists(Key(c.cardKey)));
    EXPECT_EQ(cardActions(), c.actions);
    EXPECT_FALSE(closed->done());
  }
  ASSERT_TRUE(event("free_connect_failed"));
  // The backend answered free_session_active, yet the reason logged is free_session_other_device:
  // telemetry carries the page's own reason, not the raw code.
  EXPECT_EQ(*event("free_connect_failed"),
            TelemetryProps({{"placement", "checkout"}, {"reason", "free_session_other_device"}}));
}

TEST_F(PurchaseFreeOrder, TheTakeoverOfTheCardMovesTheSessionHere) {
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  backend->on("POST", "/free-vpn/session",
              FakeResponse::json(409, {{"error", {{"code", "free_session_other_device"}}}}));
  openOrder();
  tapAndSettle("purchase-free-connect", [&] { return idle() && order()->free_.problem; });
  // The session route starts working only after the first refusal has been shown, so the takeover
  // is the request that succeeds.
  fakes::routeFreeVpnSessions(*backend, sessions);
  tapAndSettle("free-takeover", [&] { return closed->done(); });
  const auto bodies = fakes::freeVpnBodies(*backend, "POST", "session");
  ASSERT_EQ(bodies.size(), 2u);
  // An ordinary attempt must leave the takeover key out altogether; sending it as false would fail
  // too.
  EXPECT_FALSE(bodies[0].contains("takeover"));
  EXPECT_EQ(bodies[1].value("takeover", false), true);
  ASSERT_TRUE(event("free_takeover_click"));
  EXPECT_EQ(*event("free_takeover_click"), TelemetryProps({{"placement", "checkout"}}));
}

TEST_F(PurchaseFreeOrder, TheNotificationConditionIsAskedBeforeTheOrder) {
  data.capabilities["notifications_required"] = true;
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  // The counter is a global shared with the seam's replacement function, so it starts from zero
  // here to make the final count of 1 meaningful.
  gFreePageNotificationSaves = 0;
  freeNotificationSeams().save.replace(keepFreePageNotificationSave);
  openOrder();
  tapAndSettle("purchase-free-connect", [&] { return dialogShown(tester); });
  // Closing the dialog counts as a refusal: the order stops with a problem before anything is
  // saved.
  tapAndSettle("free-notifications-close", [&] { return idle() && order()->free_.problem; });
  EXPECT_EQ(order()->free_.problem->reason, "free_notifications_required");
  EXPECT_EQ(cardActions(),
            (std::vector<std::string>{"free-enable-notifications", "free-problem-shared"}));
  EXPECT_EQ(count("PUT", "config"), 0u);

  tapAndSettle("free-enable-notifications", [&] { return dialogShown(tester); });
  // Enabling from the card resumes the order by itself. The page closes with true and one PUT,
  // with no second tap on the connect button.
  tapAndSettle("free-notifications-enable", [&] { return closed->done(); });
  EXPECT_EQ(std::any_cast<bool>(closed->get()), true);
  EXPECT_EQ(gFreePageNotificationSaves, 1);
  EXPECT_EQ(count("PUT", "config"), 1u);
}

// A paid way out turns the page to that tariff's form of the same package.
TEST_F(PurchaseFreeOrder, APaidWayOutTurnsThePageToThatTariff) {
  // One flag per case picks where the offer appears: the pre-connect dialog, the notifications
  // dialog or the card on the page. shared says whether the paid form must show the shared hint.
  struct Case {
    const char* name;
    bool preOffer;
    bool notifications;
    bool noSeats;
    const char* tap;  // on the dialog, or on the page
    const char* target;
    bool shared;
  } cases[] = {
      {"pre-connect offer, personal", true, false, false, "free-pre-offer-personal",
       "pre_offer_personal", false},
      {"pre-connect offer, shared", true, false, false, "free-pre-offer-shared", "pre_offer_shared",
       true},
      {"notifications dialog, shared", false, true, false, "free-notifications-shared",
       "notif_dialog_shared", true},
      {"no seats, shared", false, false, true, "free-problem-shared", "no_seats_shared", true},
  };
  const fakes::FreeVpnFakeData base = data;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data = base;
    data.capabilities["ui_policy"]["pre_connect_offer_enabled"] = c.preOffer;
    data.capabilities["notifications_required"] = c.notifications;
    if (c.noSeats)
      for (auto& l : data.locations)
        if (l["country_code"] != "RU") l["available"] = false;
    serve();
    // Requests and events of the previous case are dropped, or the count of PUTs and event() could
    // answer for the wrong case.
    backend->clearRequests();
    gFreePageEvents.clear();
    openOrder();
    // The no-seats card stands on the page after loading, so that case skips the connect button
    // and taps its offer straight away.
    if (c.preOffer || c.notifications)
      tapAndSettle("purchase-free-connect", [&] { return dialogShown(tester); });
    EXPECT_EQ(event("free_pre_offer_shown") != nullptr, c.preOffer);
    if (c.preOffer) {
      EXPECT_EQ(*event("free_pre_offer_shown"), TelemetryProps({{"placement", "checkout"}}));
    }
    // The way out keeps the same page open and swaps its form, so the wait is for the pay button,
    // not for closed.
    tapAndSettle(c.tap, [&] { return tester.exists(Key("purchase-pay")) && idle(); });
    EXPECT_FALSE(dialogShown(tester));
    EXPECT_EQ(tester.exists(Key("purchase-shared-hint")), c.shared);
    EXPECT_EQ(count("PUT", "config"), 0u);
    ASSERT_TRUE(event("free_upsell_click"));
    EXPECT_EQ(*event("free_upsell_click"),
              TelemetryProps({{"placement", "checkout"}, {"target", c.target}}));
  }
}

}  // namespace
}  // namespace quelvo::testing
