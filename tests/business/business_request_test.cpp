/*
 * Sends requests through BusinessApi::businessRequest to the fixture's fake backend and checks
 * what the caller gets: data, or a failure from which BusinessErrors derives a short reason and a
 * text. The backend keeps the requests it received, so bearer, body and idempotency key are
 * checked after the call has ended. Token refreshes are counted by the fixture and add up within
 * one test. The account may change between starting a call and awaiting it, which is how a late
 * 401 is produced.
 */
#include "business_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// The calls pass "/x"; the request reaches the backend with "/business/v1" in front.
constexpr const char* kPath = "/business/v1/x";

// Each row replaces the answer of the same route and makes one call, so sent[i] belongs to
// cases[i].
TEST_F(BusinessTest, RepliesAndFailuresBecomeValuesWithTheirReasons) {
  struct Case {
    FakeResponse answer;
    // No value means that the call must fail; message and reason are compared only then.
    std::optional<json> data;
    // Left empty for a failure, the text is not compared: the 404 row checks its reason alone.
    std::string message;
    std::string reason;
  };
  // A 204 without a body succeeds as an empty object, while a 200 whose body is an array fails. A
  // "detail" reaches the user only as a string: the 400 row gives "Invitation expired", the 409
  // row with the number 7 falls back to the general message.
  const std::vector<Case> cases = {
      {FakeResponse::json(200, {{"a", 1}}), json{{"a", 1}}, "", ""},
      {FakeResponse::text(204, ""), json::object(), "", ""},
      {FakeResponse::json(200, json::array({1})), std::nullopt, kBusinessApiUnavailable,
       "unsupported"},
      {FakeResponse::json(404, {{"detail", "nope"}}), std::nullopt, "", "unsupported"},
      {FakeResponse::json(400, {{"detail", "Invitation expired"}}), std::nullopt,
       "Invitation expired", "rejected"},
      {FakeResponse::json(409, {{"detail", 7}}), std::nullopt, kBusinessNotOnThisServer,
       "unavailable"},
      {FakeResponse::text(500, "down"), std::nullopt, kBusinessNotOnThisServer, "unavailable"},
  };
  for (const Case& c : cases) {
    backend->on("PATCH", kPath, c.answer);
    const BusinessReply reply = await(BusinessApi::businessRequest("/x", "PATCH", json{{"x", 1}}));
    EXPECT_EQ(reply.data, c.data);
    if (!c.data) {
      ASSERT_TRUE(reply.failure);
      if (!c.message.empty()) {
        EXPECT_EQ(reply.failure->message, c.message);
      }
      EXPECT_EQ(BusinessErrors::reason(*reply.failure), c.reason) << reply.failure->message;
    }
  }
  const auto sent = backend->requests("PATCH", kPath);
  ASSERT_EQ(sent.size(), cases.size());
  EXPECT_EQ(sent[0].json(), (json{{"x", 1}}));
  EXPECT_EQ(sent[0].bearer(), kTokenA);
  // value_or("") turns a missing header into length 0, so the check fails instead of reading an
  // empty optional.
  EXPECT_EQ(sent[0].header("Idempotency-Key").value_or("").size(), 36u);
  // Separate calls get separate keys even with the same method, path and body.
  EXPECT_NE(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

// The repeat must carry the new token but the old key, so that a server can recognise both POSTs
// as one operation.
TEST_F(BusinessTest, A401IsRefreshedOnceAndRepeatedWithTheSameKey) {
  backend->onSequence(
      "POST", "/business/v1/x",
      {FakeResponse::refusal(401, "expired"), FakeResponse::json(200, {{"ok", 1}})});
  const BusinessReply reply = await(BusinessApi::businessRequest("/x", "POST"));
  ASSERT_TRUE(reply.isSuccess());
  EXPECT_EQ(refreshes, 1);
  const auto sent = backend->requests("/business/v1/x");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bearer(), kTokenA);
  EXPECT_EQ(sent[1].bearer(), kTokenB);
  ASSERT_TRUE(sent[0].header("Idempotency-Key"));
  EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));

  // A GET has no key; a second 401 after the repeat ends the call with that HTTP failure as it is.
  backend->on("GET", "/business/v1/y", FakeResponse::refusal(401, "expired"));
  const BusinessReply refused = await(BusinessApi::businessRequest("/y"));
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->kind, BusinessFailureKind::http);
  EXPECT_EQ(BusinessErrors::reason(*refused.failure), "http_401");
  // One refresh from the POST above and one from this GET; the repeat's 401 starts no third.
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(backend->requests("/business/v1/y").size(), 2u);
  EXPECT_FALSE(backend->requests("/business/v1/y").at(0).header("Idempotency-Key"));

  // The repeat's error body is not read for a "detail" either.
  backend->onSequence(
      "GET", "/business/v1/z",
      {FakeResponse::refusal(401, "expired"), FakeResponse::json(500, {{"detail", "Try later"}})});
  // A 500 on the first try gives "unavailable"; after a refresh the same status gives "http_500".
  const BusinessReply failed = await(BusinessApi::businessRequest("/z"));
  ASSERT_TRUE(failed.failure);
  EXPECT_EQ(BusinessErrors::reason(*failed.failure), "http_500");
}

