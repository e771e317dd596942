// The real program against quelvo-sim, driven as a screen reader would (AT-SPI over the test's
// private bus): the QR page, and the approval wait page for the typed address, both end signed in
// on the home once the simulator's site link page approves what they show (the QR page's code, the
// wait page's number). The e-mail field also takes its text from the editable-text interface, as
// automation tools set it. A second start with a purchase link opens it in the running client.
// Signed in and connected, the simulator's daemon stops and starts again: home names the reason
// at once and the tunnel comes back with the daemon. Saves login_qr_real_program.png,
// login_approval_real_program.png, login_approval_set_text_program.png and
// daemon_gone_program.png. The account's sessions end while the daemon is away: the program says
// so and shows the tunnel off (session_ended_program.png). Started in Russian, Chinese or Urdu,
// home and its sheet name the demo account's places in that language
// (demo_sheet_<code>_program.png), and its paused-VPN notice names its place so that it agrees.
// Connected, a tap on another row of the location list moves the tunnel there
// (location_move_program.png).
#include "login_gtk/link_sign_in_program.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "features/business/business_invite_texts.h"
#include "foundation/app_id.h"
#include "foundation/scheduler.h"
#include "localization/catalog_names.h"
#include "localization/translations.h"
#include "quelvo_build_paths.h"
#include "services/locale_change.h"
#include "services/my_api/http/http_client.h"
#include "services/service_renewal_action.h"
#include "support/program_session.h"
#include "support/sanitizer_build.h"
#include "support/simulator_process.h"
#include "utils/app_routes.h"
#include "widgets/text_style.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using testing::LinkSignInProgram;

TEST_F(LinkSignInProgram, TheQrPageEndsSignedInAfterTheLinkPageApprovesItsCode) {
  // The guest home's "login" opens the login page; its QR tile opens the QR page.
  ASSERT_TRUE(waitFor(named(tr("login")), 30s)) << lastTree_;
  ASSERT_TRUE(openLogin(tr("login_qr_button"))) << lastTree_;
  // The QR page's title is the button's own text, so only its code shows that the page opened (a
  // press that came before the button took clicks is repeated).
  const std::regex userCode("[A-Z2-9]{4}-[A-Z2-9]{4}");
  const Match isCode = [&](const std::string& n) { return std::regex_match(n, userCode); };
  ASSERT_TRUE(ProgramSession::pressUntil(tr("login_qr_button"), isCode)) << lastTree_;
  const auto code = waitFor(isCode);
  ASSERT_TRUE(code) << lastTree_;
  ASSERT_TRUE(approve(*code));
  expectSignedInHome(tr("login_qr_title"), "login_qr_real_program.png");
}

TEST_F(LinkSignInProgram, TheWaitPageEndsSignedInAfterTheLinkPageApprovesItsNumber) {
  signInDemo("login_approval_real_program.png");
}

TEST_F(LinkSignInProgram, TheEmailSetOverAtspiReachesTheWaitPage) {
  ASSERT_TRUE(waitFor(named(tr("login")), 30s)) << lastTree_;
  ASSERT_TRUE(openLogin(tr("login_approval_button"))) << lastTree_;
  // The field's formatters run on such an edit too: a single-line field takes no line break.
  EXPECT_EQ(setText(tr("type_your_email"), "demo@\nquelvovpn.test", "demo@ quelvovpn.test"),
            "demo@ quelvovpn.test");
  const std::string email = "demo@quelvovpn.test";
  ASSERT_EQ(setText(tr("type_your_email"), email, email), email);
  // The wait page names the address the sign-in asked about: the one set, not a stale one.
  ASSERT_TRUE(pressUntil(tr("login_approval_button"), tr("login_approval_wait_title")))
      << lastTree_;
  EXPECT_TRUE(waitFor([&](const std::string& n) { return n.find(email) != std::string::npos; }))
      << lastTree_;
  const std::regex number("[0-9]{2}");
  const auto shown = waitFor([&](const std::string& n) { return std::regex_match(n, number); });
  ASSERT_TRUE(shown) << lastTree_;
  ASSERT_TRUE(approve(*shown));
  expectSignedInHome(tr("login_approval_approved"), "login_approval_set_text_program.png");
}

