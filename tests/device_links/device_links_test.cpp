// Device-link codes in text and links, the pending code's life in the preferences (fake wall
// clock) and the pending-approvals check against the fake backend.
#include "services/device_links.h"

#include <gtest/gtest.h>

#include "services/login_approval_pending.h"
#include "services/my_api/endpoint_config.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

TEST(DeviceLinkCodes, AreTakenFromBareTextAndTheProductsLinksOnly) {
  // The link cases are judged against these hosts. Two of them spell the www prefix the other way
  // round, so it must not decide a match.
  EndpointConfig config = EndpointConfig::builtIn();
  config.site.main = "https://www.quelvo.test";
  config.site.mirror = "https://quelvo-mirror.test";
  EndpointConfig::setCurrentForTest(config);
  struct Case {
    std::string text;
    std::optional<std::string> code;
  };
  // Letter case and blanks do not count, but a hyphen may stand only between the two groups of
  // four: ABC-DEFGH has eight letters and fails. I, O, 0 and 1 are refused.
  const std::vector<Case> cases = {
      {"abcd efgh", "ABCD-EFGH"},
      {"abcd\u00a0ef\tgh", "ABCD-EFGH"},  // a no-break space is a blank too
      {"  abcdefgh  ", "ABCD-EFGH"},
      {"ABCD-EFGH", "ABCD-EFGH"},
      {"ABC-DEFGH", std::nullopt},
      {"ABCI-EFGH", std::nullopt},
      {"ABCO-EFGH", std::nullopt},
      {"ABC0-EFGH", std::nullopt},
      {"ABC1-EFGH", std::nullopt},
      {"", std::nullopt},
      {"https://quelvo.test/link/?code=abcd-efgh", "ABCD-EFGH"},
      {"http://www.quelvo-mirror.test//link?code=ABCDEFGH", "ABCD-EFGH"},
      {"https://WWW.QUELVO.TEST/link?code=abcd%20efgh", "ABCD-EFGH"},
      {"https://quelvo.test/link/x?code=ABCD-EFGH", std::nullopt},
      {"https://quelvo.test/?code=ABCD-EFGH", std::nullopt},
      {"https://evil.test/link?code=ABCD-EFGH", std::nullopt},
      {"https://quelvo.test/link", std::nullopt},
      {"quelvovpn://link?code=abcd-efgh", "ABCD-EFGH"},
      {"quelvovpn://LINK/?code=abcd-efgh", "ABCD-EFGH"},
      {"quelvovpn://link/x?code=abcd-efgh", std::nullopt},
      {"ftp://quelvo.test/link?code=ABCD-EFGH", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceLinks::codeFromText(c.text), c.code) << c.text;
  EXPECT_EQ(DeviceLinks::codeFromText(std::nullopt), std::nullopt);

  // 600 characters are looked at, 601 are not.
  const std::string link = "https://quelvo.test/link?code=ABCD-EFGH&pad=";
  // The link has 44 characters, so 556 more make 600 and 557 make 601. Over the limit the whole
  // text is refused, though the code stands near its front.
  EXPECT_EQ(DeviceLinks::codeFromText(link + std::string(600 - link.size(), 'x')), "ABCD-EFGH");
  EXPECT_EQ(DeviceLinks::codeFromText(link + std::string(601 - link.size(), 'x')), std::nullopt);
  // Counted in characters: two-byte letters fill 600 characters in more than 600 bytes.
  std::string wide = link;
  while (wide.size() - link.size() < 2 * (600 - link.size())) wide += "\u00e9";
  // 556 letters after the link give 600 characters in 1156 bytes.
  EXPECT_EQ(DeviceLinks::codeFromText(wide), "ABCD-EFGH");
  EXPECT_EQ(DeviceLinks::codeFromText(wide + "x"), std::nullopt);
  EndpointConfig::resetForTest();
}

class PendingCodeTest : public SessionTest {
 protected:
  // The listener is attached after the resets, so heard holds only what the test causes. Age is
  // measured on the wall clock, hence the fixed start.
  PendingCodeTest() {
    StartupSeams::resetForTest();
    Prefs::resetForTest();
    LoginApprovalPending::resetForTest();
    clock.setWallClock(WallTime(std::chrono::milliseconds(1'800'000'000'000)));
    notices = links().code().addListener([this] { heard.push_back(links().code().value()); });
  }
  ~PendingCodeTest() override {
    // Members are destroyed in reverse order, heard before notices, so the subscription ends here,
    // before a change could reach a vector that is gone.
    notices.reset();
    LoginApprovalPending::resetForTest();
    StartupSeams::resetForTest();
  }
  DeviceLinks& links() { return DeviceLinks::instance(); }
  // Asking also removes an outdated code, while stored() just reads the preference. Call pending()
  // first to see in stored() that the removal was saved.
  std::optional<std::string> pending() { return run(links().pendingCode()); }
  std::optional<std::string> stored() {
    return Prefs::current()->getString(kDeviceLinkPendingCodeKey);
  }

  Subscription notices;
  std::vector<std::optional<std::string>> heard;
};

TEST_F(PendingCodeTest, ACodeLivesThreeHundredSecondsAndIsAnnouncedEachTimeItIsStored) {
  EXPECT_TRUE(run(links().consider("abcd efgh")));
  EXPECT_FALSE(run(links().consider("no code here")));
  run(links().setPendingCode("ABCD-EFGH"));
  EXPECT_EQ(heard,
            (std::vector<std::optional<std::string>>{"ABCD-EFGH", std::nullopt, "ABCD-EFGH"}));
  // The limit is inclusive: at 300000 ms the code is still there, at 300001 ms it is gone. Asking
  // in between does not renew it.
  clock.jumpWallClock(300000ms);
  EXPECT_EQ(pending(), "ABCD-EFGH");
  clock.jumpWallClock(1ms);
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(links().code().value(), std::nullopt);

  // A time in the future removes it too.
  run(links().setPendingCode("WXYZ-2345"));
  clock.jumpWallClock(-1ms);
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(PendingCodeTest, TheCheckAsksAtMostEvery30SecondsAndOffersEachCodeOnce) {
  int asked = 0;
  // Entries are tried in order: the first holds no code and is passed over, and ABCD-EFGH is found
  // before WXYZ-2345.
  backend->on("GET", "/login-approval/pending", [&asked](const fakes::FakeRequest&) {
    ++asked;
    return FakeResponse::success(
        {{"requests", json::array({{{"code", "not a code"}},
                                   {{"code", "https://quelvo.invalid/link?code=ABCD-EFGH"}},
                                   {{"code", "abcd-efgh"}},
                                   {{"code", "WXYZ-2345"}}})}});
  });
  // Signed out: nothing is asked.
  EXPECT_EQ(await(LoginApprovalPending::check()), std::nullopt);
  EXPECT_EQ(asked, 0);

  // The signed-out check did not start the 30 s gap, or the next one would not reach the backend.
  signIn(token("acc-1", "s1"), "refresh-1");
  EXPECT_EQ(await(LoginApprovalPending::check()), "ABCD-EFGH");
  EXPECT_EQ(pending(), "ABCD-EFGH");
  clock.advance(29s);
  // A check inside the gap does not restart it: one second later, 30 s after the first request,
  // the backend is asked again.
  EXPECT_EQ(await(LoginApprovalPending::check()), std::nullopt);
  EXPECT_EQ(asked, 1);
  // The first recognisable code was offered already: nothing, later codes are not looked at.
  clock.advance(1s);
  // Cleared so that the empty pending code below shows that the check did not store it again.
  run(links().clearPendingCode());
  EXPECT_EQ(await(LoginApprovalPending::check()), std::nullopt);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(pending(), std::nullopt);

  // A failed check waits the full gap as well.
  backend->on("GET", "/login-approval/pending", FakeResponse::refusal(500, "down"));
  clock.advance(30s);
  EXPECT_EQ(await(LoginApprovalPending::check()), std::nullopt);
  clock.advance(29s);
  EXPECT_EQ(await(LoginApprovalPending::check()), std::nullopt);
  EXPECT_EQ(backend->requests("/login-approval/pending").size(), 3u);

  LoginApprovalPending::markOffered("QRST-2345");
  backend->on("GET", "/login-approval/pending",
              FakeResponse::success({{"requests", json::array({{{"code", "QRST-2345"}}})}}));
  // Completes the 30 s since the failed check; otherwise the gap alone would give the empty
  // result, whatever markOffered did.
  clock.advance(1s);
  EXPECT_EQ(await(LoginApprovalPending::check()), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing
