// The share and speed-limit calls and the share request path against the fake backend (real
// HTTP on loopback, fake time): paths, bodies, status texts, the token refresh and ownership.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "services/my_api/share_request.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;

// Drives the share calls against a scripted backend and checks both ends: what was sent, and which
// value or message the caller gets. The constructor signs in as acc-1, so a test starts with a
// valid access token and a refresh token. A test then scripts a route, awaits the call and reads
// the recorded requests; clearRequests() separates the phases of longer tests. The later tests
// change the token or the account revision around a request to check that an answer or a repeat
// stays with the account that asked.
class ShareCallsTest : public SessionTest {
 protected:
  ShareCallsTest() {
    access = token("acc-1", "s1");
    renewed = token("acc-1", "s2", 7200);
    signIn(access, "refresh-1");
  }
  // message() is empty on success, so a call that should have failed shows up as "<success>" in
  // the comparison instead of dereferencing nothing.
  template <class T>
  std::string describe(const DataOrFailure<T>& result) {
    return result.message() ? result.message()->describe() : std::string("<success>");
  }
  std::string access, renewed;
};

TEST_F(ShareCallsTest, SpeedLimitRefusalsMapByStatusAndCode) {
  struct Case {
    FakeResponse reply;
    std::string text;
  };
  // A 403 is judged by its code, which may arrive through refusal() or in the error field; with
  // another code the backend's own words are shown. 404 and 400 get fixed texts whatever the
  // backend says, and 409 keeps the backend's message.
  const std::vector<Case> cases = {
      {FakeResponse::refusal(403, "no", "share_speed_limit_unavailable_v2"),
       "speed_limit_unavailable"},
      {FakeResponse::json(403, {{"error", "speed_limit_unavailable"}, {"message", "x"}}),
       "speed_limit_unavailable"},
      {FakeResponse::refusal(403, "Owner only", "forbidden"), "Owner only"},
      {FakeResponse::refusal(404, "gone"), "speed_limit_share_gone"},
      {FakeResponse::refusal(400, "bad"), "speed_limit_invalid"},
      {FakeResponse::refusal(409, "Busy now"), "Busy now"},
  };
  for (const auto& c : cases) {
    backend->on("GET", "/shares/{id}/speed-limit", c.reply);
    EXPECT_EQ(describe(await(ShareApi::getShareSpeedLimit(5))), c.text) << c.text;
  }
}

TEST_F(ShareCallsTest, SpeedLimitPathsCarryTheDeviceAsOneSegmentAndTheServiceAsAQuery) {
  backend->on("PUT", "/shares/{id}/devices/{device}/speed-limit",
              FakeResponse::success({{"available", true}}));
  backend->on("GET", "/shares/{id}/speed-limit", FakeResponse::json(200, json()));
  const SpeedLimit limit{SpeedLimitMode::limit, 2000, std::nullopt};
  // The path and the query are escaped differently: "a b/c" becomes a%20b%2Fc, so its slash cannot
  // open another segment, while in the query the space of "svc 1&x" becomes a plus and the
  // ampersand %26, so it cannot start a second parameter.
  const auto put =
      await(ShareApi::putShareSpeedLimit(9, limit, std::string("a b/c"), std::string("svc 1&x")));
  ASSERT_TRUE(put.isSuccess()) << describe(put);
  EXPECT_TRUE(put.value()->available);
  const auto sent = backend->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawPath, "/api/shares/9/devices/a%20b%2Fc/speed-limit");
  EXPECT_EQ(sent[0].query, "service_id=svc+1%26x");
  EXPECT_EQ(sent[0].body, R"({"mode":"limit","download_kbps":2000,"upload_kbps":null})");
  EXPECT_EQ(sent[0].bearer(), access);

  backend->clearRequests();
  // An empty service id counts as none and sends no query. The reply has a null body, which still
  // succeeds and reads as the record's defaults.
  const auto got = await(ShareApi::getShareSpeedLimit(9, std::string("")));
  ASSERT_TRUE(got.isSuccess());
  EXPECT_FALSE(got.value()->available);
  EXPECT_EQ(got.value()->guest, kUnlimitedSpeedLimit);
  EXPECT_EQ(backend->requests().at(0).query, "");
}