// The demo account's home, its location sheet and its settings hub paint every frame whole: in
// test mode a frame that leaves cairo in error ends the program, and GTK logs the failure.
TEST_F(LinkSignInProgram, TheDemoAccountsPagesDrawWithoutADrawingFailure) {
  signInDemo("demo_home_real_program.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
  ASSERT_TRUE(pressUntil(tr("settings"), tr("back"))) << lastTree_;
  EXPECT_TRUE(app_->running());
  const std::string log = desktopLog();
  EXPECT_EQ(log.find("drawing failure"), std::string::npos) << log.substr(0, 2000);
  EXPECT_EQ(log.find("left cairo in error"), std::string::npos) << log.substr(0, 2000);
  // Every call the program made on the way had an answer.
  EXPECT_EQ(sim_->log().find("no route"), std::string::npos) << sim_->log();
}

// Connected, the daemon stops (its socket goes): home shows the tunnel off with the reason within
// two seconds, never "disconnecting"; the daemon starts again on the same socket and the tunnel
// comes back by itself, the reason gone.
TEST_F(LinkSignInProgram, ADaemonThatGoesAwayIsNamedOnHomeAndTheTunnelComesBackWithIt) {
  signInDemo("demo_home_before_daemon_stop.png");
  if (HasFatalFailure()) return;
  // One press: a second one while it connects would cancel.
  names(tr("tv_connect"));
  ASSERT_TRUE(waitFor(named("VPN ON"), 30s)) << lastTree_ << desktopLog().substr(0, 4000);
  const std::string reason = tr("linux_daemon_not_running");
  const std::string disconnecting = upperCase(tr("connect_label_busy_disconnecting"), "en");

  sim_->signal(SIGUSR1);
  const auto stopped = std::chrono::steady_clock::now();
  bool sawDisconnecting = false;
  const bool named = desktop_session::pollUntil(
      [&] {
        const auto now = names();
        auto has = [&](const std::string& n) {
          return std::find(now.begin(), now.end(), n) != now.end();
        };
        sawDisconnecting |= has(disconnecting);
        return has(reason) && has("VPN OFF");
      },
      10s);
  ASSERT_TRUE(named) << lastTree_ << desktopLog().substr(0, 4000);
  // Reading the tree takes time of its own: the bound is loose on purpose, the headless test
  // holds the two seconds on fake time.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
  EXPECT_FALSE(sawDisconnecting);
  const std::string shot = std::string(QUELVO_BINARY_DIR) + "/daemon_gone_program.png";
  g_remove(shot.c_str());
  EXPECT_EQ(
      std::system(
          ("import -display '" + display_ + "' -window root '" + shot + "' 2>/dev/null").c_str()),
      0);

  sim_->signal(SIGUSR2);
  EXPECT_TRUE(desktop_session::pollUntil(
      [&] {
        const auto now = names();
        return std::find(now.begin(), now.end(), "VPN ON") != now.end() &&
               std::find(now.begin(), now.end(), reason) == now.end();
      },
      40s))
      << lastTree_ << desktopLog().substr(0, 4000);
  EXPECT_TRUE(app_->running());
}

// Connected, the daemon stops, the account's sessions end meanwhile and the daemon comes back:
// the program finds the session refused, says so, and shows the tunnel as it is (off), not a
// connect that never ends.
TEST_F(LinkSignInProgram, ASessionThatEndsWhileTheDaemonIsAwayIsNamedAndTheTunnelShowsOff) {
  signInDemo("demo_home_before_session_end.png");
  if (HasFatalFailure()) return;
  names(tr("tv_connect"));
  ASSERT_TRUE(waitFor(named("VPN ON"), 30s)) << lastTree_ << desktopLog().substr(0, 4000);
  sim_->signal(SIGUSR1);
  ASSERT_TRUE(waitFor(named("VPN OFF"), 10s)) << lastTree_;
  sim_->signal(SIGHUP);
  sim_->signal(SIGUSR2);
  const std::string expired = tr("session_expired_sign_in_again");
  const std::string connecting = upperCase(tr("connect_label_busy_connecting"), "en");
  const bool ended = desktop_session::pollUntil(
      [&] {
        const auto now = names();
        auto has = [&](const std::string& n) {
          return std::find(now.begin(), now.end(), n) != now.end();
        };
        return has(expired) && has(tr("login")) && !has(connecting);
      },
      60s);
  ASSERT_TRUE(ended) << lastTree_ << desktopLog().substr(0, 6000);
  shoot("session_ended_program.png");
  EXPECT_TRUE(app_->running());
}

// A second start with a purchase link hands it to the running client, which opens the shared
// catalogue, and ends.
TEST_F(LinkSignInProgram, ASecondStartWithABuyLinkOpensTheSharedCatalogueInTheRunningClient) {
  signInDemo("demo_home_before_buy_link.png");
  if (HasFatalFailure()) return;
  desktop_session::ChildProcess second({program(), "quelvovpn://buy?plan=shared"}, env_);
  EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0));
  // The catalogue opens under the shared plan's route and goes on with a location at once.
  EXPECT_TRUE(waitFor(named("Purchase entry shared"), 20s)) << lastTree_;
  EXPECT_TRUE(waitFor(named(tr("choose_location")), 20s)) << lastTree_;
  EXPECT_TRUE(app_->running());
}

