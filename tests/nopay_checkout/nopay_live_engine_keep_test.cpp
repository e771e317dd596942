// The live engine's keep, carry-over and test cart over the real trial objects: a stored trial
// restored from the fake trial backend gives the controller its state, and the status route is
// rewritten per case.
#include "features/nopay/home/nopay_live_engine_keep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/nopay/checkout/nopay_binding.h"
#include "features/nopay/events/nopay_last_test.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/home/nopay_memories.h"
#include "features/nopay/offer/nopay_offer_cache.h"
#include "features/nopay/offer/nopay_offer_service.h"
#include "features/nopay/store/nopay_store_prices.h"
#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

// 43 characters, the same length as the replacement secret in the carry-over test. The fake
// backend, the stored trial and the expected trial header share this one constant, so the restored
// trial and the backend agree on it.
const std::string kKeepSecret = "AbKrHsZdEuUrWoLdQjMyGcUuPp8703207080-_YlEgZ";

// Store prices resolve at once: nothing here looks at them.
class NopayKeepQuietPrices : public NopayStorePrices {
 public:
  // The base takes its price lookup as a callback. This one returns a task that is already
  // finished and holds an empty optional, so no test has to pump for a price.
  explicit NopayKeepQuietPrices(const NopayClock& clock)
      : NopayStorePrices(
            [](PriceHint, NopayStoreCachedPair,
               std::function<int64_t()>) -> Task<std::optional<NopayStorePriceResult>> {
              return readyTask(std::optional<NopayStorePriceResult>());
            },
            clock) {}
};

// A function rather than an assignment in the constructor body, because the fixture's world member
// is built from these options before that body runs.
fakes::FakeNopayOptions keepWorldOptions() {
  fakes::FakeNopayOptions o;
  o.secret = kKeepSecret;
  return o;
}

// The members at the bottom are declared in the order they depend on each other: the runtime needs
// the world, the feed needs the runtime's events, and the offer service needs the cache, feed and
// prices. C++ builds them in that order and destroys them in reverse, so moving one can leave a
// reference to something not yet built.
class NopayKeepTest : public ::testing::Test {
 protected:
  NopayKeepTest() {
    // Both hooks capture the fixture and read the runtime and account when called, not now. A test
    // can therefore change `account` later and the next lookup sees the new value.
    NopayKeepSources::current().identity = [this] { return rt->installKey->identity(); };
    NopayKeepSources::current().accountKey = [this] { return account; };
    NopayLastTest::resetForTest();
    // Replaces the last-test request with a finished task holding a default answer, so nothing
    // waits on it.
    NopayLastTest::request() = [] { return readyTask(NopayLastTest::Answer()); };
    // The trial goes straight into the key-value map as JSON, under the key that restore() reads,
    // as if an earlier run had left it there. Its id 42 is what restore() checks for.
    NopayStoredTrial t{42, kKeepSecret, "attempt-9", NopayFlow::a, "A1", world.wallMs()};
    world.kv->values[kNopayTrialKey] = t.toJsonString();
    world.trial->setState("active");
    engine = std::make_unique<NopayLiveEngine>(
        NopayLiveEngineParts{.services = {.api = *rt->observed,
                                          .controller = *rt->controller,
                                          .feed = feed,
                                          .offers = offers,
                                          .starter = *rt->starter,
                                          .native = *rt->platform.native,
                                          .checks = *rt->checks,
                                          .store = *rt->store,
                                          .events = *rt->events,
                                          .clock = rt->clock},
                             .offersForGuests = true,
                             .language = [] { return std::string("en"); },
                             .storeName = "",
                             .owned = nullptr});
    // The listener just counts. Tests compare `notified` before and after a call to see whether
    // the engine announced a change.
    changes = engine->addListener([this] { ++notified; });
  }
  // The listener goes first, so nothing disposal triggers can reach it. The engine is then
  // destroyed by hand while the runtime, feed and offers are still alive, and the shared hooks are
  // reset last because they capture this fixture.
  ~NopayKeepTest() override {
    changes = {};
    engine->dispose();
    engine.reset();
    NopayKeepSources::resetForTest();
    NopayLastTest::resetForTest();
  }

