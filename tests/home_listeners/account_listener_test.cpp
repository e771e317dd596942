// The account change on home: a sign-out empties the account's state in one rebuild and clears
// its neighbours; a sign-in shows a primed cache at once or loads; a home error survives only
// while its origin is current.
#include "listeners_fixture.h"

namespace quelvo::testing {
namespace {

// The page under test, for recorders that run inside its listeners.
HomePageState* gHome = nullptr;
int gRebuildsAtRefresh = 0;
struct AtClear {
  int rebuilds = 0;
  size_t services = 0;
  bool selected = false;
  size_t suspended = 0;
};
std::optional<AtClear> gAtClear;

class AccountListenerTest : public ListenersTest {};

TEST_F(AccountListenerTest, ASignOutEmptiesTheAccountInOneRebuildAndClearsItsNeighbours) {
  auto& home = mountWith({"svc-a", "svc-b"});
  ASSERT_EQ(home.model().services._services.size(), 2u);
  ASSERT_FALSE(selectedId(home).empty());
  home.model().suspended._suspendedServices = {SuspendedService{.id = "svc-old"}};
  home.model().suspended._suspendedLoading = false;
  home.model().selection._customerChoseService = true;
  home.model().trial._hasSavedFree = true;
  home.model().trial._vpnSource = "free";
  await(PurchasedServiceIntent::instance().remember("svc-b", homeTokenOwner()));
  const std::string owner = homeTokenOwner();
  const int64_t epoch = home.model().selection._listEpoch;
  const int64_t loads = home.model().trial._accountLoadGeneration;

  // The neighbours are told after the loads start and after the one rebuild.
  gHome = &home;
  gAtClear.reset();
  RefreshHooks::onRefresh = [] {
    ++gCalls.nopayRefreshes;
    gRebuildsAtRefresh = gHome->rebuilds();
  };
  homeListenerSeams().clearReminderAccountState.replace([] {
    ++gCalls.reminderClears;
    const auto& m = gHome->model();
    gAtClear =
        AtClear{gHome->rebuilds() - gRebuildsAtRefresh, m.services._services.size(),
                m.selection._selectedService != nullptr, m.suspended._suspendedServices.size()};
  });
  const int offers = gCalls.storeRestoreOffers;
  signOut();

  ASSERT_TRUE(gAtClear);
  EXPECT_EQ(gAtClear->rebuilds, 1);
  EXPECT_EQ(gAtClear->services, 0u);
  EXPECT_FALSE(gAtClear->selected);
  EXPECT_EQ(gAtClear->suspended, 0u);
  const auto& m = home.model();
  EXPECT_EQ(m.selection._listEpoch, epoch + 2);
  // Once for the account, once more by the trial-offer load it starts.
  EXPECT_EQ(m.trial._accountLoadGeneration, loads + 2);
  EXPECT_TRUE(m.suspended._suspendedLoading);
  EXPECT_FALSE(m.suspended._suspendedFailed);
  EXPECT_FALSE(m.selection._customerChoseService);
  EXPECT_FALSE(m.services._servicesLoadedOnce);
  EXPECT_TRUE(m.services._servicesLoading);
  EXPECT_FALSE(m.trial._hasSavedFree);
  EXPECT_EQ(m.trial._vpnSource, "all");
  EXPECT_EQ(gCalls.nopayRefreshes, 1);
  EXPECT_EQ(gCalls.reminderClears, 1);
  EXPECT_EQ(gCalls.announcementClears, 1);
  EXPECT_EQ(gCalls.logClears, 1);
  EXPECT_EQ(gCalls.referralResets, 1);
  settle();
  EXPECT_FALSE(PurchasedServiceIntent::instance().pendingFor(owner));
  // The store's restore is offered to signed-in accounts only.
  EXPECT_EQ(gCalls.storeRestoreOffers, offers);
  gHome = nullptr;
}

TEST_F(AccountListenerTest, ASignInShowsAPrimedCacheAtOnceAndRevalidatesElseLoads) {
  for (const bool primed : {true, false}) {
    SCOPED_TRACE(primed ? "primed cache" : "no cache");
    signIn(token("acc-1", "s1"), "refresh-1");
    MyAPI::_raiseAccountRevision();
    // Whoever primes the cache on the change is heard before home.
    Subscription priming;
    if (primed) {
      priming = MyAPI::accountRevision().addListener([] {
        if (homeTokenOwner().empty()) return;
        spawn(ActiveServicesCacheService::save({serviceOf(serviceJson("svc-cached"))}));
      });
    }
    auto& home = mountWith({});
    ASSERT_TRUE(home.model().services._services.empty());
    const int reads = gServices.reads;
    const int offers = gCalls.storeRestoreOffers;
    gServices.hold.emplace();

    switchTo(primed ? "acc-2" : "acc-3");
    const auto& s = home.model().services;
    if (primed) {
      EXPECT_EQ(idsOf(s._services), std::vector<std::string>{"svc-cached"});
      EXPECT_EQ(selectedId(home), "svc-cached");
      EXPECT_FALSE(s._servicesLoading);
    } else {
      EXPECT_TRUE(s._services.empty());
      EXPECT_TRUE(s._servicesLoading);
    }
    ASSERT_TRUE(until([&] { return gServices.reads == reads + 1; }));
    drain();  // no second read may follow, however long we wait
    EXPECT_EQ(gServices.reads, reads + 1);
    gServices.hold->complete(ServicesRead::data({serviceOf(serviceJson("svc-fresh"))}));
    gServices.hold.reset();
    settle();
    // The new account is offered the store's restore once a frame was drawn.
    EXPECT_GT(gCalls.storeRestoreOffers, offers);
    EXPECT_EQ(idsOf(s._services), std::vector<std::string>{"svc-fresh"});
    EXPECT_FALSE(s._servicesLoading);
    priming.reset();
    unmount();
  }
}

TEST_F(AccountListenerTest, AnAccountChangeDropsOnlyAHomeErrorOfThePreviousAccount) {
  auto& home = mountWith({"svc-a"});
  home._setHomeError("previous account", HomeErrorOrigin::capture());
  ASSERT_TRUE(home.model().error._homeError);
  switchTo("acc-2");
  EXPECT_FALSE(home.model().error._homeError);

  // An error raised for the new account by a listener heard earlier stays.
  unmount();
  gHome = nullptr;
  const Subscription early = MyAPI::accountRevision().addListener([] {
    if (gHome) gHome->_setHomeError("new account", HomeErrorOrigin::capture());
  });
  auto& again = mountWith({"svc-a"});
  gHome = &again;
  switchTo("acc-3");
  EXPECT_EQ(again.model().error._homeError, std::optional<std::string>("new account"));
  gHome = nullptr;
}

}  // namespace
}  // namespace quelvo::testing
