// The fixer's owner: what makes it stale, the intent it adopts (exactly one step) and the resync.
#include "autofix_harness.h"

namespace quelvo::testing {
namespace {

using AutofixOwnerTest = AutofixHarness;

// The tests create owners directly on a mounted home and then move one thing at a time. Creating
// an owner raises home's user action serial by one, which ends both the flow and the currency of
// an older owner. The engine's generation counts for current() but not for contextCurrent(), and
// resync() takes the new generation over while the context holds.
TEST_F(AutofixOwnerTest, TheNewestOwnerMakesEveryOlderOneStale) {
  auto& home = ready();
  const int64_t serial = home.model().connect._userActionSerial;
  auto first = HomeAutofixOwner::create(home);
  EXPECT_EQ(first->serial, serial + 1);
  EXPECT_EQ(first->startServiceId, "svc-a");
  EXPECT_EQ(first->startProtocol, P::wireguard);
  EXPECT_TRUE(first->current());
  auto second = HomeAutofixOwner::create(home, DisconnectSource::checkReconnect);
  EXPECT_TRUE(second->isCheck());
  EXPECT_FALSE(first->current());
  EXPECT_FALSE(first->sameFlow());
  EXPECT_TRUE(second->current());
}

TEST_F(AutofixOwnerTest, OnlyTheRunsOwnStepMovesItsIntent) {
  auto& home = ready();
  auto owner = HomeAutofixOwner::create(home);
  const int64_t intent = owner->intent;
  owner->adoptIntent(intent);  // the same: not a step of its own
  // Two steps ahead means that something else acted in between. From an intent of 10, both 10 and
  // 12 are refused and 11 is taken.
  owner->adoptIntent(intent + 2);
  EXPECT_EQ(owner->intent, intent);
  owner->adoptIntent(intent + 1);
  EXPECT_EQ(owner->intent, intent + 1);
  // The connect's rule still takes the same generation.
  int64_t own = 4;
  EXPECT_TRUE(adoptIntent(own, 4));
  EXPECT_FALSE(adoptIntent(own, 4, IntentStep::nextOnly));
  EXPECT_TRUE(adoptIntent(own, 5, IntentStep::nextOnly));
  EXPECT_EQ(own, 5);
}

TEST_F(AutofixOwnerTest, TheSelectionEndsTheContextButNotTheFlow) {
  auto& home = ready({serviceJson("svc-a"), serviceJson("svc-b")});
  auto owner = HomeAutofixOwner::create(home);
  engine->generation += 3;
  EXPECT_TRUE(owner->contextCurrent());
  EXPECT_FALSE(owner->current());
  EXPECT_TRUE(owner->resync());
  EXPECT_TRUE(owner->current());
  // The run goes on as the newest flow, but a resync must not carry it over to another service.
  home.model().selection._selectedService = gAutofixListed[1];
  EXPECT_FALSE(owner->contextCurrent());
  EXPECT_TRUE(owner->sameFlow());
  EXPECT_FALSE(owner->resync());
  unmount();
  // Once the page is gone, the owner answers null and false, so a late callback can still ask it.
  EXPECT_FALSE(owner->sameFlow());
  EXPECT_EQ(owner->page(), nullptr);
}

}  // namespace
}  // namespace quelvo::testing