// The second account opens the demo's invitation to its whole account: the preview counts and
// lists the demo's own services (not the company's work VPN), and once accepted every one of them
// is in the second account's list under the demo's name. Its inbox lists nothing of its own, and
// its "All" chip counts nothing either (the one unread item is the company invitation above).
TEST_F(LinkSignInProgram, AnAcceptedAccountInvitationSharesEveryServiceItsPreviewListed) {
  signInAs("second@quelvovpn.test", "second_home_before_share_link.png");
  if (HasFatalFailure()) return;
  desktop_session::ChildProcess opener(
      {program(), "quelvovpn://s/QuelvoSimShareInvite_demo-to-second-account"}, env_);
  EXPECT_EQ(opener.waitForExit(20s), std::optional<int>(0));
  // The scope line with its count, whatever the count is.
  const std::string line = tr("accept_scope_account", {{"count", "@"}});
  const std::string head = line.substr(0, line.find('@')), tail = line.substr(line.find('@') + 1);
  const Match isScope = [&](const std::string& n) {
    return n.size() > head.size() + tail.size() && n.rfind(head, 0) == 0 &&
           n.compare(n.size() - tail.size(), tail.size(), tail) == 0;
  };
  const auto offered = waitFor(isScope, 30s);
  ASSERT_TRUE(offered) << lastTree_;
  const int count = std::stoi(offered->substr(head.size()));
  std::vector<std::string> shown;
  auto at = [&](const std::string& n) { return std::find(shown.begin(), shown.end(), n); };
  // A service row is a group named by its place whose first line repeats the name; the rows are
  // read until they are all drawn, and the page must stay open meanwhile.
  int rows = -1;
  desktop_session::pollUntil(
      [&] {
        shown = names();
        if (at(*offered) == shown.end()) return true;
        rows = 0;
        for (auto it = at(*offered); it != shown.end() && *it != tr("accept_rights"); ++it)
          rows += std::next(it) != shown.end() && *std::next(it) == *it;
        return rows == count;
      },
      20s);
  ASSERT_NE(at(*offered), shown.end()) << "the preview closed by itself: " << lastTree_ << "\n"
                                       << desktopLog();
  EXPECT_EQ(rows, count) << lastTree_;
  EXPECT_EQ(count, 4) << "the demo owns four services; its work VPN is the company's";
  shoot("second_share_preview_program.png");

  // Accepted, the page says so and closes by itself; on a loaded machine its line may be gone
  // before a reading, so the press is repeated only while the button is there.
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        names(tr("accept_button"));
        shown = names();
        return at(tr("accept_button")) == shown.end();
      },
      30s))
      << lastTree_;
  ASSERT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
  ASSERT_TRUE(waitFor(named(tr("shared_group_title") + "  demo"), 20s)) << lastTree_;
  shown = names();
  int shared = 0;
  for (auto it = at(tr("shared_group_title") + "  demo");
       it != shown.end() && *it != tr("add_new_server"); ++it)
    shared += *it == tr("vpn_sheet_settings");
  EXPECT_EQ(shared, count) << lastTree_;
  EXPECT_NE(at(std::to_string(count)), shown.end()) << lastTree_;
  EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const std::string& n) {
    return n.rfind(tr("vpn_group_corporate_title", {{"company", ""}}), 0) == 0;
  })) << lastTree_;
  shoot("second_share_sheet_program.png");

  ASSERT_TRUE(pressUntil(tr("vpn_sheet_handle_close"), tr("vpn_sheet_handle_open"))) << lastTree_;
  ASSERT_TRUE(pressUntil(tr("announcements_title"), tr("inbox_hidden_list"))) << lastTree_;
  ASSERT_TRUE(waitFor(named(tr("announcements_empty")), 20s)) << lastTree_;
  shown = names();
  EXPECT_NE(at(tr("inbox_filter_all")), shown.end()) << lastTree_;
  EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const std::string& n) {
    return n.rfind(tr("inbox_filter_all") + " (", 0) == 0;
  })) << lastTree_;
  EXPECT_NE(at(businessInviteTexts().invitationTo + std::string("Blue Harbor")), shown.end())
      << lastTree_;
  shoot("second_inbox_program.png");
}

// The account on a network in Russia opens home's protocol menu: the premium protocol is among
// its VPN's protocols, and a pick of another one is warned about before anything switches.
TEST_F(LinkSignInProgram, APickOfAnotherThanThePremiumProtocolIsWarnedAboutFirst) {
  signInAs("ru@quelvovpn.test", "ru_home_before_protocol_pick.png");
  if (HasFatalFailure()) return;
  const std::string pillHead = tr("vpn_protocol") + " ";
  const auto pill = waitFor([&](const std::string& n) { return n.rfind(pillHead, 0) == 0; }, 30s);
  ASSERT_TRUE(pill) << lastTree_;
  ASSERT_TRUE(pressUntil(*pill, "VLESS")) << lastTree_;
  auto shown = names();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "QuelvoVPN"), shown.end()) << lastTree_;
  shoot("ru_protocol_menu_program.png");
  ASSERT_TRUE(pressUntil("VLESS", tr("ru_protocol_warning_title"))) << lastTree_;
  shown = names();
  EXPECT_NE(std::find(shown.begin(), shown.end(), tr("ru_protocol_warning_continue")), shown.end())
      << lastTree_;
  // Nothing switched yet: the pill still names the protocol it had.
  EXPECT_NE(std::find(shown.begin(), shown.end(), *pill), shown.end()) << lastTree_;
  shoot("ru_protocol_warning_program.png");
}

