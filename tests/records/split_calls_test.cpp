// The split routing calls against the fake backend: the location split request with its thrown
// errors, and the relay rule calls with their failure mapping.
#include <exception>

#include "account_calls_fixture.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/relay_routing_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;
using nlohmann::json;

// The check that the caller's work is still wanted, here with a constant yes. Tests about
// superseded work pass their own check in its place.
const std::function<bool()> kAlways = [] { return true; };

class SplitCallsTest : public testing::AccountCallsTest {
 protected:
  // Starts a request under the account scope of this moment. The defaults make a plain split() a
  // GET of the whole configuration.
  Task<json> split(std::string suffix = "", LocationSplitRequestArgs args = {},
                   std::function<bool()> isCurrent = kAlways) {
    return LocationSplitApi::locationSplitRequest(std::move(suffix),
                                                  MyAPI::captureAccountRequestScope(),
                                                  std::move(isCurrent), std::move(args));
  }
  // What a finished call threw.
  std::exception_ptr thrown(const Task<json>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    try {
      task.get();
    } catch (...) {
      return std::current_exception();
    }
    // Reached only when get() returned normally, which is itself a test failure here.
    ADD_FAILURE() << "the call did not fail";
    return nullptr;
  }
  // Turns each kind of failure into one comparable text: a refusal becomes "rejected 409
  // split_conflict m", with "-" where there is no code, a StateError gives its bare message, and
  // anything else is marked "other: ".
  std::string stateMessage(const Task<json>& task) {
    try {
      std::rethrow_exception(thrown(task));
    } catch (const SplitRequestRejected& e) {
      return "rejected " + std::to_string(e.statusCode) + " " + e.errorCode.value_or("-") + " " +
             e.message();
    } catch (const StateError& e) {
      return e.message();
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
  }
};

TEST_F(SplitCallsTest, TheConfigurationAnswersTheWholeEnvelope) {
  const json config = {{"revision", 4}, {"entry_service_id", "1485"}};
  backend->on("GET", "/split-tunneling",
              FakeResponse::json(200, {{"status", "success"}, {"data", config}, {"extra", 1}}));
  // The caller gets the full envelope, unknown keys such as extra included, and must take data out
  // of it itself.
  const json reply = await(split());
  EXPECT_EQ(reply, json({{"status", "success"}, {"data", config}, {"extra", 1}}));
  const auto sent = backend->requests("/split-tunneling").at(0);
  EXPECT_EQ(sent.method, "GET");
  EXPECT_TRUE(sent.body.empty());
  EXPECT_EQ(sent.bearer(), testing::kTokenA);

  backend->on("GET", "/split-tunneling/presets",
              FakeResponse::success(json::array({{{"id", "country:RU"}}})));
  EXPECT_EQ(await(split("/presets"))["data"].size(), 1u);
}

// Without a method, a call with a body becomes a PUT and one without a body a GET; an explicit
// method overrides this, as the POST to /intent shows.
TEST_F(SplitCallsTest, TheMethodFollowsTheBodyUnlessGivenAndTheBodyKeepsItsOrder) {
  backend->on("PUT", "/split-tunneling",
              [](const FakeRequest& r) { return FakeResponse::success(r.json()); });
  backend->on("POST", "/split-tunneling/intent", FakeResponse::success());
  // The body is later compared as raw text, so the keys must leave in the order they are added
  // here.
  RecordJson body = RecordJson::object();
  body["revision"] = 3;
  // An empty id is still sent as a key with an empty value; it is not left out.
  body["entry_service_id"] = "";
  body["others"] = "direct";
  HttpHeaders headers;
  headers.set("X-Split-Test", "1");
  await(split("", {.body = body, .headers = headers}));
  const auto put = backend->requests("PUT", "/split-tunneling").at(0);
  EXPECT_EQ(put.body, R"({"revision":3,"entry_service_id":"","others":"direct"})");
  // The caller's header travels along with the JSON content type and does not replace it.
  EXPECT_EQ(put.header("X-Split-Test"), "1");
  EXPECT_EQ(put.header("Content-Type"), "application/json");

  await(split("/intent", {.body = body, .method = "POST"}));
  EXPECT_EQ(backend->requests("POST", "/split-tunneling/intent").size(), 1u);
}

// Successful statuses with an unusable body all give the same "Invalid" text, whether the status
// field is wrong, the body is an array or plain text, or the data is nested too deeply. Refusals
// keep their HTTP status and code, and "Routing unavailable" stands in for a missing or unreadable
// message.
TEST_F(SplitCallsTest, RefusalsAndUnreadableAnswersThrowTheirOwnErrors) {
  json deep = json::array();
  // Wraps the array in itself 100 times, giving valid JSON that is nested too deeply to be
  // accepted.
  for (int i = 0; i < 100; ++i) deep = json::array({deep});
  struct Case {
    FakeResponse answer;
    std::string error;
  };
  // Numbers in a refusal are read as text: code 7 and message 42 give "rejected 400 7 42". When
  // the message is the deep array, the whole body is given up, so even the code "x" turns into
  // "-".
  const Case cases[] = {
      {FakeResponse::json(200, {{"status", "error"}, {"data", json::object()}}),
       "Invalid split tunneling response"},
      {FakeResponse::json(202, json::array({"success"})), "Invalid split tunneling response"},
      {FakeResponse::text(200, "success"), "Invalid split tunneling response"},
      {FakeResponse::success(deep), "Invalid split tunneling response"},
      {FakeResponse::json(409, {{"error_code", "split_conflict"}, {"message", "m"}}),
       "rejected 409 split_conflict m"},
      {FakeResponse::text(500, "<html>down</html>", "text/html"),
       "rejected 500 - Routing unavailable"},
      {FakeResponse::json(400, {{"message", 42}, {"error_code", 7}}), "rejected 400 7 42"},
      {FakeResponse::json(403, {{"error_code", "split_locked"}}),
       "rejected 403 split_locked Routing unavailable"},
      {FakeResponse::json(409, {{"error_code", "x"}, {"message", deep}}),
       "rejected 409 - Routing unavailable"},
      {FakeResponse::closeEarly(), "Routing unavailable"},
  };
  for (const auto& c : cases) {
    backend->on("GET", "/split-tunneling", c.answer);
    // Each pass starts a new call; the body is printed on failure because the cases have no names.
    EXPECT_EQ(stateMessage(split()), c.error) << c.answer.body;
  }
}

TEST_F(SplitCallsTest, ASilentServerIsUnavailableAfterNinetySeconds) {
  backend->on("GET", "/split-tunneling", FakeResponse::hang());
  auto call = split();
  // The clock may only move once the request is under way, so that the advance counts against its
  // waiting time.
  ASSERT_TRUE(arrived("/split-tunneling"));
  clock.advance(60s);
  drain();
  EXPECT_FALSE(call.done());  // beyond the pipeline's usual 30 s
  // Moves the fake clock in one-second steps and lets the main loop run between them, so the
  // timeout is handled as soon as it falls due.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.advance(1s);
    return call.done();
  }));
  // The task has already finished, so this only reads the stored failure and does not wait again.
  EXPECT_EQ(stateMessage(call), "Routing unavailable");
}

