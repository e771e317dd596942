// The real program against quelvo-sim while the simulator misbehaves on purpose (its outside
// faults, "POST /sim/fault"): the renewal page's payment watch outlives a Reload during an outage
// and sees a payment made meanwhile; a damaged company answer leaves the administrator's reply and
// the inbox badge as they were; a company backend away at sign-in is read at the user's next
// return to the program; RENEW with the backend down says why beside RENEW; a connect against a
// daemon that takes requests and never answers ends naming the daemon. The pages the
// program opens in the browser go to a browser of the test's own, which writes them down.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "login_gtk/link_sign_in_program.h"
#include "services/service_renewal_action.h"
#include "support/curl_visit.h"
#include "support/sanitizer_build.h"
#include "widgets/text_style.h"

namespace quelvo {
namespace {

class OutsideFaultsProgram : public testing::LinkSignInProgram {
 protected:
  // An outside fault of the simulator: "path=/x&answer=html", "answer=none", "daemon=hung".
  void fault(const std::string& query) {
    ASSERT_EQ(testing::curlPost(sim_->siteOrigin() + "/sim/fault?" + query), 204) << query;
  }
  // Waits until the simulator has answered at least n calls with a fault.
  bool faultsMet(std::size_t n, std::chrono::milliseconds limit = 30s) {
    return desktop_session::pollUntil([&] { return count(sim_->log(), "quelvo-sim: fault ") >= n; },
                                      limit);
  }
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // The invoice of the last payment page the program opened in the browser.
  std::optional<std::string> openedInvoice() {
    std::optional<std::string> invoice;
    desktop_session::pollUntil(
        [&] {
          std::istringstream in(openedPages());
          for (std::string line; std::getline(in, line);) {
            if (const auto at = line.find("/pay/"); at != std::string::npos)
              invoice = line.substr(at + 5);
          }
          return invoice.has_value();
        },
        30s);
    return invoice;
  }
  // The renewal page of the service, opened by a renewal link of the site handed to a second
  // start, once it names the place.
  void openRenewal(const std::string& serviceId, const std::string& place) {
    const std::string base = sim_->desktopBase();
    const std::string host = base.substr(base.find("://") + 3);
    desktop_session::ChildProcess second(
        {program(), "https://" + host.substr(0, host.find('/')) +
                        "/account-page/active-services?service_id=" + serviceId},
        env_);
    ASSERT_EQ(second.waitForExit(20s), std::optional<int>(0));
    ASSERT_TRUE(waitFor(named(kServiceRenewalPageRoute), 20s)) << lastTree_;
    ASSERT_TRUE(
        waitFor([&](const std::string& n) { return n.find(place) != std::string::npos; }, 20s))
        << lastTree_;
  }
  // Where the first object named name lies: inside the window and shown, or not.
  bool inView(const std::string& name) {
    const auto out = testing::runScript("login_gtk/atspi_extents.py",
                                        {std::to_string(app_->pid()), name}, bus_->address());
    if (!out || out->empty()) return false;
    std::istringstream in(*out);
    int x = 0, y = 0, w = 0, h = 0, width = 0, height = 0;
    std::string showing;
    in >> x >> y >> w >> h >> width >> height >> showing;
    lastExtents_ = *out;
    return showing == "showing" && w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= width &&
           y + h <= height;
  }
  bool has(const std::string& name) {
    const auto now = names();
    return std::find(now.begin(), now.end(), name) != now.end();
  }

  std::string lastExtents_ = "(none)";
};

// A payment is started on the renewal page, the backend goes away, Reload reads in vain and the
// payment is made meanwhile: once the backend is back the page says the payment came, with no
// second Reload.
TEST_F(OutsideFaultsProgram, AReloadDuringAnOutageLeavesTheWatchThatSeesThePaymentOnceBack) {
  if (testing::kUnderAddressSanitizer)
    GTEST_SKIP() << "a long road in a real window: walked in the ci tree (tests/ci_walks.txt)";
  signInDemo("outage_reload_home_program.png");
  if (HasFatalFailure()) return;
  openRenewal("1487", "New York");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pressUntil(tr("renewal_pay"), tr("renewal_checking")))
      << lastTree_ << desktopLog().substr(0, 3000);
  const auto invoice = openedInvoice();
  ASSERT_TRUE(invoice) << desktopLog().substr(0, 3000);

