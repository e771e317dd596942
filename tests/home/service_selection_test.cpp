// Which service home selects (pins, the customer's pick, purchases, new paid services, shared
// fallbacks), the reset that stops the tunnel first, and the dismissed home cards.
#include "home_harness.h"
#include "widgets/home/vpn_list_groups.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Lets the plain function below reach the engine of the running test; a test must set it before it
// installs readNoting.
FakeHomeEngine* gEngine = nullptr;
std::vector<TunnelStatus> gStatusAtRead;
// Notes the tunnel's status at the moment of the read, which is how a test can tell that the stop
// was complete before the reload began.
Task<ServicesRead> readNoting(AccountRequestScope, OwnerTest) {
  gStatusAtRead.push_back(gEngine->tunnelStatus);
  return readyTask(ServicesRead::data({serviceOf(serviceJson("svc-a"))}));
}

class ServiceSelectionTest : public HomeHarness {
 protected:
  // Shows services as a fetch would and recomputes the selection.
  void show(HomePageState& home, ActiveServiceList services) {
    // Bypasses the fetch, so this does not mark the services as loaded once; the purchase test
    // sets that flag itself.
    home.model().services._services = std::move(services);
    home._ensureSelectedService();
  }
  std::string selected(HomePageState& home) {
    const auto& s = home.model().selection._selectedService;
    return s ? s->id : "";
  }
};

TEST_F(ServiceSelectionTest, SelectionTable) {
  const auto plain = serviceOf(serviceJson("plain"));
  const auto splitA = serviceOf(serviceJson("split-a", {{"split_tunneling", true}}));
  const auto splitB = serviceOf(serviceJson("split-b", {{"split_tunneling", true}}));
  const auto shared1 = serviceOf(serviceJson("shared-1", {{"vpn_tier", "shared"}}));
  const auto shared2 = serviceOf(serviceJson("shared-2", {{"vpn_tier", "shared"}}));
  auto& home = mount();

  // Split routing on: the first split-tunnel service is pinned, first in the list and selected.
  engine->split = true;
  // The plain service comes first on purpose: the pin has to move split-a to the front as well as
  // select it.
  show(home, {plain, splitA, splitB});
  EXPECT_EQ(selected(home), "split-a");
  EXPECT_EQ(home.model().services._services.front()->id, "split-a");
  // The customer's pick stands.
  home.model().selection._customerChoseService = true;
  // split-b is not the one the pin would take, so it can only stay because of the customer's flag.
  home.model().selection._selectedService = splitB;
  home._ensureSelectedService();
  EXPECT_EQ(selected(home), "split-b");

  // Clears the pick and the selection together; otherwise the customer's flag would carry over
  // into the next cases.
  home.model().selection = {};
  engine->split = false;
  show(home, {});
  EXPECT_EQ(selected(home), "");
  // Only shared services and no history: a shared service is selected (the first the engine's
  // rules prefer).
  show(home, {shared1, shared2});
  EXPECT_EQ(selected(home), "shared-1");
  // A guest service too when the engine's resolution gives nothing.
  const auto guest = serviceOf(serviceJson("guest-1", {{"access", "guest"}}));
  // shared-1 is still selected but no longer listed, so the selection has to be made again.
  show(home, {guest});
  EXPECT_EQ(selected(home), "guest-1");
}

