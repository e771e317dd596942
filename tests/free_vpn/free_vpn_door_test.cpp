// The free tariff's door against the fake backend through the real pipeline: the error a failure
// carries and the text it shows, the methods, queries and bodies sent, and answers for a caller
// that let go. The error's own rules are tables.
#include <gtest/gtest.h>

#include "fakes/free_vpn_routes.h"
#include "localization/translations.h"
#include "services/free_vpn/free_vpn_error.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/free_vpn_api.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using fakes::FakeResponse;

class FreeVpnDoor : public SessionTest {
 protected:
  // Signs in before each test, so the calls go through the pipeline as those of a signed-in
  // account.
  FreeVpnDoor() { signIn(token("acc-1", "s1"), "refresh-1"); }
  // Sends one action and waits for its result. With no options and no owner test it makes a plain
  // call; the tests pass only the part they are about.
  DataOrFailure<json> ask(const std::string& action, FreeVpnRequestOptions options = {},
                          OwnerTest owned = {}) {
    return await(FreeVpnApi::freeVpnRequest(action, std::nullopt, owned, std::move(options)));
  }
};

TEST_F(FreeVpnDoor, AFailureCarriesItsErrorAndAKnownReasonShowsItsLocalText) {
  // message is what the server sent, untouched, and shown is what the user reads. They are kept
  // apart because they can differ: " Closed for now " stays padded in the error but is shown
  // trimmed.
  struct Case {
    FakeResponse response;
    std::string reason;
    std::string message;
    std::optional<int64_t> retry;
    UserText shown;
  };
  // The code may be nested under "error" or stand in the body as "error_code" or "code".
  // "free_session_active" is renamed to "free_session_other_device". A wait of 30 is kept, but the
  // text "30" and -5 are dropped. An HTML page, or a success without data, becomes
  // "free_unavailable", and a 200 whose status says "error" is still a failure.
  const Case cases[] = {
      {FakeResponse::json(
           409,
           {{"error", {{"code", "free_session_active"}, {"message", "x"}, {"retry_after_s", 30}}}}),
       "free_session_other_device", "x", 30,
       UserText::translated("free_error_free_session_other_device")},
      {FakeResponse::json(400, {{"error_code", "free_exit_in_home_country"}}),
       "free_exit_in_home_country", "", std::nullopt,
       UserText::translated("free_error_free_exit_in_home_country")},
      {FakeResponse::json(403, {{"code", "free_beta_closed"}, {"message", " Closed for now "}}),
       "free_beta_closed", " Closed for now ", std::nullopt, UserText::of("Closed for now")},
      {FakeResponse::text(500, "<html>oops</html>", "text/html"), "free_unavailable", "",
       std::nullopt, UserText::translated("free_error_free_unavailable")},
      {FakeResponse::json(409, {{"error", {{"code", "free_no_seats"}, {"retry_after_s", "30"}}}}),
       "free_no_seats", "", std::nullopt, UserText::translated("free_error_free_no_seats")},
      {FakeResponse::json(409, {{"error", {{"code", "free_no_seats"}, {"retry_after_s", -5}}}}),
       "free_no_seats", "", std::nullopt, UserText::translated("free_error_free_no_seats")},
      {FakeResponse::json(200, {{"status", "error"}, {"code", "free_paused"}}), "free_paused", "",
       std::nullopt, UserText::translated("free_error_free_paused")},
      {FakeResponse::success(nullptr), "free_unavailable", "", std::nullopt,
       UserText::translated("free_error_free_unavailable")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    backend->on("GET", "/free-vpn/capabilities", c.response);
    const auto r = ask("capabilities");
    // Must stop the test here: the checks below dereference the message, which a success need not
    // have.
    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.code(), std::optional<std::string>(c.reason));
    EXPECT_EQ(*r.message(), c.shown);
    // The result's code holds only the reason. The raw message and the wait are read back through
    // freeErrorOf, so this checks that the whole error travels with the result.
    const FreeVpnError e = FreeVpnApi::freeErrorOf(r);
    EXPECT_EQ(e.reason, c.reason);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.retryAfterS, c.retry);
  }
  // The connection closes with no HTTP answer, so there is no body to read a reason from. It gets
  // the network reason instead of "free_unavailable", which lets callers tell the two apart.
  backend->on("GET", "/free-vpn/status", FakeResponse::closeEarly());
  const auto gone = ask("status");
  EXPECT_EQ(gone.code(), std::optional<std::string>(kFreeNetwork));
  EXPECT_EQ(FreeVpnApi::freeErrorOf(gone).reason, kFreeNetwork);
  // A failure without a free error of its own still answers one.
  const auto plain = DataOrFailure<int>::expected(UserText::of("boom"));
  // The failure here holds an int, not JSON, and was made outside the free API. Its text becomes
  // the message under the general reason, so callers never have to handle a missing error.
  EXPECT_EQ(FreeVpnApi::freeErrorOf(plain), (FreeVpnError{"free_unavailable", "boom", {}}));
}