TEST_F(ShareCallsTest, ShareListsAndEndsGoThroughTheSharePath) {
  backend->on("GET", "/shares/incoming",
              FakeResponse::success({{"shares", {{{"id", 4}, {"scope", "account"}}, 3}}}));
  backend->on("GET", "/shares", FakeResponse::json(200, json()));
  backend->on("DELETE", "/shares/{id}", FakeResponse::json(204, json()));
  backend->on("DELETE", "/shares/incoming/{id}", FakeResponse::refusal(404, "Share not found"));
  const auto incoming = await(ShareApi::getIncomingShares());
  ASSERT_TRUE(incoming.isSuccess());
  ASSERT_EQ(incoming.value()->size(), 1u);
  EXPECT_EQ(incoming.value()->at(0).scope, ShareScope::account);
  const auto outgoing = await(ShareApi::getOutgoingShares());
  ASSERT_TRUE(outgoing.isSuccess());
  EXPECT_TRUE(outgoing.value()->isEmpty());
  const auto revoked = await(ShareApi::revokeShare(12));
  ASSERT_TRUE(revoked.isSuccess());
  EXPECT_FALSE(revoked.value()->rekeyRecommended);
  // Leaving keeps the backend's words for a 404, unlike the speed-limit calls, which replace them
  // with a fixed text.
  EXPECT_EQ(describe(await(ShareApi::leaveShare(12))), "Share not found");
  EXPECT_EQ(backend->requests("DELETE", "/shares/incoming/12").size(), 1u);

  // Ids the backend cannot hold send nothing.
  backend->clearRequests();
  // Zero is also the id a share record gets when its own id cannot be read, so this guard stops
  // such a record from reaching the backend.
  EXPECT_FALSE(await(ShareApi::leaveShare(0)).isSuccess());
  EXPECT_FALSE(await(ShareApi::revokeShare(-3)).isSuccess());
  EXPECT_FALSE(await(ShareApi::revokeShareInvite(0)).isSuccess());
  EXPECT_TRUE(backend->requests().empty());
}

TEST_F(ShareCallsTest, TheGuestProtocolLockSendsItsBodyToOneSegmentAndMapsEveryRefusal) {
  backend->on("POST", "/services/{id}/guest-protocol-lock", FakeResponse::success());
  // The slash in "../x" is escaped, which keeps the id a single segment; unescaped, the path would
  // climb out of /services.
  const auto locked = await(ShareApi::setGuestProtocolLock(true, "../x"));
  ASSERT_TRUE(locked.isSuccess()) << describe(locked);
  EXPECT_TRUE(*locked.value());
  const auto sent = backend->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawPath, "/api/services/..%2Fx/guest-protocol-lock");
  EXPECT_EQ(json::parse(sent[0].body), (json{{"locked", true}}));
  EXPECT_EQ(sent[0].header("Accept"), "application/json");

  backend->on("POST", "/services/{id}/guest-protocol-lock", FakeResponse::refusal(403, "Owner"));
  // The backend's "Owner" is not passed on; this call answers a refusal with a general text.
  EXPECT_EQ(describe(await(ShareApi::setGuestProtocolLock(false, "7"))), "unexpected_error");

  MyAPI::_setAccessToken(std::nullopt);
  backend->clearRequests();
  // Without an access token the call fails before sending. The empty request list also shows that
  // no refresh was tried at the backend, though the refresh token is still held.
  EXPECT_EQ(describe(await(ShareApi::setGuestProtocolLock(true, "7"))),
            "session_expired_sign_in_again");
  EXPECT_TRUE(backend->requests().empty());
}

