// The Happ connect page: which service it chooses, its paywall and error card, superseded loads,
// rotation, unlinking, copy and import (with the scheme check), the x2 switch, the upgrade
// checkout and the settings hub's entry.
#include <gtest/gtest.h>

#include "happ_page_fixture.h"
#include "models/account_info_model.h"
#include "services/my_api/my_api.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Each row names the services, an optional id handed to the page, the id it must select and the
// ids it must offer, in order. One loop then drives the same page through every row.
TEST_F(HappPageTest, ChoosesTheInputIdElseTheFirstPaidServiceElseTheFirst) {
  struct Case {
    const char* name;
    json services;
    std::optional<std::string> input;
    std::string chosen;
    std::vector<std::string> offered;
  };
  const json free = happService("free:1", {{"vpn_tier", "free"}, {"service_tier", "free"}});
  // External and pair-entry services are left out when something else can be offered. A lone
  // external one stays, or the page would have nothing to select.
  const json external = happService("20", {{"access", "external"}});
  const json pairEntry = happService("21", {{"is_ru_auto_pair_entry", true}});
  // An input id counts only if it is listed: "999" is not, so the choice falls to "12", the first
  // paid service, although "free:1" stands before it. With "13" listed, the input beats the
  // earlier "12". A trial id such as "nopay:1" is selected when it is alone.
  const Case cases[] = {
      {"unknown input",
       json::array({free, happService("12"), happService("13")}),
       std::string("999"),
       "12",
       {"free:1", "12", "13"}},
      {"listed input",
       json::array({happService("12"), happService("13")}),
       std::string("13"),
       "13",
       {"12", "13"}},
      {"free and paid",
       json::array({free, happService("12")}),
       std::nullopt,
       "12",
       {"free:1", "12"}},
      {"lone external kept", json::array({external}), std::nullopt, "20", {"20"}},
      {"external and pair entry dropped",
       json::array({external, pairEntry, happService("12")}),
       std::nullopt,
       "12",
       {"12"}},
      {"trial only", json::array({happService("nopay:1")}), std::nullopt, "nopay:1", {"nopay:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services(c.services);
    // The handler builds its answer from the id in the path, so one registration serves whichever
    // service the page picks, and a wrong pick shows up in the checks below rather than as a
    // missing answer.
    backend->on("GET", kLinkPath, [](const fakes::FakeRequest& r) {
      return FakeResponse::success(happLink(r.pathParam("id").value_or(""), "l"));
    });
    // Requests pile up across the rows, and "12" is the chosen id in three of them. Without
    // clearing, the count of exactly one link request would fail from the second such row on.
    backend->clearRequests();
    openPage(c.input);
    EXPECT_EQ(state().selectedServiceId(), c.chosen);
    std::vector<std::string> offered;
    for (const auto& s : state().services()) offered.push_back(s->id);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(linkRequests(c.chosen), 1u);
    // The selector depends on what is offered, not on what the backend listed: in the row with an
    // external and a pair-entry service three are listed, one is offered, and no selector appears.
    EXPECT_EQ(shows("happ-service-selector"), c.offered.size() > 1);
    // Popping the page makes the next row start from a new one, with no selection carried over
    // from this row.
    MyNavigator::pop(*home);
    settle();
  }
}

TEST_F(HappPageTest, NoServicesShowThePaywallWithoutALinkRequest) {
  services(json::array());
  openPage();
  EXPECT_TRUE(shows("happ-free-paywall-card"));
  EXPECT_FALSE(shows("happ-feedback-banner"));
  // With no service there is no id to build a link path from, so the check looks for the path
  // fragment in every recorded request instead of asking for one particular path.
  for (const auto& r : backend->requests()) EXPECT_EQ(r.path.find("/sub-link"), std::string::npos);

  tapAndSettle("happ-free-upgrade-button");
  // The checkout opens asynchronously after the tap, so its record has to be waited for. ASSERT
  // stops the test here, because the lines below index the first entry.
  ASSERT_TRUE(until([] { return !checkouts().empty(); }));
  EXPECT_EQ(checkouts()[0].source, "happ_free_paywall");
  // The paywall sells a plain paid plan, so its URL carries no multi_route parameter, unlike the
  // URL of the x2 upgrade card.
  EXPECT_EQ(checkouts()[0].url.find("multi_route"), std::string::npos);
}

// Two separate conditions lead to the paywall: the refusal code sub_link_paid_only, even for the
// paid service "12", and a free service, even when the refusal is an ordinary 500. The third row
// meets neither, so it gets the error card.
TEST_F(HappPageTest, PaidOnlyOrAFreeServiceGivesThePaywallOtherFailuresTheErrorCard) {
  struct Case {
    const char* name;
    json service;
    FakeResponse answer;
    bool paywall;
  };
  const Case cases[] = {
      {"paid only", happService("12"),
       FakeResponse::refusal(403, "Happ is for paid VPNs", "sub_link_paid_only"), true},
      {"free service", happService("free:1", {{"vpn_tier", "free"}}),
       FakeResponse::refusal(500, "Server error"), true},
      {"server error", happService("12"), FakeResponse::refusal(500, "The server is down"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services(json::array({c.service}));
    backend->on("GET", kLinkPath, c.answer);
    openPage();
    EXPECT_EQ(shows("happ-free-paywall-card"), c.paywall);
    EXPECT_EQ(shows("happ-error-card"), !c.paywall);
    // The banner goes with the error card alone. The paywall is an offer, not a failure, so no
    // error text may appear beside it.
    EXPECT_EQ(shows("happ-feedback-banner"), !c.paywall);
    if (!c.paywall) {
      // The backend's own message is shown both in the card and in the banner, and the status is
      // marked as an error.
      EXPECT_EQ(tester.textOf(Key("happ-error-text")), "The server is down");
      EXPECT_EQ(banner(), "The server is down");
      EXPECT_TRUE(state().statusIsError());
      // Retry loads again and shows the link once the backend answers.
      linkFor("12", happLink("12", "after-retry"));
      tapAndSettle("happ-retry-button");
      // The hero card replaces the error card only after the new answer arrives, so the test waits
      // for it before checking that the old banner is gone too.
      ASSERT_TRUE(until([&] { return shows("happ-hero-card"); }));
      EXPECT_FALSE(shows("happ-feedback-banner"));
      EXPECT_EQ(shownUrl(), "https://sub.example/after-retry");
    }
    MyNavigator::pop(*home);
    settle();
  }
}

TEST_F(HappPageTest, ServicesThatCannotBeReadFallBackToTheCachedList) {
  // The cache is filled before the page opens and the save is waited for. Id "31" exists nowhere
  // but in the cache, so selecting it proves that the list came from there once the backend
  // refused with a 500.
  Task<void> saving = ActiveServicesCacheService::save(
      {std::make_shared<const ActiveService>(ActiveService::fromJson(happService("31")))});
  ASSERT_TRUE(until([&] { return saving.done(); }));
  backend->on("GET", "/services/active", FakeResponse::refusal(500, "down"));
  linkFor("31", happLink("31", "cached"));
  openPage();
  EXPECT_EQ(state().selectedServiceId(), "31");
  EXPECT_EQ(shownUrl(), "https://sub.example/cached");
}

TEST_F(HappPageTest, ASecondTapOnTheSelectedPillWhileItLoadsDropsTheFirstResult) {
  services(json::array({happService("12"), happService("13")}));
  // The first answer takes 600 ms and the second comes at once, so the answers arrive in the
  // reverse order of their requests. A page that took whichever answer came last would end up
  // showing "first".
  backend->onSequence("GET", "/services/12/sub-link",
                      {FakeResponse::success(happLink("12", "first")).after(600ms),
                       FakeResponse::success(happLink("12", "second"))});
  pushPage();
  // The tap must fall between the first request and its answer. Waiting for the request and then
  // asserting the loading state pins down that moment.
  ASSERT_TRUE(until([&] { return linkRequests("12") == 1; }));
  ASSERT_TRUE(state().loading());
  tester.tap(Key("happ-service-pill-12"));
  tester.pump();
  ASSERT_TRUE(until([&] { return shownUrl() == "https://sub.example/second"; }));
  drain();  // the first answer arrives meanwhile
  // This repeated check is the one that matters: it runs after the late first answer has arrived
  // and shows that it did not overwrite the newer link.
  EXPECT_EQ(shownUrl(), "https://sub.example/second");
  // Two requests show that the tap started a load of its own instead of waiting for the one under
  // way.
  EXPECT_EQ(linkRequests("12"), 2u);

  // A tap on the selected pill while nothing loads does nothing; another pill loads its link.
  tester.tap(Key("happ-service-pill-12"));
  tester.pump();
  EXPECT_FALSE(state().loading());
  // The count staying at two shows that the idle tap sent nothing, so the selected pill acts as a
  // reload only while a load is running.
  EXPECT_EQ(linkRequests("12"), 2u);
  linkFor("13", happLink("13", "thirteen"));
  tester.tap(Key("happ-service-pill-13"));
  ASSERT_TRUE(until([&] { return shownUrl() == "https://sub.example/thirteen"; }));
  EXPECT_EQ(state().selectedServiceId(), "13");
}

TEST_F(HappPageTest, RotationAsksFirstAndReplacesTheLinkOrKeepsItOnFailure) {
  services(json::array({happService("12")}));
  linkFor("12", happLink("12", "v1"));
  openPage();
  backend->on("POST", "/services/12/sub-link/rotate",
              FakeResponse::refusal(500, "Rotation failed"));
  // The button opens a confirmation dialog first. Cancelling it must leave the backend untouched,
  // which the empty request list confirms.
  tapAndSettle("happ-rotate-link-button");
  tapAndSettle(kConfirmDialogCancelKey);
  EXPECT_TRUE(backend->requests("POST", "/services/12/sub-link/rotate").empty());

  tapAndSettle("happ-rotate-link-button");
  tapAndSettle("happ-rotate-confirm-button");
  // The banner is the sign that the refusal has been handled. Checking the link earlier would pass
  // even if the failure later wiped it.
  ASSERT_TRUE(until([&] { return !banner().empty(); }));
  EXPECT_EQ(banner(), "Rotation failed");
  EXPECT_TRUE(state().statusIsError());
  // The link from before the attempt must survive, since the page still needs a link to show and
  // copy after a refused rotation.
  EXPECT_EQ(shownUrl(), "https://sub.example/v1");

  // The new registration takes the place of the refusal, so the same two taps now succeed and the
  // test covers recovery on the same open page.
  backend->on("POST", "/services/12/sub-link/rotate", FakeResponse::success(happLink("12", "v2")));
  tapAndSettle("happ-rotate-link-button");
  tapAndSettle("happ-rotate-confirm-button");
  ASSERT_TRUE(until([&] { return shownUrl() == "https://sub.example/v2"; }));
  EXPECT_EQ(banner(), tr("happ_rotate_success"));
  EXPECT_FALSE(state().statusIsError());
}

TEST_F(HappPageTest, AnAccountChangeDuringARotationDropsItsResultAndReloadsForTheNewAccount) {
  services(json::array({happService("12")}));
  linkFor("12", happLink("12", "old-account"));
  openPage();
  // The 600 ms delay leaves room to change the account while the rotation is still waiting for its
  // answer.
  backend->on("POST", "/services/12/sub-link/rotate",
              FakeResponse::success(happLink("12", "rotated")).after(600ms));
  tapAndSettle("happ-rotate-link-button");
  tapAndSettle("happ-rotate-confirm-button");
  // The account may change only after the rotation request has gone out. Otherwise the test would
  // cover a rotation that never started.
  ASSERT_TRUE(
      until([&] { return !backend->requests("POST", "/services/12/sub-link/rotate").empty(); }));

  // The new account's services and link are registered before signing in, because the change of
  // account itself makes the page reload and ask for them.
  services(json::array({happService("44")}));
  linkFor("44", happLink("44", "new-account"));
  signInAs("C-2002", "other@quelvovpn.test");
  ASSERT_TRUE(until([&] { return shownUrl() == "https://sub.example/new-account"; }));
  drain();  // the rotation's answer arrives meanwhile
  EXPECT_EQ(shownUrl(), "https://sub.example/new-account");
  EXPECT_EQ(state().selectedServiceId(), "44");
  // The dropped rotation must leave no message either: a success banner would speak of a link that
  // belongs to the previous account.
  EXPECT_EQ(banner(), "");
  // Dropping the result must still end the rotating state, or the page would stay busy with an
  // operation whose answer no longer counts.
  EXPECT_FALSE(state().rotating());
}

// The link reports one used slot but lists two devices. Removing both would count 1, 0, -1 with
// plain subtraction, so the counter has to stop at zero.
TEST_F(HappPageTest, UnlinkingShowsProgressInItsRowAndNeverCountsBelowZero) {
  services(json::array({happService("12")}));
  const json devices =
      json::array({{{"id", 11}, {"device_os", "Android"}, {"device_model", "Pixel"}},
                   {{"id", 12}, {"device_os", "iOS"}}});
  linkFor("12", happLink("12", "l", {{"devices", devices}, {"hwid_used", 1}}));
  openPage();
  // The path pattern answers for both devices, and the 400 ms delay keeps the first unlink open
  // long enough to see its progress row.
  backend->on("DELETE", "/services/12/sub-link/devices/{device}",
              FakeResponse::text(204, "").after(400ms));
  // One pump after the tap draws the frame in which the request is still running: row 11 swaps its
  // button for the progress sign while row 12 keeps its own button.
  tester.tap(Key("happ-unlink-device-11"));
  tester.pump();
  EXPECT_TRUE(shows("happ-device-removing-11"));
  EXPECT_FALSE(shows("happ-unlink-device-11"));
  EXPECT_TRUE(shows("happ-unlink-device-12"));
  tester.tap(Key("happ-unlink-device-12"));  // ignored while the other one runs
  tester.pump();
  ASSERT_TRUE(until([&] { return !shows("happ-device-row-11"); }));
  EXPECT_EQ(banner(), tr("happ_device_unlinked"));
  EXPECT_EQ(state().link()->hwidUsed, 0);
  // Row 12 still shows its button, so the missing request is what proves that the tap during the
  // other unlink was ignored and not queued for later.
  EXPECT_EQ(backend->requests("DELETE", "/services/12/sub-link/devices/12").size(), 0u);

  // With the first unlink finished, the same button works again. The device goes from the list
  // while the counter, already at zero, stays there.
  tapAndSettle("happ-unlink-device-12");
  ASSERT_TRUE(until([&] { return !shows("happ-device-row-12"); }));
  EXPECT_EQ(state().link()->hwidUsed, 0);
  EXPECT_TRUE(shows("happ-devices-empty"));
  // The plural form is chosen by the limit of 3, not by the used count, which is passed as a plain
  // parameter.
  EXPECT_EQ(tester.textOf(Key("happ-devices-hwid-counter")),
            trPlural("happ_devices_hwid_badge", 3, {{"used", "0"}, {"limit", "3"}}));
}

TEST_F(HappPageTest, AnUnlinkThatEndsAfterARotationKeepsTheRotatedLink) {
  services(json::array({happService("12")}));
  const json devices = json::array({{{"id", 11}, {"device_os", "Android"}}});
  linkFor("12", happLink("12", "l", {{"devices", devices}, {"hwid_used", 1}}));
  openPage();
  // The unlink starts first and ends last: its 600 ms delay lets the whole rotation finish in
  // between.
  backend->on("DELETE", "/services/12/sub-link/devices/11",
              FakeResponse::text(204, "").after(600ms));
  // The rotated link still lists device 11. When its row goes away later, that shows the unlink
  // was applied to the current link, not to the one held when the request started.
  backend->on("POST", "/services/12/sub-link/rotate",
              FakeResponse::success(happLink("12", "rotated", {{"devices", devices}})));
  tester.tap(Key("happ-unlink-device-11"));
  tester.pump();
  ASSERT_TRUE(shows("happ-device-removing-11"));
  // A running unlink blocks another unlink, as the previous test shows, but not a rotation, so the
  // two can overlap and this order of answers is possible.
  tapAndSettle("happ-rotate-link-button");
  tapAndSettle("happ-rotate-confirm-button");
  ASSERT_TRUE(until([&] { return shownUrl() == "https://sub.example/rotated"; }));
  ASSERT_TRUE(until([&] { return !shows("happ-device-row-11"); }));
  EXPECT_EQ(shownUrl(), "https://sub.example/rotated") << "the old link is not brought back";
  EXPECT_EQ(banner(), tr("happ_device_unlinked"));
}

TEST_F(HappPageTest, AFailedUnlinkKeepsTheDeviceAndShowsTheError) {
  services(json::array({happService("12")}));
  linkFor("12", happLink("12", "l", {{"devices", json::array({{{"id", 5}}})}}));
  openPage();
  backend->on("DELETE", "/services/12/sub-link/devices/5",
              FakeResponse::refusal(404, "Device not found"));
  tapAndSettle("happ-unlink-device-5");
  // The row and the counter are checked after the refusal has been shown. Before that they would
  // be unchanged in any case.
  ASSERT_TRUE(until([&] { return !banner().empty(); }));
  EXPECT_EQ(banner(), "Device not found");
  EXPECT_TRUE(state().statusIsError());
  EXPECT_TRUE(shows("happ-device-row-5"));
  // The counter keeps its value of 1 along with the row, so the list and the number still agree
  // after a refused unlink.
  EXPECT_EQ(state().link()->hwidUsed, 1);
}

TEST_F(HappPageTest, CopyAndImportRecordTheirActionAndAnUnopenedHappGetsTheLinkCopied) {
  services(json::array({happService("12")}));
  linkFor("12", happLink("12", "abc", {{"happ_deeplink", "happ://add/https://sub.example/abc"}}));
  openPage();
  tapAndSettle("happ-copy-link-button");
  EXPECT_EQ(platform.clipboard->text, "https://sub.example/abc");
  EXPECT_EQ(banner(), tr("happ_link_copied"));

  // The copy button has just put the same link on the clipboard. Emptying it first makes the later
  // check prove that the import copied the link itself.
  platform.clipboard->text.reset();
  // The launcher now reports that nothing could open the link, which leads the import to its
  // fallback of copying the link.
  platform.urls->answer = false;
  platform.urls->modeAnswers.clear();
  tapAndSettle("happ-import-button");
  ASSERT_TRUE(until([&] { return banner() == tr("happ_deeplink_unavailable"); }));
  // Having no application to open the link is reported as information, not as an error, because
  // the user still gets the link on the clipboard.
  EXPECT_FALSE(state().statusIsError());
  EXPECT_EQ(platform.clipboard->text, "https://sub.example/abc");
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  EXPECT_EQ(platform.urls->launched[0], "happ://add/https://sub.example/abc");
  // The two records must come in the order of the taps. The import is recorded even though no
  // application opened, since the click is what counts.
  EXPECT_EQ(propsOf("ui_action", {"action", "multi_route_x2"}),
            (std::vector<json>{{{"action", "happ_copy_link"}, {"multi_route_x2", false}},
                               {{"action", "happ_import_clicked"}, {"multi_route_x2", false}}}));
}

TEST_F(HappPageTest, OnlyAHappDeeplinkIsHandedToAnotherApplication) {
  struct Case {
    const char* deeplink;
    std::string launched;
  };
  const Case cases[] = {
      {"https://x", "happ://add/https://sub.example/u"},
      {"file:///etc/passwd", "happ://add/https://sub.example/u"},
      {"javascript:alert(1)", "happ://add/https://sub.example/u"},
      {"HAPP://add/https://sub.example/u", "HAPP://add/https://sub.example/u"},
      {"", "happ://add/https://sub.example/u"},
  };
  services(json::array({happService("12")}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deeplink);
    linkFor("12", happLink("12", "u", {{"happ_deeplink", c.deeplink}}));
    // The launches of the previous row are removed, since the wait below ends at the first entry
    // and the comparison expects exactly one.
    platform.urls->launched.clear();
    openPage();
    tapAndSettle("happ-import-button");
    ASSERT_TRUE(until([&] { return !platform.urls->launched.empty(); }));
    EXPECT_EQ(platform.urls->launched, std::vector<std::string>{c.launched});
    EXPECT_EQ(platform.urls->modes.back(), UrlLaunchMode::externalApplication);
    EXPECT_EQ(banner(), "");  // opened: nothing copied, nothing said
    MyNavigator::pop(*home);
    settle();
  }
  // Without any link there is nothing to open.
  EXPECT_EQ(happ::happAppLink(HappSubLink::fromJson({{"happ_deeplink", "https://x"}})),
            std::nullopt);
}

TEST_F(HappPageTest, TheX2CardFollowsTheLinkAndThePolicySwitchAtOnce) {
  services(json::array({happService("12")}));
  linkFor("12", happLink("12", "l"));
  openPage();
  EXPECT_TRUE(shows("happ-single-location-card"));
  EXPECT_TRUE(shows("happ-badge-1x-active"));
  EXPECT_FALSE(shows("happ-routes-matrix-card"));
  ASSERT_TRUE(shows("happ-upgrade-x2-card"));
  // The title puts the country before the city, in the same form as the service pills.
  EXPECT_EQ(tester.textOf(Key("happ-single-location-title")), "Germany · Frankfurt");

  tapAndSettle("happ-upgrade-x2-button");
  ASSERT_TRUE(until([] { return !checkouts().empty(); }));
  EXPECT_EQ(checkouts()[0].source, "happ_upgrade_x2");
  // The upgrade names the service it is meant for and asks for x2, so the order page can apply to
  // this service rather than to a new one.
  EXPECT_NE(checkouts()[0].url.find("service_id=12"), std::string::npos);
  EXPECT_NE(checkouts()[0].url.find("multi_route=x2"), std::string::npos);

  AccountInfo info = AccountInfo::fromJson(demoAccountInfo());
  info.happMultiRouteX2Enabled = false;
  // The information is applied with the current account revision, because the policy ignores
  // information stamped with another one.
  HappConnectPolicy::applyAccountInfo(info, MyAPI::accountRevision().value());
  // A single pump is enough: the page follows the policy itself and needs no reload of the link.
  tester.pump();
  EXPECT_FALSE(shows("happ-upgrade-x2-card"));
  // The location card depends on the link, which has not changed. The switch removes the offer to
  // upgrade and nothing else here.
  EXPECT_TRUE(shows("happ-single-location-card"));
}

TEST_F(HappPageTest, AnX2LinkShowsItsRoutesWithDefaultsForAnEmptyList) {
  services(json::array({happService("12")}));
  // The entry cities come in mixed case and the exit list is empty, so one link covers both the
  // normalising of codes and the default countries.
  linkFor("12", happLink("12", "l",
                         {{"multi_route_x2", true},
                          {"routes_summary",
                           {{"entry_cities", {"SPB", "kzn"}},
                            {"exit_countries", json::array()},
                            {"total_routes", 9}}}}));
  openPage();
  EXPECT_TRUE(shows("happ-badge-x2-active"));
  EXPECT_TRUE(shows("happ-routes-matrix-card"));
  EXPECT_FALSE(shows("happ-single-location-card"));
  EXPECT_FALSE(shows("happ-upgrade-x2-card"));
  // "SPB" gives a chip whose key is in lower case and whose label is that of the city code LED.
  // "kzn" has no label of its own and is shown as the code in capitals.
  EXPECT_EQ(tester.textOf(Key("happ-entry-chip-spb")), tr("happ_city_led"));
  EXPECT_EQ(tester.textOf(Key("happ-entry-chip-kzn")), "KZN");
  // A given entry list is used as it is: the defaults fill an empty list and are not added to one
  // with entries.
  EXPECT_FALSE(shows("happ-entry-chip-mow"));
  // These six chips come from the page's defaults, since the link sent no exit countries at all.
  for (const char* country : {"DE", "NL", "FI", "US", "TR", "RU"})
    EXPECT_TRUE(shows((std::string("happ-exit-chip-") + country).c_str())) << country;
  // The total is the number the backend sent, not a product of the chips: two entries and six
  // exits would make 12, but the badge says 9.
  EXPECT_EQ(tester.textOf(Key("happ-routes-total-badge")),
            trPlural("happ_routes_total_badge", 9, {{"count", "9"}}));
}

TEST_F(HappPageTest, LayoutsFollowTheBodyWidth) {
  services(json::array({happService("12")}));
  linkFor("12", happLink("12", "l"));
  struct Case {
    double width;
    bool subtitleWithQrOpen;
    bool wide;
  };
  // The widths stand on both sides of the limits: 380 is below 385 and so compact, 400 is narrow,
  // and 860 is the first wide value. Compact is the one class that hides the subtitle to make room
  // for an open QR code.
  for (const Case c : {Case{400, true, false}, Case{380, false, false}, Case{860, true, true},
                       Case{1280, true, true}}) {
    SCOPED_TRACE(c.width);
    tester.setSize({c.width, 2600});
    openPage();
    EXPECT_EQ(shows("happ-wide-layout"), c.wide);
    EXPECT_EQ(shows("happ-narrow-layout"), !c.wide);
    // With the QR code closed the subtitle shows at every width, so hiding it later is the effect
    // of the toggle and not of the width alone.
    EXPECT_TRUE(shows("happ-hero-subtitle"));
    tapAndSettle("happ-qr-toggle-button");
    ASSERT_TRUE(shows("happ-qr-panel"));
    EXPECT_EQ(shows("happ-hero-subtitle"), c.subtitleWithQrOpen);
    const Size qr = tester.sizeOf(Key("happ-qr-image"));
    EXPECT_EQ(qr.width, qr.height);
    EXPECT_GE(qr.width, happ::kQrMinSide);
    EXPECT_LE(qr.width, happ::kQrMaxSide);
    const Rect hero = tester.rectOf(Key("happ-hero-card"));
    const Rect devices = tester.rectOf(Key("happ-devices-card"));
    if (c.wide) {
      EXPECT_GT(devices.left(), hero.right());  // the second column
      // The sum leaves out the gap between the columns, so it is an upper bound and not an
      // equality.
      EXPECT_LE(hero.width + devices.width, happ::kWideMaxContentWidth);
      // The columns share the width 11 to 9, about 1.22. The tolerance of 0.05 accepts roughly
      // 1.17 to 1.27.
      EXPECT_NEAR(hero.width / devices.width, 11.0 / 9.0, 0.05);
    } else {
      EXPECT_GT(devices.top(), hero.bottom());
      EXPECT_LE(hero.width, happ::kNarrowMaxContentWidth);
    }
    tapAndSettle("happ-qr-toggle-button");
    EXPECT_FALSE(shows("happ-qr-panel"));
    MyNavigator::pop(*home);
    settle();
  }
}

TEST_F(HappPageTest, DeviceRowsShowTheirIconTitleAndOnlyTheDetailsTheyHave) {
  services(json::array({happService("12")}));
  // The rows give less and less: a system with a version, a system with a last-seen time, and an
  // id alone.
  const json devices =
      json::array({{{"id", 1}, {"device_os", "Android TV"}, {"os_version", "12"}},
                   {{"id", 2}, {"device_os", "tvOS"}, {"last_seen_at", "2026-12-18T09:30:00Z"}},
                   {{"id", 3}}});
  linkFor("12", happLink("12", "l", {{"devices", devices}}));
  openPage();
  const auto iconOf = [&](const char* key) {
    return tester.find(Key(key))->widget().as<IconWidget>()->icon;
  };
  // "Android TV" gets the smartphone icon like any Android system. The television icon belongs to
  // tvOS.
  EXPECT_EQ(iconOf("happ-device-icon-1"), app_icons::smartphone);
  EXPECT_EQ(iconOf("happ-device-icon-2"), app_icons::tv);
  EXPECT_EQ(iconOf("happ-device-icon-3"), app_icons::devices);
  EXPECT_EQ(tester.textOf(Key("happ-device-details-1")), "Android TV 12");
  // Only the system name and the separator are compared, which leaves the form of the date to the
  // test of the formatter below.
  EXPECT_NE(tester.textOf(Key("happ-device-details-2")).find("tvOS · "), std::string::npos);
  EXPECT_EQ(tester.textOf(Key("happ-device-title-3")), "Device #3");
  // Without a system, version or time the details line is left out altogether instead of standing
  // there blank.
  EXPECT_FALSE(shows("happ-device-details-3"));
}

TEST(HappConnectTexts, DeviceIconsCityLabelsAndLastSeen) {
  // The names overlap: "iPadOS", "tvOS" and "macOS" end like "iOS", and "Android TV" contains
  // "TV". A loose match on such parts would pick the wrong icon, and a system it does not know
  // gets the general one.
  const std::pair<const char*, IconData> icons[] = {
      {"iOS", app_icons::phoneIphone},       {"iPhone OS", app_icons::phoneIphone},
      {"iPadOS", app_icons::tablet},         {"Android", app_icons::smartphone},
      {"Android TV", app_icons::smartphone}, {"tvOS", app_icons::tv},
      {"macOS", app_icons::laptop},          {"Windows", app_icons::laptop},
      {"Linux", app_icons::laptop},          {"", app_icons::devices},
      {"PlayStation", app_icons::devices},
  };
  for (const auto& [os, icon] : icons) EXPECT_EQ(happ::deviceIcon(os), icon) << os;

  // Several spellings lead to one city: "mow", "MSK" and "Moscow" share a label, whatever their
  // case. An unknown code is shown in capitals, so "kzn" becomes "KZN".
  const std::pair<const char*, std::string> cities[] = {
      {"mow", tr("happ_city_mow")},
      {"MSK", tr("happ_city_mow")},
      {"Moscow", tr("happ_city_mow")},
      {"SPB", tr("happ_city_led")},
      {"led", tr("happ_city_led")},
      {"nsk", tr("happ_city_ovb")},
      {"kzn", "KZN"},
  };
  for (const auto& [code, label] : cities) EXPECT_EQ(happ::cityChipLabel(code), label) << code;

  const auto seen = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + 9h + 5min;
  // The time zone is passed in, so 09:05 UTC reads as 09:05 on every machine that runs the test.
  EXPECT_EQ(happ::formatLastSeen(seen, "en", "UTC"), "Dec 18, 09:05");
  EXPECT_EQ(happ::formatLastSeen(std::nullopt, "en", "UTC"), "");

  // The limits hold even for a width of zero, where the QR code keeps its smallest side instead of
  // vanishing or turning negative.
  for (double width : {0.0, 100.0, 160.0, 200.0, 240.0, 1000.0}) {
    for (bool roomy : {false, true}) {
      const double side = happ::qrSide(roomy, width);
      EXPECT_GE(side, happ::kQrMinSide);
      EXPECT_LE(side, happ::kQrMaxSide);
    }
  }
  // At 400 the width no longer matters and the layout decides: 152, or 176 when roomy. At 180 the
  // side shrinks with the width to 132.
  EXPECT_EQ(happ::qrSide(false, 400), 152);
  EXPECT_EQ(happ::qrSide(true, 400), 176);
  EXPECT_EQ(happ::qrSide(false, 180), 132);
  // Each limit belongs to the larger class: 385 is already narrow and 860 already wide, while
  // 384.9 is still compact and not rounded up.
  EXPECT_EQ(happ::widthClassOf(384.9), happ::WidthClass::compact);
  EXPECT_EQ(happ::widthClassOf(385), happ::WidthClass::narrow);
  EXPECT_EQ(happ::widthClassOf(859), happ::WidthClass::narrow);
  EXPECT_EQ(happ::widthClassOf(860), happ::WidthClass::wide);
}

TEST_F(HappPageTest, PillsOfServicesInOnePlaceAreToldApartAsTheHomeListDoes) {
  // Paris is the one service alone in its place, so its pill needs no addition. Its text is built
  // from the country and city names, country first, and not from the location string.
  json paris = {{"location", "Paris, France"},
                {"flag", "fr"},
                {"country_names", {{{"lang", "en"}, {"name", "France"}}}},
                {"city_names", {{{"lang", "en"}, {"name", "Paris"}}}}};
  services(json::array({happService("12", {{"label", "Work"}}),
                        happService("13", {{"ipv4", "203.0.113.7"}}), happService("14"),
                        happService("15", paris)}));
  backend->on("GET", kLinkPath, [](const fakes::FakeRequest& r) {
    return FakeResponse::success(happLink(r.pathParam("id").value_or(""), "l"));
  });
  openPage();
  // Three services share Frankfurt, and each is told apart by something it has: "12" by its label,
  // "13" by its IPv4 address, and "14", with neither given here, by its id.
  const std::pair<const char*, const char*> pills[] = {
      {"happ-service-pill-12", "Germany · Frankfurt · Work"},
      {"happ-service-pill-13", "Germany · Frankfurt · 203.0.113.7"},
      {"happ-service-pill-14", "Germany · Frankfurt · #14"},
      {"happ-service-pill-15", "France · Paris"}};
  for (const auto& [key, text] : pills) EXPECT_EQ(tester.textOf(Key(key)), text) << key;
}

TEST_F(HappPageTest, ANewServiceIdReloadsThePage) {
  services(json::array({happService("12"), happService("13")}));
  // The id doubles as the last part of the URL, so the URL on screen tells which service's link
  // was loaded.
  backend->on("GET", kLinkPath, [](const fakes::FakeRequest& r) {
    return FakeResponse::success(
        happLink(r.pathParam("id").value_or(""), r.pathParam("id").value_or("")));
  });
  tester.pumpWidget(MakeHappConnectPage(std::string("12")));
  ASSERT_TRUE(until([&] { return shownUrl() == "https://sub.example/12"; }));
  // The page gets its new id in place, without being popped and pushed again, so it has to notice
  // the change itself and start a load for "13".
  tester.pumpWidget(MakeHappConnectPage(std::string("13")));
  ASSERT_TRUE(until([&] { return shownUrl() == "https://sub.example/13"; }));
  EXPECT_EQ(linkRequests("12"), 1u);
}

TEST_F(HappPageTest, TheSettingsHubOpensThePage) {
  services(json::array({happService("12")}));
  linkFor("12", happLink("12", "l"));
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-row-happ"); }));
  tapAndSettle("settings-row-happ");
  EXPECT_EQ(topRoute(), kHappRoute);
  ASSERT_TRUE(until([&] { return shows("happ-hero-card"); }));
  // A single service leaves nothing to choose between, so the page opened from the hub shows no
  // selector.
  EXPECT_FALSE(shows("happ-service-selector"));
  tapAndSettle("happ-back");
  // Going back must uncover the settings page, which shows that the hub pushed the Happ page on
  // top of itself instead of replacing itself.
  EXPECT_EQ(topRoute(), kSettingsPageRoute);
}

}  // namespace
}  // namespace quelvo::testing
