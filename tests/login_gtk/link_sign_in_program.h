#pragma once
// The real program against a spawned quelvo-sim with the sign-in roads its tests start from: an
// account of the simulator signs in through the approval wait page, which the simulator's site
// link page approves.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "desktop_session/child_process.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/http/http_client.h"
#include "support/program_session.h"
#include "support/simulator_process.h"

namespace quelvo::testing {

using namespace std::chrono_literals;

class LinkSignInProgram : public ProgramSession {
 protected:
  void SetUp() override {
    if (!startBus()) return;
    sim_ = std::make_unique<SimulatorProcess>(true);
    startProgram(*sim_, {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET"});
  }
  // Presses the control named name until another name shows.
  bool pressUntil(const std::string& name, const std::string& shown) {
    return ProgramSession::pressUntil(name, named(shown));
  }
  // Presses the guest home's "login" until the login page shows name and the home under it is no
  // longer painted (its slide-in has ended, so clicks land where the tree says).
  bool openLogin(const std::string& name) {
    // Pressed again only until the sign-in page is in the tree: a busy machine may draw its
    // controls later than the page itself, and a second press would open a second page.
    if (!ProgramSession::pressUntil(
            tr("login"), [&](const std::string& n) { return n == "Login Page" || n == name; }))
      return false;
    if (!waitFor(named(name))) return false;
    return desktop_session::pollUntil(
        [&] {
          const auto now = names();
          return std::find(now.begin(), now.end(), tr("settings")) == now.end();
        },
        20s);
  }
  bool type(const std::string& field, const std::string& text) {
    return runScript("login_gtk/atspi_type.py", {std::to_string(app_->pid()), field, text},
                     bus_->address())
        .has_value();
  }
  // Sets the field's whole text over the editable-text interface; what the field then holds
  // (read back until it is want, or a few seconds pass), or nothing when it could not be set.
  std::optional<std::string> setText(const std::string& field, const std::string& text,
                                     const std::string& want) {
    return runScript("login_gtk/atspi_set_text.py",
                     {std::to_string(app_->pid()), field, text, want}, bus_->address());
  }
  // Someone opens the site's link page with code on another device: the simulator approves the
  // link for the demo account.
  bool approve(const std::string& code) { return visitSite("/link?code=" + code); }
  // Someone opens a page of the simulator's site (its path and query) in a browser: true when it
  // answered 200.
  bool visitSite(const std::string& path) {
    const std::string base = sim_->desktopBase();
    const std::string origin = base.substr(0, base.find('/', base.find("://") + 3));
    BaseOptions options;
    options.validateStatus = acceptEveryStatus;
    options.responseType = ResponseType::Text;
    HttpClient browser(options);
    Task<HttpResponse> reply = browser.get(origin + path);
    return runMainLoopUntil([&] { return reply.done(); }) && reply.get().status == 200;
  }
  // At its next poll the program signs in and closes its sign-in pages (gone is a name that only
  // they show): the home leaves its guest view, or shows home, a name only the signed-in home
  // (or what it opens with) shows.
  void expectSignedInHome(const std::string& gone, const char* shotName,
                          const std::string& home = tr("settings")) {
    EXPECT_TRUE(desktop_session::pollUntil(
        [&] {
          const auto now = names();
          auto has = [&](const std::string& n) {
            return std::find(now.begin(), now.end(), n) != now.end();
          };
          // The sign-in pages are no longer painted, not even sliding out.
          return has(home) && !has(gone) && !has(tr("login")) && !has(tr("sign_up"));
        },
        30s))
        << lastTree_;
    shoot(shotName);
    EXPECT_TRUE(app_->running());
  }

  // Signs the demo account in through the approval wait page.
  void signInDemo(const char* shotName) { signInAs("demo@quelvovpn.test", shotName); }
  // Signs an account of the simulator in through the approval wait page.
  void signInAs(const std::string& email, const char* shotName,
                const std::string& home = tr("settings")) {
    ASSERT_TRUE(waitFor(named(tr("login")), 30s)) << lastTree_;
    ASSERT_TRUE(openLogin(tr("login_approval_button"))) << lastTree_;
    ASSERT_TRUE(type(tr("type_your_email"), email)) << lastTree_;
    ASSERT_TRUE(pressUntil(tr("login_approval_button"), tr("login_approval_wait_title")))
        << lastTree_;
    const std::regex number("[0-9]{2}");
    const auto shown = waitFor([&](const std::string& n) { return std::regex_match(n, number); });
    ASSERT_TRUE(shown) << lastTree_;
    ASSERT_TRUE(approve(*shown));
    expectSignedInHome(tr("login_approval_approved"), shotName, home);
  }

  std::unique_ptr<SimulatorProcess> sim_;
};

// The same program with a browser of the test's own: the default handler of https in the
// program's data and config folders writes down each address it is given, so payment pages open.
class PayingProgram : public LinkSignInProgram {
 protected:
  void startPaying(const std::vector<const char*>& simNames) {
    if (!startBus()) return;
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
    sim_ = std::make_unique<SimulatorProcess>(true);
    startProgram(*sim_, simNames);
  }
  std::string openedPages() const {
    std::ifstream in(opened_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The invoice of the last payment page the browser was handed, once one was.
  std::optional<std::string> lastInvoice() {
    std::optional<std::string> invoice;
    desktop_session::pollUntil(
        [&] {
          std::string opened = openedPages();
          const auto at = opened.rfind("/pay/");
          if (at == std::string::npos) return false;
          opened = opened.substr(at + 5);
          invoice = opened.substr(0, opened.find_first_of("\n?#"));
          return true;
        },
        20s);
    return invoice;
  }
  // Someone finishes the payment of invoice on the simulator's pay page.
  bool pay(const std::string& invoice) { return visitSite("/sim/pay/" + invoice); }
  std::string opened_;
};

}  // namespace quelvo::testing