TEST_F(FreeVpnDoor, MethodsQueriesAndBodiesGoAsAsked) {
  // The extra answers are keyed by method and action. Three calls to "session" and "config" change
  // something on the server, so each gets an answer of its own here.
  fakes::installFreeVpnRoutes(
      *backend, fakes::freeVpnSampleData(),
      {{"PUT config", FakeResponse::success({{"config_revision", "r2"}})},
       {"DELETE session", FakeResponse::success()},
       {"POST session", FakeResponse::success({{"session", {{"session_id", "s"}}}})}});
  const json route = {{"city_ids", {3, 7}}, {"domestic_country_code", "RU"}};
  EXPECT_TRUE(ask("config", {.method = "PUT", .query = {{"base_revision", "r1"}}, .body = route})
                  .isSuccess());
  EXPECT_TRUE(
      ask("session", {.method = "DELETE", .body = json{{"session_id", "abc"}}}).isSuccess());
  // No method is named: with a body the call goes out as POST, and without one, as for "locations"
  // below, as GET.
  EXPECT_TRUE(ask("session", {.body = route}).isSuccess());  // POST with a body
  EXPECT_TRUE(ask("locations", {.query = {}}).isSuccess());  // an empty query is none

  const auto put = backend->requests("PUT", "/free-vpn/config");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].param("base_revision"), std::optional<std::string>("r1"));
  EXPECT_EQ(put[0].json(), route);
  // The DELETE carries its session id in the body, not in the query, so the body is what has to
  // arrive.
  EXPECT_EQ(fakes::freeVpnBodies(*backend, "DELETE", "session"),
            std::vector<json>{json({{"session_id", "abc"}})});
  EXPECT_EQ(fakes::freeVpnBodies(*backend, "POST", "session"), std::vector<json>{route});
  const auto get = backend->requests("GET", "/free-vpn/locations");
  ASSERT_EQ(get.size(), 1u);
  // The GET must have neither a body nor a query, although an empty query was passed in.
  EXPECT_TRUE(get[0].body.empty());
  EXPECT_TRUE(get[0].query.empty());
  EXPECT_EQ(get[0].header("X-Quelvo-Capabilities"),
            std::optional<std::string>("kestrix_extra_port"));
  EXPECT_EQ(get[0].header("X-Quelvo-Kestrix-Port"), std::nullopt);

  // The earlier requests are cleared so that a count of 0 proves the point: "sessions", one letter
  // away from a known action, is refused before anything is sent.
  backend->clearRequests();
  const auto wrong = ask("sessions", {.body = route});
  EXPECT_EQ(wrong.code(), std::optional<std::string>(kFreeInvalidAction));
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(FreeVpnDoor, ACallerThatLetGoGetsSupersededEvenAfterASuccess) {
  fakes::installFreeVpnRoutes(*backend, fakes::freeVpnSampleData());
  // Both the owner test and the route's handler hold this flag by reference, so it has to be
  // declared before them and live until the call is over.
  bool wanted = true;
  const OwnerTest owned = [&wanted]() -> std::optional<bool> { return wanted; };
  // Set after the sample routes, which also answer this path. The flag changes inside the handler:
  // the caller still wants the answer when the request goes out and no longer does when it comes
  // back.
  backend->on("GET", "/free-vpn/capabilities", [&wanted](const fakes::FakeRequest&) {
    wanted = false;  // the caller let go while the answer was on its way
    return FakeResponse::success(fakes::freeVpnSampleCapabilities());
  });
  const auto r = ask("capabilities", {}, owned);
  ASSERT_FALSE(r.isSuccess());
  EXPECT_EQ(*r.message(), UserText::of(kAccountSuperseded));
  // A superseded call carries no free reason, so it can't be taken for a problem with the tariff
  // and shown as one.
  EXPECT_EQ(r.code(), std::nullopt);
}

