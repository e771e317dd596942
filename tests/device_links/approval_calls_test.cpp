// The share request path, the approving device's calls and the account sessions calls against the
// fake backend (real HTTP on loopback, fake time).
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "services/my_api/account_sessions_api.h"
#include "services/my_api/device_approval_api.h"
#include "services/my_api/share_request.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;

// Signs in as acc-1 with session s1 before each test. The second token, for session s2, is what a
// faked refresh hands out, so the bearer of a recorded request tells whether it went out before or
// after the refresh.
class ApprovalCallsTest : public SessionTest {
 protected:
  ApprovalCallsTest() {
    access = token("acc-1", "s1");
    renewed = token("acc-1", "s2", 7200);
    signIn(access, "refresh-1");
  }
  std::string describe(const std::optional<UserText>& text) {
    return text ? text->describe() : std::string("<none>");
  }
  std::string access, renewed;
};

// An object under "data" replaces the whole body. An array under "data" does not: the body is
// returned as it came, with "b" still beside it. A body that is no object at all gives nothing.
TEST_F(ApprovalCallsTest, TheShareBodyUnwrapsOnlyAnObjectUnderData) {
  EXPECT_EQ(ShareApi::_shareBody(json{{"data", {{"a", 1}}}}), (json{{"a", 1}}));
  EXPECT_EQ(ShareApi::_shareBody(json{{"data", json::array({1})}, {"b", 2}}),
            (json{{"data", json::array({1})}, {"b", 2}}));
  EXPECT_FALSE(ShareApi::_shareBody(json::array({1, 2})));
  EXPECT_FALSE(ShareApi::_shareBody(json("text")));
}

TEST_F(ApprovalCallsTest, AShareRequestRefreshesOnceAfterA401AndResendsWithTheNewToken) {
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
  const std::string fresh = renewed;
  // The answer depends on the bearer: the first send carries the old token and gets 401, and the
  // repeat after the refresh carries the new one and succeeds. Any further request with the old
  // token would be refused too.
  backend->on("GET", "/device-link/info", [fresh](const FakeRequest& r) {
    if (r.bearer() != fresh) return FakeResponse::refusal(401, "expired");
    return FakeResponse::success({{"status", "pending"}, {"kind", "login"}});
  });
  // The code is given with spaces and in lower case on purpose; it must reach the backend trimmed
  // and in capitals, as "ABCD-EFGH".
  const auto info = await(DeviceApprovalApi::deviceLinkInfo(" abcd-efgh "));
  ASSERT_TRUE(info.isSuccess()) << describe(info.message());
  EXPECT_EQ(info.value()->kind, "login");
  const auto sent = backend->requests("/device-link/info");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bearer(), access);
  EXPECT_EQ(sent[1].bearer(), renewed);
  EXPECT_EQ(sent[1].param("code"), "ABCD-EFGH");

  // A 401 after the repeat refreshes no more.
  backend->on("GET", "/device-link/info", FakeResponse::refusal(401, "expired"));
  // The counts below are for the second call alone: one send, one refresh, one repeat, and then
  // the 401 is reported.
  backend->clearRequests();
  const auto refused = await(DeviceApprovalApi::deviceLinkInfo("ABCD-EFGH"));
  EXPECT_EQ(describe(refused.message()), "device_link_error_unauthorized");
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
  EXPECT_EQ(backend->requests("/device-link/info").size(), 2u);
}