TEST_F(BusinessTest, AnotherAccountNeverSendsOrRefreshesACallBegunBefore) {
  // The token is put back inside the lambda, so the second half starts signed in again.
  const BusinessReply signedOut = [&] {
    MyAPI::_setAccessToken(std::nullopt);
    auto reply = await(BusinessApi::businessRequest("/organizations"));
    MyAPI::_setAccessToken(kTokenA);
    return reply;
  }();
  ASSERT_TRUE(signedOut.failure);
  EXPECT_EQ(BusinessErrors::reason(*signedOut.failure), "sign_in");

  backend->on("POST", "/business/v1/claim", FakeResponse::refusal(401, "expired"));
  // The call begins under the first account and the switch comes before the await, so its 401 is
  // handled when the account revision has already moved on.
  auto call = BusinessApi::businessRequest("/claim", "POST", json::object());
  switchAccount();
  const BusinessReply reply = await(call);
  ASSERT_TRUE(reply.failure);
  EXPECT_EQ(reply.failure->message, kBusinessNotOnThisServer) << "a 401 of the old account";
  EXPECT_EQ(refreshes, 0);
  // This also holds if nothing was sent; what counts is that no request carries the new account's
  // token.
  for (const auto& request : backend->requests("/business/v1/claim")) {
    EXPECT_NE(request.bearer(), kOtherToken);
  }
}

// "timeout" is kept as a reason of its own, while "refused" becomes "vpn_stop" and survives only
// in the event's "error" field.
TEST_F(BusinessTest, ReasonsAndDetailsOfOtherFailures) {
  BusinessFailure vpn =
      BusinessFailure::of(std::make_exception_ptr(AccountSwitchVpnStopException("timeout")));
  EXPECT_EQ(BusinessErrors::reason(vpn), "timeout");
  vpn = BusinessFailure::of(std::make_exception_ptr(AccountSwitchVpnStopException("refused")));
  EXPECT_EQ(BusinessErrors::reason(vpn), "vpn_stop");
  const std::string text = BusinessErrors::report(vpn, "switch", "accounts");
  EXPECT_EQ(text, tr("business_error_vpn_stop"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "business_error_shown");
  // ordered_json keeps insertion order, so this comparison fixes the order of the keys as well as
  // their values.
  EXPECT_EQ(events[0].second.dump(),
            R"({"section":"accounts","action":"switch","reason":"vpn_stop","error":"refused"})");

  const BusinessFailure other =
      BusinessFailure::of(std::make_exception_ptr(std::runtime_error("boom")));
  EXPECT_EQ(BusinessErrors::reason(other), "unexpected");
  EXPECT_EQ(BusinessErrors::textFor("unexpected"), tr("business_error_generic"));

  // With the base down there is no HTTP status to read, yet the text is the same as for a 500.
  backend->setBaseDown(0, true);
  const BusinessReply down = await(BusinessApi::businessRequest("/organizations"));
  ASSERT_TRUE(down.failure);
  EXPECT_EQ(down.failure->message, kBusinessNotOnThisServer);
}

}  // namespace
}  // namespace quelvo::testing