TEST(FreeVpnErrorRules, ReadingGettersAndTexts) {
  // An array has no keys to read a code from, so the answer is no error at all and the parser
  // doesn't throw.
  EXPECT_EQ(FreeVpnError::fromBody(json::array()), std::nullopt);
  EXPECT_EQ(FreeVpnError::fromBody({{"code", ""}}), std::nullopt);
  // A null under "error_code" is passed over and the next key is tried.
  EXPECT_EQ(FreeVpnError::fromBody({{"error_code", nullptr}, {"code", "free_paused"}})->reason,
            "free_paused");
  // A nested error without a text code falls through to the body's own code.
  EXPECT_EQ(
      FreeVpnError::fromBody({{"error", {{"code", 5}}}, {"error_code", "free_validation"}})->reason,
      "free_validation");

  const FreeVpnError seats{"free_no_seats", "", {}};
  // Having no seats is a reason to offer a paid plan, while the outdated client below is not,
  // since paying would not change it.
  EXPECT_TRUE(seats.suggestsUpgrade() && seats.noSeats());
  EXPECT_TRUE((FreeVpnError{"free_period_expired", "", {}}).periodExpired());
  EXPECT_TRUE((FreeVpnError{"free_sign_in_required", "", {}}).needsSignIn());
  EXPECT_FALSE((FreeVpnError{"free_client_outdated", "", {}}).suggestsUpgrade());
  EXPECT_EQ(seats.toString(), "FreeVpnError(free_no_seats)");
  // A reason that is known without the "free_error_" prefix is translated under its own name, and
  // the server's "m" is not shown.
  EXPECT_EQ((FreeVpnError{"linux_daemon_not_running", "m", {}}).describe(),
            UserText::translated("linux_daemon_not_running"));

  Translations::resetForTest();  // English in test mode
  // Copied out of the parse result into a variable that is not const, because the block reason is
  // changed several times below. An answer with messages alone is enough to parse.
  auto caps = *FreeVpnCapabilities::fromJson(
      {{"messages",
        {{"free_period_expired", {{"en", "Your free month is over"}}},
         {"free_paused", {{"en", "Server pause"}}},
         {"odd_reason", {{"en", "Odd"}}}}}});
  // The message is only a space and counts as missing, so the capabilities' text is used. Without
  // capabilities the same error ends at the general text.
  EXPECT_EQ((FreeVpnError{"odd_reason", " ", {}}).describe(&caps), UserText::of("Odd"));
  EXPECT_EQ((FreeVpnError{"odd_reason", " ", {}}).describe(),
            UserText::translated("free_error_free_unavailable"));
  // An ended period names itself even without a server text, never "try again later".
  EXPECT_EQ((FreeVpnError{"free_period_expired", "", {}}).describe(),
            UserText::translated("free_error_free_period_expired"));
  // For an ended period the capabilities' text goes before the local one, although a local text
  // exists.
  EXPECT_EQ((FreeVpnError{"free_period_expired", "", {}}).describe(&caps),
            UserText::of("Your free month is over"));
  caps.blockedReason = "free_period_expired";
  EXPECT_EQ(FreeVpnError::describeBlocked(&caps), UserText::of("Your free month is over"));
  caps.blockedReason = "free_paused";
  // Here the order is the other way round: the capabilities hold "Server pause" for this reason,
  // yet the local text is shown.
  EXPECT_EQ(FreeVpnError::describeBlocked(&caps), UserText::translated("free_error_free_paused"));
  caps.blockedReason = "";
  EXPECT_EQ(FreeVpnError::describeBlocked(&caps),
            UserText::translated("free_error_free_unavailable"));
  // A null record is allowed and gives the general text, so a page can ask before any capabilities
  // are there.
  EXPECT_EQ(FreeVpnError::describeBlocked(nullptr),
            UserText::translated("free_error_free_unavailable"));
}

}  // namespace
}  // namespace quelvo::testing
