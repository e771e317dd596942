// The store catalogue load and its probe: on this desktop without a store, and behind the fake
// store (batches, retries, silence, cancellation, the trial-policy listener, the look-ups).
#include <gtest/gtest.h>

#include <deque>
#include <variant>

#include "fake/fake_platform.h"
#include "fake/fake_store_client.h"
#include "foundation/app_id.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"
#include "services/my_purch/store_catalog_cancel.h"
#include "services/my_purch/store_catalog_probe.h"
#include "services/my_purch/store_catalog_query.h"

namespace quelvo {
namespace {

using fake::FakeStoreClient;

std::string catalogAppId(const std::string& suffix) { return std::string(kAppId) + suffix; }

// MyPurch keeps its state in statics that outlive a test, so it is reset on both sides. The
// members are built before the constructor's body and destroyed after the destructor's, so both
// resets run while the fake clock and platform stand. Without withStore() there is no store, as on
// a plain desktop.
class StoreCatalog : public ::testing::Test {
 protected:
  StoreCatalog() {
    MyPurch::resetForTest();
    TrialAtCheckout::resetForTest();
  }
  ~StoreCatalog() override { MyPurch::resetForTest(); }

  // The test keeps a handle to the very store that the registry hands out, so it can script
  // answers and read the recorded queries. Call it before the load that is to meet the store.
  std::shared_ptr<FakeStoreClient> withStore() {
    auto store = std::make_shared<FakeStoreClient>();
    platform.registry.provide<StoreClient>(store);
    return store;
  }

  // Runs what is ready without moving the time, so a task waiting on a timer answers nullopt and
  // fails the comparison instead of hanging. A task that failed throws from get().
  template <class T>
  std::optional<T> outcomeOf(const Task<T>& task) {
    clock.runUntilIdle();
    if (!task.done()) return std::nullopt;
    return task.get();
  }

