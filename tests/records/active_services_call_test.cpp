/*
 * Drives ActiveServicesApi::getActiveServices against a fake backend and checks three outlets: the
 * result handed to the caller, the reconcileConfigurations hook and the services observer. The
 * fixture swaps the last two for recorders, so a test can prove silence as well as delivery.
 * Responses are registered on the backend before the call starts, and time limits are reached by
 * advancing a fake clock. Tests that change tokens or the account mid-call first wait for the
 * request to arrive, because the change has to land while the answer is still pending.
 */
#include "account_calls_fixture.h"
#include "foundation/log.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;
using nlohmann::json;

// Builds a success body around the given data. The partial flag travels beside the list as
// summary_partial, and the tests read it back through lastServicesSummaryPartial().
json envelope(const json& data, bool partial = false) {
  return {{"status", "success"}, {"data", data}, {"summary_partial", partial}};
}

// Three of the five entries are free, each marked in a different way: the "free:" id prefix,
// service_tier and vpn_tier. Dropping the free ones must therefore leave exactly 12 and 11. The
// ids are deliberately unsorted, with 11 last, so a sorted result would fail the order checks.
const json kServices = json::array({
    {{"id", "12"}, {"location", "Amsterdam"}},
    {{"id", "free:saved"}, {"location", "Helsinki"}},
    {{"id", "13"}, {"service_tier", "free"}},
    {{"id", "14"}, {"vpn_tier", "free"}},
    {{"id", "11"}, {"location", "Tokyo"}},
});

// Keeps the list's order, which the tests compare too. Entries are dereferenced without a check,
// so the list must hold no null.
std::vector<std::string> idsOf(const ActiveServiceList& list) {
  std::vector<std::string> ids;
  for (const auto& s : list) ids.push_back(s->id);
  return ids;
}

class ActiveServicesCallTest : public testing::AccountCallsTest {
 protected:
  // The base set-up runs first; the recorders are then laid over the state it leaves.
  void SetUp() override {
    AccountCallsTest::SetUp();
    // Records the owner and list size as one string, such as "acc-1:5" for five services, and
    // returns an already finished task so the call under test is not held up by it.
    ActiveServicesApi::servicesHooks().reconcileConfigurations =
        [this](const std::string& owner, const ActiveServiceList& l, std::function<bool()>) {
          reconciled.push_back(owner + ":" + std::to_string(l.size()));
          return readyTask();
        };
    ActiveServicesApi::setActiveServicesObserver(
        [this](const ActiveServiceList& l) { observed.push_back(l); });
  }
  std::vector<std::string> reconciled;
  // Holds copies of the lists, but their elements are pointers, so a test can still check that the
  // observer got the same record objects as the caller.
  std::vector<ActiveServiceList> observed;
};

