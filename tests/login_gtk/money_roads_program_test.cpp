// The money roads of the real program against quelvo-sim, driven as a screen reader would: the
// trial welcome's "Try free" ends on the trial's own checkout and orders the trial. A browser of
// the test's own takes the payment pages the program opens, so the waiting page shows. Saves
// trial_checkout_program.png and trial_awaiting_program.png.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "localization/translations.h"
#include "login_gtk/link_sign_in_program.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class MoneyRoadsProgram : public testing::LinkSignInProgram {
 protected:
  void SetUp() override {
    if (!startBus()) return;
    installBrowser();
    sim_ = std::make_unique<testing::SimulatorProcess>(true);
    startProgram(*sim_, {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET"});
  }
  // The default handler of https in the program's own data and config folders: a script that
  // writes down each address it is given.
  void installBrowser() {
    const std::string dir = bus_->directory();
    const std::string script = dir + "/browser.sh";
    opened_ = dir + "/opened.txt";
    g_mkdir_with_parents((dir + "/data/applications").c_str(), 0700);
    g_mkdir_with_parents((dir + "/config").c_str(), 0700);
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << opened_ << "'\n";
    ::chmod(script.c_str(), 0700);
    std::ofstream(dir + "/data/applications/sim-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Sim browser\nExec=" << script
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(dir + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=sim-browser.desktop\n";
  }
  std::string openedPages() const {
    std::ifstream in(opened_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static Match contains(const std::string& part) {
    return [part](const std::string& n) { return n.find(part) != std::string::npos; };
  }
  bool shows(const std::string& name) {
    const auto now = names();
    return std::find(now.begin(), now.end(), name) != now.end();
  }
  std::string opened_;
};

// "Try free" opens the trial's checkout: auto-renewal at the trial's month, nothing paid today,
// the first charge's day; its button orders the trial, and the waiting page says what is paid.
TEST_F(MoneyRoadsProgram, TryFreeOrdersTheTrialAndShowsNothingPaidToday) {
  // The trial's welcome stands over home once signed in.
  signInAs("trial@quelvovpn.test", "trial_welcome_program.png", tr("store_try_free"));
  if (HasFatalFailure()) return;
  const std::string start = tr("pending_order_button_trial");
  ASSERT_TRUE(pressUntil(tr("store_try_free"), start)) << lastTree_ << desktopLog().substr(0, 3000);
  EXPECT_TRUE(shows("0 USD")) << lastTree_;
  EXPECT_TRUE(shows(tr("purchase_trial_today"))) << lastTree_;
  EXPECT_TRUE(waitFor(contains("4.99 USD"), 5s)) << lastTree_;
  EXPECT_TRUE(waitFor(contains("Jan 7, 2027"), 5s)) << lastTree_;
  EXPECT_TRUE(shows(tr("purchase_trial_pay_now"))) << lastTree_;
  // Nothing today for a code to lower.
  EXPECT_FALSE(shows(tr("promo_apply"))) << lastTree_;
  shoot("trial_checkout_program.png");

  const std::string amount =
      tr("purchase_awaiting_amount", {{"amount", "0 USD " + tr("purchase_trial_today")}});
  ASSERT_TRUE(pressUntil(start, amount)) << lastTree_ << desktopLog().substr(0, 3000);
  EXPECT_NE(sim_->log().find("order 2001 purchase_intent=trial trial=true"), std::string::npos)
      << sim_->log();
  EXPECT_NE(openedPages().find("/pay/2001"), std::string::npos) << openedPages();
  shoot("trial_awaiting_program.png");
  EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace quelvo
