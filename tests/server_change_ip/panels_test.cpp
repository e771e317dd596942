// The server settings panels: the tier badges, the guest banner with a received speed limit, the
// share row, and the share load read once at the page's start (a failed read keeps what it showed).
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "pages/settings/server_settings_panels.h"
#include "pages/settings/sharing_page.h"
#include "server_settings/server_settings_fixture.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/text.h"
#include "widgets/vpn_tier_badge.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

// Opens the settings page for services that differ in a few fields and looks for the panels by
// widget key. The panel seams and the page registry are global, so the fixture resets both around
// each test. Within a test, a seam, a route or a backend reply is changed first and the page is
// then opened anew, so one test can compare several situations. The share load test also counts
// requests and token refreshes.
class PanelsTest : public ServerSettingsTest {
 protected:
  PanelsTest() {
    ServerSettingsPanelSeams::resetForTest();
    PageRegistry::resetForTest();
  }
  // Hides nothing behind the new page: an earlier settings page left on the navigator could
  // satisfy a check by key that is meant for this one. settle() lets the pop finish before the
  // push.
  void open(ActiveServicePtr service) {
    navigatorOf(*home)->popUntilFirst();  // one settings page at a time
    settle();
    openPage(std::move(service));
  }
  ~PanelsTest() override {
    // The page is unmounted before the seams and routes it may use are reset.
    tester.pumpWidget(SizedBox(0, 0));
    ServerSettingsPanelSeams::resetForTest();
    PageRegistry::resetForTest();
  }
};

TEST_F(PanelsTest, OnlyExternalAndSharedServicesCarryATierBadge) {
  open(serverService("7"));
  EXPECT_FALSE(shows("vpn-tier-badge-SHARED"));
  EXPECT_FALSE(shows("vpn-tier-badge-EXTERNAL"));
  EXPECT_FALSE(shows("server-settings-shared-badge"));

  // Access and tier disagree here on purpose: external access decides the badge even though the
  // tier says shared.
  open(serverService("8", [](auto& f) {
    f.access = "external";
    f.vpnTier = "shared";
  }));
  EXPECT_TRUE(shows("server-settings-external-badge"));
  EXPECT_TRUE(shows("vpn-tier-badge-EXTERNAL")) << "whatever the tier";
  // No tier is set this time, so access alone has to yield a look, and it takes its color from the
  // personal group.
  const auto external =
      VpnTierBadge::lookFor(*serverService("8", [](auto& f) { f.access = "external"; }));
  ASSERT_TRUE(external);
  EXPECT_EQ(external->color, vpnKindLook(VpnGroupKind::personal).color);

  open(serverService("9", [](auto& f) { f.vpnTier = "shared"; }));
  EXPECT_TRUE(shows("server-settings-shared-badge"));
  EXPECT_TRUE(shows("vpn-tier-badge-SHARED"));
  EXPECT_TRUE(tester.exists(byText(tr("vpn_group_shared_hint"))));
  EXPECT_FALSE(shows("open-share-vpn"));
}

TEST_F(PanelsTest, AGuestSeesWhoseVpnItIsTheLimitOnItAndTheWayToTheSharingPage) {
  auto guest = [](auto& f) {
    f.access = "guest";
    f.sharedBy = "Anna";
    f.shareId = 41;
  };
  // Without a replaced seam there is no limit to show, so the guest sees the hint but no limit
  // line. A guest gets no share row either.
  open(serverService("9", guest));
  EXPECT_TRUE(tester.exists(byText(tr("shared_service_settings_hint", {{"owner", "Anna"}}))));
  EXPECT_FALSE(shows("guest-speed-limit"));
  EXPECT_FALSE(shows("open-share-vpn"));

  // Answers for share 41 and service "9" together. The values are in kbit/s and shown in Mbit/s:
  // 20000 becomes 20 and 5000 becomes 5.
  serverSettingsPanelSeams().incomingSpeedLimit.replace(
      [](int64_t shareId, std::string serviceId) -> std::optional<SpeedLimitValue> {
        if (shareId != 41 || serviceId != "9") return std::nullopt;
        return SpeedLimitValue{.downloadKbps = 20000, .uploadKbps = 5000};
      });
  open(serverService("9", guest));
  EXPECT_TRUE(shows("guest-speed-limit"));
  EXPECT_TRUE(
      tester.exists(byText(tr("speed_limit_owner_limited", {{"value", "↓ 20 · ↑ 5 Mbit/s"}}))));
  // The share id is still 41 and only the service id differs, which shows that the page asks with
  // both.
  open(serverService("10", guest));
  EXPECT_FALSE(shows("guest-speed-limit")) << "a limit on another service of the share";

  pages().remove(kSharingPageRoute);
  open(serverService("9", guest));
  EXPECT_FALSE(shows("guest-open-sharing")) << "no way to a sharing page that is not there";
  // A stub page is enough, as the test checks the route on top. It is registered before the page
  // is opened again, so that the button appears.
  pages().add<SharingPageArgs>(kSharingPageRoute,
                               [](const SharingPageArgs&) { return Widget(SizedBox(10, 10)); });
  open(serverService("10", guest));
  tester.tap(Key("guest-open-sharing"));
  settle();
  EXPECT_EQ(topRoute(), kSharingPageRoute);
}

