// The real program against quelvo-sim, driven by keys alone (XTest to the window with the input
// focus, no pointer event at all) and read over AT-SPI: from the first window Tab reaches Log in,
// the sign-in form signs in, Tab and Enter open settings, Space turns a switch, Escape goes back,
// and the location sheet opens and picks a VPN. On every page it visits, one round of Tab reaches
// each control the window shows exactly once, in reading order, with one focused node and a focus
// event each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "localization/translations.h"
#include "support/program_session.h"
#include "support/simulator_process.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

struct Stop {
  std::string role, name;
  int x = 0, y = 0, w = 0, h = 0;
  int focusedNodes = 0;
  bool event = false;
};

struct Round {
  std::vector<Stop> expected;  // the controls shown before the first Tab, where they were
  std::vector<Stop> stops;     // each Tab's stop, where it was once focused (scrolled in)
  std::string text;
};

class KeyboardProgram : public testing::ProgramSession {
 protected:
  void SetUp() override {
    if (!startBus()) return;
    sim_ = std::make_unique<testing::SimulatorProcess>(true);
    startProgram(*sim_, {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET"});
  }

  std::optional<std::string> keys(std::vector<std::string> args) {
    args.insert(args.begin(), std::to_string(app_->pid()));
    return testing::runScript("login_gtk/keyboard_walk.py", std::move(args), bus_->address());
  }
  bool send(const std::vector<std::string>& sent) {
    std::vector<std::string> args{"keys"};
    args.insert(args.end(), sent.begin(), sent.end());
    return keys(args).has_value();
  }
  bool type(const std::string& text) { return keys({"type", text}).has_value(); }
  bool shows(const std::string& name) { return waitFor(named(name)).has_value(); }
  // Until name is no longer in the tree (a page that slid out).
  bool gone(const std::string& name) {
    return desktop_session::pollUntil(
        [&] {
          const auto now = names();
          return !now.empty() && std::find(now.begin(), now.end(), name) == now.end();
        },
        30s);
  }
  // Whether the control named name is checked, as the tree says; nothing when it is not there.
  std::optional<bool> checked(const std::string& name) {
    const auto out = testing::runScript("login_gtk/atspi_walk.py", {std::to_string(app_->pid())},
                                        bus_->address());
    if (!out) return std::nullopt;
    std::istringstream in(*out);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
      if (f.size() >= 4 && f[1] == name && f[3] != "-") return f[3] == "checked";
    }
    return std::nullopt;
  }
  bool tabTo(const std::string& name, bool backwards = false) {
    std::vector<std::string> args{"to", name};
    if (backwards) args.push_back("shift");
    return keys(args).has_value();
  }

  // One round of Tab over what the window shows now.
  Round round() {
    Round r;
    const auto out = keys({"cycle"});
    if (!out) return r;
    r.text = *out;
    std::istringstream in(*out);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
      if (f.size() >= 7 && f[0] == "expect")
        r.expected.push_back(
            {f[1], f[2], std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])});
      if (f.size() >= 9 && f[0] == "stop")
        r.stops.push_back({f[1], f[2], std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]),
                           std::stoi(f[6]), std::stoi(f[7]), f[8] == "1"});
    }
    return r;
  }

  // Every control shown is a stop once, each stop is read as the one focused node with a focus
  // event, and the stops come in reading order (lines from the top, each from the left), told by
  // where they were before the round scrolled anything.
  void expectWholeRound(const Round& r, const std::string& page, int wrapsAllowed = 1) {
    SCOPED_TRACE(page + "\n" + r.text);
    ASSERT_FALSE(r.stops.empty());
    std::map<std::string, size_t> seen;
    std::vector<const Stop*> before;  // the k-th stop of a name is the k-th control of that name
    for (const Stop& s : r.stops) {
      EXPECT_EQ(s.focusedNodes, 1) << s.name;
      EXPECT_TRUE(s.event) << s.name;
      size_t k = seen[s.name]++;
      for (const Stop& e : r.expected)
        if (e.name == s.name && k-- == 0) {
          before.push_back(&e);
          break;
        }
    }
    // Rows scrolled in on the way add stops of names already shown (each row's own buttons).
    std::map<std::string, size_t> shown;
    for (const Stop& e : r.expected) ++shown[e.name];
    for (const auto& [name, count] : shown) EXPECT_GE(seen[name], count) << name;
    // A round that starts inside the page comes back to its top once; one from no focus, never.
    int wraps = 0;
    for (size_t i = 1; i < before.size(); ++i) {
      const Stop& a = *before[i - 1];
      const Stop& b = *before[i];
      const bool sameLine = b.y + b.h / 2 > a.y && b.y + b.h / 2 < a.y + a.h;
      if (!(sameLine ? b.x >= a.x : b.y >= a.y)) ++wraps;
    }
    EXPECT_LE(wraps, wrapsAllowed);
  }

  std::unique_ptr<testing::SimulatorProcess> sim_;
};