TEST_F(SplitCallsTest, OneRefreshAfterA401ThenTheRefreshFailureSpeaks) {
  // Answers by token: the first attempt carries token A and gets a 401, and the repeat after the
  // refresh carries token B and succeeds.
  backend->on("GET", "/split-tunneling", [](const FakeRequest& r) {
    return r.bearer() == testing::kTokenB ? FakeResponse::success()
                                          : FakeResponse::refusal(401, "expired");
  });
  EXPECT_EQ(await(split())["status"], "success");
  EXPECT_EQ(refreshes, 1);

  refreshWorks = false;
  // Puts the old token back, otherwise the call would go out with token B and never need a
  // refresh.
  MyAPI::_setAccessToken(testing::kTokenA);
  EXPECT_EQ(stateMessage(split()), "refresh refused");
  // The counter runs on from the first half, so 2 means exactly one more attempt and no retry
  // loop.
  EXPECT_EQ(refreshes, 2);
}

TEST_F(SplitCallsTest, SupersededWorkSendsNothingOrDropsTheAnswer) {
  // The check already says no before anything is sent, so the call ends as superseded and the
  // backend sees nothing.
  EXPECT_EQ(stateMessage(split("", {}, [] { return false; })), kAccountRequestSuperseded);
  EXPECT_TRUE(backend->requests("/split-tunneling").empty());

  backend->on("GET", "/split-tunneling", FakeResponse::success().after(300ms));
  auto call = split();
  ASSERT_TRUE(arrived("/split-tunneling"));
  // The request is already out here, so its successful answer arrives but must be dropped, not
  // returned to the new account.
  MyAPI::_raiseAccountRevision();
  EXPECT_EQ(stateMessage(call), kAccountRequestSuperseded);

  // rfind with position 0 tests for a prefix: a null check ends in an exception outside the two
  // known kinds, not in a superseded call.
  EXPECT_EQ(stateMessage(split("", {}, nullptr)).rfind("other: ", 0), 0u);  // the test is required
}