// The expired free account connects its saved free route: the card that answers names the ended
// period, never "try again later", and offers the paid ways out and a retry.
TEST_F(LinkSignInProgram, TheExpiredFreeAccountsProblemCardSaysItsPeriodIsOver) {
  signInAs("free-expired@quelvovpn.test", "free_expired_home_program.png");
  if (HasFatalFailure()) return;
  names(tr("tv_connect"));
  const auto card = waitFor(named(tr("free_error_free_period_expired")), 30s);
  ASSERT_TRUE(card) << lastTree_ << desktopLog().substr(0, 3000);
  const auto now = names();
  auto has = [&](const std::string& n) {
    return std::find(now.begin(), now.end(), n) != now.end();
  };
  EXPECT_TRUE(has(tr("free_action_try_shared"))) << lastTree_;
  EXPECT_TRUE(has(tr("free_action_retry"))) << lastTree_;
  EXPECT_FALSE(has(tr("free_error_free_unavailable"))) << lastTree_;
  shoot("free_expired_card_program.png");
}

// The split account's entry routes through the premium protocol only: its connect enrols the
// device and the tunnel comes up, home says so, and no configuration is reported missing. Up, its
// block rule stops an ad host (the simulator's daemon does so every 30 s): home names the site.
TEST_F(LinkSignInProgram, TheSplitAccountConnectsThroughItsPremiumProtocol) {
  signInAs("split@quelvovpn.test", "split_home_program.png");
  if (HasFatalFailure()) return;
  names(tr("tv_connect"));
  ASSERT_TRUE(waitFor(named("VPN ON"), 40s)) << lastTree_ << desktopLog().substr(0, 4000);
  shoot("split_connected_program.png");
  EXPECT_EQ(desktopLog().find("protocol_configuration_unavailable"), std::string::npos)
      << desktopLog().substr(0, 4000);
  const auto blocked = waitFor(
      [](const std::string& n) { return n.find("ads.example.com") != std::string::npos; }, 90s);
  EXPECT_TRUE(blocked) << lastTree_ << desktopLog().substr(0, 4000);
  shoot("split_blocked_site_program.png");
  EXPECT_TRUE(app_->running());
}

// The expired free account, which holds no subscription, asks for a shared server: no slot is
// offered, and the checkout is the shared one, at the shared price of the place it picked.
TEST_F(LinkSignInProgram, AnAccountWithoutASubscriptionGetsTheSharedCheckoutForASharedServer) {
  signInAs("free-expired@quelvovpn.test", "free_expired_before_shared_program.png");
  if (HasFatalFailure()) return;
  // Home's own way on to the shared tariff once the free period is over.
  const std::string cta = tr("free_home_ended_cta");
  ASSERT_TRUE(waitFor(named(cta), 30s)) << lastTree_;
  names(cta);
  ASSERT_TRUE(waitFor(named(tr("purchase_shared_title")), 30s))
      << lastTree_ << desktopLog().substr(0, 3000);
  // The title may be read while the page is still being laid out: its hint follows.
  ASSERT_TRUE(waitFor(named(trPlural("purchase_shared_hint", 10, {{"clients", "10"}})), 10s))
      << lastTree_;
  const auto now = names();
  auto has = [&](const std::string& n) {
    return std::find(now.begin(), now.end(), n) != now.end();
  };
  EXPECT_FALSE(has(tr("subscription_use_free_slot_title"))) << lastTree_;
  EXPECT_TRUE(has(trPlural("purchase_shared_hint", 10, {{"clients", "10"}}))) << lastTree_;
  // Berlin's shared month, not its personal 4.99.
  EXPECT_TRUE(std::any_of(now.begin(), now.end(), [](const std::string& n) {
    return n.find("1.99 USD") != std::string::npos;
  })) << lastTree_;
  EXPECT_FALSE(std::any_of(now.begin(), now.end(), [](const std::string& n) {
    return n.find("4.99 USD") != std::string::npos;
  })) << lastTree_;
  shoot("shared_checkout_program.png");
}

