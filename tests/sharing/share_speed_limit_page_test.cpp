// The share speed-limit page headless against the fake backend: an unavailable answer, the
// device cards (unnamed, unsupported with and without a recreate action), a device save that
// keeps its sheet open and renews the cards, and a save refused with 404.
#include "pages/settings/share_speed_limit_page.h"

#include "sharing/sharing_pages_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// Serves as the answer to the GET and, in the save test, to the PUT as well. Device d1 has an
// empty label and a service name, d2 has a label and an unsupported state, so the two cards take
// different paths for name and state.
json speedLimitAnswer() {
  return {{"available", true},
          {"guest", {{"speed_limit", {{"mode", "limit"}, {"download_kbps", 2500}}}}},
          {"devices",
           {{{"device_id", "d1"},
             {"service_name", "Frankfurt"},
             {"label", ""},
             {"speed_limit", {{"mode", "inherit"}}},
             {"status", {{"state", "applied"}}}},
            {{"device_id", "d2"},
             {"label", "Phone"},
             {"speed_limit", {{"mode", "limit"}, {"upload_kbps", 1000}}},
             {"status", {{"state", "unsupported"}}}}}}};
}

class ShareSpeedLimitPageTest : public SharingPagesTest {
 protected:
  // Share id 5 ends up in the request paths and service id 42 in the service_id parameter, so the
  // stubs and checks below depend on these values. A null recreate leaves the page without that
  // action.
  void openPage(std::function<void(BuildContext&)> recreate = nullptr) {
    ShareSpeedLimitPageArgs args;
    args.share.id = 5;
    args.share.granteeEmailMasked = "g***@x.test";
    args.serviceId = "42";
    args.vpnName = "Frankfurt";
    args.recreate = std::move(recreate);
    open("Share Speed Limit Page", MakeShareSpeedLimitPage(std::move(args)));
  }
};

TEST_F(ShareSpeedLimitPageTest, AnUnavailableAnswerShowsOnlyTheNote) {
  backend->on("GET", "/shares/5/speed-limit", FakeResponse::success({{"available", false}}));
  openPage();
  ASSERT_TRUE(untilKey("speed-limit-note"));
  EXPECT_EQ(tester.textOf(Key("speed-limit-note")), tr("speed_limit_unavailable"));
  EXPECT_FALSE(showsKey("speed-limit-guest-editor"));
  EXPECT_FALSE(showsKey("speed-limit-device-d1"));
  // The service id goes along as a parameter even though the path names only the share.
  EXPECT_EQ(backend->requests("/shares/5/speed-limit").at(0).param("service_id"), "42");
  // The whole list is compared, so exactly one opened event is expected, and it is reported
  // although the limit is unavailable.
  EXPECT_EQ(
      propsOf("speed_limit_opened"),
      (std::vector<json>{
          {{"scope", "share_guest"}, {"share_id", 5}, {"surface", "app"}, {"service_id", "42"}}}));
}

TEST_F(ShareSpeedLimitPageTest, DeviceCardsNameStateAndTheRecreateHint) {
  backend->on("GET", "/shares/5/speed-limit", FakeResponse::success(speedLimitAnswer()));
  openPage();  // no recreate action: a plain hint
  ASSERT_TRUE(untilKey("speed-limit-device-d1"));
  // The empty label of d1 gives the unnamed text, followed by the service name after a dot. The
  // label of d2 stands alone as "Phone".
  EXPECT_EQ(tester.textOf(Key("speed-limit-device-name-d1")),
            tr("speed_limit_device_unnamed") + " · Frankfurt");
  EXPECT_EQ(tester.textOf(Key("speed-limit-device-name-d2")), "Phone");
  EXPECT_EQ(tester.textOf(Key("speed-limit-device-state-d2")), tr("speed_limit_state_unsupported"));
  ASSERT_TRUE(showsKey("speed-limit-recreate-hint"));
  EXPECT_TRUE(showsKey("speed-limit-guest-editor"));
  // The number before the device id counts renewals of the cards: 0 after the first load, 1 after
  // a save. The save test below relies on this.
  EXPECT_TRUE(showsKey("0_d1"));

  // Static, so the lambda reaches the counter without a capture, even if the page lets go of its
  // callback after this body has ended.
  static int recreated = 0;
  // The first page must be gone before the second opens, or the wait below could find the old
  // hint, which has no action.
  navigator().popUntilFirst();
  settle();
  openPage([](BuildContext&) { ++recreated; });
  ASSERT_TRUE(untilKey("speed-limit-recreate-hint"));
  tester.tap(Key("speed-limit-recreate-hint"));
  settle();
  EXPECT_FALSE(showsKey("speed-limit-device-sheet")) << "the hint acts, not its card";
  EXPECT_EQ(recreated, 1);
}

TEST_F(ShareSpeedLimitPageTest, ADeviceSaveKeepsTheSheetOpenAndRenewsTheCards) {
  backend->on("GET", "/shares/5/speed-limit", FakeResponse::success(speedLimitAnswer()));
  // The PUT answers with the same data as the GET, so the card texts cannot show that the save was
  // taken up. The changed key can.
  backend->on("PUT", "/shares/5/devices/d1/speed-limit", FakeResponse::success(speedLimitAnswer()));
  openPage();
  ASSERT_TRUE(untilKey("0_d1"));
  tester.tap(Key("speed-limit-device-d1"));
  ASSERT_TRUE(untilKey("speed-limit-device-sheet"));
  settle();  // the sheet has risen
  tester.tap(Key("speed-limit-device-mode-unlimited"));
  settle();
  tester.tap(Key("speed-limit-device-save"));
  // 1_d1 replaces 0_d1 once the save's answer is in, while the sheet above the cards stays open.
  ASSERT_TRUE(untilKey("1_d1"));
  EXPECT_FALSE(showsKey("0_d1"));
  EXPECT_TRUE(showsKey("speed-limit-device-sheet"));
  const auto puts = backend->requests("PUT", "/shares/5/devices/d1/speed-limit");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(bodyOf(puts[0]).value("mode", ""), "unlimited");
  EXPECT_EQ(puts[0].param("service_id"), "42");
}

TEST_F(ShareSpeedLimitPageTest, ASaveOfAShareThatIsGoneReportsItsText) {
  backend->on("GET", "/shares/5/speed-limit", FakeResponse::success(speedLimitAnswer()));
  // The page goes by the status: 404 becomes its own translated text on screen and not_found in
  // the event. The reply's word "gone" is not what the user sees.
  backend->on("PUT", "/shares/5/speed-limit", FakeResponse::refusal(404, "gone"));
  openPage();
  ASSERT_TRUE(untilKey("speed-limit-guest-editor"));
  // The loaded guest limit is 2500 kbps, so choosing unlimited is a real change before the save.
  tester.tap(Key("speed-limit-guest-mode-unlimited"));
  settle();
  tester.tap(Key("speed-limit-guest-save"));
  ASSERT_TRUE(untilKey("speed-limit-guest-error"));
  EXPECT_EQ(tester.textOf(Key("speed-limit-guest-error")), tr("speed_limit_share_gone"));
  // A refused save is reported too, once, with the chosen mode, ok set to false and the error
  // name.
  EXPECT_EQ(propsOf("speed_limit_submitted"), (std::vector<json>{{{"scope", "share_guest"},
                                                                  {"share_id", 5},
                                                                  {"service_id", "42"},
                                                                  {"mode", "unlimited"},
                                                                  {"ok", false},
                                                                  {"error", "not_found"}}}));
}

}  // namespace
}  // namespace quelvo::testing
