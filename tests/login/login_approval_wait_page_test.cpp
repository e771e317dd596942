// The login approval wait page on the fake clock against the fake backend: what each stage shows,
// the count-down that ends the request, the poll answers, and leaving or restarting while a poll
// is out.
#include "pages/login_approval_wait_page.h"

#include <set>

#include "auth_pages_fixture.h"
#include "pages/reset_password_page.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;

constexpr const char* kEmail = "user@quelvovpn.test";

class WaitPageTest : public AuthPagesTest {
 protected:
  void startReply(nlohmann::json data) {
    nlohmann::json base = {{"link_id", "L1"}, {"user_code", "ABCD-EFGH"}};
    if (data.is_object()) base.update(data);
    backend->on("POST", "/login-approval/start", FakeResponse::success(base));
  }
  void pollReply(FakeResponse reply) { backend->on("POST", "/device-link/poll", reply); }
  FakeResponse approved() {
    return FakeResponse::success(
        {{"status", "approved"}, {"access_token", token("acc-1", "s1")}, {"refresh_token", "R1"}});
  }
  void openWait() {
    open(kLoginApprovalWaitRoute, MakeLoginApprovalWaitPage(kEmail));
    ASSERT_TRUE(until([&] { return !stage().empty() && stage() != "starting"; }));
  }
  // The stage the page shows, from its content's key.
  std::string stage() {
    for (const char* s : {"starting", "waiting", "expired", "denied", "approved", "failed"})
      if (tester.exists(Key(std::string("login-approval-") + s))) return s;
    return "";
  }
  size_t polls() { return backend->requests("/device-link/poll").size(); }
  // The next poll tick, and real I/O until its request reached the backend.
  void pollOnce() {
    const size_t before = polls();
    tester.pump(Duration(2000));
    ASSERT_TRUE(until([&] { return polls() > before; }));
  }
};

TEST_F(WaitPageTest, ShowsTheCodeOrTheNumberToMatchWithTheirLeads) {
  startReply({{"expires_in", 150}});
  openWait();
  EXPECT_EQ(stage(), "waiting");
  EXPECT_EQ(tester.textOf(Key("login-approval-code")), "ABCD-EFGH");
  EXPECT_FALSE(tester.exists(Key("login-approval-match-code")));
  EXPECT_EQ(tester.textOf(Key("login-approval-lead")),
            tr("login_approval_wait_text", {{"email", kEmail}}));
  EXPECT_EQ(tester.textOf(Key("login-approval-countdown")),
            tr("login_approval_expires_in", {{"time", "2:30"}}));
  const auto sent = backend->requests("/login-approval/start");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(bodyOf(sent[0])["email"], kEmail);
  EXPECT_EQ(bodyOf(sent[0])["device_secret"].get<std::string>().size(), 43u);
  tester.tap(Key("login-approval-password"));
  settle();
  EXPECT_EQ(topRoute(), "/");

  startReply({{"match_code", 42}});
  openWait();
  EXPECT_EQ(tester.textOf(Key("login-approval-match-code")), "42");
  EXPECT_FALSE(tester.exists(Key("login-approval-code")));
  EXPECT_EQ(tester.textOf(Key("login-approval-lead")),
            tr("login_approval_match_wait_text", {{"email", kEmail}}));
}

TEST_F(WaitPageTest, ALinkOf120SecondsExpiresOnThe120thTickAndCancelsItsAttempt) {
  startReply({});
  // A poll that is answered late, after the count-down ended.
  pollReply(approved().after(300ms));
  openWait();
  pollOnce();  // 2 s: out, unanswered while the fake clock runs on
  for (int s = 2; s < 119; ++s) tester.pump(Duration(1000));
  EXPECT_EQ(stage(), "waiting");
  EXPECT_EQ(tester.textOf(Key("login-approval-countdown")),
            tr("login_approval_expires_in", {{"time", "0:01"}}));
  tester.pump(Duration(1000));
  EXPECT_EQ(stage(), "expired");
  EXPECT_EQ(tester.textOf(Key("login-approval-final-title")), tr("login_approval_expired_title"));
  drain();  // the expiry must sign nothing in, however long we wait
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_EQ(stage(), "expired");
  // Nothing polls or counts any more.
  const size_t before = polls();
  tester.pump(Duration(10000));
  drain();  // and nothing may poll, however long we wait
  EXPECT_EQ(polls(), before);
}