TEST_F(SplitCallsTest, TheOtherPlatformsPhysicalPathIsInert) {
  auto call = LocationSplitApi::_physicalSplitRequest(MyAPI::captureAccountRequestScope(), kAlways);
  EXPECT_EQ(stateMessage(call), "Physical split owner unavailable");
  // Only the address matters; it serves as an owner that nothing was registered for, and retiring
  // it must do no harm.
  int engine = 0;
  ApplePhysicalSplitIntent::retireFor(&engine);
  EXPECT_EQ(backend->requestCount(), 0u);
}

// Needs nothing beyond the base fixture; the name of its own keeps the relay tests apart from the
// split ones.
class RelayRulesTest : public testing::AccountCallsTest {};

// The concrete path for service 7. Replies are registered under the {id} pattern, while recorded
// requests are looked up by the path really used.
constexpr const char* kRules = "/services/7/relay-addon/routing-rules";

// Of the three entries the bare "x" is skipped without failing the list, so two rules remain.
TEST_F(RelayRulesTest, TheAccountsRulesAreReadInOrderSkippingNonObjects) {
  backend->on("GET", "/routing-rules",
              FakeResponse::success(
                  json::array({{{"id", "r1"}, {"service_id", 7}, {"target", "a.ru"}},
                               "x",
                               {{"id", "r2"}, {"action", "direct"}, {"target_type", "ip"}}})));
  const auto rules = await(RelayRoutingApi::getRoutingRules());
  ASSERT_TRUE(rules.isSuccess());
  ASSERT_EQ(rules.value()->size(), 2u);
  // The backend sent the number 7; ids are held as text.
  EXPECT_EQ(rules.value()->at(0).serviceId, "7");
  // No destination_type was sent: the action "direct" alone decides it.
  EXPECT_EQ(rules.value()->at(1).destinationType, RelayRuleDestinationType::direct);

  struct Case {
    FakeResponse answer;
    std::string message;
  };
  json deep = json::array();
  for (int i = 0; i < 100; ++i) deep = json::array({deep});
  // A usable message is passed on, "busy" for example. A success that is nested too deeply, is not
  // a list or comes with status 201 gives unexpected_error, and a refusal without a readable
  // message gives the text for its HTTP status.
  const Case cases[] = {
      {FakeResponse::json(200, {{"status", "error"}, {"message", "later"}}), "later"},
      {FakeResponse::json(200, {{"status", "success"}, {"data", deep}, {"message", "m"}}),
       "unexpected_error"},
      {FakeResponse::json(400, {{"message", deep}}), MyAPI::_getErrorMessage(400).describe()},
      {FakeResponse::success(json::object()), "unexpected_error"},
      {FakeResponse::success(json::array(), 201), "unexpected_error"},
      {FakeResponse::refusal(409, "busy", "rules_busy"), "busy"},
      {FakeResponse::text(418, "teapot"), MyAPI::_getErrorMessage(418).describe()},
  };
  for (const auto& c : cases) {
    backend->on("GET", "/routing-rules", c.answer);
    const auto failed = await(RelayRoutingApi::getRoutingRules());
    EXPECT_EQ(failed.message()->describe(), c.message) << c.answer.body;
    // Holds even for the 409, whose reply did carry rules_busy: these calls do not hand backend
    // codes on.
    EXPECT_FALSE(failed.code()) << c.answer.body;
  }
  EXPECT_FALSE(appErrors.empty());
}

