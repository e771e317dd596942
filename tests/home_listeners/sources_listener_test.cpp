// The other sources home follows: the services cache's refresh requests (and not its saves), the
// company key revocation, the connection history, the remembered purchase, the fixer's trigger
// and the updater's reconnect request.
#include "listeners_fixture.h"
#include "localization/translations.h"
#include "services/update/app_updater.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

class SourcesListenerTest : public ListenersTest {};

TEST_F(SourcesListenerTest, OnlyARefreshRequestOfTheCacheForcesAFetchNotHomesOwnSave) {
  // The suspended list is served by the fake backend, so its reads are counted from the requests
  // received and not through gServices.
  backend->on("GET", "/services/suspended", fakes::FakeResponse::success(nlohmann::json::array()));
  const auto suspendedReads = [&] {
    return backend->requests("GET", "/services/suspended").size();
  };
  auto& home = mountWith({"svc-a"});
  // The launch's own suspended read has to be over first; otherwise it could be mistaken for one
  // caused by the steps below.
  ASSERT_TRUE(until([&] { return suspendedReads() == 1; }));
  const int reads = gServices.reads;
  // The revalidation stores its result in the cache that home itself listens to. A listener that
  // took the save for a request would fetch again, so the count must settle at one more read.
  await(home._revalidateActiveServersInBackground());
  drain();  // its save must ask for nothing more, however long we wait
  EXPECT_EQ(gServices.reads, reads + 1);  // its save asked for nothing more
  EXPECT_EQ(suspendedReads(), 1u);        // read less than 300 s ago
  EXPECT_EQ(home.model().services._fastPollsLeft, 0);

  // A real request arms the fast polls and forces both reads: services go to reads + 2 and
  // suspended to 2, although the last suspended read is recent.
  await(ActiveServicesCacheService::requestRefresh());
  EXPECT_EQ(home.model().services._fastPollsLeft, kFastPollsAfterCacheChange);
  ASSERT_TRUE(until([&] { return gServices.reads == reads + 2 && suspendedReads() == 2; }));
  EXPECT_EQ(gServices.reads, reads + 2);
  EXPECT_EQ(suspendedReads(), 2u);  // due again at the forced fetch
}

TEST_F(SourcesListenerTest, ARevokedCompanyKeyShowsOnlyForTheOwnersSelectedCompanyService) {
  auto& home = mountWith({});
  // Both services come from the same helper; the corporate access value is what sets this one
  // apart.
  const auto corporate = serviceOf(serviceJson("svc-corp", {{"access", "corporate"}}));
  const auto personal = serviceOf(serviceJson("svc-own"));
  const std::string owner = homeTokenOwner();
  struct Case {
    const char* name;
    std::string owner;
    std::string service;
    ActiveServicePtr selected;
    bool shown;
  };
  // Only the first case meets all conditions. The others break the owner, the selection, the kind
  // of service, or leave nothing selected, and each must stay silent.
  const Case cases[] = {
      {"owner's company service", owner, "svc-corp", corporate, true},
      {"another account", "someone-else", "svc-corp", corporate, false},
      {"another service selected", owner, "svc-corp", personal, false},
      {"not a company service", owner, "svc-own", personal, false},
      {"nothing selected", owner, "svc-corp", nullptr, false},
  };
  auto& revoked = KestrixVPNProtocol::corporateKeyRevoked();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home._setHomeError(std::nullopt, nullptr);
    // Several cases publish the same owner and service. Going through an empty value first makes
    // each publication a change in its own right.
    revoked.setValue(std::nullopt);
    // The selection is set before the revocation is published, because the listener judges it at
    // that moment; the result is checked without settling.
    home.model().selection._selectedService = c.selected;
    revoked.setValue(KestrixCorporateKeyRevocation{c.owner, c.service});
    EXPECT_EQ(home.model().error._homeError.has_value(), c.shown);
    if (c.shown) {
      EXPECT_EQ(*home.model().error._homeError, tr("corporate_device_revoked"));
    }
  }
}

TEST_F(SourcesListenerTest, TheBoughtServiceConnectedLastForgetsThePurchaseAndLeadsTheList) {
  for (const std::string connected : {"svc-b", "svc-a"}) {
    SCOPED_TRACE(connected);
    // Both singletons outlive the mounted page, so the purchase and history of the first round
    // would otherwise reach the second.
    PurchasedServiceIntent::resetForTest();
    VpnConnectionHistory::resetForTest();
    gCalls.pairEntryConnected.clear();
    auto& home = mountWith({"svc-a", "svc-b", "svc-c"});
    await(PurchasedServiceIntent::instance().remember("svc-b", homeTokenOwner()));
    await(VpnConnectionHistory::instance().recordConnected(connected));
    settle();
    const bool bought = connected == "svc-b";
    // Connecting svc-b, the bought service, uses up the remembered purchase. Connecting svc-a
    // leaves it pending.
    EXPECT_EQ(PurchasedServiceIntent::instance().pendingFor(homeTokenOwner()).has_value(), !bought);
    EXPECT_EQ(gCalls.pairEntryConnected, std::vector<std::string>{connected});
    // svc-b has to move up from second place, while svc-a was in front already.
    EXPECT_EQ(home.model().services._services.front()->id, connected);
    unmount();
  }
}

