// The blocked sites page, the blocked-site banner and the split routing card in a 400 x 720
// window: saves blocked_sites.png (with events), blocked_sites_unavailable.png,
// blocked_site_banner.png (the banner over a page) and location_split_card.png (with a scheme) in
// the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "pages/settings/blocked_site_notice.h"
#include "pages/settings/blocked_sites_page.h"
#include "pages/split/location_split_section.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "support/screen_shots.h"
#include "widgets/others/primary_background.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/split/shared_split_notice.h"

namespace quelvo {
namespace {

using nlohmann::json;

// Passed to shoot() by both tests that picture cards. Each takes the number shoot() returns and
// demands a minimum, so a change of the card's fill in the theme has to be repeated here.
constexpr uint32_t kCardFill = 0xFF162238;
constexpr uint32_t kBannerFill = 0xFF2A141B;

// Builds one event for the fakes. The age is taken off the current time instead of fixing a date,
// so an event of 12 minutes is still 12 minutes old whenever the test runs.
BlockedSite event(int64_t seq, const char* host, const char* rule, bool page, int64_t count,
                  std::chrono::minutes age) {
  BlockedSite s;
  s.seq = seq;
  s.host = host;
  s.rule = rule;
  s.page = page;
  s.count = count;
  s.at = std::chrono::system_clock::now() - age;
  return s;
}

// The list runs from newest to oldest: seq 3, 2, 1 with ages of 0 minutes, 12 minutes and 60 * 30
// = 1800 minutes, which is 30 hours. The rows differ on purpose in what they exercise: the second
// is a page with a count of 4, and the third has a rule equal to its host.
Task<std::vector<BlockedSite>> threeEvents() {
  co_return std::vector<BlockedSite>{
      event(3, "ads.example.com", "Ads and trackers", false, 1, std::chrono::minutes(0)),
      event(2, "tracker.example.net", "Ads and trackers", true, 4, std::chrono::minutes(12)),
      event(1, "pixel.example.org", "pixel.example.org", false, 1, std::chrono::minutes(60 * 30))};
}

// Gives the unavailable page no rows, so nothing from threeEvents can end up in its picture.
Task<std::vector<BlockedSite>> noEvents() { co_return std::vector<BlockedSite>{}; }

// The tests change process-wide state: the seams, the preferences, MyAPI and an environment
// variable. The fixture clears or restores it around each test so that their order does not
// matter.
class BlockedSitesScreens : public testing::ScreenTest {
 protected:
  // The resets come before the base SetUp, so whatever the base builds starts from cleared state.
  void SetUp() override {
    BlockedNoticeSeams::resetForTest();
    Prefs::resetForTest();
    MyAPI::resetForTest();
    // Copied into a string because the pointer from getenv may stop being valid once a test calls
    // setenv.
    if (const char* s = std::getenv("QUELVOVPN_SOCKET")) savedSocket = s;
    ScreenTest::SetUp();
  }
  // The open pages are left first, while the seams still hold the test's fakes. Resetting the
  // seams earlier would change them under a live page. Without a window there is no page to leave.
  void TearDown() override {
    if (win) backToFirst();
    ScreenTest::TearDown();
    // A variable that was absent has to be removed again, since an empty value is not the same as
    // no value.
    if (savedSocket) {
      setenv("QUELVOVPN_SOCKET", savedSocket->c_str(), 1);
    } else {
      unsetenv("QUELVOVPN_SOCKET");
    }
    BlockedNoticeSeams::resetForTest();
    MyAPI::resetForTest();
  }
  // Empty when the variable was not set before the test.
  std::optional<std::string> savedSocket;
};

TEST_F(BlockedSitesScreens, SavesThePageWithEventsAndUnavailable) {
  // Both seams are set before open(), so the page already finds them on its first build.
  blockedNoticeSeams().availability.setValue("available");
  blockedNoticeSeams().fetch.replace(&threeEvents);
  open("/blocked", MakeBlockedSitesPage([] {}));
  ASSERT_TRUE(settleOn("blocked-sites-list"));
  ASSERT_NE(driver->find("blocked-sites-list"), nullptr);
  EXPECT_NE(driver->find("blocked-sites-clear"), nullptr);
  EXPECT_GT(shoot("blocked_sites.png", kCardFill, 3), 0.02);
  // Leaves the first page before the seams change, so the second half tests a newly built page and
  // not one that switches state.
  backToFirst();

  blockedNoticeSeams().availability.setValue("unavailable");
  blockedNoticeSeams().fetch.replace(&noEvents);
  // No daemon listens on this socket: the page turns to the unavailable text.
  setenv("QUELVOVPN_SOCKET", "/nonexistent/quelvo-blocked.sock", 1);
  open("/unavailable", MakeBlockedSitesPage([] {}));
  // The unavailable text appears only after the page has tried the socket, so the main loop runs
  // until its key exists, for at most 5 seconds.
  ASSERT_TRUE(runMainLoopUntil([&] { return driver->find("blocked-sites-unavailable") != nullptr; },
                               std::chrono::seconds(5)));
  // The clear button must be gone too: with no events to show there is nothing to clear.
  ASSERT_TRUE(settleWithout("blocked-sites-clear"));
  EXPECT_EQ(driver->find("blocked-sites-clear"), nullptr);
  EXPECT_GT(shoot("blocked_sites_unavailable.png", kCardFill, 3), 0.01);
}

TEST_F(BlockedSitesScreens, SavesTheBannerOverAPage) {
  blockedNoticeSeams().availability.setValue("available");
  blockedNoticeSeams().fetch.replace(&threeEvents);
  // Children of a Stack paint in order, so the banner has to follow the page to lie over it. The
  // heightFactor of 1.0 keeps the Align as tall as the banner instead of letting it stretch.
  open("/banner",
       Stack({PositionedFill(MakeBlockedSitesPage([] {})),
              Positioned({.left = 12,
                          .top = 12,
                          .right = 12,
                          .child = Align({.alignment = Alignment::topCenter(),
                                          .heightFactor = 1.0,
                                          .child = BlockedSiteBanner(
                                              {.site = event(4, "ads.example.com", "Ads", false, 1,
                                                             std::chrono::minutes(0)),
                                               .onOpen = [] {},
                                               .onClose = [] {}})})})},
             {.fit = StackFit::expand}));
  // The key ends in the seq of the event, here 4, a number that threeEvents does not use.
  ASSERT_TRUE(settleOn("blocked-site-banner-4"));
  ASSERT_NE(driver->find("blocked-site-banner-4"), nullptr);
  // The banner names the blocked site over the page.
  EXPECT_TRUE(driver->shows("ads.example.com", "blocked-site-banner-4"))
      << driver->textUnder("blocked-site-banner-4");
  EXPECT_GT(shoot("blocked_site_banner.png", kBannerFill, 3), 0.01);
}

TEST_F(BlockedSitesScreens, SavesTheSplitCardWithItsSchemeAndTheSharedNotice) {
  auto backend = fakes::FakeBackend::started();
  const std::string base = backend->apiBase();
  // The lambda holds its own copy of the address, so the hook does not depend on the local string.
  MyAPI::hooks().endpoint.currentBase = [base] { return base; };
  fakes::JwtClaims c;
  // The claim is in whole seconds since the epoch. One hour ahead keeps the token unexpired for
  // the whole test.
  c.exp = std::chrono::duration_cast<std::chrono::seconds>(
              (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
              .count();
  c.clientId = "acc-1";
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
  // One rule for each kind of destination: direct, block and another location by its id. The ids
  // 1485 and 1486 must match the services below, and only country:RU is named by the presets
  // answer.
  backend->on(
      "GET", "/split-tunneling",
      fakes::FakeResponse::success(
          {{"revision", 3},
           {"entry_service_id", "1485"},
           {"others", "1486"},
           {"rules", json::array({{{"preset_id", "country:RU"}, {"destination", "direct"}},
                                  {{"preset_id", "custom:ads"}, {"destination", "block"}},
                                  {{"preset_id", "custom:x"}, {"destination", "1486"}}})}}));
  backend->on("GET", "/split-tunneling/presets",
              fakes::FakeResponse::success(
                  json::array({{{"id", "country:RU"}, {"name", "Russia"}, {"network_count", 9}}})));
  const json services = json::array({{{"id", "1485"},
                                      {"location", "Amsterdam"},
                                      {"flag", "nl"},
                                      {"split_tunneling", true},
                                      {"city_names", {{"en", "Amsterdam"}}},
                                      {"country_names", {{"en", "Netherlands"}}}},
                                     {{"id", "1486"},
                                      {"location", "Frankfurt"},
                                      {"flag", "de"},
                                      {"city_names", {{"en", "Frankfurt"}}},
                                      {"country_names", {{"en", "Germany"}}}}});
  backend->on("GET", "/services/active",
              fakes::FakeResponse::json(200, {{"status", "success"}, {"data", services}}));
  // The first service, Amsterdam, is the entry. Its JSON goes through text because fromJson takes
  // a RecordJson and not the plain json type used here.
  auto entry = std::make_shared<const ActiveService>(
      ActiveService::fromJson(RecordJson::parse(services[0].dump())));
  open("/card", SplitTheme(PrimaryBackground(Padding(
                    EdgeInsets::symmetric(12, 60),
                    Column({MakeLocationSplitSection({.service = entry}),
                            SharedSplitNotice({.owner = std::string("anna@example.com")})},
                           {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 16})))));
  // The scheme depends on the backend's answers, so it is awaited before the picture is taken; the
  // notice needs no such wait but has to settle.
  ASSERT_TRUE(runMainLoopUntil([&] { return driver->find("split-scheme-lines") != nullptr; },
                               std::chrono::seconds(5)));
  ASSERT_TRUE(settleOn("shared-split-notice"));
  EXPECT_NE(driver->find("shared-split-notice"), nullptr);
  EXPECT_GT(shoot("location_split_card.png", kCardFill, 3), 0.02);
  // The backend is a local and stops when this body returns, which is before TearDown. The page
  // and the endpoint hook are therefore dropped here, while the server still answers.
  backToFirst();
  MyAPI::resetForTest();
}

}  // namespace
}  // namespace quelvo