  fault("answer=drop");
  const std::size_t before = count(sim_->log(), "/renewal-info");
  names(tr("reload"));
  ASSERT_TRUE(
      desktop_session::pollUntil([&] { return count(sim_->log(), "/renewal-info") > before; }, 20s))
      << sim_->log();
  ASSERT_EQ(testing::curlVisit(sim_->siteOrigin() + "/sim/pay/" + *invoice), 200);
  shoot("outage_reload_waiting_program.png");
  fault("answer=none");

  EXPECT_TRUE(waitFor(named(tr("renewal_confirmed")), 60s))
      << lastTree_ << desktopLog().substr(0, 4000);
  shoot("outage_reload_paid_program.png");
  EXPECT_TRUE(app_->running());
}

// RENEW while every call of the backend fails (a server error, then a backend that drops every
// connection): the failure shows in the action bar beside RENEW, inside the window, with its retry;
// the backend back, the retry clears it.
TEST_F(OutsideFaultsProgram, RenewWithTheBackendDownShowsItsFailureBesideRenew) {
  signInDemo("renew_down_home_program.png");
  if (HasFatalFailure()) return;
  openRenewal("1487", "New York");
  if (HasFatalFailure()) return;
  for (const char* answer : {"500", "drop"}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(waitFor(named(tr("renewal_pay")))) << lastTree_;
    fault(std::string("answer=") + answer);
    names(tr("renewal_pay"));
    ASSERT_TRUE(waitFor(named(tr("retry")), 60s)) << lastTree_ << desktopLog().substr(0, 4000);
    shoot((std::string("renew_down_") + answer + "_program.png").c_str());
    // The failure is the line just above its retry.
    const auto now = names();
    const auto retry = std::find(now.begin(), now.end(), tr("retry"));
    ASSERT_NE(retry, now.begin()) << lastTree_;
    const std::string failure = *(retry - 1);
    EXPECT_FALSE(failure.empty()) << lastTree_;
    EXPECT_TRUE(inView(failure)) << failure << ": " << lastExtents_;
    EXPECT_TRUE(inView(tr("retry"))) << lastExtents_;
    EXPECT_TRUE(inView(tr("renewal_pay"))) << lastExtents_;
    fault("answer=none");
    ASSERT_TRUE(ProgramSession::pressUntil(tr("retry"), [&](const std::string&) {
      return !has(tr("retry"));
    })) << lastTree_;
  }
}

// The inbox badge: the count shown just after the bell, or nothing.
std::optional<std::string> badgeIn(const std::vector<std::string>& now, const std::string& bell) {
  const auto at = std::find(now.begin(), now.end(), bell);
  if (at == now.end() || at + 1 == now.end()) return std::nullopt;
  const std::string& next = *(at + 1);
  if (next.empty() || !std::all_of(next.begin(), next.end(),
                                   [](char c) { return (c >= '0' && c <= '9') || c == '+'; }))
    return std::nullopt;
  return next;
}

// The company's answer about the administrator's replies comes damaged (cut short, a web page,
// empty) at two reloads in a row: the reply card on home and the inbox badge stay as they were,
// and so they stay when the answer is whole again.
TEST_F(OutsideFaultsProgram, ADamagedCompanyAnswerLeavesTheReplyCardAndTheInboxBadge) {
  signInDemo("company_damaged_home_program.png");
  if (HasFatalFailure()) return;
  const auto isReply = [](const std::string& n) {
    return n.find("staging network was approved") != std::string::npos;
  };
  const std::string bell = tr("announcements_title");
  std::optional<std::string> badge;
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        const auto now = names();
        badge = badgeIn(now, bell);
        return badge && std::any_of(now.begin(), now.end(), isReply);
      },
      30s))
      << lastTree_;
  const auto shownAsBefore = [&] {
    const auto now = names();
    return badgeIn(now, bell) == badge && std::any_of(now.begin(), now.end(), isReply);
  };
  const std::string path = "/business/v1/me/notifications";
  // The location sheet's Reload reads the company's lists again; pressed until two reloads have
  // met the fault, so the first one's answer has been taken in (the reads go one at a time).
  const auto reloadUntilMet = [&](const std::string& answer, std::size_t n) {
    const std::string line = "fault " + answer + " for GET /api" + path;
    EXPECT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
    const bool met = desktop_session::pollUntil(
        [&] {
          names(tr("reload"));
          return count(sim_->log(), line) >= n;
        },
        60s);
    EXPECT_TRUE(pressUntil(tr("vpn_sheet_handle_close"), tr("vpn_sheet_handle_open"))) << lastTree_;
    return met;
  };
  for (const char* answer : {"truncated", "html", "empty"}) {
    SCOPED_TRACE(answer);
    fault("path=" + path + "&answer=" + answer);
    ASSERT_TRUE(reloadUntilMet(answer, 2)) << sim_->log();
    EXPECT_TRUE(shownAsBefore()) << *badge << " | " << lastTree_;
    shoot((std::string("company_damaged_") + answer + "_program.png").c_str());
  }
  fault("path=" + path + "&answer=none");
  EXPECT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
  names(tr("reload"));
  EXPECT_TRUE(pressUntil(tr("vpn_sheet_handle_close"), tr("vpn_sheet_handle_open"))) << lastTree_;
  EXPECT_TRUE(desktop_session::pollUntil(shownAsBefore, 20s)) << *badge << " | " << lastTree_;
}

// The daemon takes every request and answers none: a connect ends within the daemon's limits
// with home naming the service on this computer, never the internet connection, and the toggle no
// longer connecting.
TEST_F(OutsideFaultsProgram, AConnectAgainstAHungDaemonEndsNamingTheDaemon) {
  if (testing::kUnderAddressSanitizer)
    GTEST_SKIP() << "a long road in a real window: walked in the ci tree (tests/ci_walks.txt)";
  signInDemo("hung_daemon_home_program.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(named("VPN OFF"), 30s)) << lastTree_;
  fault("daemon=hung");
  // One press: a second one while it connects would cancel.
  names(tr("tv_connect"));
  const std::string connecting = upperCase(tr("connect_label_busy_connecting"), "en");
  ASSERT_TRUE(waitFor(named(connecting), 20s)) << lastTree_;
  const std::string named = tr("linux_daemon_not_answering");
  const bool ended = desktop_session::pollUntil(
      [&] {
        const auto now = names();
        return std::find(now.begin(), now.end(), named) != now.end() &&
               std::find(now.begin(), now.end(), connecting) == now.end();
      },
      // The hand-over of the session (10 s) and the connect (60 s) run out first; reading the
      // tree takes time of its own.
      100s);
  shoot("hung_daemon_connect_program.png");
  ASSERT_TRUE(ended) << lastTree_ << desktopLog().substr(0, 6000);
  const auto now = names();
  EXPECT_FALSE(std::any_of(now.begin(), now.end(), [](const std::string& n) {
    return n.find("internet") != std::string::npos;
  })) << lastTree_;
  EXPECT_TRUE(app_->running());
}

// The company's backend does not answer at sign-in, so its reply card is missing; once it answers
// again, the user's next return to the program (another application was in front, and QuelvoVPN
// is opened again) reads it, as nothing was read since the sign-in, and the card shows with no
// reload by hand and no wait for the periodic refresh.
TEST_F(OutsideFaultsProgram, ACompanyBackendAwayAtSignInIsReadAgainOnceItIsBack) {
  fault("path=/business&answer=drop");
  signInDemo("company_away_home_program.png");
  if (HasFatalFailure()) return;
  const auto companyReads = [&] {
    return count(sim_->log(), "for GET /api/business/v1/me/notifications");
  };
  ASSERT_TRUE(desktop_session::pollUntil([&] { return companyReads() >= 1; }, 30s)) << sim_->log();
  const auto isReply = [](const std::string& n) {
    return n.find("staging network was approved") != std::string::npos;
  };
  const auto now = names();
  EXPECT_FALSE(std::any_of(now.begin(), now.end(), isReply)) << lastTree_;
  fault("path=/business&answer=none");
  ASSERT_TRUE(testing::runScript("login_gtk/window_in_front.py", {std::to_string(app_->pid())},
                                 bus_->address()))
      << "the program's window stayed in front";
  desktop_session::ChildProcess again({program()}, env_);
  ASSERT_EQ(again.waitForExit(20s), std::optional<int>(0));
  EXPECT_TRUE(waitFor(isReply, 30s)) << lastTree_ << sim_->log();
  shoot("company_back_home_program.png");
}

}  // namespace
}  // namespace quelvo