TEST_F(PanelsTest, TheShareRowOpensTheSharePageOfTheService) {
  // Static, so the builder below can write to it without a capture, and it still exists while the
  // registry holds that builder after the test body ends.
  static std::string shared;
  pages().remove(kShareVpnPageRoute);
  open(serverService("7"));
  EXPECT_FALSE(shows("open-share-vpn")) << "no row without the share page";
  pages().add<ShareVpnPageArgs>(kShareVpnPageRoute, [](const ShareVpnPageArgs& args) {
    shared = args.service->id;
    return SizedBox({.key = Key("stub-share-vpn"), .width = 10, .height = 10});
  });
  open(serverService("7"));
  tester.tap(Key("open-share-vpn"));
  settle();
  EXPECT_EQ(topRoute(), kShareVpnPageRoute);
  EXPECT_EQ(shared, "7");
}

// Stands in for the real card and prints the count it is given, so the test can read which load
// the page currently shows.
Widget loadCard(ShareLoad load, std::function<void()>) {
  return Text("guests " + std::to_string(load.guests), {.key = Key("stub-share-load")});
}

TEST_F(PanelsTest, TheShareLoadIsReadOnceAndAFailedReadKeepsTheShownValue) {
  serverSettingsPanelSeams().shareLoadCard.replace(loadCard);
  int refreshes = 0;
  // Reports success without contacting the backend, so the refused read is repeated and refused
  // again.
  MyAPI::hooks().session.refreshToken =
      [&refreshes](std::function<bool()>) -> Task<RefreshOutcome> {
    ++refreshes;
    co_return RefreshOutcome{.success = true};
  };
  backend->on("GET", "/services/{id}/load", FakeResponse::refusal(401, "expired"));
  auto withLoad = [](auto& f) { f.shareLoad = ShareLoad{.guests = 2}; };
  open(serverService("7", withLoad));
  // Two requests make up one read: the first attempt and its repeat after the refresh. A second
  // read would raise the number of refreshes above one.
  ASSERT_TRUE(until([&] { return backend->requests("GET", "/services/7/load").size() == 2; }));
  drain();  // the refused reads must change nothing, however long we wait
  EXPECT_EQ(refreshes, 1);
  // The value that came with the service remains, since the failed read brought no replacement.
  EXPECT_EQ(textOf("stub-share-load"), "guests 2");

  backend->on("GET", "/services/{id}/load", FakeResponse::success({{"guests", 5}}));
  open(serverService("7", withLoad));
  // The page starts again from 2, so seeing 5 proves that a successful read replaces the value.
  ASSERT_TRUE(until([&] { return textOf("stub-share-load") == "guests 5"; }));

  // A guest's page neither shows nor reads one.
  backend->clearRequests();
  // The load is set although the service is a guest's, so an absent card is due to the access and
  // not to missing data.
  open(serverService("8", [](auto& f) {
    f.access = "guest";
    f.shareLoad = ShareLoad{.guests = 2};
  }));
  drain();  // a guest's page must read no load, however long we wait
  EXPECT_FALSE(shows("stub-share-load"));
  EXPECT_TRUE(backend->requests("GET", "/services/8/load").empty());
}

}  // namespace
}  // namespace quelvo::testing