TEST_F(RelayRulesTest, AddingSendsItsKeysInOrderAndOnlyThoseGiven) {
  // Echoes the sent rule and adds an id and the service from the path, so the parsed result shows
  // what really went out.
  backend->on("POST", "/services/{id}/relay-addon/routing-rules", [](const FakeRequest& r) {
    json rule = r.json();
    rule["id"] = "rr_9";
    rule["service_id"] = r.pathParam("id").value_or("");
    return FakeResponse::success(rule);
  });
  // The empty destinationServiceId and the destination type that was not set are both left out of
  // the body, not sent as empty values.
  const auto added =
      await(RelayRoutingApi::addRelayRoutingRule({.serviceId = "7",
                                                  .target = "a.ru",
                                                  .targetType = RelayRuleTargetType::domain,
                                                  .action = RelayRuleAction::direct,
                                                  .destinationServiceId = ""}));
  ASSERT_TRUE(added.isSuccess());
  EXPECT_EQ(added.value()->id, "rr_9");
  EXPECT_EQ(added.value()->serviceId, "7");
  EXPECT_EQ(added.value()->destinationType, RelayRuleDestinationType::direct);
  const auto sent = backend->requests("POST", kRules).at(0);
  EXPECT_EQ(sent.body, R"({"target":"a.ru","target_type":"domain","action":"direct"})");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");

  ASSERT_TRUE(await(RelayRoutingApi::addRelayRoutingRule(
                        {.serviceId = "7",
                         .target = "10.0.0.0/8",
                         .targetType = RelayRuleTargetType::ip,
                         .destinationType = RelayRuleDestinationType::service,
                         .destinationServiceId = "8"}))
                  .isSuccess());
  // No action was given, so the default "relay" is written out, and both destination keys follow
  // it in a fixed order.
  EXPECT_EQ(
      backend->requests("POST", kRules).at(1).body,
      R"({"target":"10.0.0.0/8","target_type":"ip","action":"relay","destination_type":"service",)"
      R"("destination_service_id":"8"})");

  // Only 200 counts, as the backend answers.
  backend->on("POST", "/services/{id}/relay-addon/routing-rules",
              FakeResponse::success({{"id", "x"}}, 201));
  // Even a readable rule is refused when the status is 201.
  const auto created =
      await(RelayRoutingApi::addRelayRoutingRule({.serviceId = "7", .target = "b.ru"}));
  EXPECT_FALSE(created.isSuccess());
  EXPECT_EQ(created.message()->describe(), "unexpected_error");
  EXPECT_FALSE(created.code());
}

// An id must be a plain number without a leading zero, a space or path characters. This keeps
// "7/../../account" or "7?x=1" from changing which address is called, and the 19-digit number is
// refused as well.
TEST_F(RelayRulesTest, AServiceIdThatIsNoneSendsNothing) {
  for (const char* id :
       {"", "0", "07", "abc", "7/../../account", "7?x=1", " 7", "1234567890123456789"}) {
    const auto added =
        await(RelayRoutingApi::addRelayRoutingRule({.serviceId = id, .target = "a.ru"}));
    EXPECT_EQ(added.message()->describe(), "service_id is required") << id;
    const auto updated =
        await(RelayRoutingApi::updateRelayRoutingRule("r1", {.serviceId = id, .target = "a.ru"}));
    EXPECT_EQ(updated.message()->describe(), "service_id and rule id are required") << id;
    const auto deleted =
        await(RelayRoutingApi::deleteRelayRoutingRule({.serviceId = id, .ruleId = "r1"}));
    EXPECT_EQ(deleted.message()->describe(), "service_id and rule id are required") << id;
  }
  // The service id is valid here and only the rule id is empty; both calls use one message for
  // either fault.
  EXPECT_EQ(
      await(RelayRoutingApi::updateRelayRoutingRule("", {.serviceId = "7"})).message()->describe(),
      "service_id and rule id are required");
  EXPECT_EQ(
      await(RelayRoutingApi::deleteRelayRoutingRule({.serviceId = "7"})).message()->describe(),
      "service_id and rule id are required");
  // A single count at the end covers all the calls above: none of them reached the backend.
  EXPECT_EQ(backend->requestCount(), 0u);
  EXPECT_FALSE(appErrors.empty());
}