  // Drives the fake world until the task is done, then returns its value. EXPECT is used because
  // the ASSERT macros need a function returning void, so get() is still reached after a recorded
  // failure.
  template <class T>
  T run(const Task<T>& task) {
    EXPECT_TRUE(world.pump([&] { return task.done(); })) << "the task did not finish";
    return task.get();
  }
  // Tests call this first to put trial 42 into the controller. An ASSERT that fails here leaves
  // this helper, not the test that called it.
  void restore() {
    Task<void> restoring = rt->controller->restore();
    run(restoring);
    ASSERT_EQ(rt->controller->state().trialId, 42);
  }
  // The status the trial backend answers, changed by `change`.
  void statusWith(std::function<void(NopayJson&)> change) {
    // The handler asks the trial for a new status on each request and edits that answer, so the
    // fake trial's own state stays as it was. `change` is captured by copy because the handler
    // outlives this call. Tests that need the change in the controller's state call
    // refreshStatus() afterwards.
    world.backend.on("GET", "/nopay/status", [this, change](const FakeRequest&) {
      NopayJson status = world.trial->status();
      change(status);
      return FakeResponse::success({{"status", status}});
    });
  }
  void refreshStatus() { run(rt->controller->refreshStatus()); }
  // What the memory holds once the writes started so far are done (they run in order).
  std::optional<NopayTestCart> storedCart() {
    world.clock.runUntilIdle();
    return run(NopayTestCartMemory::load(world.wallMs()));
  }
  // Covers the whole life of the fixture, so a test with several cases has to compare against an
  // earlier count.
  std::vector<NopayJson> uiErrors() const { return rt->events->named("nopay_error"); }

  NopayTestWorld world{keepWorldOptions()};
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  NopayFeed feed{*rt->events};
  NopayOfferCache cache;
  NopayKeepQuietPrices prices{rt->clock};
  // Empty means signed out. The keep hook and the offer service both read it through lambdas, so a
  // plain assignment is enough to sign in or change account.
  std::string account;
  NopayOfferService offers{
      *rt->observed, cache, *rt->installKey, feed, prices, [this] { return account; }, 212};
  std::unique_ptr<NopayLiveEngine> engine;
  Subscription changes;
  int notified = 0;
};