TEST_F(ServiceSelectionTest, AFreshPurchaseHoldsOffFreeServicesUntilTheHoldEnds) {
  const auto free = serviceOf(serviceJson("free-1", {{"vpn_tier", "free"}}));
  auto& home = mount();
  await(PurchasedServiceIntent::instance().remember("svc-paid", "acc-1"));
  // The first of three steps from the purchase: 10 s, then 60.04 s, still with nothing selected,
  // then 60.05 s. The test does not recompute after the last step; home's own timer does.
  advance(Duration(10'000));
  show(home, {free});
  EXPECT_EQ(selected(home), "");
  advance(Duration(50'040));
  EXPECT_EQ(selected(home), "");
  advance(Duration(10));  // 60.05 s after the purchase the selection is recomputed
  EXPECT_EQ(selected(home), "free-1");

  // Once a fetch of this account succeeded, no hold applies.
  home.model().selection._selectedService = nullptr;
  // A new purchase would start a new hold, so the free service being selected at once is due to
  // the flag set next.
  await(PurchasedServiceIntent::instance().remember("svc-paid-2", "acc-1"));
  home.model().services._servicesLoadedOnce = true;
  show(home, {free});
  EXPECT_EQ(selected(home), "free-1");
  // The bought service is selected as soon as it is listed.
  show(home, {free, serviceOf(serviceJson("svc-paid-2"))});
  EXPECT_EQ(selected(home), "svc-paid-2");
}

TEST_F(ServiceSelectionTest, ANewPaidServiceAfterAFreeOneIsChosenOnce) {
  const auto free = serviceOf(serviceJson("free-1", {{"vpn_tier", "free"}}));
  const auto paid = serviceOf(serviceJson("paid-1"));
  auto& home = mount();
  await(VpnConnectionHistory::instance().load());
  // Makes the free service the one last used, which the new paid service then has to displace.
  await(VpnConnectionHistory::instance().recordConnected("free-1"));
  // The first observation, with no services, is the baseline. Only against it does paid-1 count as
  // new in the second one.
  NewServiceWatch::instance().observe("acc-1", {});
  NewServiceWatch::instance().observe("acc-1", {"paid-1"});
  show(home, {free, paid});
  EXPECT_EQ(selected(home), "paid-1");
  EXPECT_TRUE(NewServiceWatch::instance().owner("acc-1")->offered.count("paid-1"));
  // Back on the free service, later recomputations keep it.
  home.model().selection._selectedService = free;
  // paid-1 is already in the offered set, so it is not put forward again and the customer's return
  // to the free service holds.
  home._ensureSelectedService();
  EXPECT_EQ(selected(home), "free-1");
}

// The engine runs the free tariff under its session's id; home lists it as "free:saved". A
// purchase that arrives while it runs leaves the running free service selected, with or without
// the bought one listed.
TEST_F(ServiceSelectionTest, ARunningFreeSessionKeepsItsListedServiceWhenAPurchaseArrives) {
  const auto free = serviceOf(serviceJson("free:saved", {{"vpn_tier", "free"}}));
  const auto bought = serviceOf(serviceJson("svc-bought", {{"vpn_tier", "shared"}}));
  // Differs from the listed id on purpose: comparing the two ids directly would miss that this
  // service is the one running.
  const std::string session = "free:5f0e0000-0000-4000-8000-000000000001";
  auto& home = mount();
  await(VpnConnectionHistory::instance().load());
  await(VpnConnectionHistory::instance().recordConnected(session));
  engine->activeService = session;
  home.model().selection._selectedService = free;
  await(PurchasedServiceIntent::instance().remember("svc-bought", "acc-1"));
  show(home, {free});
  EXPECT_EQ(selected(home), "free:saved");
  // The bought service is listed first and its purchase is remembered, yet the running free one
  // stays selected and is moved to the front.
  show(home, {bought, free});
  EXPECT_EQ(selected(home), "free:saved");
  EXPECT_EQ(home.model().services._services.front()->id, "free:saved");
}

TEST_F(ServiceSelectionTest, TheSavedFreeServiceGoesWhereThePolicySays) {
  auto& home = mount();
  const auto saved = serviceOf(serviceJson("free:saved"));
  const auto paid = serviceOf(serviceJson("paid-1"));
  home.model().trial._savedFreeService = saved;
  // Without a word from the policy the saved service goes after the paid ones.
  EXPECT_EQ(idsOf(home._withSavedFreeService({paid})),
            (std::vector<std::string>{"paid-1", "free:saved"}));
  homeSeams().savedFreeBeforePaid.replace([](const FreeVpnCapabilities*) { return true; });
  EXPECT_EQ(idsOf(home._withSavedFreeService({paid})),
            (std::vector<std::string>{"free:saved", "paid-1"}));
  const auto otherFree = serviceOf(serviceJson("free-1", {{"vpn_tier", "free"}}));
  // The policy still says to put it first, but a listed free service makes the saved one
  // redundant, so it is left out.
  EXPECT_EQ(idsOf(home._withSavedFreeService({paid, otherFree})),
            (std::vector<std::string>{"paid-1", "free-1"}));
}

TEST_F(ServiceSelectionTest, AForcedResetStopsAndWaitsBeforeRevalidatingAndKeepsTheWish) {
  gEngine = engine.get();
  gStatusAtRead.clear();
  homeSeams().performActiveServicesRead.replace(readNoting);
  auto& home = mount();
  gStatusAtRead.clear();  // the launch's own load
  show(home, {serviceOf(serviceJson("svc-a"))});
  // Records the wish to be connected, which the reset must not erase although it stops the tunnel.
  await(VpnDesiredState::remember("svc-a", VPNProtocolType::wireguard));
  engine->tunnelStatus = TunnelStatus::connected;
  home.setConnectState(ConnectState::connect);

  // Not awaited yet, so that home's state can be checked part of the way through the reset.
  const auto reset = home._resetRuntimeServicesAndReload(/*forceDisconnect=*/true);
  advance(500ms);
  EXPECT_EQ(home.model().connect.connectState, ConnectState::disconnect);
  await(reset);
  ASSERT_EQ(engine->stops, std::vector<DisconnectSource>{DisconnectSource::app});
  // Exactly one read, made with the tunnel already down. A reload that did not wait for the stop
  // would have noted connected here.
  ASSERT_EQ(gStatusAtRead.size(), 1u);
  EXPECT_EQ(gStatusAtRead[0], TunnelStatus::disconnected);
  EXPECT_EQ(home.model().connect.connectState, ConnectState::disconnect);
  // The reload keeps the selection as the customer's, and the wish stays for the resume.
  EXPECT_TRUE(home.model().selection._customerChoseService);
  // A stop by the app differs from one by the customer in this: the wish survives, and the session
  // may be resumed.
  EXPECT_EQ(VpnDesiredState::serviceId(), "svc-a");
  EXPECT_TRUE(VpnDesiredState::sessionResumeEligible());
}

TEST_F(ServiceSelectionTest, OperationSnapshotsLiveAsLongAsTheirServiceObjects) {
  auto& home = mount();
  auto a = serviceOf(serviceJson("svc-a"));
  const auto scope = MyAPI::captureAccountRequestScope();
  const int64_t revision = MyAPI::accountRevision().value();
  EXPECT_TRUE(home._recordOperationSnapshot({a}, {a}, revision, "acc-1", scope));
  // The same service under the same account and revision adds nothing, which the false result
  // reports.
  EXPECT_FALSE(home._recordOperationSnapshot({a}, {a}, revision, "acc-1", scope));
  EXPECT_EQ(home.model().selection._operationSnapshots.find(a)->owner, "acc-1");
  // A moved account records nothing.
  auto b = serviceOf(serviceJson("svc-b"));
  // One revision ahead of the current one stands for an account that has changed since the list
  // was fetched.
  EXPECT_FALSE(home._recordOperationSnapshot({b}, {b}, revision + 1, "acc-1", scope));
  EXPECT_EQ(home.model().selection._operationSnapshots.find(b), nullptr);
  // Drops the last owner of the service. The snapshots do not keep it alive, so its entry
  // disappears with it.
  a.reset();
  EXPECT_EQ(home.model().selection._operationSnapshots.liveCount(), 0u);
}

class HomeCardDismissalsTest : public HomeHarness {};

TEST_F(HomeCardDismissalsTest, SavesSortedKeysAndRaisesOnceForADoubleDismissal) {
  auto& store = HomeCardDismissals::instance();
  await(store.load());
  // Revisions are compared with the one after loading, since loading may raise the number too.
  const int64_t loaded = store.revision().value();
  store.dismiss("setup:b");
  store.dismiss("op:a:restart");
  store.dismiss("op:a:restart");
  // Three calls but two raises: the repeated key changes nothing.
  EXPECT_EQ(store.revision().value(), loaded + 2);
  settle();
  Prefs* prefs = await(Prefs::instance());
  // The stored list is sorted, although setup:b was dismissed first.
  EXPECT_EQ(prefs->getStringList(kHomeCardDismissedKey),
            (std::vector<std::string>{"op:a:restart", "setup:b"}));
  // Reconciling forgets dismissals whose card is gone; an empty set changes nothing.
  store.reconcile({});
  EXPECT_EQ(store.keys().size(), 2u);
  // The set names the cards that still exist. setup:b is not in it and is forgotten;
  // op:c:reinstall was never dismissed and is not added. The whole call raises the revision once.
  store.reconcile({"op:a:restart", "op:c:reinstall"});
  EXPECT_EQ(store.keys(), std::vector<std::string>{"op:a:restart"});
  EXPECT_EQ(store.revision().value(), loaded + 3);
}

TEST_F(HomeCardDismissalsTest, LoadsStoredKeysAndSurvivesAnUnreadablePreference) {
  Prefs::resetForTest({{kHomeCardDismissedKey, std::string("not a list")}});
  // Has to follow the change of the preferences, so that the new instance loads from them and not
  // from what the earlier one held.
  HomeCardDismissals::resetForTest();
  auto& broken = HomeCardDismissals::instance();
  await(broken.load());
  EXPECT_TRUE(broken.loaded());
  EXPECT_TRUE(broken.keys().empty());
  // Loading counts as one change even when the stored value has the wrong type and yields no keys.
  EXPECT_EQ(broken.revision().value(), 1);

  Prefs::resetForTest({{kHomeCardDismissedKey, std::vector<std::string>{"setup:x"}}});
  HomeCardDismissals::resetForTest();
  auto& store = HomeCardDismissals::instance();
  // Started but not awaited, which opens the gap in which the next dismissal falls.
  const auto load = store.load();
  store.dismiss("op:y:restart");  // dismissed before the stored keys arrived
  await(load);
  // The late load merges instead of overwriting: stored keys first, then the one dismissed
  // meanwhile. In memory the order is that of arrival, not the sorted one that is saved.
  EXPECT_EQ(store.keys(), (std::vector<std::string>{"setup:x", "op:y:restart"}));
  EXPECT_TRUE(store.isDismissed("setup:x"));
}

}  // namespace
}  // namespace quelvo::testing

namespace quelvo::testing {
namespace {

TEST(VpnListGroups, GroupsByKindInListOrder) {
  using nlohmann::json;
  // The kinds are mixed, and those of one group stand apart, so that both the order of the groups
  // and the order inside each are tested.
  const ActiveServiceList services = {
      serviceOf(serviceJson("guest-anna-1", {{"access", "guest"}, {"shared_by", "anna"}})),
      serviceOf(serviceJson("free-1", {{"vpn_tier", "free"}})),
      serviceOf(serviceJson("own-1")),
      serviceOf(serviceJson("corp-1", {{"corporate_organization_id", "42"}})),
      serviceOf(serviceJson("guest-bob", {{"access", "guest"}, {"shared_by", "bob"}})),
      serviceOf(serviceJson("shared-1", {{"vpn_tier", "shared"}})),
      serviceOf(serviceJson("guest-anon", {{"access", "guest"}})),
      serviceOf(serviceJson("own-2")),
      serviceOf(serviceJson("guest-anna-2", {{"access", "guest"}, {"shared_by", "anna"}})),
      serviceOf(serviceJson("corp-lookup")),
  };
  // Knows a company for corp-lookup alone. corp-1 gets nothing from it and is grouped by the
  // organization id it carries.
  const OrganizationLookup lookup = [](const std::string& id) -> std::optional<std::string> {
    if (id == "corp-lookup") return "7";
    return std::nullopt;
  };
  // Pairs in a vector rather than a map, so that the comparison also covers the order of the
  // groups.
  std::vector<std::pair<std::string, std::vector<std::string>>> shown;
  for (const auto& g : groupServicesForList(services, lookup))
    shown.emplace_back(g.key, idsOf(g.services));
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"personal", {"own-1", "own-2"}},
      {"shared", {"shared-1"}},
      {"company:42", {"corp-1"}},
      {"company:7", {"corp-lookup"}},
      {"friend:anna", {"guest-anna-1", "guest-anna-2"}},
      {"friend:bob", {"guest-bob"}},
      {"friend:unknown", {"guest-anon"}},
      {"free", {"free-1"}},
  };
  EXPECT_EQ(shown, expected);
  // The source key puts guests under one name, friends, whereas the list above has a group for
  // each person who shares.
  EXPECT_EQ(vpnGroupSourceKey(*services[0]), "friends");
  EXPECT_EQ(vpnGroupSourceKey(*services[3]), "company:42");
  EXPECT_EQ(vpnGroupSourceKey(*services[9]), "personal");  // no lookup: no company
}

}  // namespace
}  // namespace quelvo::testing