// The renewal roads of the running program open the renewal page of their own service: the paused
// VPN's "Renew" on home, and a renewal link of the site handed over by a second start.
TEST_F(LinkSignInProgram, ThePausedRowAndARenewalLinkOpenTheRenewalPageOfTheirService) {
  if (testing::kUnderAddressSanitizer)
    GTEST_SKIP() << "a long road in a real window: walked in the ci tree (tests/ci_walks.txt)";
  signInDemo("demo_home_before_renewal_program.png");
  if (HasFatalFailure()) return;
  const auto contains = [](const std::string& part) {
    return [part](const std::string& n) { return n.find(part) != std::string::npos; };
  };
  ASSERT_TRUE(waitFor(named(tr("suspended_renew")), 30s)) << lastTree_;
  ASSERT_TRUE(pressUntil(tr("suspended_renew"), kServiceRenewalPageRoute))
      << lastTree_ << desktopLog().substr(0, 3000);
  EXPECT_TRUE(waitFor(contains("Warsaw"), 20s)) << lastTree_;
  shoot("renewal_from_paused_row_program.png");
  ASSERT_TRUE(pressUntil(tr("back"), tr("settings"))) << lastTree_;

  // The site's own host under https, as the site's renewal links are written.
  const std::string base = sim_->desktopBase();
  const std::string host = base.substr(base.find("://") + 3);
  desktop_session::ChildProcess second(
      {program(), "https://" + host.substr(0, host.find('/')) +
                      "/account-page/active-services?service_id=1488"},
      env_);
  EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0));
  ASSERT_TRUE(waitFor(named(kServiceRenewalPageRoute), 20s)) << lastTree_;
  EXPECT_TRUE(waitFor(contains("Tokyo"), 20s)) << lastTree_;
  shoot("renewal_from_link_program.png");
  ASSERT_TRUE(pressUntil(tr("back"), tr("settings"))) << lastTree_;

  // The inbox's renewal notice of the simulator, for Tokyo.
  std::optional<std::string> notice;
  desktop_session::pollUntil(
      [&] {
        if (!notice) names(tr("announcements_title"));
        notice = waitFor(contains("Your Tokyo VPN ends"), 2s);
        return notice.has_value();
      },
      30s);
  ASSERT_TRUE(notice) << lastTree_;
  ASSERT_TRUE(pressUntil(*notice, kServiceRenewalPageRoute) ||
              waitFor(named(kServiceRenewalPageRoute), 5s))
      << lastTree_;
  EXPECT_TRUE(waitFor(contains("VPN #1488"), 20s)) << lastTree_;
  shoot("renewal_from_inbox_program.png");
  EXPECT_TRUE(app_->running());
}

// Tokyo, billed by hand, reads the same paid-until day on home and in its server settings.
TEST_F(LinkSignInProgram, HomeAndServerSettingsReadTheSamePaidUntilDay) {
  if (testing::kUnderAddressSanitizer)
    GTEST_SKIP() << "a long road in a real window: walked in the ci tree (tests/ci_walks.txt)";
  signInDemo("demo_home_before_paid_until_program.png");
  if (HasFatalFailure()) return;
  const std::string day = "Jan 19, 2027";
  ASSERT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
  // Its row in the list names the day; selected, the top line does too.
  const auto tokyo = waitFor([](const std::string& n) { return n.rfind("Japan · Tokyo", 0) == 0; });
  ASSERT_TRUE(tokyo) << lastTree_;
  EXPECT_NE(tokyo->find("Until " + day), std::string::npos) << *tokyo;
  names(*tokyo);
  const auto line = waitFor([&](const std::string& n) {
    return n.find("203.0.113.40") != std::string::npos && n.find(day) != std::string::npos;
  });
  ASSERT_TRUE(line) << lastTree_;
  ASSERT_TRUE(pressUntil(tr("server_settings"), tr("back"))) << lastTree_;
  EXPECT_TRUE(waitFor(
      [&](const std::string& n) {
        return n.find(tr("expire_date") + " " + day) != std::string::npos;
      },
      20s))
      << lastTree_;
  shoot("server_settings_paid_until_program.png");
}

