// The requesting side of sign-in through another device: the start replies read into links, the
// approval start's body and headers, and the poll that adopts the session it hands over.
#include <nlohmann/json.hpp>

#include "services/my_api/active_services_api.h"
#include "services/my_api/link_sign_in_api.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using std::chrono::seconds;

// Runs the start and poll calls of LinkSignInApi against the harness's fake backend. A test
// registers a reply for a route, awaits the call, and then compares the link or status that came
// back, the requests the backend recorded and the session left behind. Registering a route again
// replaces its reply, which lets the tables below reuse one route for many cases. The secret is
// the same in the calls made here, so the body checks can splice it into the expected JSON.
const std::string kSecret(43, 's');

class LinkSignInCalls : public SessionTest {
 protected:
  // The push token source is a static hook that outlives the fixture. One test replaces it, so it
  // is put back here; otherwise that test's token would turn up in the approval bodies of later
  // tests.
  ~LinkSignInCalls() override {
    LinkSignInApi::loginApprovalPushToken() = &LinkSignInApi::_noPushToken;
  }
  // The address is passed with a blank on each side on purpose: the body check further down
  // expects it trimmed. Beginning a new attempt per call keeps a call from being refused as stale
  // because of an earlier one.
  std::optional<DeviceLinkStart> approvalStart() {
    return await(LinkSignInApi::startLoginApproval(MyAPI::beginAuthenticationAttempt(), "Linux",
                                                   " user@quelvovpn.test ", kSecret));
  }
  std::optional<DeviceLinkStart> linkStart() {
    return await(
        LinkSignInApi::startDeviceLink(MyAPI::beginAuthenticationAttempt(), "Linux", kSecret));
  }
  // Takes the attempt from the caller, so that a test can hand in a cancelled one or look at its
  // completed flag after the poll.
  std::string poll(const AuthenticationAttemptPtr& attempt) {
    return await(LinkSignInApi::pollDeviceLink(attempt, "L1", kSecret));
  }
};

