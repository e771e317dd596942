// Store purchase recovery and restore: shared verifications, the desktop's restore and restore
// prompt, the gift entries, and a restore behind the fake store that an account change stops.
#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "fake/fake_store_client.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/app_id.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"
#include "services/my_purch/store_purchase_recovery.h"

namespace quelvo {
namespace {

// Records differ by purchaseId alone unless a test changes them. They start as purchased with a
// receipt, the state in which a record gets verified.
StorePurchase recoveryRecord(std::string purchaseId, bool awaitsCompletion = false) {
  StorePurchase p;
  p.productId = std::string(kAppId) + ".subscription.month";
  p.purchaseId = std::move(purchaseId);
  p.status = StorePurchaseStatus::purchased;
  p.verificationData = "receipt";
  p.pendingCompletePurchase = awaitsCompletion;
  return p;
}

// Purchase and account state is static and outlives a test, so it is reset on both sides. The
// destructor's body runs while clock and platform still exist, which its last step needs.
class StoreRecovery : public ::testing::Test {
 protected:
  StoreRecovery() { MyPurch::resetForTest(); }
  ~StoreRecovery() override {
    MyPurch::resetForTest();
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_raiseAccountRevision();
    // The sign-out's telemetry work ends here, on this test's preferences.
    clock.runUntilIdle();
  }
  void signIn(const std::string& clientId) {
    // The token goes in before the revision is raised, so whatever reacts to the new revision
    // finds the new account.
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = clientId}));
    MyAPI::_raiseAccountRevision();
  }

  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
};

TEST_F(StoreRecovery, VerificationsAreSharedPerRecord) {
  int verifications = 0;
  int completions = 0;
  // Holds the verification open, so that the second call arrives while the first is still waiting.
  Completer<bool> answer;
  StorePurchaseRecovery recovery({
      .recoverable = [](const std::string&) { return true; },
      .signedIn = [] { return true; },
      .verify =
          [&](StorePurchase) {
            ++verifications;
            return answer.future();
          },
      .complete =
          [&](StorePurchase) {
            ++completions;
            return readyTask();
          },
  });
  const Task<bool> first = recovery.process(recoveryRecord("a", true));
  const Task<bool> second = recovery.process(recoveryRecord("a", true));
  // Both calls return the same task, not two tasks with equal results, which is why one
  // verification serves both.
  EXPECT_EQ(first.state(), second.state());
  EXPECT_EQ(verifications, 1);
  EXPECT_EQ(recovery.tally().pending, 1u);
  answer.complete(true);
  clock.runUntilIdle();
  EXPECT_TRUE(first.get());
  // The record asked for completion and its verification succeeded, so the store is told once,
  // however many callers were waiting.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(recovery.tally().pending, 0u);
  EXPECT_EQ(recovery.tally().completed, 1u);
  // The tally counts records and not calls: "a" was processed twice and seen once.
  EXPECT_EQ(recovery.tally().seen, 1u);

  // Nothing pending: a retry is a success. A pending record is verified again.
  const Task<bool> none = recovery.retryPending();
  clock.runUntilIdle();
  EXPECT_TRUE(none.get());
  // A canceled purchase is answered with false and does not reach the verification, so that count
  // stays at 1.
  auto canceled = recoveryRecord("b");
  canceled.status = StorePurchaseStatus::canceled;
  const Task<bool> ignored = recovery.process(canceled);
  clock.runUntilIdle();
  EXPECT_FALSE(ignored.get());
  EXPECT_EQ(verifications, 1);
  recovery.resetTally();
  EXPECT_EQ(recovery.tally().seen, 0u);
}

