// The split intent calls against the fake backend: the intent's body, its one carry-over retry
// and its event; the split-home look-up with the escaped language and nothing for any failure.
#include <gtest/gtest.h>

#include <atomic>

#include "features/best_location/screens/best_location_page.h"
#include "records/account_calls_fixture.h"
#include "services/my_api/split_intent_call.h"
#include "services/my_api/state_error.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

class SplitHomeTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    SplitIntentApi::events() = [this](const std::string& name, const nlohmann::ordered_json& p) {
      // Parsing the dumped text turns the ordered payload into plain json, whose keys are sorted,
      // so the tests compare events without regard to key order.
      events.push_back({{"name", name}, {"props", json::parse(p.dump())}});
    };
  }
  void TearDown() override {
    // The sink is static and its lambda holds this fixture, so it is cleared while the fixture
    // still exists; a later call would otherwise write into a destroyed object.
    SplitIntentApi::events() = nullptr;
    AccountCallsTest::TearDown();
  }
  bool intent(SplitIntentArgs a) {
    auto sent = SplitIntentApi::setSplitIntent(std::move(a));
    return await(sent);
  }
  // Refuses the first intent with `status`, then answers `then`.
  void refuseFirst(int status, FakeResponse then) {
    // The handler is kept by the backend after this function returns, so the counter is shared
    // with it rather than held on the stack. Call 0 gets the refusal, calls 1, 2 and so on get
    // `then`. A new refuseFirst() starts again at zero, which lets one test arm the refusal twice.
    auto calls = std::make_shared<std::atomic<int>>(0);
    backend->on(
        "POST", "/split-tunneling/intent", [calls, status, then](const fakes::FakeRequest&) {
          return (*calls)++ == 0 ? FakeResponse::refusal(status, "Refused", "bad_origin") : then;
        });
  }
  std::vector<json> bodies() const {
    std::vector<json> out;
    for (const auto& r : backend->requests("POST", "/split-tunneling/intent"))
      out.push_back(json::parse(r.body));
    return out;
  }
  std::vector<json> events;
  std::optional<json> ask(
      std::string language, std::function<bool()> isCurrent = [] { return true; }) {
    // The account scope is captured at the moment of asking, so each look-up belongs to the
    // account signed in then.
    auto asked = SplitIntentApi::getSplitHome(std::move(language),
                                              MyAPI::captureAccountRequestScope(), isCurrent);
    return await(asked);
  }
};

TEST_F(SplitHomeTest, AnIntentSendsItsKeysInOrderAndRulesOnlyWhenGiven) {
  backend->on("POST", "/split-tunneling/intent", FakeResponse::success());
  EXPECT_TRUE(intent({.homeDirect = true, .entryServiceId = std::string("s-1")}));
  EXPECT_TRUE(
      intent({.homeDirect = false,
              .entryPackageId = std::string("p-ru"),
              .exitPackageId = std::string("p-de"),
              .rules = {{"US", std::nullopt, std::nullopt}, {"FR", "p-fr", std::nullopt}}}));
  const auto sent = backend->requests("POST", "/split-tunneling/intent");
  ASSERT_EQ(sent.size(), 2u);
  // The raw body text is compared, not parsed JSON, so key order counts. Options left unset must
  // be missing from the text, not sent as null, and an empty rule list gives no "rules" key.
  EXPECT_EQ(sent[0].body, R"({"home_direct":true,"entry_service_id":"s-1"})");
  // The US rule has no packages and shrinks to its country, while the second member of the FR rule
  // is sent as its exit package.
  EXPECT_EQ(sent[1].body,
            R"({"home_direct":false,"entry_package_id":"p-ru","exit_package_id":"p-de",)"
            R"("rules":[{"country":"US"},{"country":"FR","exit_package_id":"p-fr"}]})");
  ASSERT_EQ(events.size(), 2u);
  // The event carries the number of rules, here 2, and not their content. As the whole object is
  // compared, a plain success must have neither "reason" nor "origin_retry".
  EXPECT_EQ(events[1]["props"], (json{{"home_direct", false}, {"rules", 2}, {"ok", true}}));
}