TEST_F(LinkSignInCalls, StartRepliesBecomeLinksWithTheirDefaultsAndBounds) {
  struct Case {
    const char* name;
    bool approval;  // else a QR device link
    json data;
    // Empty when the start must give no link at all.
    std::optional<DeviceLinkStart> expected;
  };
  const json ids = {{"link_id", "L1"}, {"user_code", "ABCD-EFGH"}};
  // Copies ids before merging, so cases do not affect each other. A key in extra would replace the
  // one from ids.
  auto with = [&](json extra) {
    json d = ids;
    d.update(extra);
    return d;
  };
  // Without numbers in the reply an approval lives 120 s and a device link 300 s, both polled
  // every 2 s. Fractions are cut off (90.9 gives 90, 3.7 gives 3), then the floors apply: interval
  // 0 becomes 1 s and a life of 3 becomes 10 s. The ceiling is 100 years of 365 days,
  // 3,153,600,000 s, which 1e300 is brought down to before it could overflow an integer.
  const std::vector<Case> cases = {
      {"approval without an address starts", true, ids,
       DeviceLinkStart{"L1", "ABCD-EFGH", "", seconds(120), seconds(2), ""}},
      {"device link without an address gives nothing", false, ids, std::nullopt},
      {"device link defaults", false, with({{"verify_url", "https://q.test/link?code=A"}}),
       DeviceLinkStart{"L1", "ABCD-EFGH", "https://q.test/link?code=A", seconds(300), seconds(2),
                       ""}},
      {"numbers are truncated, a number match is text", true,
       with({{"expires_in", 90.9}, {"interval", 3.7}, {"match_code", 42}, {"verify_url", 7}}),
       DeviceLinkStart{"L1", "ABCD-EFGH", "7", seconds(90), seconds(3), "42"}},
      {"a match code is trimmed", true, with({{"match_code", "  17 "}}),
       DeviceLinkStart{"L1", "ABCD-EFGH", "", seconds(120), seconds(2), "17"}},
      {"no poll without pause, no renewal without pause", false,
       with({{"verify_url", "u"}, {"interval", 0}, {"expires_in", 3}}),
       DeviceLinkStart{"L1", "ABCD-EFGH", "u", seconds(10), seconds(1), ""}},
      {"a device link never has a match code", false,
       with({{"verify_url", "u"}, {"match_code", "42"}}),
       DeviceLinkStart{"L1", "ABCD-EFGH", "u", seconds(300), seconds(2), ""}},
      {"a life that is no number gives nothing", true, with({{"expires_in", "90"}}), std::nullopt},
      {"a huge life is bounded, not overflowed", false,
       with({{"verify_url", "u"}, {"expires_in", 1e300}}),
       DeviceLinkStart{"L1", "ABCD-EFGH", "u", seconds(100LL * 365 * 24 * 3600), seconds(2), ""}},
      {"a code that is no text gives nothing",
       true,
       {{"link_id", "L1"}, {"user_code", 5}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->on("POST", c.approval ? "/login-approval/start" : "/device-link/start",
                FakeResponse::success(c.data));
    const auto got = c.approval ? approvalStart() : linkStart();
    // Must be an ASSERT: once both sides agree on being present, the dereferences of c.expected
    // below are valid whenever got is set.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->linkId, c.expected->linkId);
    EXPECT_EQ(got->userCode, c.expected->userCode);
    EXPECT_EQ(got->verifyUrl, c.expected->verifyUrl);
    EXPECT_EQ(got->expiresIn, c.expected->expiresIn);
    EXPECT_EQ(got->interval, c.expected->interval);
    EXPECT_EQ(got->matchCode, c.expected->matchCode);
  }
  // A reply without a data map, and an HTTP failure.
  backend->on("POST", "/login-approval/start", FakeResponse::json(200, {{"link_id", "L1"}}));
  EXPECT_FALSE(approvalStart());
  backend->on("POST", "/device-link/start", FakeResponse::refusal(500, "down"));
  EXPECT_FALSE(linkStart());
}

TEST_F(LinkSignInCalls, TheApprovalStartSendsItsBodyInOrderWithTheDeviceId) {
  // The device id comes from a hook that returns a task. A finished one is enough here, and its
  // value must show up in the X-Device-ID header.
  ActiveServicesApi::servicesHooks().deviceId = [] { return readyTask(std::string("dev-1")); };
  backend->on("POST", "/login-approval/start",
              FakeResponse::success({{"link_id", "L1"}, {"user_code", "C"}}));
  // This first start runs with the default push token source, so its body is the plain form
  // without push_token.
  ASSERT_TRUE(approvalStart());
  LinkSignInApi::loginApprovalPushToken() = [] {
    return readyTask(std::optional<std::string>("  push-1 "));
  };
  ASSERT_TRUE(approvalStart());
  LinkSignInApi::loginApprovalPushToken() = [] {
    return readyTask(std::optional<std::string>("   "));
  };
  ASSERT_TRUE(approvalStart());

  // The three requests follow the order of the starts above: no token, a padded token, a token of
  // blanks only.
  const auto sent = backend->requests("/login-approval/start");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].header("X-Device-ID"), "dev-1");
  // Compared as raw text, because parsing into nlohmann::json sorts the keys and would hide a
  // changed order. The same comparison proves that push_token is absent, not sent as null.
  EXPECT_EQ(sent[0].body, R"({"email":"user@quelvovpn.test","device_secret":")" + kSecret +
                              R"(","device_name":"Linux","number_match":true})");
  EXPECT_EQ(sent[1].json()["push_token"], "push-1");
  // A token that is empty after trimming counts as none, so the key is left out instead of being
  // sent as an empty string.
  EXPECT_FALSE(sent[2].json().contains("push_token"));
}