TEST_F(StoreRecovery, WithoutAStore) {
  std::vector<std::string> errors;
  int done = 0;
  auto onError = [&errors](std::string text) { errors.push_back(std::move(text)); };
  auto onDone = [&done](bool) { ++done; };

  // Signed out: neither callback.
  (void)MyPurch::restore(onError, onDone);
  clock.runUntilIdle();
  EXPECT_TRUE(errors.empty());

  signIn("7");
  (void)MyPurch::restore(onError, onDone);
  clock.runUntilIdle();
  // Once signed in, the missing store is reported as an error, and the done callback stays silent:
  // one restore does not call both.
  EXPECT_EQ(errors, std::vector<std::string>{tr("store_not_available")});
  EXPECT_EQ(done, 0);

  const Task<bool> offer = StoreRestoreOffer::maybeOffer();
  clock.runUntilIdle();
  EXPECT_FALSE(offer.get());

  std::vector<std::string> gifts;
  auto failed = [&gifts](std::string text) { gifts.push_back(std::move(text)); };
  // Captured now and used again after the revision is raised, when it stands for an account that
  // is no longer current.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  (void)MyPurch::buyGiftApple(scope, failed);
  (void)MyPurch::buyGiftSubscriptionApple(scope, failed);
  (void)MyPurch::buyGiftGoogle(
      scope, [] { return true; }, failed);
  (void)MyPurch::buyGiftSubscriptionGoogle(
      scope, [] { return false; }, failed);
  // Four calls, three answers: the Google subscription call was given a check that returns false,
  // so it ends without a message.
  EXPECT_EQ(gifts.size(), 3u);
  EXPECT_EQ(gifts.front(), tr("store_offer_changed"));
  MyAPI::_raiseAccountRevision();
  (void)MyPurch::buyGiftGoogle(
      scope, [] { return true; }, failed);
  (void)MyPurch::buyGiftApple(scope, failed);
  EXPECT_EQ(gifts.size(), 4u);  // only the Apple entry still answers
}

TEST_F(StoreRecovery, RestoreBehindTheFakeStore) {
  auto store = std::make_shared<fake::FakeStoreClient>();
  platform.registry.provide<StoreClient>(store);
  signIn("7");
  // The store will hand back one purchase during the restore.
  store->restoreAnswer = {recoveryRecord("r1")};
  std::vector<std::string> errors;
  int done = 0;
  (void)MyPurch::restore([&errors](std::string text) { errors.push_back(std::move(text)); },
                         [&done](bool) { ++done; });
  clock.runUntilIdle();
  EXPECT_EQ(store->restores, 1);
  // The store has been asked by now, but the outcome is reported after the settle time, which
  // leaves room for purchases to come in.
  clock.advance(MyPurch::restoreSettle);
  // The found purchase stays unverified here.
  EXPECT_EQ(errors, std::vector<std::string>{tr("store_activation_pending")});
  EXPECT_EQ(done, 0);

  // An account change during the settle stops the restore without a callback.
  errors.clear();
  (void)MyPurch::restore([&errors](std::string text) { errors.push_back(std::move(text)); },
                         [&done](bool) { ++done; });
  clock.runUntilIdle();
  // Changes the account after the store was asked and before the settle time is over.
  signIn("8");
  // Moves the clock well on, so that a callback still waiting on it would fire and fail the checks
  // below.
  clock.advance(std::chrono::seconds(10));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(done, 0);
}

TEST_F(StoreRecovery, ARestoreThatFindsNothingAnswersNoWithoutAnError) {
  auto store = std::make_shared<fake::FakeStoreClient>();
  platform.registry.provide<StoreClient>(store);
  signIn("7");
  std::vector<std::string> errors;
  std::vector<bool> found;
  (void)MyPurch::restore([&errors](std::string text) { errors.push_back(std::move(text)); },
                         [&found](bool any) { found.push_back(any); });
  clock.runUntilIdle();
  EXPECT_EQ(store->restores, 1);
  clock.advance(MyPurch::restoreSettle);
  // Either callback ends the wait, so an unexpected error is caught by the checks below and not by
  // a timeout.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return !found.empty() || !errors.empty();
  }));
  EXPECT_TRUE(errors.empty());
  // An empty restore is a normal outcome: done is called once, with false.
  EXPECT_EQ(found, std::vector<bool>{false}) << "nothing found";
}

TEST(StoreRestoreMessage, ByTheTally) {
  // The second count decides: while it is 0 there is no message, even with a first count of 2.
  EXPECT_FALSE(MyPurch::restoreOutcomeMessage(0, 0, std::nullopt));
  EXPECT_FALSE(MyPurch::restoreOutcomeMessage(2, 0, std::nullopt));
  EXPECT_EQ(MyPurch::restoreOutcomeMessage(2, 1, std::nullopt), tr("store_activation_pending"));
  // A given error code takes precedence over the general pending text and is shown as its own
  // translation.
  EXPECT_EQ(MyPurch::restoreOutcomeMessage(2, 1, "store_purchase_rejected"),
            tr("store_purchase_rejected"));
}

}  // namespace
}  // namespace quelvo