TEST_F(WaitPageTest, ApprovedSignsInAndClosesWithTrueAfter900Milliseconds) {
  startReply({});
  pollReply(approved());
  openWait();
  pollOnce();
  ASSERT_TRUE(until([&] { return stage() == "approved"; }));
  EXPECT_TRUE(MyAPI::auth());
  EXPECT_EQ(daemonMethods(), std::vector<std::string>{"auth.login"});
  tester.pump(Duration(899));
  EXPECT_FALSE(results.back().done());
  tester.pump(Duration(1));
  settle();
  ASSERT_TRUE(results.back().done());
  const std::any result = results.back().get();
  ASSERT_TRUE(std::any_cast<bool>(&result));
  EXPECT_TRUE(std::any_cast<bool>(result));
}

TEST_F(WaitPageTest, PollAnswersOtherThanTheEndsKeepWaiting) {
  startReply({});
  openWait();
  for (const char* status : {"pending", "later"}) {
    SCOPED_TRACE(status);
    pollReply(FakeResponse::success({{"status", status}}));
    pollOnce();
    drain();  // the answer must leave the page waiting, however long we wait
    EXPECT_EQ(stage(), "waiting");
  }
  pollReply(FakeResponse::refusal(500, "down"));
  pollOnce();
  drain();  // a failed poll too must leave the page waiting
  EXPECT_EQ(stage(), "waiting");

  pollReply(FakeResponse::success({{"status", "denied"}}));
  pollOnce();
  ASSERT_TRUE(until([&] { return stage() == "denied"; }));
  EXPECT_EQ(tester.textOf(Key("login-approval-final-title")), tr("login_approval_denied_title"));
  tester.tap(Key("login-approval-primary"));
  settle();
  EXPECT_EQ(topRoute(), kResetPasswordRoute);
  EXPECT_EQ(depth(), 3u);  // the wait page stays beneath
}

TEST_F(WaitPageTest, AFailedStartSendsAgainWithANewSecret) {
  backend->on("POST", "/login-approval/start", FakeResponse::refusal(500, "down"));
  openWait();
  EXPECT_EQ(stage(), "failed");
  startReply({});
  tester.tap(Key("login-approval-primary"));
  ASSERT_TRUE(until([&] { return stage() == "waiting"; }));
  const auto sent = backend->requests("/login-approval/start");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(bodyOf(sent[0])["device_secret"], bodyOf(sent[1])["device_secret"]);
}

TEST_F(WaitPageTest, SendingAgainDropsTheAnswerOfTheOldLinksPoll) {
  int starts = 0;
  backend->on("POST", "/login-approval/start", [&](const FakeRequest&) {
    ++starts;
    return FakeResponse::success({{"link_id", "L" + std::to_string(starts)},
                                  {"user_code", "CODE-" + std::to_string(starts)},
                                  {"expires_in", 10}});
  });
  backend->on("POST", "/device-link/poll", [&](const FakeRequest& r) {
    if (r.json()["link_id"] == "L1") return approved().after(300ms);
    return FakeResponse::success({{"status", "pending"}});
  });
  openWait();
  pollOnce();  // L1's poll is out
  tester.pump(Duration(8000));
  ASSERT_EQ(stage(), "expired");
  tester.tap(Key("login-approval-secondary"));  // send again
  ASSERT_TRUE(until([&] { return stage() == "waiting"; }));
  EXPECT_EQ(tester.textOf(Key("login-approval-code")), "CODE-2");
  drain();  // the new code must sign nothing in by itself, however long we wait
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_EQ(stage(), "waiting");
}

TEST_F(WaitPageTest, TheSystemBackCancelsTheAttemptSoALaterApprovalSignsNothingIn) {
  startReply({});
  pollReply(approved().after(300ms));
  openWait();
  pollOnce();
  tester.backButton();
  settle();
  EXPECT_EQ(depth(), 1u);
  drain();  // past the answer's delay: the late approval must sign nothing in
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_TRUE(keyring->values.count("access_token") == 0);
}

TEST(WaitPageHelpers, ClockAndSecret) {
  const std::vector<std::pair<int64_t, std::string>> clocks = {
      {150, "2:30"}, {5, "0:05"}, {60, "1:00"}, {0, "0:00"}, {-3, "0:00"}, {600, "10:00"}};
  for (const auto& [seconds, text] : clocks)
    EXPECT_EQ(LoginApprovalWaitPage::_clock(seconds), text);
  std::set<std::string> secrets;
  for (int i = 0; i < 4; ++i) {
    const std::string s = LoginApprovalWaitPage::_newSecret();
    EXPECT_EQ(s.size(), 43u);
    EXPECT_EQ(
        s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    secrets.insert(s);
  }
  EXPECT_EQ(secrets.size(), 4u);
}

}  // namespace
}  // namespace quelvo::testing