// A known code in the body decides the text, and the status serves only when there is none. Two
// replies with status 400 show it: "match_required" gives its own text, while a bare message gives
// the bad-code text. The code is accepted under "error_code" as well as under "error".
TEST_F(ApprovalCallsTest, RefusedDecisionsReadTheBackendsCodesBeforeTheStatus) {
  struct Case {
    const char* name;
    FakeResponse reply;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"409 without a code", FakeResponse::refusal(409, "used"), "device_link_error_used"},
      {"403", FakeResponse::refusal(403, "nope"), "device_link_error_generic"},
      {"422 same device", FakeResponse::json(422, {{"error_code", "same_device"}}),
       "login_approval_error_same_device"},
      {"400", FakeResponse::json(400, {{"message", "bad"}}), "device_link_error_bad_code"},
      {"404", FakeResponse::json(404, {}), "device_link_error_not_found"},
      {"an error under \"error\"", FakeResponse::json(400, {{"error", "match_required"}}),
       "login_approval_error_match_required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->on("POST", "/device-link/approve", c.reply);
    EXPECT_EQ(describe(await(DeviceApprovalApi::approveDeviceLink("abcd-efgh", true)).message()),
              c.message);
  }
  // The cases all send the same arguments, so the first recorded body stands for the rest.
  const auto body = json::parse(backend->requests("/device-link/approve").at(0).body);
  EXPECT_EQ(body, (json{{"code", "ABCD-EFGH"}, {"deny", true}}));
  EXPECT_TRUE(body["deny"].is_boolean());
  // A status with no text of its own yields no message rather than the generic one.
  EXPECT_EQ(DeviceApprovalApi::_deviceLinkStatusMessage(302, std::nullopt), std::nullopt);
}

// Separates a wrong number from every other refusal, because the caller treats them differently: a
// mismatch is an outcome without a message, whereas a failure carries a text to show. A code given
// without a hyphen is sent without one.
TEST_F(ApprovalCallsTest, AMatchPickIsApprovedMismatchedOrFailed) {
  backend->on("POST", "/device-link/approve", FakeResponse::success());
  const auto approved = await(DeviceApprovalApi::approveLoginMatch("ABCDEFGH", "42"));
  EXPECT_EQ(approved.outcome, LoginMatchOutcome::approved);
  EXPECT_EQ(json::parse(backend->requests("/device-link/approve").at(0).body),
            (json{{"code", "ABCDEFGH"}, {"deny", false}, {"match_code", "42"}}));

  // The 403 alone would mean a generic error; it is the code in the body that makes this a
  // mismatch.
  backend->on("POST", "/device-link/approve",
              FakeResponse::json(403, {{"error_code", "match_mismatch"}}));
  const auto mismatch = await(DeviceApprovalApi::approveLoginMatch("ABCD-EFGH", "17"));
  EXPECT_EQ(mismatch.outcome, LoginMatchOutcome::mismatch);
  EXPECT_FALSE(mismatch.message);

  backend->on("POST", "/device-link/approve",
              FakeResponse::json(400, {{"error_code", "match_required"}}));
  const auto failed = await(DeviceApprovalApi::approveLoginMatch("ABCD-EFGH", "17"));
  EXPECT_EQ(failed.outcome, LoginMatchOutcome::failed);
  EXPECT_EQ(describe(failed.message), "login_approval_error_match_required");

  // No answer at all: the network text, no code recorded.
  backend->setBaseDown(0, true);
  // Both bases are taken down, so that neither can give an answer and the call has to end with a
  // text of its own.
  backend->setBaseDown(1, true);
  const auto down = await(DeviceApprovalApi::approveLoginMatch("ABCD-EFGH", "17"));
  EXPECT_EQ(down.outcome, LoginMatchOutcome::failed);
  EXPECT_TRUE(down.message);
}

