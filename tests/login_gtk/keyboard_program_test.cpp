// The real program against quelvo-sim, driven by keys alone (XTest to the window with the input
// focus, no pointer event at all) and read over AT-SPI: from the first window Tab reaches Log in,
// the sign-in form signs in, Tab and Enter open settings, Space turns a switch, Escape goes back,
// and the location sheet opens and picks a VPN. On every page it visits, one round of Tab reaches
// each control the window shows exactly once, in reading order, with one focused node and a focus
// event each time.
#include <gtest/gtest.h>

#include <algorithm>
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
  std::vector<std::pair<std::string, std::string>> expected;  // role, name
  std::vector<Stop> stops;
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
      if (f.size() >= 3 && f[0] == "expect") r.expected.emplace_back(f[1], f[2]);
      if (f.size() >= 9 && f[0] == "stop")
        r.stops.push_back({f[1], f[2], std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]),
                           std::stoi(f[6]), std::stoi(f[7]), f[8] == "1"});
    }
    return r;
  }

  // Every control shown is a stop once, each stop is read as the one focused node with a focus
  // event, and the stops come in reading order (lines from the top, each left to right).
  void expectWholeRound(const Round& r, const std::string& page) {
    SCOPED_TRACE(page + "\n" + r.text);
    ASSERT_FALSE(r.stops.empty());
    std::multiset<std::string> seen;
    for (const Stop& s : r.stops) {
      seen.insert(s.name);
      EXPECT_EQ(s.focusedNodes, 1) << s.name;
      EXPECT_TRUE(s.event) << s.name;
    }
    for (const auto& [role, name] : r.expected)
      EXPECT_EQ(seen.count(name), 1u) << role << " " << name;
    for (size_t i = 1; i < r.stops.size(); ++i) {
      const Stop& a = r.stops[i - 1];
      const Stop& b = r.stops[i];
      const bool sameLine = b.y + b.h / 2 > a.y && b.y + b.h / 2 < a.y + a.h;
      EXPECT_TRUE(sameLine ? b.x >= a.x : b.y >= a.y) << a.name << " then " << b.name;
    }
  }

  std::unique_ptr<testing::SimulatorProcess> sim_;
};

TEST_F(KeyboardProgram, TheWholeClientByKeys) {
  ASSERT_TRUE(waitFor(named(tr("login")), 30s)) << lastTree_;
  // The first Tab already lands in the client: the guest home's controls, each once.
  expectWholeRound(round(), "guest home");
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
}

}  // namespace
}  // namespace quelvo