// The past-due sheet and home's list name the same last day of the Amsterdam service.
TEST_F(LinkSignInProgram, ThePastDueSheetAndHomeNameTheSameLastDay) {
  if (testing::kUnderAddressSanitizer)
    GTEST_SKIP() << "a long road in a real window: walked in the ci tree (tests/ci_walks.txt)";
  signInAs("pastdue@quelvovpn.test", "pastdue_home_program.png");
  if (HasFatalFailure()) return;
  const std::string marked = tr("pastdue_works_until", {{"date", "\x01"}});
  const std::string head = marked.substr(0, marked.find('\x01'));
  const auto works = waitFor([&](const std::string& n) { return n.rfind(head, 0) == 0; }, 30s);
  ASSERT_TRUE(works) << lastTree_;
  const std::string day = works->substr(head.size());
  ASSERT_FALSE(day.empty()) << *works;
  shoot("pastdue_sheet_day_program.png");
  // Closed, the sheet's line is gone.
  const std::string shown = *works;
  ASSERT_TRUE(ProgramSession::pressUntil(tr("close"), [&](const std::string&) {
    const auto now = names();
    return std::find(now.begin(), now.end(), shown) == now.end();
  })) << lastTree_;
  ASSERT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
  // The selected Amsterdam row's line names its paid day.
  const std::string until = tr("vpn_sheet_until", {{"date", day}});
  EXPECT_TRUE(waitFor([&](const std::string& n) {
    return n.find("203.0.113.10") != std::string::npos && n.find(until) != std::string::npos;
  })) << lastTree_
      << " / " << shown;

  // Its subscription counts the one VPN it pays for and names its method.
  const std::string title =
      tr("recurring_settings_title") + " " + tr("recurring_settings_subtitle");
  const auto tile = [&](const std::string& n) { return n.find(title) != std::string::npos; };
  ASSERT_TRUE(ProgramSession::pressUntil(tr("settings"), tile)) << lastTree_;
  const auto tileName = waitFor(tile);
  ASSERT_TRUE(tileName) << lastTree_;
  const std::string inUse = tr("recurring_vpns_in_use", {{"used", "1"}, {"quantity", "1"}});
  ASSERT_TRUE(ProgramSession::pressUntil(*tileName, [&](const std::string& n) {
    return n.find(inUse) != std::string::npos;
  })) << lastTree_;
  EXPECT_TRUE(waitFor([](const std::string& n) {
    return n.find(tr("checkout_method_card_ru")) != std::string::npos;
  })) << lastTree_;
  shoot("pastdue_subscription_program.png");
}

// Turning the kill switch on while the VPN is off brings the tunnel up at once, as the page's note
// says: back on home the VPN is on.
TEST_F(LinkSignInProgram, TurningTheKillSwitchOnWhileOffConnects) {
  signInDemo("demo_home_before_kill_switch.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(named("VPN OFF"), 30s)) << lastTree_;
  const std::string title = tr("kill_switch_nav_title");
  const auto row = [&](const std::string& n) { return n.rfind(title, 0) == 0; };
  ASSERT_TRUE(ProgramSession::pressUntil(tr("settings"), row)) << lastTree_;
  const auto entry = waitFor(row);
  ASSERT_TRUE(entry) << lastTree_;
  ASSERT_TRUE(pressUntil(*entry, tr("kill_switch_app_enforcement_note"))) << lastTree_;
  // One press: a second one would turn it off again.
  names(tr("kill_switch_toggle_label"));
  shoot("kill_switch_on_program.png");
  // Back through the settings to home, where the tunnel is up.
  EXPECT_TRUE(ProgramSession::pressUntil(tr("back"), named("VPN ON"), 40s))
      << lastTree_ << desktopLog().substr(0, 4000);
  EXPECT_TRUE(app_->running());
}

// The program with a desktop keyring on its session bus, which keeps a pending connect link.
class KeyringProgram : public LinkSignInProgram {
 protected:
  void SetUp() override {
    if (!startBus()) return;
    const std::string dir = bus_->directory();
    // An empty line is the empty login password: the login keyring is made and unlocked with it.
    keyring_ = std::make_unique<desktop_session::ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "echo | exec gnome-keyring-daemon --foreground --unlock "
                                 "--components=secrets --control-directory \"$0\" >/dev/null "
                                 "2>&1",
                                 dir},
        std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
                                           {"HOME", dir},
                                           {"XDG_DATA_HOME", dir + "/data"}});
    if (!testing::nameOwned(bus_->address(), "org.freedesktop.secrets", 10s))
      GTEST_SKIP() << "gnome-keyring-daemon did not start";
    sim_ = std::make_unique<testing::SimulatorProcess>(true);
    startProgram(*sim_, {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET"});
  }
  void TearDown() override {
    LinkSignInProgram::TearDown();
    keyring_.reset();
  }
  std::unique_ptr<desktop_session::ChildProcess> keyring_;
};

// The simulator's connect link opened twice by a second start: the first add claims the server,
// the second says it is already there, and the location list holds it once.
TEST_F(KeyringProgram, TheSameConnectLinkAddsItsServerOnce) {
  if (testing::kUnderAddressSanitizer)
    GTEST_SKIP() << "a long road in a real window: walked in the ci tree (tests/ci_walks.txt)";
  signInDemo("demo_home_before_connect_link_program.png");
  if (HasFatalFailure()) return;
  // The link the simulator prints at start, for its server 203.0.113.77.
  const std::string host = "203.0.113.77";
  const std::string payload =
      nlohmann::json{
          {"version", 1}, {"provider", "justhost"},        {"port", 9444},
          {"host", host}, {"token", std::string(43, 'T')}, {"sha256", std::string(64, 'a')}}
          .dump();
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(payload.data()), payload.size());
  std::string fragment = encoded;
  g_free(encoded);
  std::replace(fragment.begin(), fragment.end(), '+', '-');
  std::replace(fragment.begin(), fragment.end(), '/', '_');
  fragment.erase(std::find(fragment.begin(), fragment.end(), '='), fragment.end());
  const std::string link = "quelvoconnect://connect#" + fragment;
  const std::string add = tr("external_server_add");
  const auto openLink = [&] {
    desktop_session::ChildProcess second({program(), link}, env_);
    EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0));
    if (!waitFor(named(add), 20s)) return false;
    // Pressed once the page has slid in and the home under it is no longer painted: a press
    // before that is lost on a busy machine.
    return desktop_session::pollUntil(
        [&] {
          const auto now = names();
          return std::find(now.begin(), now.end(), tr("settings")) == now.end();
        },
        20s);
  };
  // The rows of the location list that name the server.
  const auto listed = [&] {
    EXPECT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
    waitFor([&](const std::string& n) { return n.find(host) != std::string::npos; }, 20s);
    const auto now = names();
    const auto count = std::count_if(now.begin(), now.end(), [&](const std::string& n) {
      return n.find(host) != std::string::npos;
    });
    EXPECT_TRUE(pressUntil(tr("vpn_sheet_handle_close"), tr("vpn_sheet_handle_open"))) << lastTree_;
    return count;
  };

  ASSERT_TRUE(openLink()) << lastTree_ << desktopLog().substr(0, 3000);
  // One press: the page closes once the server is claimed.
  names(add);
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        const auto now = names();
        return std::find(now.begin(), now.end(), add) == now.end() &&
               std::find(now.begin(), now.end(), tr("settings")) != now.end();
      },
      30s))
      << lastTree_;
  const auto once = listed();
  EXPECT_GE(once, 1) << lastTree_;

  ASSERT_TRUE(openLink()) << lastTree_;
  names(add);
  EXPECT_TRUE(waitFor(named(tr("external_server_already_added")), 20s)) << lastTree_;
  shoot("connect_link_already_added_program.png");
  ASSERT_TRUE(pressUntil(tr("back"), tr("settings"))) << lastTree_;
  EXPECT_EQ(listed(), once) << lastTree_;
  EXPECT_TRUE(app_->running());
}

// The assistant's protocol switch with the VPN off brings the tunnel up, and its card says so:
// the chat tells what was done, not only that something was.
TEST_F(LinkSignInProgram, TheAssistantsProtocolSwitchWhileOffConnectsAndSaysSo) {
  signInDemo("demo_home_before_oskel_switch.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(named("VPN OFF"), 30s)) << lastTree_;
  const auto launcher = waitFor([](const std::string& n) { return n.rfind("Ask Oskel", 0) == 0; });
  ASSERT_TRUE(launcher) << lastTree_;
  ASSERT_TRUE(pressUntil(*launcher, tr("oskel_placeholder"))) << lastTree_;
  ASSERT_EQ(setText(tr("oskel_placeholder"), "protocol", "protocol"), "protocol") << lastTree_;
  ASSERT_TRUE(pressUntil(tr("oskel_send"), tr("oskel_set_protocol"))) << lastTree_;
  names(tr("oskel_set_protocol"));
  const std::string done = tr("oskel_set_protocol_done", {{"protocol", "@"}});
  const std::string head = done.substr(0, done.find('@'));
  const auto told = [&](const std::string& n) { return n.rfind(head, 0) == 0 && n != done; };
  // A narrow window closes the chat to show home; home shows the tunnel up.
  const auto shown = [&](const std::string& n) { return told(n) || n == "VPN ON"; };
  const auto end = waitFor(shown, 60s);
  ASSERT_TRUE(end) << lastTree_ << desktopLog().substr(0, 4000);
  if (!told(*end)) {
    // Reopened, the chat still tells it.
    const auto again = waitFor([](const std::string& n) { return n.rfind("Ask Oskel", 0) == 0; });
    ASSERT_TRUE(again) << lastTree_;
    EXPECT_TRUE(ProgramSession::pressUntil(*again, told)) << lastTree_;
  }
  shoot("oskel_switch_protocol_done_program.png");
  EXPECT_TRUE(app_->running());
}

// The program in another interface language (its stored choice, as the language page leaves it):
// the demo account's home and location sheet name its places as the backend names them in that
// language (Russian and Chinese), or by the built-in country table (Urdu), never in English.
class LanguageProgram : public LinkSignInProgram,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (!startBus()) return;
    const std::string support = bus_->directory() + "/data/" + kAppId;
    ASSERT_EQ(g_mkdir_with_parents(support.c_str(), 0700), 0);
    const std::string prefs =
        nlohmann::json{{"flutter." + std::string(kLocalePreference), GetParam()}}.dump();
    ASSERT_TRUE(g_file_set_contents((support + "/shared_preferences.json").c_str(), prefs.c_str(),
                                    -1, nullptr));
    // The texts the test looks for are the program's own in that language.
    Translations::setLocale(LocaleTag::parse(GetParam()));
    sim_ = std::make_unique<testing::SimulatorProcess>(true);
    startProgram(*sim_, {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET"});
  }
  void TearDown() override {
    LinkSignInProgram::TearDown();
    Translations::resetForTest();
  }
};

TEST_P(LanguageProgram, HomeAndTheSheetNameThePlacesInTheInterfaceLanguage) {
  const std::string language = GetParam();
  signInDemo(("demo_home_" + language + "_program.png").c_str());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
  const std::map<std::string, std::vector<std::string>> cities = {
      {"ru",
       {"\u0410\u043C\u0441\u0442\u0435\u0440\u0434\u0430\u043C",
        "\u0422\u043E\u043A\u0438\u043E"}},
      {"zh", {"\u963F\u59C6\u65AF\u7279\u4E39", "\u4E1C\u4EAC"}},
      {"ur", {}}};
  std::vector<std::string> wanted = cities.at(language);
  for (const char* code : {"nl", "de", "jp"}) wanted.push_back(*countryNameForCode(code, language));
  const auto contains = [](const std::vector<std::string>& all, const std::string& part) {
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& n) { return n.find(part) != std::string::npos; });
  };
  // The sheet lists every service of the account once it has slid open.
  EXPECT_TRUE(desktop_session::pollUntil(
      [&] {
        const auto now = names();
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](const std::string& w) { return contains(now, w); });
      },
      20s))
      << lastTree_;
  const auto now = names();
  for (const char* english : {"Netherlands", "Germany", "Japan", "United States"})
    EXPECT_FALSE(contains(now, english)) << english << ": " << lastTree_;
  shoot(("demo_sheet_" + language + "_program.png").c_str());
  EXPECT_TRUE(app_->running());
}