// Odd values must not spoil the rest of the facts. The number 3 becomes "3", " Riga " is trimmed,
// and the empty country leaves no comma behind the city. Of the four options, null and "" are
// dropped, and " 17" and 42 become "17" and "42". Kind and match_required are strict instead:
// "LOGIN" falls back to "device", and the text "true" does not count as true.
TEST_F(ApprovalCallsTest, LinkFactsAreReadLeniently) {
  const DeviceLinkInfo info =
      DeviceLinkInfo::fromJson(json{{"platform", "linux"},
                                    {"app_version", 3},
                                    {"status", "pending"},
                                    {"city", " Riga "},
                                    {"country", ""},
                                    {"created_at", "2026-12-18 23:50:00Z"},
                                    {"kind", "LOGIN"},
                                    {"match_options", {" 17", nullptr, "", 42}},
                                    {"match_required", "true"}});
  EXPECT_EQ(info.appVersion, "3");
  EXPECT_EQ(info.place(), "Riga");
  EXPECT_TRUE(info.createdAt);
  EXPECT_EQ(info.kind, "device");
  EXPECT_EQ(info.matchOptions, (std::vector<std::string>{"17", "42"}));
  EXPECT_FALSE(info.matchRequired);
  EXPECT_TRUE(info.isPending());

  struct Case {
    json value;
    bool needsMatch;
    std::string place;
  };
  // A number has to be picked only when three things hold: the kind is "login", a match is
  // required and there are at least two options. The first case fails on the kind, the second on
  // its single option, and the third meets all three.
  const std::vector<Case> cases = {
      {{{"kind", "device"}, {"match_required", true}, {"match_options", {"1", "2"}}}, false, ""},
      {{{"kind", "login"}, {"match_required", true}, {"match_options", {"1"}}, {"country", "LV"}},
       false,
       "LV"},
      {{{"kind", "login"},
        {"match_required", true},
        {"match_options", {"1", "2"}},
        {"city", "Riga"},
        {"country", "LV"}},
       true,
       "Riga, LV"},
  };
  for (const auto& c : cases) {
    const auto parsed = DeviceLinkInfo::fromJson(c.value);
    EXPECT_EQ(parsed.needsMatch(), c.needsMatch) << c.value.dump();
    EXPECT_EQ(parsed.place(), c.place) << c.value.dump();
  }
}

TEST_F(ApprovalCallsTest, SessionListsComeBareOrUnderDataAfterARefresh) {
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
  // Three entries, of which two survive: the bare string is skipped. The id "42" is read as the
  // number 42, but the text "true" does not mark a session as the current one; only the boolean in
  // the last entry does.
  const json list = json::array({{{"id", "42"}, {"current", "true"}, {"device_name", "Pixel"}},
                                 "not an object",
                                 {{"id", 7}, {"current", true}, {"created_at", "2026-01-02"}}});
  // Both shapes of the reply must give the same two sessions. Each round makes one call and so one
  // refresh, which explains the count of two after the loop.
  for (const json& reply : {json::object({{"data", list}}), list}) {
    SCOPED_TRACE(reply.dump());
    backend->on("GET", "/account/sessions", FakeResponse::json(200, reply));
    const auto sessions = await(AccountSessionsApi::getAccountSessions());
    ASSERT_TRUE(sessions.isSuccess()) << describe(sessions.message());
    ASSERT_EQ(sessions.value()->size(), 2u);
    EXPECT_EQ(sessions.value()->at(0).id, 42);
    EXPECT_FALSE(sessions.value()->at(0).current);
    EXPECT_TRUE(sessions.value()->at(1).current);
    EXPECT_TRUE(sessions.value()->at(1).createdAt);
  }
  // The list always follows a refresh, and goes out with its token.
  EXPECT_EQ(backend->requests("/refresh-token").size(), 2u);
  EXPECT_EQ(backend->requests("/account/sessions").back().bearer(), renewed);

  // An object without a list is an error even with status 200. Its message is shown when it has
  // one; an empty object gets the general text.
  backend->on("GET", "/account/sessions", FakeResponse::json(200, {{"message", "later"}}));
  EXPECT_EQ(describe(await(AccountSessionsApi::getAccountSessions()).message()), "later");
  backend->on("GET", "/account/sessions", FakeResponse::json(200, json::object()));
  EXPECT_EQ(describe(await(AccountSessionsApi::getAccountSessions()).message()),
            "unexpected_error");
  // When the refresh fails, the call ends there. The recorded requests are cleared first, so an
  // empty list proves that no session request went out with the old token.
  backend->on("POST", "/refresh-token", FakeResponse::refusal(500, "down"));
  backend->clearRequests();
  EXPECT_FALSE(await(AccountSessionsApi::getAccountSessions()).isSuccess());
  EXPECT_TRUE(backend->requests("/account/sessions").empty());
}