TEST_F(ActiveServicesCallTest, ACompleteListReachesTheCacheAndTheObserverInTheServersOrder) {
  backend->on("GET", "/services/active", FakeResponse::json(200, envelope(kServices)));
  const auto result = await(ActiveServicesApi::getActiveServices());
  ASSERT_TRUE(result.isSuccess());
  EXPECT_EQ(idsOf(*result.value()),
            (std::vector<std::string>{"12", "free:saved", "13", "14", "11"}));
  // One entry proves both that the hook ran once and that the free services are counted in what it
  // receives.
  EXPECT_EQ(reconciled, std::vector<std::string>{"acc-1:5"});
  ASSERT_EQ(observed.size(), 1u);
  EXPECT_EQ(observed[0][0].get(), result.value()->at(0).get());  // the very same records
  EXPECT_FALSE(ActiveServicesApi::lastServicesSummaryPartial());
  const auto sent = backend->requests("/services/active").at(0);
  EXPECT_EQ(sent.param("view"), "summary");
  EXPECT_EQ(sent.header("X-Free-VPN-Capabilities"), "1");
  EXPECT_EQ(sent.bearer(), testing::kTokenA);
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

// The body differs from the complete case in the flag alone, so the missing reconcile entry can be
// put down to summary_partial and nothing else.
TEST_F(ActiveServicesCallTest, APartialSummaryStillReachesTheObserverButNotTheCache) {
  backend->on("GET", "/services/active", FakeResponse::json(200, envelope(kServices, true)));
  ASSERT_TRUE(await(ActiveServicesApi::getActiveServices()).isSuccess());
  EXPECT_TRUE(ActiveServicesApi::lastServicesSummaryPartial());
  EXPECT_TRUE(reconciled.empty());
  EXPECT_EQ(observed.size(), 1u);
}

// includeFree = false narrows the caller's result and also keeps the call private: neither
// recorder is touched, and the capability header is left off the request.
TEST_F(ActiveServicesCallTest, WithoutFreeServicesTheFreeOnesAreDroppedAndNobodyElseIsTold) {
  backend->on("GET", "/services/active", FakeResponse::json(200, envelope(kServices)));
  const auto result = await(ActiveServicesApi::getActiveServices({.includeFree = false}));
  EXPECT_EQ(idsOf(*result.value()), (std::vector<std::string>{"12", "11"}));
  EXPECT_TRUE(reconciled.empty());
  EXPECT_TRUE(observed.empty());
  EXPECT_FALSE(backend->requests("/services/active").at(0).header("X-Free-VPN-Capabilities"));
}

// Each row pairs one answer with the code it must give. A 200 whose body cannot be accepted gives
// services_invalid_response, a refused status carries its number, as in services_http_403, and a
// connection closed early gives services_unknown.
TEST_F(ActiveServicesCallTest, UnreadableAndRefusedAnswersMapToTheirCodes) {
  struct Case {
    const char* what;
    FakeResponse answer;
    std::string code;
  };
  // One bad entry spoils the whole list: the readable record with id "1" is not returned when "2"
  // follows it as a bare string. The deeply nested row has balanced brackets, so it is well-formed
  // JSON, and it must still come back as an ordinary failure.
  const Case cases[] = {
      {"data is an object",
       FakeResponse::json(200, {{"status", "success"}, {"data", json::object()}}),
       "services_invalid_response"},
      {"an entry is a string", FakeResponse::json(200, envelope({{{"id", "1"}}, "2"})),
       "services_invalid_response"},
      {"a strict switch is text",
       FakeResponse::json(200, envelope({{{"id", "1"}, {"ipv6_enabled", "true"}}})),
       "services_invalid_response"},
      {"status is not success",
       FakeResponse::json(200, {{"status", "error"}, {"data", json::array()}}),
       "services_invalid_response"},
      {"not JSON", FakeResponse::text(200, "<html>"), "services_invalid_response"},
      {"nested 100,000 deep",
       FakeResponse::text(200,
                          R"({"status":"success","data":[)" + std::string(100000, '[') +
                              std::string(100000, ']') + "]}",
                          "application/json"),
       "services_invalid_response"},
      {"a server error", FakeResponse::refusal(500, "down"), "services_http_500"},
      {"forbidden", FakeResponse::refusal(403, "no"), "services_http_403"},
      {"a dropped connection", FakeResponse::closeEarly(), "services_unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backend->on("GET", "/services/active", c.answer);
    // Cleared for each row so that the count below means one report per failure, not a running
    // total.
    appErrors.clear();
    const auto result = await(ActiveServicesApi::getActiveServices());
    EXPECT_EQ(result.code(), c.code);
    EXPECT_EQ(appErrors.size(), 1u);
  }
  // Checked once after the loop, as neither recorder is ever cleared: a single delivery from any
  // row would show here.
  EXPECT_TRUE(observed.empty());
  EXPECT_TRUE(reconciled.empty());
}

// An account of thousands is polled every few seconds: an answer of the same text hands back the
// very records of the last one, so nothing is parsed again and nothing downstream differs; any
// other answer is read afresh.
TEST_F(ActiveServicesCallTest, AnUnchangedAnswerHandsBackTheLastRecordsAndAnyOtherIsReadAfresh) {
  FakeResponse answer = FakeResponse::json(200, envelope(kServices));
  // The handler reads answer by reference, so assigning to the variable changes the next reply
  // without registering the route again.
  backend->on("GET", "/services/active", [&](const FakeRequest&) { return answer; });
  // A failure becomes an empty list, which is why the size is asserted before elements are
  // indexed.
  const auto read = [&](ActiveServicesArgs args = {}) {
    const auto result = await(ActiveServicesApi::getActiveServices(std::move(args)));
    return result.isSuccess() ? *result.value() : ActiveServiceList{};
  };
  // Compares the pointers held in the lists, not the fields behind them, so two separately parsed
  // lists with equal contents count as different.
  const auto same = [](const ActiveServiceList& a, const ActiveServiceList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  };
  const ActiveServiceList first = read();
  ASSERT_EQ(first.size(), 5u);
  EXPECT_TRUE(same(read(), first));
  // Reusing the records does not silence the observer: it is told once for each of the two reads.
  EXPECT_EQ(observed.size(), 2u);
  // The free filter is applied to the kept records too: the text is unchanged, so service 12 is
  // the same object as in the first, unfiltered read.
  const ActiveServiceList paid = read({.includeFree = false});
  EXPECT_EQ(idsOf(paid), (std::vector<std::string>{"12", "11"}));
  EXPECT_EQ(paid[0].get(), first[0].get());

  // The same text refused by its status is the refusal.
  answer = FakeResponse::json(500, envelope(kServices));
  EXPECT_EQ(await(ActiveServicesApi::getActiveServices()).code(), "services_http_500");

  json changed = kServices;
  changed[0]["location"] = "Rotterdam";
  answer = FakeResponse::json(200, envelope(changed, true));
  const ActiveServiceList second = read();
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second[0]->location, "Rotterdam");
  // Entry 4 (Tokyo) did not change, yet it is a new object: reuse goes by the whole answer, not
  // record by record.
  EXPECT_NE(second[4].get(), first[4].get());
  EXPECT_TRUE(ActiveServicesApi::lastServicesSummaryPartial());
  EXPECT_TRUE(same(read(), second));
  // The partial flag belongs to the kept answer, so it must still be true when the records are
  // handed back without parsing.
  EXPECT_TRUE(ActiveServicesApi::lastServicesSummaryPartial());

  // An unreadable answer between two of the same text: the second is read afresh.
  answer = FakeResponse::text(200, "<html>");
  EXPECT_EQ(await(ActiveServicesApi::getActiveServices()).code(), "services_invalid_response");
  answer = FakeResponse::json(200, envelope(changed, true));
  const ActiveServiceList third = read();
  ASSERT_EQ(third.size(), 5u);
  // Compared with second, whose text is identical: new objects here show that the unreadable
  // answer in between ended the reuse.
  EXPECT_NE(third[0].get(), second[0].get());
  EXPECT_EQ(third[0]->location, "Rotterdam");
}

TEST_F(ActiveServicesCallTest, A401IsCuredByOneRefreshAndASecondOneIsAnHttpFailure) {
  // Accepts token B alone, so success depends on the call refreshing and then sending the new
  // token: two requests and one refresh.
  backend->on("GET", "/services/active", [](const FakeRequest& r) {
    return r.bearer() == testing::kTokenB ? FakeResponse::json(200, envelope(kServices))
                                          : FakeResponse::refusal(401, "expired");
  });
  const auto cured = await(ActiveServicesApi::getActiveServices());
  ASSERT_TRUE(cured.isSuccess());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(backend->requests("/services/active").size(), 2u);

  // Now even the refreshed token is refused. The call adds one refresh and two requests, making 2
  // and 4 in total, then stops with the status code instead of looping.
  backend->on("GET", "/services/active", FakeResponse::refusal(401, "expired"));
  const auto twice = await(ActiveServicesApi::getActiveServices());
  EXPECT_EQ(twice.code(), "services_http_401");
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(backend->requests("/services/active").size(), 4u);

  // When the refresh itself is refused, the result is services_auth with the refresh's own
  // message, and no error is reported, unlike the HTTP failures in the table test.
  refreshWorks = false;
  appErrors.clear();
  const auto refused = await(ActiveServicesApi::getActiveServices());
  EXPECT_EQ(refused.code(), "services_auth");
  EXPECT_EQ(refused.message()->describe(), "refresh refused");
  EXPECT_TRUE(appErrors.empty());
}

// The 401 sends the call into a refresh that stays open until the test completes it, so the ninety
// seconds are shown to cover the refresh and not just the request.
TEST_F(ActiveServicesCallTest, TheWholeCallIsBoundedToNinetySeconds) {
  backend->on("GET", "/services/active", FakeResponse::refusal(401, "expired"));
  Completer<RefreshOutcome> refresh;
  bool refreshAsked = false;
  MyAPI::hooks().session.refreshToken = [&](std::function<bool()>) {
    refreshAsked = true;
    return refresh.future();
  };
  auto call = ActiveServicesApi::getActiveServices();
  // The clock may move only once the call is waiting on the refresh; otherwise the advance could
  // fall in an earlier step.
  ASSERT_TRUE(runMainLoopUntil([&] { return refreshAsked; }));
  clock.advance(89s);
  EXPECT_FALSE(call.done());
  clock.advance(1s);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(call.get().code(), "services_timeout");
  // The cure arriving afterwards changes nothing and sends nothing more.
  MyAPI::_setAccessToken(testing::kTokenB);
  refresh.complete(RefreshOutcome{true, std::nullopt});
  drain();
  EXPECT_EQ(backend->requests("/services/active").size(), 1u);
  EXPECT_TRUE(observed.empty());
}

TEST_F(ActiveServicesCallTest,
       AnAccountChangeOrSignOutDuringTheCallEndsItAsSupersededWithoutAReport) {
  // The account revision, the token and the auth generation are changed one at a time, so each is
  // shown to end the call on its own.
  for (const auto& change : std::vector<std::function<void()>>{
           [] { MyAPI::_raiseAccountRevision(); },
           [] { MyAPI::_setAccessToken(std::nullopt); },
           [] { MyAPI::_raiseAuthGeneration(); },
       }) {
    backend->on("GET", "/services/active",
                FakeResponse::json(200, envelope(kServices)).after(300ms));
    // The second change signs out, so the token is put back before the next round starts its call.
    MyAPI::_setAccessToken(testing::kTokenA);
    backend->clearRequests();
    appErrors.clear();
    auto call = ActiveServicesApi::getActiveServices();
    ASSERT_TRUE(arrived("/services/active"));
    change();
    const auto result = await(call);
    EXPECT_EQ(result.code(), "services_auth");
    EXPECT_TRUE(appErrors.empty());
  }
  EXPECT_TRUE(observed.empty());
  EXPECT_TRUE(reconciled.empty());
}

// Capabilities are left off as well when signed out, even though free services are included by
// default. A token appearing mid-call ends it just as losing one does.
TEST_F(ActiveServicesCallTest, SignedOutTheRequestCarriesNoTokenAndEndsOnceOneIsHeld) {
  MyAPI::_setAccessToken(std::nullopt);
  backend->on("GET", "/services/active", FakeResponse::json(200, envelope(json::array())));
  ASSERT_TRUE(await(ActiveServicesApi::getActiveServices()).isSuccess());
  const auto sent = backend->requests("/services/active").at(0);
  EXPECT_FALSE(sent.header("Authorization"));
  EXPECT_FALSE(sent.header("X-Free-VPN-Capabilities"));
  EXPECT_TRUE(reconciled.empty());  // no owner signed out

  backend->on("GET", "/services/active",
              FakeResponse::json(200, envelope(json::array())).after(300ms));
  auto call = ActiveServicesApi::getActiveServices();
  // Waits for a count of 2 because the first call's request is already on record.
  ASSERT_TRUE(arrived("/services/active", 2));
  MyAPI::_setAccessToken(testing::kTokenA);
  EXPECT_EQ(await(call).code(), "services_auth");
}

TEST_F(ActiveServicesCallTest, TheDeviceIdIsSentWhenItComesWithinOneSecond) {
  backend->on("GET", "/services/active", FakeResponse::json(200, envelope(json::array())));
  // The padding shows that the id is trimmed before it goes into the header.
  ActiveServicesApi::servicesHooks().deviceId = [] { return readyTask(std::string("  dev-7 ")); };
  ASSERT_TRUE(await(ActiveServicesApi::getActiveServices()).isSuccess());
  EXPECT_EQ(backend->requests("/services/active").at(0).header("X-Device-ID"), "dev-7");

  Completer<std::string> slow;
  ActiveServicesApi::servicesHooks().deviceId = [&] { return slow.future(); };
  auto call = ActiveServicesApi::getActiveServices();
  // Still the first call's request: the second one is held back while the id is pending, and goes
  // out without the header after one second.
  EXPECT_EQ(backend->requests("/services/active").size(), 1u);
  clock.advance(1s);
  ASSERT_TRUE(await(call).isSuccess());
  EXPECT_FALSE(backend->requests("/services/active").at(1).header("X-Device-ID"));
  slow.complete("too-late");  // a late id changes nothing
  EXPECT_EQ(backend->requests("/services/active").size(), 2u);
}

TEST_F(ActiveServicesCallTest, ASilentServerEndsAtTheReceiveLimitWithItsErrorKind) {
  backend->on("GET", "/services/active", FakeResponse::hang());
  auto call = ActiveServicesApi::getActiveServices();
  ASSERT_TRUE(arrived("/services/active"));
  // Steps the clock a second per pass until the call ends. The code differs from services_timeout,
  // so the receive limit must strike before the ninety-second bound on the whole call.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.advance(1s);
    return call.done();
  }));
  EXPECT_EQ(call.get().code(), "services_receiveTimeout");
}

}  // namespace
}  // namespace quelvo
