// The community card on a free tunnel: its weekly and 30-day rules over the stored times, nothing
// written without a connected free tunnel of its own, and the invite link copied only when it
// is one of the site's own https "/r/" links.
#include "widgets/free/free_community_card.h"

#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "home/home_harness.h"
#include "localization/translations.h"
#include "services/my_api/endpoint_config.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
constexpr int64_t kFreeCommunityDayMs = 86'400'000;

class FreeCommunity : public HomeHarness {
 protected:
  FreeCommunity() {
    MyVPN::resetForTest();
    MyVPN::state().activeServiceId = "free:1";
    daemon->setTunnel("connected", "kestrix", "free:1");
    owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
    prefs = await(Prefs::instance());
  }
  ~FreeCommunity() override {
    tester.pumpWidget(SizedBox(0, 0));
    MyVPN::resetForTest();
  }
  int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               scheduler().wallNow().time_since_epoch())
        .count();
  }
  std::string dismissKey() { return kFreeCommunityDismissPrefix + owner; }
  std::string shownKey() { return dismissKey() + kFreeCommunityShownSuffix; }
  // Mounts a fresh card and waits until its check has run.
  bool shows(const std::string& id = "free:1") {
    tester.pumpWidget(SizedBox(0, 0));
    tester.pumpWidget(SnackBarHost(MakeFreeCommunityCard(id)));
    EXPECT_TRUE(until([&] { return ended() == 1; }));
    return tester.exists(Key("free-community"));
  }
  int ended() {
    return tester.stateOf<FreeCommunityCardState>(byType<FreeCommunityCard>())._stepsEnded;
  }
  // Taps an action of the shown card and waits until its step has ended.
  void act(const char* key) {
    const int before = ended();
    tester.tap(Key(key));
    EXPECT_TRUE(until([&] { return ended() == before + 1; }));
  }
  std::string owner;
  Prefs* prefs = nullptr;
  fake::FakePlatform platform;
};

TEST_F(FreeCommunity, ShowsAtMostOnceAWeekAndNotWithinThirtyDaysOfADismissal) {
  struct Case {
    const char* name;
    int64_t dismissedDaysAgo;  // the stored end is 30 days after it
    int64_t shownAgoMs;
    bool shows;
  };
  const Case cases[] = {
      {"dismissed 30 days ago, shown 8 days ago", 30, 8 * kFreeCommunityDayMs, true},
      {"dismissed 29 days ago", 29, 8 * kFreeCommunityDayMs, false},
      {"shown 6 d 23 h ago", 40, 7 * kFreeCommunityDayMs - 3'600'000, false},
      {"shown exactly 7 days ago", 40, 7 * kFreeCommunityDayMs, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t now = nowMs();
    await(prefs->setInt(dismissKey(),
                        now - c.dismissedDaysAgo * kFreeCommunityDayMs + 30 * kFreeCommunityDayMs));
    await(prefs->setInt(shownKey(), now - c.shownAgoMs));
    EXPECT_EQ(shows(), c.shows);
    EXPECT_EQ(prefs->getInt(shownKey()), c.shows ? now : now - c.shownAgoMs);
  }
}

TEST_F(FreeCommunity, AnotherServicesTunnelWritesNothingAndADismissalHidesForThirtyDays) {
  EXPECT_FALSE(shows("free:2"));  // the engine runs another service
  EXPECT_FALSE(prefs->getInt(shownKey()));

  ASSERT_TRUE(shows());
  act("free-community-dismiss");
  EXPECT_FALSE(tester.exists(Key("free-community")));
  EXPECT_EQ(prefs->getInt(dismissKey()), nowMs() + kFreeCommunityDismissMs);
}

TEST_F(FreeCommunity, OnlyTheSitesOwnInviteLinkIsCopied) {
  const std::string host = EndpointConfig::current().siteHosts().at(0);
  const std::string good = "https://" + host + "/r/ABC123";
  for (const std::string& bad :
       {std::string("https://evil.example/r/ABC"), "https://user@" + host + "/r/ABC",
        "http://" + host + "/r/ABC", "https://" + host + "/x/ABC", std::string("")})
    EXPECT_FALSE(freeCommunityInviteLinkAllowed(bad)) << bad;
  EXPECT_TRUE(freeCommunityInviteLinkAllowed(good));

  ASSERT_TRUE(shows());
  backend->on("GET", "/referral",
              FakeResponse::success({{"code", "ABC123"}, {"link", "https://evil.example/r/A"}}));
  act("free-community-invite");
  EXPECT_FALSE(platform.clipboard->text);
  backend->on("GET", "/referral", FakeResponse::success({{"code", "ABC123"}, {"link", good}}));
  act("free-community-invite");
  EXPECT_EQ(platform.clipboard->text, std::optional<std::string>(good));
  ASSERT_TRUE(notice());
  EXPECT_EQ(notice()->message, tr("free_community_link_copied"));
}

}  // namespace
}  // namespace quelvo::testing