TEST_F(SplitHomeTest, ACarryOverIntentRefusedWith400IsSentOnceMoreWithoutOriginAndHeaders) {
  const SplitIntentCarryover trial{"trial-1", "key-1"};
  refuseFirst(400, FakeResponse::success());
  EXPECT_TRUE(intent({.homeDirect = true, .nopayCarryover = trial}));
  auto sent = backend->requests("POST", "/split-tunneling/intent");
  ASSERT_EQ(sent.size(), 2u);
  // With a default given, value() answers an empty string for a missing key, so a lost origin
  // fails this comparison instead of throwing.
  EXPECT_EQ(json::parse(sent[0].body).value("origin", ""), "nopay_carryover");
  EXPECT_EQ(sent[0].header("X-Nopay-Trial"), "trial-1");
  EXPECT_EQ(sent[0].header("X-Nopay-Device-Key"), "key-1");
  EXPECT_FALSE(json::parse(sent[1].body).contains("origin"));
  EXPECT_FALSE(sent[1].header("X-Nopay-Trial"));
  EXPECT_FALSE(sent[1].header("X-Nopay-Device-Key"));
  // Two requests give one event, so the event describes the end of the whole call and not each
  // attempt.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["props"]["origin_retry"], true);
  EXPECT_EQ(events[0]["props"]["ok"], true);

  // The retry failing too: false, and the event still tells the retry.
  events.clear();
  // Arming again resets the counter: this intent meets a 400 first and then the second refusal.
  refuseFirst(400, FakeResponse::refusal(400, "Still refused"));
  EXPECT_FALSE(intent({.homeDirect = true, .nopayCarryover = trial}));
  ASSERT_EQ(events.size(), 1u);
  // A call without rules still reports the count as 0, and the failure reason stands beside the
  // retry mark.
  EXPECT_EQ(events[0]["props"], (json{{"home_direct", true},
                                      {"rules", 0},
                                      {"ok", false},
                                      {"reason", "http"},
                                      {"origin_retry", true}}));
}

TEST_F(SplitHomeTest, OtherRefusalsAreNotRetriedAndAStaleCallerGetsNoEvent) {
  struct Case {
    int status;
    bool carryover;
  };
  // Each case breaks one of the two conditions for a retry: 409 has the carry-over but the wrong
  // status, 400 has the right status but no carry-over.
  for (const Case c : {Case{409, true}, Case{400, false}}) {
    backend->clearRequests();
    events.clear();
    // Success is armed as the second answer, so a mistaken retry would show twice: the call would
    // return true and the request count would be 2.
    refuseFirst(c.status, FakeResponse::success());
    SplitIntentArgs a{.homeDirect = true};
    if (c.carryover) a.nopayCarryover = SplitIntentCarryover{"t", "k"};
    EXPECT_FALSE(intent(a)) << c.status;
    EXPECT_EQ(backend->requests("POST", "/split-tunneling/intent").size(), 1u) << c.status;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0]["props"].contains("origin_retry"));
  }
  events.clear();
  // The caller is stale from the start, so the result is false and the event is withheld, although
  // failures of a current caller do send one.
  EXPECT_FALSE(intent({.homeDirect = true, .isCurrent = [] { return false; }}));
  EXPECT_TRUE(events.empty());
}

TEST(SplitIntentFailureReason, HttpUnlessTheDeviceCarriedTheIntent) {
  // "physical_owner" needs the right error type as well as the right message: a StateError with
  // another text and a runtime_error that speaks of an owner both stay "physical".
  const StateError owner("Split owner unavailable");
  const StateError other("Split path busy");
  const std::runtime_error plain("owner unavailable");
  struct Case {
    // A pointer to the base class keeps the dynamic type of the three errors, which the function
    // needs to tell a StateError from the rest. The errors live in this test's scope and so
    // outlast the table.
    const std::exception* error;
    bool physical;
    std::string reason;
  };
  for (const Case& c : {Case{&owner, false, "http"}, Case{&plain, false, "http"},
                        Case{&owner, true, "physical_owner"}, Case{&other, true, "physical"},
                        Case{&plain, true, "physical"}}) {
    EXPECT_EQ(splitIntentFailureReason(*c.error, c.physical), c.reason)
        << c.error->what() << " " << c.physical;
  }
}

TEST_F(SplitHomeTest, AnswersTheReplyWithTheLanguageEscapedInTheQuery) {
  backend->on("GET", "/split-tunneling/intent",
              FakeResponse::success({{"home_country", "NL "}, {"home_country_name", "Nederland"}}));
  const auto reply = ask("zh Hant&x");
  ASSERT_TRUE(reply);
  // The country code is normalised on reading: "NL " loses its blank and becomes "nl", while the
  // name is kept as it came.
  EXPECT_EQ(DirectCountry::fromResponse(*reply), (DirectCountry{"nl", "Nederland"}));
  const auto sent = backend->requests("GET", "/split-tunneling/intent");
  ASSERT_EQ(sent.size(), 1u);
  // The blank becomes %20 and the ampersand %26. Unescaped, "&x" would end the language and start
  // a second query parameter.
  EXPECT_EQ(sent[0].query, "lang=zh%20Hant%26x");
}

TEST_F(SplitHomeTest, EveryFailureGivesNothing) {
  backend->on("GET", "/split-tunneling/intent", FakeResponse::refusal(404, "Not found"));
  EXPECT_FALSE(ask("en"));
  // The HTTP status is 200 here, so the look-up has to read the status inside the body as well.
  backend->on("GET", "/split-tunneling/intent",
              FakeResponse::json(200, {{"status", "error"}, {"data", json::object()}}));
  EXPECT_FALSE(ask("en"));
  backend->on("GET", "/split-tunneling/intent", FakeResponse::success({{"home_country", "de"}}));
  // The reply itself is good; what empties the result is that the caller is no longer current.
  EXPECT_FALSE(ask("en", [] { return false; }));
}

}  // namespace
}  // namespace quelvo::testing
