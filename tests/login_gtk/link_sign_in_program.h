#pragma once
// The real program against a spawned quelvo-sim with the sign-in roads its tests start from: an
// account of the simulator signs in through the approval wait page, which the simulator's site
// link page approves, and the pages the program opens go to a browser of the test's own.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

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
    installBrowser();
    sim_ = std::make_unique<SimulatorProcess>(true);
    startProgram(*sim_, {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET"});
  }
  // The default handler of https and http in the program's own data and config folders: a script
  // that writes down each address it is given, so the pages the program opens reach no real
  // browser and the test reads them with openedPages().
  void installBrowser() {
    const std::string dir = bus_->directory();
    const std::string script = dir + "/browser.sh";
    opened_ = dir + "/opened.txt";
    g_mkdir_with_parents((dir + "/data/applications").c_str(), 0700);
    g_mkdir_with_parents((dir + "/config").c_str(), 0700);
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_ << "'\n";
    g_chmod(script.c_str(), 0700);
    std::ofstream(dir + "/data/applications/quelvo-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script
        << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n";
    std::ofstream(dir + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=quelvo-test-browser.desktop\n"
           "x-scheme-handler/http=quelvo-test-browser.desktop\n";
  }
  // Every address the program handed the browser so far, one a line.
  std::string openedPages() const {
    std::ifstream in(opened_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static Match contains(const std::string& part) {
    return [part](const std::string& n) { return n.find(part) != std::string::npos; };
  }
  // Whether a node of the tree read now is named name, or matches.
  bool shows(const std::string& name) {
    const auto now = names();
    return std::find(now.begin(), now.end(), name) != now.end();
  }
  bool shows(const Match& match) {
    const auto now = names();
    return std::any_of(now.begin(), now.end(), match);
  }
  // Someone finishes the payment of invoice on the simulator's pay page.
  bool pay(const std::string& invoice) { return visitSite("/sim/pay/" + invoice); }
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
  std::string opened_;
};

}  // namespace quelvo::testing