TEST_F(ApprovalCallsTest, ASecondUnauthorizedSignOutIsNotRefreshedAgain) {
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
  // The route is registered with the {id} pattern, but requests are looked up by the real path,
  // which also checks that 7001 was put into it.
  backend->on("DELETE", "/account/sessions/{id}", FakeResponse::refusal(401, "expired"));
  const auto result = await(AccountSessionsApi::revokeAccountSession(7001));
  EXPECT_EQ(describe(result.message()), "unauthorized_please_try_again");
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
  const auto sent = backend->requests("DELETE", "/account/sessions/7001");
  // Two sends and one refresh: the second 401 is final and turns into a text instead of starting
  // another round.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].bearer(), renewed);
  EXPECT_TRUE(backend->privateMarkerLeaks().empty()) << backend->privateMarkerLeaks();

  // Other refusals show the backend's own words.
  backend->on("DELETE", "/account/sessions/{id}", FakeResponse::refusal(404, "Session not found"));
  EXPECT_EQ(describe(await(AccountSessionsApi::revokeAccountSession(5)).message()),
            "Session not found");
  // A 202 with nothing useful in its body is not taken for a sign-out.
  backend->on("DELETE", "/account/sessions/{id}", FakeResponse::json(202, {}));
  EXPECT_EQ(describe(await(AccountSessionsApi::revokeAccountSession(5)).message()),
            "unexpected_error");
  backend->on("DELETE", "/account/sessions/{id}", FakeResponse::success());
  EXPECT_TRUE(await(AccountSessionsApi::revokeAccountSession(5)).isSuccess());
}

TEST_F(ApprovalCallsTest, AnAccountSwitchDuringTheRefreshSendsNothingWithTheNewToken) {
  const std::string other = token("acc-2", "s9");
  backend->on("POST", "/account/sessions/revoke-others", FakeResponse::refusal(401, "expired"));
  // The refresh ends after another account was signed in.
  MyAPI::hooks().session.refreshToken = [other](std::function<bool()>) {
    // The token and the account revision change before the refresh reports success. The caller
    // therefore sees a good refresh that belongs to acc-2, and must not repeat acc-1's request
    // with it, since that would sign out the other account's devices.
    MyAPI::_setAccessToken(other);
    MyAPI::_raiseAccountRevision();
    return readyTask(RefreshOutcome{.success = true});
  };
  const auto result = await(AccountSessionsApi::revokeOtherAccountSessions());
  EXPECT_EQ(describe(result.message()), "unauthorized_please_try_again");
  const auto sent = backend->requests("/account/sessions/revoke-others");
  // Only the first send is recorded, with acc-1's token; the repeat was given up.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bearer(), access);
}

// The count may be a number or numeric text, at the top level or under "data". When it is missing
// or unreadable the call still succeeds, with 0, because the sign-out itself was accepted.
TEST_F(ApprovalCallsTest, TheSignedOutCountComesFromRevoked) {
  struct Case {
    json reply;
    int64_t count;
  };
  const std::vector<Case> cases = {{{{"revoked", 3}}, 3},
                                   {{{"data", {{"revoked", "4"}}}}, 4},
                                   {{{"success", true}}, 0},
                                   {{{"revoked", "many"}}, 0}};
  for (const auto& c : cases) {
    backend->on("POST", "/account/sessions/revoke-others", FakeResponse::json(200, c.reply));
    const auto result = await(AccountSessionsApi::revokeOtherAccountSessions());
    ASSERT_TRUE(result.isSuccess()) << c.reply.dump();
    EXPECT_EQ(*result.value(), c.count) << c.reply.dump();
  }
}

}  // namespace
}  // namespace quelvo::testing