TEST_F(ShareCallsTest, ClaimRefusalsReadTheConflictsCode) {
  struct Case {
    FakeResponse reply;
    std::string text;
  };
  // A 409 is split by its code: two codes mean already accepted, one means the user's own invite,
  // and a 409 without a code reads as the limit. A 500 keeps the backend's words.
  const std::vector<Case> cases = {
      {FakeResponse::refusal(404, "x"), "accept_invalid"},
      {FakeResponse::refusal(403, "x"), "accept_email_mismatch"},
      {FakeResponse::refusal(409, "x", "already_member"), "accept_already"},
      {FakeResponse::refusal(409, "x", "share_exists"), "accept_already"},
      {FakeResponse::refusal(409, "x", "own_invite"), "accept_own"},
      {FakeResponse::refusal(409, "x"), "accept_limit"},
      {FakeResponse::refusal(410, "x"), "accept_expired"},
      {FakeResponse::refusal(500, "Server down"), "Server down"},
  };
  for (const auto& c : cases) {
    backend->on("POST", "/shares/claim", c.reply);
    EXPECT_EQ(describe(await(ShareApi::claimShareInvite("tok"))), c.text) << c.text;
  }
  backend->on("GET", "/shares/preview", FakeResponse::success({{"scope", "account"}}));
  // The plus and the ampersand must be escaped on the way out, or the backend would read a space
  // and a second parameter.
  const auto preview = await(ShareApi::previewShareInvite("a+b&c"));
  ASSERT_TRUE(preview.isSuccess());
  EXPECT_EQ(preview.value()->scope, ShareScope::account);
  EXPECT_EQ(backend->requests("/shares/preview").at(0).param("token"), "a+b&c");
  EXPECT_EQ(json::parse(backend->requests("/shares/claim").at(0).body), (json{{"token", "tok"}}));
}

TEST_F(ShareCallsTest, AnAccountSwitchDuringTheRefreshSendsNoRepeat) {
  const std::string other = token("acc-2", "s9");
  backend->on("GET", "/shares/incoming", FakeResponse::refusal(401, "expired"));
  // The refresh reports success but leaves another account's token in place. Success alone must
  // therefore not trigger the repeat, or acc-1's request would go out under acc-2; the raised
  // revision marks the switch.
  MyAPI::hooks().session.refreshToken = [other](std::function<bool()>) {
    MyAPI::_setAccessToken(other);
    MyAPI::_raiseAccountRevision();
    return readyTask(RefreshOutcome{.success = true});
  };
  const auto result = await(ShareApi::getIncomingShares());
  EXPECT_EQ(describe(result), "unauthorized_please_try_again");
  const auto sent = backend->requests("/shares/incoming");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bearer(), access);
}

TEST_F(ShareCallsTest, ASwitchWhileTheRequestRunsDropsTheAnswer) {
  const std::string other = token("acc-2", "s9");
  backend->on("GET", "/shares/incoming", [](const FakeRequest&) {
    return FakeResponse::success({{"shares", json::array()}}).after(std::chrono::milliseconds(150));
  });
  // The call is started but not awaited yet, so the switch can fall between sending and answering.
  // The wait below makes sure the request has arrived, and the 150 ms delay leaves time to switch.
  Task<DataOrFailure<std::vector<IncomingShare>>> loading = ShareApi::getIncomingShares();
  ASSERT_TRUE(waitFor([&] { return !backend->requests("/shares/incoming").empty(); }));
  MyAPI::_setAccessToken(other);
  MyAPI::_raiseAccountRevision();
  // The answer itself is a success; it is dropped because it belongs to the account before the
  // switch.
  EXPECT_EQ(describe(await(loading)), "unauthorized_please_try_again");
}

TEST_F(ShareCallsTest, WithoutATokenTheRequestGoesWithoutAuthorization) {
  // Both tokens go, so the 401 cannot lead to a refresh. Unlike the protocol lock, the preview is
  // still sent, once and without the header.
  MyAPI::_setAccessToken(std::nullopt);
  MyAPI::_setHeldRefreshToken(std::nullopt);
  backend->on("GET", "/shares/preview", FakeResponse::refusal(401, "Sign in"));
  const auto result = await(ShareApi::previewShareInvite("tok"));
  EXPECT_FALSE(result.isSuccess());
  const auto sent = backend->requests("/shares/preview");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].header("Authorization"));
}

TEST_F(ShareCallsTest, A401RefreshesOnceAndRepeatsWithTheNewToken) {
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
  const std::string fresh = renewed;
  backend->on("GET", "/shares", [fresh](const FakeRequest& r) {
    // Answering 401 to whatever is not the renewed token means a success can come only from a
    // repeat with the new bearer.
    if (r.bearer() != fresh) return FakeResponse::refusal(401, "expired");
    return FakeResponse::success({{"max", 3}});
  });
  const auto result = await(ShareApi::getOutgoingShares());
  ASSERT_TRUE(result.isSuccess()) << describe(result);
  EXPECT_EQ(result.value()->max, 3);
  const auto sent = backend->requests("GET", "/shares");
  // Exactly two: the refused request and one repeat.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].bearer(), renewed);
}

}  // namespace
}  // namespace quelvo::testing