// One fixture serves all the rows, so each pass rebuilds the routes and takes new counts. What
// decides the result is the refusal's code, its detail and the status's linked flag together, not
// the HTTP status: 409 gives hasService in one row and failed in another.
TEST_F(NopayKeepTest, KeepingAnswersByTheServersRefusal) {
  restore();
  struct Case {
    const char* name;
    std::optional<FakeResponse> extend;  // none: the fake's own grant
    // Written into the status before the call. It is the one difference between the two rows with
    // a bare 401: linked gives otherAccount, not linked gives failed.
    bool linked;
    NopayKeepResult result;
    std::optional<std::string> errCode;  // the one "nopay_error" {where "extend"} logged
  };
  const std::vector<Case> cases = {
      {"granted", std::nullopt, false, NopayKeepResult::ok, std::nullopt},
      {"has a service", FakeResponse::refusal(409, "has", "has_service"), false,
       NopayKeepResult::hasService, std::nullopt},
      {"another account's trial",
       FakeResponse::json(401, {{"status", "error"},
                                {"error_code", "unauthorized"},
                                {"detail", "other_account"},
                                {"account_hint", "a***@mail.test"},
                                {"account_hint_kind", "email"}}),
       false, NopayKeepResult::otherAccount, "unauthorized"},
      {"a linked trial", FakeResponse::refusal(401, "no", "unauthorized"), true,
       NopayKeepResult::otherAccount, "unauthorized"},
      {"plainly unauthorized", FakeResponse::refusal(401, "no", "unauthorized"), false,
       NopayKeepResult::failed, "unauthorized"},
      {"in the wrong state", FakeResponse::refusal(409, "no", "wrong_state"), false,
       NopayKeepResult::failed, "wrong_state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Order matters here. The previous row's extend answer is removed, the fake trial's own routes
    // are installed, and then this row's answer and status are laid over them.
    world.backend.off("POST", "/nopay/extend");
    world.trial->install();
    if (c.extend) world.backend.on("POST", "/nopay/extend", *c.extend);
    statusWith([linked = c.linked](NopayJson& s) { s["linked"] = linked; });
    refreshStatus();
    engine->otherAccountHint.reset();
    // Both counts are taken after the status refresh, so whatever the refresh itself announced or
    // logged is not blamed on keepSignedIn().
    const size_t errorsBefore = uiErrors().size();
    const int before = notified;
    EXPECT_EQ(run(engine->keepSignedIn()), c.result);
    const auto errors = uiErrors();
    // Fatal on purpose: back() below would read an empty list if no error had been logged.
    ASSERT_EQ(errors.size(), errorsBefore + (c.errCode ? 1 : 0));
    if (c.errCode) {
      EXPECT_EQ(errors.back().value("where", ""), "extend");
      EXPECT_EQ(errors.back().value("err_code", ""), *c.errCode);
    }
    if (c.result == NopayKeepResult::otherAccount) {
      EXPECT_EQ(notified, before);  // the sheet reads the hint; nothing else changed
      // Holds for the linked row too, whose refusal is the same as the plainly unauthorized one.
      // The logged detail therefore has to come from the engine's verdict, not from the response.
      EXPECT_EQ(errors.back().value("error_detail", ""), "other_account");
    } else {
      EXPECT_GT(notified, before);
    }
  }
  // Only the refusal that named the account kept its hint.
  statusWith([](NopayJson& s) { s["linked"] = false; });
  refreshStatus();
  // Index 2 is the "another account's trial" row, so a row inserted above it breaks this reuse.
  // The trial was just made unlinked, which leaves the response's detail as the one sign of
  // another account.
  world.backend.on("POST", "/nopay/extend", cases[2].extend.value());
  EXPECT_EQ(run(engine->keepSignedIn()), NopayKeepResult::otherAccount);
  ASSERT_TRUE(engine->otherAccountHint);
  EXPECT_EQ(engine->otherAccountHint->first, "a***@mail.test");
  EXPECT_EQ(engine->otherAccountHint->second, "email");
  // A private-relay account comes with its kind alone; the sheet still names it by that kind.
  world.backend.off("POST", "/nopay/extend");
  world.backend.on("POST", "/nopay/extend",
                   FakeResponse::json(401, {{"status", "error"},
                                            {"error_code", "unauthorized"},
                                            {"detail", "other_account"},
                                            {"account_hint_kind", "apple_private"}}));
  engine->otherAccountHint.reset();
  EXPECT_EQ(run(engine->keepSignedIn()), NopayKeepResult::otherAccount);
  ASSERT_TRUE(engine->otherAccountHint);
  // The missing hint text becomes an empty string while the pair itself is set. Code that asks
  // whether there is a hint has to test the optional, not the first string.
  EXPECT_EQ(engine->otherAccountHint->first, "");
  EXPECT_EQ(engine->otherAccountHint->second, "apple_private");
}

// The extra braces around the location make "locations" a list holding one object. Package 101 is
// what the snapshot test looks for in the parsed exit.
NopayJson carryoverJson() {
  return {{"mode", "single"},
          {"quantity", 1},
          {"locations",
           {{{"role", "exit"},
             {"group_id", "g-de"},
             {"city_id", "berlin"},
             {"package_id", 101},
             {"country", "DE"},
             {"country_name", "Germany"},
             {"city_name", "Berlin"}}}}};
}

// The first half asks with steady credentials and gets the carry-over and a session. The second
// half swaps the secret while the request is under way and must get neither, so a carry-over is
// never paired with credentials it was not fetched with.
TEST_F(NopayKeepTest, TheCarryOverComesWithASessionOnlyWhileNothingChanged) {
  restore();
  statusWith([](NopayJson& s) { s["carryover"] = carryoverJson(); });
  const auto snapshot = run(engine->carryoverSnapshot());
  ASSERT_TRUE(snapshot.carryover);
  EXPECT_EQ(snapshot.carryover->exit()->packageId, 101);
  ASSERT_TRUE(snapshot.session);
  // The trial header is the trial id, a colon and the secret.
  EXPECT_EQ(snapshot.session->trialHeader, "42:" + kKeepSecret);
  EXPECT_EQ(snapshot.session->deviceKey, NopayInstallKey::deviceKeyOf("device-test-1"));

  // The status answers late; meanwhile another secret is stored for the same trial.
  world.backend.on("GET", "/nopay/status", [this](const FakeRequest&) {
    NopayJson status = world.trial->status();
    status["carryover"] = carryoverJson();
    // The delay leaves a window in which the request has been sent but not answered. The save
    // below has to land inside it.
    return FakeResponse::success({{"status", status}}).after(std::chrono::milliseconds(300));
  });
  // Cleared so that a count of 1 can mean just the request made by the snapshot below.
  world.backend.clearRequests();
  auto snapshotting = engine->carryoverSnapshot();
  // Waits until the request is out. Replacing the secret any earlier would not test a change in
  // mid-flight.
  ASSERT_TRUE(world.pump([&] { return world.requests("/nopay/status") == 1; }));
  // Id and attempt are the same as before and the secret differs, so comparing trial ids alone
  // would miss the change.
  NopayStoredTrial replaced{42,   std::string(43, 'z'), "attempt-9", NopayFlow::a,
                            "A1", world.wallMs()};
  auto saving = rt->store->save(replaced);
  run(saving);
  const auto changed = run(snapshotting);
  EXPECT_FALSE(changed.carryover);
  EXPECT_FALSE(changed.session);
}

TEST_F(NopayKeepTest, WithoutCredentialsTheStatusCarryOverComesAlone) {
  restore();
  statusWith([](NopayJson& s) { s["carryover"] = carryoverJson(); });
  // The status is read while the credentials still exist. They are removed afterwards, both as the
  // raw stored value and through the store.
  refreshStatus();
  world.kv->values.erase(kNopayTrialKey);
  auto clearing = rt->store->clear();
  run(clearing);
  const auto snapshot = run(engine->carryoverSnapshot());
  ASSERT_TRUE(snapshot.carryover);
  // A session needs the stored secret for its header, so it is absent although the carry-over is
  // still there.
  EXPECT_FALSE(snapshot.session);
}

TEST_F(NopayKeepTest, TheCartIsWrittenOnlyWhenItChangesAndKeepsAKnownDirectRule) {
  restore();
  statusWith([](NopayJson& s) {
    s["direct_country"] = "de";
    s["ru_direct"] = true;
  });
  refreshStatus();
  (void)engine->view();
  // view() is called for its side effect of writing the cart. The status said "de", and the stored
  // rule holds the upper-case "DE".
  const auto first = storedCart();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->trialId, 42);
  EXPECT_FALSE(first->exit.country.empty());
  ASSERT_TRUE(first->direct);
  EXPECT_EQ(first->direct->country, "DE");
  EXPECT_TRUE(first->direct->on);

  // The same view a second later: nothing is written.
  world.advance(std::chrono::seconds(1));
  // Drops the built view so that the next view() goes through the work again. The clock has moved
  // on a second, so a second write would show as a later savedAtMs.
  engine->_dropView();
  (void)engine->view();
  EXPECT_EQ(storedCart()->savedAtMs, first->savedAtMs);

  // An unknown direct country keeps the rule the cart had.
  statusWith([](NopayJson& s) {
    s["direct_country"] = "UNKNOWN";
    s["ru_direct"] = false;
  });
  refreshStatus();
  (void)engine->view();
  // The whole rule is kept, not just its country: the new status says ru_direct is false, yet `on`
  // stays true.
  ASSERT_TRUE(engine->cart);
  ASSERT_TRUE(engine->cart->direct);
  EXPECT_EQ(engine->cart->direct->country, "DE");
  EXPECT_TRUE(engine->cart->direct->on);
}