TEST_F(KeyboardProgram, TheWholeClientByKeys) {
  ASSERT_TRUE(waitFor(named(tr("login")), 30s)) << lastTree_;
  // The first Tab already lands in the client: the guest home's controls, each once.
  expectWholeRound(round(), "guest home", 0);
  ASSERT_TRUE(tabTo(tr("login")));
  ASSERT_TRUE(send({"Return"}));
  ASSERT_TRUE(shows(tr("type_your_password"))) << lastTree_;
  ASSERT_TRUE(gone(tr("settings"))) << lastTree_;
  expectWholeRound(round(), "login");
  ASSERT_TRUE(tabTo(tr("type_your_email")));
  ASSERT_TRUE(type("demo@quelvovpn.test"));
  ASSERT_TRUE(tabTo(tr("type_your_password")));
  ASSERT_TRUE(type("demo1234"));
  ASSERT_TRUE(send({"Return"}));
  ASSERT_TRUE(shows(tr("settings"))) << lastTree_;
  ASSERT_TRUE(gone(tr("type_your_password"))) << lastTree_;
  ASSERT_TRUE(gone(tr("sign_up"))) << lastTree_;
  expectWholeRound(round(), "signed-in home");
  shoot("keyboard_home_program.png");

  // Settings opens from its gear; Space turns its first switch; Escape goes back home.
  ASSERT_TRUE(tabTo(tr("settings")));
  ASSERT_TRUE(send({"Return"}));
  ASSERT_TRUE(shows(tr("back"))) << lastTree_;
  ASSERT_TRUE(gone(tr("vpn_sheet_handle_open"))) << lastTree_;
  const Round hub = round();
  expectWholeRound(hub, "settings");
  const auto toggle = std::find_if(hub.stops.begin(), hub.stops.end(),
                                   [](const Stop& s) { return s.role == "toggle button"; });
  ASSERT_NE(toggle, hub.stops.end()) << hub.text;
  const auto before = checked(toggle->name);
  ASSERT_TRUE(before) << toggle->name;
  ASSERT_TRUE(tabTo(toggle->name));
  ASSERT_TRUE(send({"space"}));
  EXPECT_TRUE(desktop_session::pollUntil([&] { return checked(toggle->name) == !*before; }, 30s))
      << toggle->name;
  ASSERT_TRUE(send({"Escape"}));
  ASSERT_TRUE(gone(tr("back"))) << lastTree_;
  ASSERT_TRUE(shows(tr("vpn_sheet_handle_open"))) << lastTree_;

  // The location sheet opens from its handle; a VPN of its list is picked with Enter.
  ASSERT_TRUE(tabTo(tr("vpn_sheet_handle_open")));
  ASSERT_TRUE(send({"Return"}));
  ASSERT_TRUE(shows(tr("vpn_sheet_handle_close"))) << lastTree_;
  // Its search field opens the sheet to its full height: the second round sees it settled.
  round();
  const Round sheet = round();
  expectWholeRound(sheet, "location sheet");
  shoot("keyboard_sheet_program.png");
  // The simulator's second VPN, not the selected one: Enter selects it and the sheet closes.
  const auto row = std::find_if(sheet.stops.begin(), sheet.stops.end(), [](const Stop& s) {
    return s.name.rfind("Germany · Frankfurt ", 0) == 0;
  });
  ASSERT_NE(row, sheet.stops.end()) << sheet.text;
  // Escape closes the sheet as its handle would; Enter on the handle opens it again.
  ASSERT_TRUE(send({"Escape"}));
  ASSERT_TRUE(shows(tr("vpn_sheet_handle_open"))) << lastTree_;
  ASSERT_TRUE(tabTo(tr("vpn_sheet_handle_open")));
  ASSERT_TRUE(send({"Return"}));
  ASSERT_TRUE(shows(tr("vpn_sheet_handle_close"))) << lastTree_;
  ASSERT_TRUE(tabTo(row->name));
  ASSERT_TRUE(send({"Return"}));
  ASSERT_TRUE(shows(tr("vpn_sheet_handle_open"))) << lastTree_;
  EXPECT_TRUE(shows("Germany Frankfurt")) << lastTree_;
  EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace quelvo