TEST_F(LinkSignInCalls, AStaleAttemptSendsNothingAndDropsALateReply) {
  auto stale = MyAPI::beginAuthenticationAttempt();
  // Cancelled before any call, so both starts and the poll must give up before a request goes out;
  // the empty request log below confirms it.
  stale->cancel();
  EXPECT_FALSE(await(LinkSignInApi::startLoginApproval(stale, "Linux", "a@b.cd", kSecret)));
  EXPECT_FALSE(await(LinkSignInApi::startDeviceLink(stale, "Linux", kSecret)));
  EXPECT_EQ(poll(stale), "error");
  EXPECT_TRUE(backend->requests().empty());

  backend->on("POST", "/device-link/start",
              FakeResponse::success({{"link_id", "L1"}, {"user_code", "C"}, {"verify_url", "u"}})
                  .after(std::chrono::milliseconds(100)));
  auto attempt = MyAPI::beginAuthenticationAttempt();
  auto starting = LinkSignInApi::startDeviceLink(attempt, "Linux", kSecret);
  // The request has to reach the backend before the next attempt begins. Otherwise the start could
  // be dropped before sending, and the test would pass without ever covering a reply that arrives
  // too late.
  ASSERT_TRUE(waitFor([&] { return !backend->requests("/device-link/start").empty(); }));
  // The returned attempt is not needed. Beginning it is what makes the one held by the pending
  // start stale.
  MyAPI::beginAuthenticationAttempt();  // another sign-in begins
  EXPECT_FALSE(await(starting));
}

TEST_F(LinkSignInCalls, PollAnswersAndTheApprovedSessionIsAdopted) {
  struct Case {
    const char* name;
    FakeResponse reply;
    std::string expected;
  };
  // Apart from the first two rows, each reply must read as "error". A status of "approved" is not
  // enough: without a usable token nothing can be adopted, and a refresh token of the wrong type
  // spoils a reply whose access token is fine.
  const std::vector<Case> cases = {
      {"pending", FakeResponse::success({{"status", "pending"}}), "pending"},
      {"an unknown status passes through", FakeResponse::success({{"status", "later"}}), "later"},
      {"no status", FakeResponse::success({{"interval", 2}}), "error"},
      {"a status that is no text", FakeResponse::success({{"status", 1}}), "error"},
      {"no data map", FakeResponse::json(200, {{"status", "approved"}}), "error"},
      {"approved without any token", FakeResponse::success({{"status", "approved"}}), "error"},
      {"approved with an empty token",
       FakeResponse::success({{"status", "approved"}, {"access_token", ""}}), "error"},
      {"approved with a refresh token that is no text",
       FakeResponse::success({{"status", "approved"}, {"token", "t"}, {"refresh_token", 5}}),
       "error"},
      {"an HTTP failure", FakeResponse::refusal(404, "Unknown link"), "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->on("POST", "/device-link/poll", c.reply);
    EXPECT_EQ(poll(MyAPI::beginAuthenticationAttempt()), c.expected);
  }
  // Checked before the successful poll, so it covers the whole table: no case signed anyone in or
  // called the daemon.
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_TRUE(daemonMethods().empty());

  // The token under "token" (a null "access_token" is none), the refresh token from the cookie.
  const std::string access = token("acc-7", "s7");
  backend->on(
      "POST", "/device-link/poll",
      FakeResponse::success({{"status", "approved"}, {"access_token", nullptr}, {"token", access}})
          .setCookie("refresh_token=R7; Path=/; HttpOnly"));
  auto attempt = MyAPI::beginAuthenticationAttempt();
  // Adoption is then checked in each place it must reach: the attempt is marked completed, the
  // token is held in memory, both tokens are in the keyring, and the daemon got exactly one
  // auth.login.
  EXPECT_EQ(poll(attempt), "approved");
  EXPECT_TRUE(attempt->completed);
  EXPECT_EQ(MyAPI::_accessToken(), access);
  EXPECT_EQ(keyring->values["access_token"], access);
  EXPECT_EQ(keyring->values["refresh_token"], "R7");
  EXPECT_EQ(daemonMethods(), std::vector<std::string>{"auth.login"});
  // The polls of the table went to the same route, so only the last recorded request belongs to
  // the approved one.
  const auto sent = backend->requests("/device-link/poll").back();
  EXPECT_EQ(sent.body, R"({"link_id":"L1","device_secret":")" + kSecret + R"("})");
}

}  // namespace
}  // namespace quelvo::testing