TEST_F(SourcesListenerTest, APurchaseReselectsOnlyForThePresentAccount) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "this account" : "another account");
    PurchasedServiceIntent::resetForTest();
    auto& home = mountWith({"svc-a", "svc-b"});
    // The starting values are the opposite of what a purchase should bring: another selection and
    // both flags up. For the present account all three change; for someone else's purchase all
    // three must stay.
    home.model().selection._selectedService = find(home, "svc-a");
    home.model().selection._customerChoseService = true;
    home.model().selection._purchaseServicesFailed = true;
    await(PurchasedServiceIntent::instance().remember(
        "svc-b", own ? homeTokenOwner() : std::string("someone-else")));
    settle();
    EXPECT_EQ(selectedId(home), own ? "svc-b" : "svc-a");
    EXPECT_EQ(home.model().selection._customerChoseService, !own);
    EXPECT_EQ(home.model().selection._purchaseServicesFailed, !own);
    unmount();
  }
}

TEST_F(SourcesListenerTest, TheTunnelNoticeClosesWhenTheFixerLosesItsReason) {
  auto& home = mountWith({"svc-a"});
  home._showTunnelHealthNotice("The tunnel carries no traffic");
  settle();
  ASSERT_TRUE(home.model().connect._tunnelNoticeTimer.active());
  // Counted after the notice is shown, so only the rebuilds caused by the trigger are measured.
  const int rebuilds = home.rebuilds();
  gCalls.autofixReason = "tunnelDead";
  autofixTrigger.notifyListeners();
  EXPECT_TRUE(home.model().connect._tunnelNoticeTimer.active());
  EXPECT_EQ(home.rebuilds(), rebuilds + 1);
  // With the reason gone, the next trigger stops the notice's timer. The total of 2 means one
  // rebuild per trigger, so closing the notice adds none of its own.
  gCalls.autofixReason.reset();
  autofixTrigger.notifyListeners();
  EXPECT_FALSE(home.model().connect._tunnelNoticeTimer.active());
  EXPECT_EQ(home.rebuilds(), rebuilds + 2);
}

TEST_F(SourcesListenerTest, TheUpdatersReconnectRequestConnectsOnlyAnIdleSelectedService) {
  struct Case {
    const char* name;
    std::function<void(HomePageState&, FakeHomeEngine&)> setup;
    bool connects;
  };
  // Each refused case departs from the idle one in a single respect, so a connect there points to
  // the condition that was missed.
  const Case cases[] = {
      {"idle", [](HomePageState&, FakeHomeEngine&) {}, true},
      {"connected",
       [](HomePageState& h, FakeHomeEngine&) {
         h.rebuild([&] { h.setConnectState(ConnectState::connect); });
       },
       false},
      {"switching", [](HomePageState& h, FakeHomeEngine&) { h.model().connect._switching = true; },
       false},
      {"cannot connect", [](HomePageState&, FakeHomeEngine& e) { e.connectAllowed = false; },
       false},
      {"nothing selected",
       [](HomePageState& h, FakeHomeEngine&) { h.model().selection._selectedService = nullptr; },
       false},
  };
  // The updater exposes its counter as const; the cast lets the test raise it without running an
  // update.
  auto& requests = const_cast<ValueNotifier<int>&>(AppUpdater::instance().reconnectRequests());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine starts with empty records and the default connect permission, so the refusal
    // set by one case doesn't carry over.
    engine = std::make_shared<FakeHomeEngine>();
    auto& home = mountWith({"svc-a"});
    ASSERT_EQ(selectedId(home), "svc-a");
    // Applied after mounting, once svc-a has been selected, and before the request that the
    // listener will judge.
    c.setup(home, *engine);
    // The updater is a singleton and its count carries on from case to case, so adding 1 gives a
    // new value each time.
    requests.setValue(requests.value() + 1);
    if (c.connects) {
      EXPECT_TRUE(engine->traced("update: install did not start, reconnecting"));
      ASSERT_TRUE(until([&] { return !engine->connects.empty(); }));
      EXPECT_EQ(engine->connects.front(), "svc-a");
    } else {
      drain();  // nothing may reconnect, however long we wait
      EXPECT_TRUE(engine->connects.empty());
      EXPECT_FALSE(engine->traced("update: install did not start"));
    }
    home.model().connect._switching = false;
    unmount();
  }
}

}  // namespace
}  // namespace quelvo::testing