TEST_F(NopayKeepTest, ACartWrittenSignedOutIsBoundAtTheFirstLookAfterSignIn) {
  restore();
  (void)engine->view();
  ASSERT_TRUE(storedCart());
  EXPECT_EQ(storedCart()->account, "");

  account = "acc-1";
  // Looking is what binds. A cart saved with an empty account takes the current one and is written
  // back, so "acc-2" below finds a cart that already belongs to "acc-1".
  const auto cart = run(engine->testCart());
  ASSERT_TRUE(cart);
  EXPECT_EQ(cart->account, "acc-1");
  ASSERT_TRUE(storedCart());
  EXPECT_EQ(storedCart()->account, "acc-1");
  // Another account does not see it.
  account = "acc-2";
  EXPECT_FALSE(run(engine->testCart()));
}

// Counts are compared within one account. "acc-1" reports 0, then "acc-2" starts at 1, which
// becomes its baseline; a second 1 is no growth, and 2 is, so the cart goes from memory and from
// storage.
TEST_F(NopayKeepTest, OwnServicesForgetTheCartOnlyWhenTheSameAccountGainsOne) {
  restore();
  account = "acc-1";
  engine->ownVpns(0);
  (void)engine->view();
  ASSERT_TRUE(engine->cart);

  // A change of account: its first report does not count as growth.
  account = "acc-2";
  engine->ownVpns(1);
  EXPECT_TRUE(engine->cart);
  engine->ownVpns(1);
  EXPECT_TRUE(engine->cart);

  engine->ownVpns(2);
  EXPECT_FALSE(engine->cart);
  EXPECT_FALSE(storedCart());
}