  // Runs a load to its end and answers its failure text, empty when it succeeded.
  std::string load() {
    // A missing store reaches the caller as an exception held by the task. Failed queries do not:
    // they end the load normally and are told by catalogFailure(), so an empty text here does not
    // mean that products came.
    Task<void> task = MyPurch::getPurchases();
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    try {
      task.get();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  // Declared first and so destroyed last: the platform and the log capture go while the scheduler
  // still stands.
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  LogCapture logs;
};

TEST_F(StoreCatalog, WithoutAStoreEveryLoadFailsAtOnce) {
  // The probe stops before the load begins: nothing is logged, no ids are collected and no failure
  // is recorded. The direct load below gets further, collecting and logging its ids before it
  // fails.
  const Task<StoreCatalogOutcome> probe = StoreCatalogProbe::load();
  EXPECT_EQ(outcomeOf(probe), StoreCatalogOutcome::unresponsive);
  EXPECT_FALSE(logs.contains("Querying product details"));
  EXPECT_FALSE(MyPurch::catalogFailure());
  EXPECT_TRUE(MyPurch::productIds().ids().empty());
  EXPECT_FALSE(MyPurch::catalogLoading());

  EXPECT_EQ(load(), tr("store_not_available"));
  EXPECT_TRUE(logs.contains("🛒 [IAP] Querying product details for 334 IDs"));
  EXPECT_TRUE(logs.contains("🛒 [IAP] One-time purchases: 4"));
  EXPECT_TRUE(logs.contains("🛒 [IAP] Subscriptions: 8"));
  EXPECT_FALSE(logs.contains("Store is available"));
  // The missing store was thrown and not recorded, so the keys for an empty catalogue fall back to
  // the general one.
  EXPECT_FALSE(MyPurch::catalogFailure());
  EXPECT_TRUE(MyPurch::offers().empty());
  EXPECT_FALSE(MyPurch::offerForQuantity(1, 1));
  EXPECT_EQ(emptyStoreCatalogKeys(MyPurch::catalogFailure(), true),
            (std::vector<std::string>{"products_not_available", "products_pay_on_site"}));

  // The country look-up fails its task and does not answer with an empty text.
  const Task<std::string> country = MyPurch::storeCountryCode();
  clock.runUntilIdle();
  ASSERT_TRUE(country.failed());
  // A load that fails at once must not leave its time limits running.
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(StoreCatalog, TheIdsOfALoadInOrder) {
  (void)load();
  (void)load();
  // Two loads have run, and both failed for want of a store. The ids are gathered before that
  // failure, and the count shows that they are rebuilt each time: appending would give 668.
  const auto& ids = MyPurch::productIds().ids();
  ASSERT_EQ(ids.size(), 334u);
  const struct {
    size_t index;
    const char* suffix;
  } rows[] = {{0, ".purchase.month"},        {4, ".gift.1month.q1"},
              {7, ".gift.sub.1month"},       {10, ".shared.purchase.month"},
              {14, ".shared.sub.month"},     {22, ".shared.sub.q2.month"},
              {98, ".subscription.month"},   {106, ".subscription.qty2.month"},
              {182, ".purchase.qty2.month"}, {333, ".shared.p.q20.12months"}};
  // The position matters beyond tidiness, because the batches are cut from this list in order. The
  // tests below count on ".purchase.month", at index 0, being in the first batch.
  for (const auto& r : rows) EXPECT_EQ(ids[r.index], catalogAppId(r.suffix)) << r.index;
}

TEST_F(StoreCatalog, EmptyCatalogueKeys) {
  // The key for paying on the site is added after the key for the reason and does not replace it.
  const struct {
    std::optional<StoreCatalogFailure> failure;
    bool site;
    std::vector<std::string> keys;
  } rows[] = {
      {std::nullopt, false, {"products_not_available"}},
      {StoreCatalogFailure::storeUnavailable, false, {"products_store_unavailable"}},
      {StoreCatalogFailure::queryFailed, true, {"products_query_failed", "products_pay_on_site"}},
      {StoreCatalogFailure::noProductsPublished, false, {"products_not_published"}},
  };
  for (const auto& r : rows) EXPECT_EQ(emptyStoreCatalogKeys(r.failure, r.site), r.keys);
}

TEST_F(StoreCatalog, BatchesOfTwentyFourAtATime) {
  auto store = withStore();
  // The delay keeps the queries open long enough to overlap, without which maxInFlight would say
  // nothing about the limit.
  store->queryDelay = std::chrono::seconds(1);
  store->entries = {
      FakeStoreClient::oneTime(catalogAppId(".purchase.month"), "$5.99", 5.99),
      FakeStoreClient::oneTime(catalogAppId(".gift.1month.q1"), "$5.99", 5.99),
      FakeStoreClient::oneTime(catalogAppId(".purchase.qty3.month"), "$15.99", 15.99)};
  const Task<void> first = MyPurch::getPurchases();
  // A call made during a load joins it. The 17 queries counted below would otherwise be 34.
  const Task<void> second = MyPurch::getPurchases();
  EXPECT_EQ(first.state(), second.state());
  EXPECT_TRUE(MyPurch::catalogLoading());
  // Seventeen batches, four at a time, take five rounds of one second, so six seconds are enough.
  clock.advance(std::chrono::seconds(6));
  ASSERT_TRUE(first.done());
  first.get();
  // 334 ids make 16 batches of 20 and a last one of 14.
  EXPECT_EQ(store->queries.size(), 17u);
  EXPECT_EQ(store->maxInFlight, 4);
  EXPECT_EQ(store->queries.front().size(), 20u);
  EXPECT_EQ(store->queries.back().size(), 14u);
  EXPECT_FALSE(MyPurch::catalogLoading());
  // Three entries came back but two are counted: the quantity tier is left out, as it is from
  // productDetailsList().
  EXPECT_TRUE(logs.contains("✅ [IAP] Successfully loaded 2 product(s)"));

  // The gift is in the details and the map but not listed; the tier only in the map.
  ASSERT_EQ(MyPurch::offers().size(), 1u);
  EXPECT_EQ(MyPurch::offers()[0]->id(), catalogAppId(".purchase.month"));
  EXPECT_EQ(MyPurch::productDetailsList().size(), 2u);
  EXPECT_TRUE(MyPurch::offerById(catalogAppId(".gift.1month.q1")));
  EXPECT_TRUE(MyPurch::offerForOneTime(1, 3));
  // A quantity out of range throws, while a product that is merely not loaded gives an empty
  // answer.
  EXPECT_THROW(MyPurch::offerForOneTime(1, 21, true), std::invalid_argument);
  EXPECT_TRUE(MyPurch::matchesPurchaseMode(catalogAppId(".purchase.qty3.month"), false));
  EXPECT_FALSE(MyPurch::matchesPurchaseMode(catalogAppId(".purchase.qty3.month"), true));

  // A later call asks the store again.
  (void)MyPurch::getPurchases();
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(store->queries.size(), 34u);
}

TEST_F(StoreCatalog, ABatchThatFailsTwice) {
  auto store = withStore();
  // The first batch fails twice; the second batch answers a shared plan only.
  store->raiseFor[catalogAppId(".purchase.month")] = 2;
  store->entries = FakeStoreClient::playSubscription(catalogAppId(".shared.sub.12months"),
                                                     {FakeStoreClient::basePlan("P1Y")});
  // The shared plan was received, yet the outcome is a refusal: with a batch lost, shared offers
  // alone do not make up for it.
  EXPECT_EQ(outcomeOf(StoreCatalogProbe::load()), StoreCatalogOutcome::refused);
  EXPECT_EQ(MyPurch::catalogFailure(), StoreCatalogFailure::queryFailed);
  EXPECT_EQ(MyPurch::offers().size(), 1u);
  EXPECT_EQ(MyPurch::loadedSharedOffers().size(), 2u);  // in both maps
  EXPECT_TRUE(logs.contains("❌ [IAP] Error querying products: Catalog batch could not be loaded"));
  EXPECT_TRUE(logs.contains("❌ [IAP] Error code: query_failed"));

  // A personal plan from another batch makes the partial failure no failure.
  store->queries.clear();
  store->raiseFor[catalogAppId(".purchase.month")] = 4;  // two more raises
  auto personal = FakeStoreClient::playSubscription(catalogAppId(".subscription.month"),
                                                    {FakeStoreClient::basePlan("P1M")});
  store->entries.insert(store->entries.end(), personal.begin(), personal.end());
  // The first batch is lost again, but now there is a personal plan to show, so the loss is
  // neither reported nor kept as a failure.
  EXPECT_EQ(outcomeOf(StoreCatalogProbe::load()), StoreCatalogOutcome::loaded);
  EXPECT_FALSE(MyPurch::catalogFailure());
  // 17 batches and one repeat of the first: a batch that raises is tried twice and no more.
  EXPECT_EQ(store->queries.size(), 18u);  // one retry
}

TEST_F(StoreCatalog, DeveloperErrorAndEmptyAnswers) {
  auto store = withStore();
  store->errorFor[catalogAppId(".purchase.month")] =
      StoreError{"play", "12", "Developer error", "x"};
  // The load ends without throwing although the store answered with an error; the error shows in
  // the log and in catalogFailure().
  EXPECT_EQ(load(), "");
  EXPECT_TRUE(logs.contains("[IAP] Response code 12 (DEVELOPER_ERROR) detected!"));
  EXPECT_TRUE(logs.contains("Возможные причины:"));
  EXPECT_TRUE(logs.contains("❌ [IAP] Все товары отсутствуют!"));
  EXPECT_EQ(MyPurch::catalogFailure(), StoreCatalogFailure::queryFailed);

  // With the error gone the store answers properly but knows none of the ids. That is a different
  // failure, nothing published, and it must replace the one left by the load before.
  store->errorFor.clear();
  EXPECT_EQ(load(), "");
  EXPECT_EQ(MyPurch::catalogFailure(), StoreCatalogFailure::noProductsPublished);
  EXPECT_TRUE(logs.contains("   Not found: 334"));
}

TEST_F(StoreCatalog, ASilentStoreIsUnavailableAfterEightSeconds) {
  // The time limits have to be switched on for this test; the switch holds until the end of its
  // scope.
  TestModeSwitch::Force limits(storeCatalogLimitsSwitch, true);
  auto store = withStore();
  store->silentAvailability = true;
  const Task<StoreCatalogOutcome> probe = StoreCatalogProbe::load();
  // One millisecond short of eight seconds, then the last one, so both sides of the limit are
  // checked.
  clock.advance(std::chrono::milliseconds(7999));
  EXPECT_FALSE(probe.done());
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(probe.done());
  // For the probe an unavailable store counts as loaded. What went wrong is told by
  // catalogFailure() alone, so a caller has to read both.
  EXPECT_EQ(probe.get(), StoreCatalogOutcome::loaded);
  EXPECT_EQ(MyPurch::catalogFailure(), StoreCatalogFailure::storeUnavailable);
  EXPECT_TRUE(logs.contains("❌ [IAP] Store not available on this device"));
  EXPECT_TRUE(store->queries.empty());
}

TEST_F(StoreCatalog, ASlowBatchIsRetriedAfterTwelveSeconds) {
  TestModeSwitch::Force limits(storeCatalogLimitsSwitch, true);
  auto store = withStore();
  // One second longer than a batch may take, so both the first try and the retry run out.
  store->queryDelay = std::chrono::seconds(13);
  const Task<StoreCatalogOutcome> probe = StoreCatalogProbe::load();
  clock.advance(std::chrono::seconds(20));
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(probe.get(), StoreCatalogOutcome::unresponsive);
  // The probe's own limit ends the probe, not the load it started, which goes on to record its
  // result.
  EXPECT_TRUE(MyPurch::catalogLoading());  // the load runs on
  // Five rounds of two 12-second tries need about 120 seconds, well within this step.
  clock.advance(std::chrono::seconds(200));
  EXPECT_FALSE(MyPurch::catalogLoading());
  EXPECT_EQ(MyPurch::catalogFailure(), StoreCatalogFailure::queryFailed);
  // All 17 batches were asked for twice.
  EXPECT_EQ(store->queries.size(), 34u);
}

TEST_F(StoreCatalog, TheProbesToken) {
  auto store = withStore();
  StoreCatalogCancel before;
  before.cancel();
  // A token cancelled beforehand keeps the load from starting at all, where one cancelled midway,
  // below, ends the probe and leaves the load running.
  EXPECT_EQ(outcomeOf(StoreCatalogProbe::load(&before)), StoreCatalogOutcome::unresponsive);
  EXPECT_FALSE(MyPurch::catalogLoading());
  EXPECT_TRUE(store->queries.empty());

  store->queryDelay = std::chrono::seconds(5);
  store->entries = {FakeStoreClient::oneTime(catalogAppId(".purchase.month"), "$5.99", 5.99)};
  StoreCatalogCancel token;
  const Task<StoreCatalogOutcome> probe = StoreCatalogProbe::load(&token);
  clock.advance(std::chrono::seconds(1));
  token.cancel();
  EXPECT_EQ(outcomeOf(probe), StoreCatalogOutcome::unresponsive);
  EXPECT_TRUE(MyPurch::catalogLoading());
  // Five rounds of five seconds make 25, so the load left behind has time to finish, and its
  // products still arrive.
  clock.advance(std::chrono::seconds(30));
  EXPECT_EQ(MyPurch::offers().size(), 1u);
  EXPECT_EQ(clock.pendingTimers(), 0u);  // the probe's timer went with it
}

TEST_F(StoreCatalog, TheTrialPolicyReselectsReceivedProducts) {
  auto store = withStore();
  // Before any products, a change does nothing.
  TrialAtCheckout::record(false, MyAPI::accountRevision().value());
  // This asks whether there is any value, and there is none: a policy recorded before products
  // came has selected nothing. Further down the same call is compared with false, which means that
  // a value is held and that it forbids the trial.
  EXPECT_FALSE(MyPurch::selectedTrialAllowed());
  // Takes back the recorded refusal, so that the load below starts with trials allowed.
  TrialAtCheckout::resetForTest();

  const std::string month = catalogAppId(".subscription.month");
  // Two offers under one product id. The selection takes the trial while the policy allows it and
  // the base plan otherwise, so the id alone does not tell which one is shown.
  store->entries = FakeStoreClient::playSubscription(
      month, {FakeStoreClient::basePlan("P1M"), FakeStoreClient::weekTrial("P1M")});
  EXPECT_EQ(load(), "");
  ASSERT_TRUE(MyPurch::offerById(month));
  EXPECT_TRUE(MyPurch::offerById(month)->trial);
  const StoreOfferRef shown = MyPurch::offerById(month);
  // Nothing has changed since the offer was shown, so resolving it gives back the same reference.
  EXPECT_EQ(MyPurch::resolveOffer(*shown), shown);

  TrialAtCheckout::record(false, MyAPI::accountRevision().value());
  EXPECT_EQ(MyPurch::selectedTrialAllowed(), false);
  ASSERT_TRUE(MyPurch::offerById(month));
  EXPECT_FALSE(MyPurch::offerById(month)->trial);
  EXPECT_FALSE(MyPurch::resolveOffer(*shown));  // the trial is gone
  // Still the 17 queries of the first load: the new choice is made from products already received.
  EXPECT_EQ(store->queries.size(), 17u);        // no store request

  // A new price makes the shown offer a changed one.
  const StoreOfferRef paid = MyPurch::offerById(month);
  store->entries = FakeStoreClient::playSubscription(
      month, {FakeStoreClient::basePlan("P1M", 5990000), FakeStoreClient::weekTrial("P1M")});
  EXPECT_EQ(load(), "");
  // The product and the plan are the same, but the buyer was shown another price, so the old offer
  // no longer resolves.
  EXPECT_FALSE(MyPurch::resolveOffer(*paid));
  EXPECT_TRUE(MyPurch::standardOfferForDuration(1));
}

// The batch rules, over a scripted query function.
TEST(StoreCatalogQuery, RetryRulesOfABatch) {
  ScopedFakeScheduler clock;
  // Marks a step at which the scripted query throws instead of answering.
  struct Raise {};
  using Step = std::variant<Raise, StoreProductQuery>;
  // The error's code repeats the number of entries, so the code in the result tells which of two
  // answers was kept.
  auto answer = [](size_t entries, bool error) {
    StoreProductQuery q;
    for (size_t i = 0; i < entries; ++i) q.found.push_back(FakeStoreClient::oneTime("x", "$1", 1));
    if (error) q.error = StoreError{"s", std::to_string(entries), "m", ""};
    return q;
  };
  // When both tries answer with an error, the one with more products wins, whichever came first. A
  // retry that raises leaves the first answer standing. A clean retry wins even when it found
  // less: two products with an error give way to none without one.
  const struct {
    const char* name;
    std::vector<Step> steps;
    size_t found;
    std::optional<std::string> code;
  } rows[] = {
      {"raise, then an answer", {Raise{}, answer(1, true)}, 1, "1"},
      {"raise twice", {Raise{}, Raise{}}, 0, "query_failed"},
      {"error, retry with more", {answer(1, true), answer(2, true)}, 2, "2"},
      {"error, retry with fewer", {answer(2, true), answer(1, true)}, 2, "2"},
      {"error, retry raises", {answer(2, true), Raise{}}, 2, "2"},
      {"error, clean retry", {answer(2, true), answer(0, false)}, 0, std::nullopt},
  };
  // Two ids fit in one batch, so the scripted steps are used by one query and its retry.
  StoreProductIds ids;
  ids.add("a");
  ids.add("b");
  for (const auto& r : rows) {
    // The steps are shared between the calls and the test, so that an answer used once is gone for
    // the next call and the test can see that none was left over.
    auto steps = std::make_shared<std::deque<Step>>(r.steps.begin(), r.steps.end());
    const auto merged = queryStoreCatalog(ids, [steps](std::vector<std::string>) {
      Step step = steps->front();
      steps->pop_front();
      if (std::holds_alternative<Raise>(step)) throw std::runtime_error("raised");
      return readyTask(std::get<StoreProductQuery>(step));
    });
    clock.runUntilIdle();
    ASSERT_TRUE(merged.done()) << r.name;
    const auto& q = merged.get();
    EXPECT_EQ(q.found.size(), r.found) << r.name;
    EXPECT_EQ(q.error ? std::optional<std::string>(q.error->code) : std::nullopt, r.code) << r.name;
    EXPECT_TRUE(steps->empty()) << r.name;
    if (r.code == "query_failed") {
      // A batch that raised twice reports all its ids as not found, here "a" and "b".
      EXPECT_EQ(q.notFound.size(), 2u);
    }
  }
}

}  // namespace
}  // namespace quelvo
