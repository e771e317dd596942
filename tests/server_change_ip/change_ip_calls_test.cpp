// The change-IP and share-load calls against the fake backend: how each reply maps, the cooldown's
// seconds from the body or the header, and the one repeat after a 401.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "services/my_api/change_ip_api.h"
#include "services/my_api/share_load_api.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// Replies are registered under this pattern, while sent requests are looked up by the concrete
// path, such as /services/7/change-ip.
constexpr const char* kPath = "/services/{id}/change-ip";

class ChangeIpCallsTest : public SessionTest {
 protected:
  // Signs in first so that the calls carry a bearer token, then replaces the session's refresh
  // with a coroutine that counts and reports refreshWorks. It hands out no new token, so whether a
  // repeat succeeds depends on the scripted reply alone.
  ChangeIpCallsTest() {
    signIn(token("C-1001", "s-1", 3600), "R-1");
    MyAPI::hooks().session.refreshToken = [this](std::function<bool()>) -> Task<RefreshOutcome> {
      ++refreshes;
      co_return RefreshOutcome{.success = refreshWorks};
    };
  }
  // Runs on through the whole test: clearRequests() empties the backend's list but leaves this
  // count.
  int refreshes = 0;
  bool refreshWorks = true;
};

TEST_F(ChangeIpCallsTest, EachReplyMapsToSuccessCooldownOrFailure) {
  struct Case {
    const char* name;
    FakeResponse response;
    ChangeIpResult expected;
  };
  // Carries no seconds, so in the case that uses it they can come from the Retry-After header
  // alone.
  const json tooSoon = {{"status", "error"}, {"error_code", "change_ip_too_soon"}};
  // Where body and header disagree, the body wins: 3700 against 5 gives 3700. A "0" without a
  // header leaves the end unknown, which is still a cooldown and not a failure. The 409 is
  // recognised by its error code and shows a translated text instead of "busy", while the 500
  // passes its own message through.
  const Case cases[] = {
      {"200 with any body", FakeResponse::text(200, "not json"), ChangeIpResult::succeeded()},
      {"another 2xx with a message", FakeResponse::json(202, {{"message", "Queued"}}),
       ChangeIpResult::failure("Queued")},
      {"another 2xx without one", FakeResponse::text(204, ""),
       ChangeIpResult::failure("Unexpected response")},
      {"too soon, seconds in the body",
       FakeResponse::json(429,
                          {{"error_code", "change_ip_too_soon"}, {"retry_after_seconds", 3700}})
           .retryAfter(5),
       ChangeIpResult::cooldown(3700)},
      {"too soon, \"0\" and no header",
       FakeResponse::json(429,
                          {{"error_code", "change_ip_too_soon"}, {"retry_after_seconds", "0"}}),
       ChangeIpResult::cooldown(std::nullopt)},
      {"too soon, the header only", FakeResponse::json(429, tooSoon).retryAfter(120),
       ChangeIpResult::cooldown(120)},
      {"a restart runs", FakeResponse::refusal(409, "busy", "vpn_restart_in_progress"),
       ChangeIpResult::failure(tr("restart_vpn_running_other_action"))},
      {"another refusal", FakeResponse::refusal(500, "Boom"), ChangeIpResult::failure("Boom")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Registers the same route again, so the newest reply has to replace the one of the case
    // before.
    backend->on("POST", kPath, c.response);
    const ChangeIpResult r = await(ChangeIpApi::changeServiceIp("7"));
    EXPECT_EQ(r.success, c.expected.success);
    EXPECT_EQ(r.isCooldown, c.expected.isCooldown);
    EXPECT_EQ(r.remainingSeconds, c.expected.remainingSeconds);
    EXPECT_EQ(r.message, c.expected.message);
  }
  // None of the replies is a 401, so no refresh may happen.
  EXPECT_EQ(refreshes, 0);
  const auto sent = backend->requests("POST", "/services/7/change-ip");
  // One request per case: a hidden repeat after a 429 or 500 would raise the number. It is an
  // ASSERT because sent[0] is read next.
  ASSERT_EQ(sent.size(), std::size(cases));
  EXPECT_TRUE(sent[0].body.empty());
  // rfind with position 0 matches at the start only, so this is a starts-with test; a missing
  // header becomes "" and fails it.
  EXPECT_EQ(sent[0].header("Authorization").value_or("").rfind("Bearer ", 0), 0u);
}

TEST_F(ChangeIpCallsTest, A401RefreshesOnceAndRepeatsOnce) {
  backend->onSequence("POST", kPath,
                      {FakeResponse::refusal(401, "expired"), FakeResponse::success()});
  EXPECT_TRUE(await(ChangeIpApi::changeServiceIp("7")).success);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(backend->requests("POST", "/services/7/change-ip").size(), 2u);

  // A second 401 is not refreshed again and ends by the body's message.
  backend->clearRequests();
  backend->on("POST", kPath, FakeResponse::refusal(401, "Session expired"));
  const ChangeIpResult twice = await(ChangeIpApi::changeServiceIp("7"));
  EXPECT_EQ(twice.message, "Session expired");
  // One refresh from the first part and one from this call; refreshing after the second 401 as
  // well would make it 3.
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(backend->requests("POST", "/services/7/change-ip").size(), 2u);

  // A failed refresh sends nothing more.
  backend->clearRequests();
  refreshWorks = false;
  EXPECT_EQ(await(ChangeIpApi::changeServiceIp("7")).message, "Session expired");
  EXPECT_EQ(backend->requests("POST", "/services/7/change-ip").size(), 1u);
}

TEST_F(ChangeIpCallsTest, AnEmptyIdOrNoAnswerIsAFailureWithoutThrowing) {
  // The empty id is turned down before anything is sent, hence the request count of 0.
  const ChangeIpResult empty = await(ChangeIpApi::changeServiceIp(""));
  EXPECT_EQ(empty.message, "service_id is required");
  EXPECT_EQ(backend->requestCount(), 0u);
  // The connection ends without a reply. The result must still be a plain failure with some text,
  // whose wording is left open.
  backend->on("POST", kPath, FakeResponse::closeEarly());
  const ChangeIpResult dropped = await(ChangeIpApi::changeServiceIp("7"));
  EXPECT_FALSE(dropped.success);
  EXPECT_FALSE(dropped.isCooldown);
  EXPECT_FALSE(dropped.message.value_or("").empty());
}

TEST_F(ChangeIpCallsTest, AShareLoadCountsOnlyASuccessEnvelopeThatReads) {
  backend->on("GET", "/services/{id}/load",
              FakeResponse::success({{"guests", 4}, {"now_pct", 35}, {"measured", true}}));
  const auto load = await(ShareLoadApi::getServiceShareLoad("7"));
  ASSERT_TRUE(load.isSuccess());
  EXPECT_EQ(load.value()->guests, 4);
  EXPECT_EQ(load.value()->nowPct, 35);
  // An error status inside a 200, data that is a number instead of an object, and a 500 all end in
  // the same general text; unlike the change of IP, "Boom" is not passed on.
  for (FakeResponse bad : {FakeResponse::json(200, {{"status", "error"}, {"data", json::object()}}),
                           FakeResponse::json(200, {{"status", "success"}, {"data", 3}}),
                           FakeResponse::refusal(500, "Boom")}) {
    backend->on("GET", "/services/{id}/load", bad);
    EXPECT_EQ(await(ShareLoadApi::getServiceShareLoad("7")).message(),
              UserText::translated("unexpected_error"));
  }
  EXPECT_EQ(await(ShareLoadApi::getServiceShareLoad("")).message()->display(),
            "service_id is required");
}

TEST_F(ChangeIpCallsTest, AShareLoadAnswered401TwiceRefreshesOnceAndFails) {
  backend->on("GET", "/services/{id}/load", FakeResponse::refusal(401, "expired"));
  const auto load = await(ShareLoadApi::getServiceShareLoad("7"));
  EXPECT_EQ(load.message(), UserText::translated("unexpected_error"));
  EXPECT_EQ(refreshes, 1);
  // The first call and its one repeat; the second 401 ends it with the general text, not with
  // "expired".
  EXPECT_EQ(backend->requests("GET", "/services/7/load").size(), 2u);
}

}  // namespace
}  // namespace quelvo::testing