TEST_F(NopayKeepTest, PaymentAfterTheEndOnlyForgetsTheCart) {
  world.trial->setState("ended");
  // Calls the controller directly because the fixture's restore() insists on trial 42 being
  // present, which an ended trial need not satisfy. Either phase accepted below counts as over.
  run(rt->controller->restore());
  const auto phase = rt->controller->state().phase;
  ASSERT_TRUE(phase == NopayPhase::ended || phase == NopayPhase::none);
  // Built by hand, so the test does not depend on view() producing a cart after the end.
  engine->cart = NopayTestCart{};
  engine->cart->trialId = 42;
  world.backend.clearRequests();
  run(engine->paid());
  EXPECT_FALSE(engine->cart);
  EXPECT_EQ(world.requests("/nopay/stop"), 0u);
}

TEST_F(NopayKeepTest, ACartLastsSevenDaysToTheMillisecond) {
  restore();
  // Read once from the runtime's clock. That clock must not move before testCart() judges the age,
  // since a single extra millisecond would fail the inclusive case.
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(rt->clock.now().time_since_epoch())
          .count();
  // The limit is inclusive: a cart exactly kNopayTestCartLifeMs old is returned, and one a
  // millisecond older is not.
  for (const auto& [age, kept] : std::vector<std::pair<int64_t, bool>>{
           {kNopayTestCartLifeMs, true}, {kNopayTestCartLifeMs + 1, false}}) {
    SCOPED_TRACE(age);
    engine->cart = NopayTestCart{};
    // Trial 41 is not the restored trial 42, so the kept case also shows that a cart from another
    // trial is still returned.
    engine->cart->trialId = 41;
    engine->cart->exit = NopayPlace{"DE", "Germany", "Berlin"};
    engine->cart->savedAtMs = now - age;
    EXPECT_EQ(run(engine->testCart()).has_value(), kept);
  }
}

TEST_F(NopayKeepTest, AServiceOfTheAccountStopsTheTrialAndIsReportedOncePerTrial) {
  restore();
  Task<void> finding = engine->ownVpnFound();
  ASSERT_TRUE(world.finish(finding));
  ASSERT_EQ(world.requests("/nopay/stop"), 1u);
  EXPECT_EQ(world.backend.requests("/nopay/stop")[0].json()["reason"], "signed_in_existing");
  const auto switched = rt->events->named("nopay_service_switched");
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0].value("kind", ""), "existing_customer");
  EXPECT_EQ(switched[0].value("ok", false), true);
  // Just the presence of the duration is checked, since its value depends on how far the clock
  // moved.
  EXPECT_TRUE(switched[0].contains("ms"));
  EXPECT_TRUE(engine->existingCustomer);

  Task<void> again = engine->ownVpnFound();
  ASSERT_TRUE(world.finish(again));
  // Both counts are totals since the start, so staying at 1 means the second call neither reported
  // nor stopped anything.
  EXPECT_EQ(rt->events->named("nopay_service_switched").size(), 1u);
  EXPECT_EQ(world.requests("/nopay/stop"), 1u);
}

TEST_F(NopayKeepTest, PaymentDuringTheTrialStopsItAsPaid) {
  restore();
  // The same paid() call as in the test of an ended trial, where no stop is sent. Here the trial
  // is active, so one stop goes out with its own reason.
  Task<void> paying = engine->paid();
  ASSERT_TRUE(world.finish(paying));
  ASSERT_EQ(world.requests("/nopay/stop"), 1u);
  EXPECT_EQ(world.backend.requests("/nopay/stop")[0].json()["reason"], "paid");
  EXPECT_FALSE(engine->cart);
}

}  // namespace
}  // namespace quelvo::testing