// The demo account's paused VPN in Poland: home's notice names the place where any place's gender
// or case would agree (beside "VPN в локации" in Russian; in Urdu the address is the subject).
TEST_P(LanguageProgram, ThePausedNoticeNamesItsPlaceSoThatAnyPlaceAgrees) {
  const std::string language = GetParam();
  signInDemo(("demo_paused_" + language + "_program.png").c_str());
  if (HasFatalFailure()) return;
  const std::map<std::string, std::pair<std::string, std::string>> around = {
      {"ru",
       {"VPN \u0432 \u043B\u043E\u043A\u0430\u0446\u0438\u0438 ",
        " \u0441\u043E\u0445\u0440\u0430\u043D\u044F\u0435\u0442 "}},
      {"zh", {"", " \u7684\u5730\u5740"}},
      {"ur", {"", " \u06A9\u0627 \u0627\u06CC\u0688\u0631\u06CC\u0633 "}}};
  const auto& [before, after] = around.at(language);
  const std::string opening = before + *countryNameForCode("pl", language);
  const auto shown = [&] {
    for (const std::string& n : names())
      if (n.find(opening) != std::string::npos && n.find(after) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(desktop_session::pollUntil(shown, 20s))
      << opening << "|" << after << ": " << lastTree_;
  EXPECT_TRUE(app_->running());
}

INSTANTIATE_TEST_SUITE_P(RussianChineseUrdu, LanguageProgram, ::testing::Values("ru", "zh", "ur"));

// Connected, a tap on another row of the location list moves the tunnel there: home shows the
// tunnel up again on the tapped location.
TEST_F(LinkSignInProgram, ATapOnAnotherLocationMovesTheLiveTunnelThere) {
  signInDemo("demo_home_before_location_move.png");
  if (HasFatalFailure()) return;
  names(tr("tv_connect"));
  ASSERT_TRUE(waitFor(named("VPN ON"), 30s)) << lastTree_ << desktopLog().substr(0, 4000);
  ASSERT_TRUE(waitFor(named("Netherlands Amsterdam"))) << lastTree_;
  const auto frankfurt = [](const std::string& n) {
    return n.rfind("Germany · Frankfurt ", 0) == 0;
  };
  ASSERT_TRUE(ProgramSession::pressUntil("Open the location list", frankfurt)) << lastTree_;
  const auto row = waitFor(frankfurt);
  ASSERT_TRUE(row) << lastTree_;
  names(*row);
  // The live card names the tapped location, connected, and the main control reads on.
  EXPECT_TRUE(desktop_session::pollUntil(
      [&] {
        const auto now = names();
        const auto card = std::find(now.begin(), now.end(), "Germany Frankfurt");
        return card != now.end() && card + 1 != now.end() && card[1] == tr("vpn_sheet_connected") &&
               std::find(now.begin(), now.end(), "VPN ON") != now.end();
      },
      60s))
      << lastTree_ << desktopLog().substr(0, 4000);
  shoot("location_move_program.png");
  EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace quelvo