TEST_F(RelayRulesTest, RuleIdsTravelAsOnePathSegment) {
  backend->on("PUT", "/services/{id}/relay-addon/routing-rules/{rule}", [](const FakeRequest& r) {
    json rule = r.json();
    rule["id"] = r.pathParam("rule").value_or("");
    return FakeResponse::success(rule);
  });
  backend->on("DELETE", "/services/{id}/relay-addon/routing-rules/{rule}", FakeResponse::success());
  // Left raw, the slash would add a path segment, the question mark would start a query and the #
  // a fragment; the percent sign must be encoded too, or it would be read as the start of an
  // escape.
  const std::string id = "a/b c?d#e%";
  const auto updated = await(RelayRoutingApi::updateRelayRoutingRule(
      id, {.serviceId = "7", .target = "x.ru", .action = RelayRuleAction::direct}));
  ASSERT_TRUE(updated.isSuccess()) << updated.message()->describe();
  // The fake decodes the segment and sends it back, so equality shows that the id survived the
  // round trip unchanged.
  EXPECT_EQ(updated.value()->id, id);
  // The raw path shows the encoding itself, which the decoded parameter would hide.
  EXPECT_EQ(backend->requests().at(0).rawPath,
            "/api/services/7/relay-addon/routing-rules/a%2Fb%20c%3Fd%23e%25");
  EXPECT_TRUE(
      await(RelayRoutingApi::deleteRelayRoutingRule({.serviceId = "7", .ruleId = id})).isSuccess());
  EXPECT_EQ(backend->requests().at(1).method, "DELETE");
  EXPECT_TRUE(backend->requests().at(1).body.empty());

  backend->on("DELETE", "/services/{id}/relay-addon/routing-rules/{rule}",
              FakeResponse::refusal(404, "Rule not found"));
  const auto missing =
      await(RelayRoutingApi::deleteRelayRoutingRule({.serviceId = "7", .ruleId = "r1"}));
  EXPECT_EQ(missing.message()->describe(), "Rule not found");
  EXPECT_FALSE(missing.code());
}

TEST_F(RelayRulesTest, AnAccountSwitchWhileWaitingEndsSuperseded) {
  // The late answer is a 500 on purpose: if the account check did not come first, the result would
  // show that failure instead of the superseded one.
  backend->on("POST", "/services/{id}/relay-addon/routing-rules",
              FakeResponse::refusal(500, "boom").after(300ms));
  auto call = RelayRoutingApi::addRelayRoutingRule({.serviceId = "7", .target = "a.ru"});
  // The request has to be at the backend before the switch, so that the call is really waiting for
  // its answer.
  ASSERT_TRUE(arrived(kRules));
  MyAPI::_raiseAccountRevision();
  const auto result = await(call);
  EXPECT_EQ(result.code(), "account_superseded");
  EXPECT_EQ(result.message()->describe(), "account_superseded");

  // Here the caller's own check says no, which stops the call before any request and gives the
  // same code as an account switch.
  const auto refused = await(
      RelayRoutingApi::getRoutingRules({.isCurrent = [] { return std::optional<bool>(false); }}));
  EXPECT_EQ(refused.code(), "account_superseded");
  EXPECT_TRUE(backend->requests("/routing-rules").empty());
}

TEST_F(RelayRulesTest, AFailedRefreshGivesItsMessageWithoutACode) {
  refreshWorks = false;
  backend->on("DELETE", "/services/{id}/relay-addon/routing-rules/{rule}",
              FakeResponse::refusal(401, "expired"));
  const auto result =
      await(RelayRoutingApi::deleteRelayRoutingRule({.serviceId = "7", .ruleId = "r1"}));
  // The text comes from the failed refresh and not from the 401's "expired", the same rule as for
  // the split calls.
  EXPECT_EQ(result.message()->describe(), "refresh refused");
  EXPECT_FALSE(result.code());
  // One attempt only: a refresh that fails is not tried again for the same call.
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace quelvo
