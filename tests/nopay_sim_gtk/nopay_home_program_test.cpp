// The real program against quelvo-sim, driven as a screen reader would (AT-SPI over the test's
// private bus): a guest's home offers the trial's start row, its tap opens the picking page, the
// running trial's card counts down, and the ring's stop leaves the tunnel-off card. Saves
// nopay_sim_offer.png, nopay_sim_picking.png, nopay_sim_running.png and nopay_sim_vpn_off.png;
// with the simulator's trial in flow B or C, the start row of that flow (nopay_sim_b_offer.png,
// nopay_sim_c_offer.png); in flow B, the quiz in place of the picking page (nopay_sim_b_quiz.png,
// nopay_sim_b_running.png).
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_flow.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "quelvo_build_paths.h"
#include "support/simulator_process.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";

// Debian's python3-pyatspi belongs to the system's interpreter.
std::string nopaySimPython() {
  return g_file_test("/usr/bin/python3", G_FILE_TEST_IS_EXECUTABLE) ? "/usr/bin/python3"
                                                                    : "python3";
}

// Runs a script of ours with the bus; its standard output, or nothing when it failed.
std::optional<std::string> runScript(const std::string& script, std::vector<std::string> args,
                                     const std::string& busAddress) {
  args.insert(args.begin(),
              {nopaySimPython(), std::string(QUELVO_SOURCE_DIR) + "/tests/" + script});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), TRUE);
  gchar* out = nullptr;
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                                nullptr, &out, nullptr, &status, nullptr);
  g_strfreev(env);
  std::optional<std::string> result;
  if (ran && g_spawn_check_wait_status(status, nullptr)) result = out ? out : "";
  g_free(out);
  return result;
}

// Whether `name` gets an owner on the bus at `address` within the limit.
bool nameOwned(const std::string& address, const char* name, std::chrono::milliseconds limit) {
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus == nullptr) return false;
  const auto owned = [&] {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, nullptr);
    gboolean has = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
    }
    return has == TRUE;
  };
  const bool found = runMainLoopUntil(owned, limit);
  g_object_unref(bus);
  return found;
}

// The card's title with its time cut off: "Free test: " of "Free test: {time} left".
std::string beforeTime(const std::string& key) {
  const std::string marked = npTr(key, {{"time", "\x01"}});
  return marked.substr(0, marked.find('\x01'));
}

class NopayHomeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    if (std::system((nopaySimPython() + " -c 'import pyatspi' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "python3-pyatspi is missing";
    if (!g_file_test(kLauncher, G_FILE_TEST_IS_EXECUTABLE))
      GTEST_SKIP() << "at-spi-bus-launcher is missing";
    std::string why;
    bus_ = desktop_session::PrivateBus::start(&why);
    if (!bus_) GTEST_SKIP() << why;
    // Each offered server greets after a while, so the search stays on screen to be seen.
    g_setenv("QUELVO_SIM_NOPAY_BANNER_DELAY_MS", "1500", TRUE);
    sim_ = std::make_unique<testing::SimulatorProcess>();
    g_unsetenv("QUELVO_SIM_NOPAY_BANNER_DELAY_MS");
    const std::string dir = bus_->directory();
    // The presses this test sends land in the window with the focus: the program, its
    // accessibility bus and the scripts get a display of their own.
    ASSERT_TRUE(startDisplay(dir + "/display")) << "the test's own X server did not start";
    a11y_ = std::make_unique<desktop_session::ChildProcess>(
        std::vector<std::string>{kLauncher, "--launch-immediately"},
        std::map<std::string, std::string>{
            {"DBUS_SESSION_BUS_ADDRESS", bus_->address()}, {"DISPLAY", display_}, {"HOME", dir}});
    // The program looks for the accessibility bus once, when it starts: it must be there first.
    ASSERT_TRUE(nameOwned(bus_->address(), "org.a11y.Bus", 10s))
        << "the accessibility bus did not start";
    std::map<std::string, std::string> env{
        {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
        {"QUELVO_TEST_MODE", "1"},
        {"GDK_BACKEND", "x11"},
        {"HOME", dir},
        {"XDG_DATA_HOME", dir + "/data"},
        {"XDG_CONFIG_HOME", dir + "/config"},
        {"XDG_CACHE_HOME", dir + "/cache"},
    };
    // The trial's checks and banner probes reach the simulator's own listeners on loopback.
    for (const char* name :
         {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET", "QUELVO_EXTRA_ROOTS_FILE",
          "QUELVO_NOPAY_ALLOW_LOCAL_TARGETS", "QUELVO_NOPAY_CHECKS_ORIGIN"}) {
      if (!sim_->env(name).empty()) env[name] = sim_->env(name);
    }
    app_ = std::make_unique<desktop_session::ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program(),
                                 dir + "/desktop.log"},
        env);
  }
  bool startDisplay(const std::string& numberFile) {
    xvfb_ = std::make_unique<desktop_session::ChildProcess>(
        std::vector<std::string>{
            "/bin/sh", "-c",
            "exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset >\"$0\" "
            "2>\"$0.log\"",
            numberFile},
        std::map<std::string, std::string>{});
    // The server writes its display number and a newline once it takes connections.
    std::string number;
    const bool ready = runMainLoopUntil(
        [&] {
          gchar* text = nullptr;
          if (!g_file_get_contents(numberFile.c_str(), &text, nullptr, nullptr)) return false;
          const std::string written = text;
          g_free(text);
          if (written.empty() || written.back() != '\n') return false;
          number = written.substr(0, written.size() - 1);
          return true;
        },
        10s);
    if (!ready || number.empty() ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    display_ = ":" + number;
    if (const char* shared = g_getenv("DISPLAY")) savedDisplay_ = shared;
    g_setenv("DISPLAY", display_.c_str(), TRUE);
    return true;
  }
  void TearDown() override {
    app_.reset();
    a11y_.reset();
    if (savedDisplay_) g_setenv("DISPLAY", savedDisplay_->c_str(), TRUE);
    xvfb_.reset();
  }
  static std::string program() { return std::string(QUELVO_BINARY_DIR) + "/bin/quelvo_desktop"; }

  // The accessible names in the program's tree; empty when it could not be read.
  std::vector<std::string> names(const std::string& press = {}) {
    std::vector<std::string> args{std::to_string(app_->pid())};
    if (!press.empty()) args.insert(args.end(), {"--press", press});
    std::vector<std::string> out;
    const auto text = runScript("visuals_gtk/atspi_tree.py", args, bus_->address());
    if (!text) return out;
    lastTree_.clear();
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string role, name;
      std::getline(fields, role, '\t');
      std::getline(fields, name, '\t');
      out.push_back(name);
      lastTree_ += role + ": " + name + " | ";
    }
    return out;
  }
  // The first name that matches, once one shows within the limit.
  std::optional<std::string> waitFor(const std::function<bool(const std::string&)>& match,
                                     std::chrono::milliseconds limit = 30s) {
    std::optional<std::string> found;
    desktop_session::pollUntil(
        [&] {
          for (const auto& n : names())
            if (match(n)) found = n;
          return found.has_value();
        },
        limit);
    return found;
  }
  static std::function<bool(const std::string&)> named(const std::string& want) {
    return [want](const std::string& n) { return n == want; };
  }
  static std::function<bool(const std::string&)> startsWith(const std::string& head) {
    return [head](const std::string& n) { return n.rfind(head, 0) == 0; };
  }
  // Presses the control named name until a name matching shown appears.
  bool pressUntil(const std::string& name, const std::function<bool(const std::string&)>& shown) {
    return desktop_session::pollUntil(
        [&] {
          names(name);
          const auto now = names();
          return std::any_of(now.begin(), now.end(), shown);
        },
        30s);
  }
  void shoot(const char* shotName) {
    const std::string shot = std::string(QUELVO_BINARY_DIR) + "/" + shotName;
    g_remove(shot.c_str());
    const std::string cmd =
        "import -display '" + display_ + "' -window root '" + shot + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string log() const {
    std::string out;
    gchar* text = nullptr;
    if (g_file_get_contents((bus_->directory() + "/desktop.log").c_str(), &text, nullptr,
                            nullptr)) {
      out = text;
      g_free(text);
    }
    return out;
  }

  std::string display_;
  std::optional<std::string> savedDisplay_;
  std::unique_ptr<desktop_session::ChildProcess> xvfb_;
  std::unique_ptr<desktop_session::PrivateBus> bus_;
  std::unique_ptr<testing::SimulatorProcess> sim_;
  std::unique_ptr<desktop_session::ChildProcess> a11y_;
  std::unique_ptr<desktop_session::ChildProcess> app_;
  std::string lastTree_ = "(no tree)";
};

TEST_F(NopayHomeProgram, AGuestStartsTheTrialFromTheStartRowAndStopsItFromTheRing) {
  const std::string start = npTr("start_button");
  ASSERT_TRUE(waitFor(named(start), 40s)) << lastTree_;
  shoot("nopay_sim_offer.png");

  // The start row opens the picking page, which then gives way to the running card.
  ASSERT_TRUE(pressUntil(start, [](const std::string& n) {
    return n == kNopayPickingRoute || n == npTr("pick_stop");
  })) << lastTree_;
  shoot("nopay_sim_picking.png");
  const std::string running = beforeTime("card_free_left");
  const auto first = waitFor(startsWith(running), 60s);
  ASSERT_TRUE(first) << lastTree_ << log().substr(0, 3000);
  // The card counts down: a later title names less time.
  const auto later =
      waitFor([&](const std::string& n) { return startsWith(running)(n) && n != *first; }, 10s);
  ASSERT_TRUE(later) << lastTree_;
  EXPECT_LT(*later, *first);
  shoot("nopay_sim_running.png");

  // The ring asks first; its stop turns the tunnel off and the card names the time still left.
  names(tr("tv_disconnect"));
  const std::string stop = npTr("stop_vpn_action");
  const auto stopButton = waitFor(
      [&](const std::string& n) { return n.rfind(stop, 0) == 0 && n != npTr("stop_vpn_title"); });
  ASSERT_TRUE(stopButton) << lastTree_;
  ASSERT_TRUE(pressUntil(*stopButton, startsWith(beforeTime("vpn_off_title")))) << lastTree_;
  shoot("nopay_sim_vpn_off.png");
  EXPECT_TRUE(app_->running());
}

// Flow B: the start row opens the quiz while the servers are searched; skipping it lets the pick
// go on, and the running trial's card counts down.
class NopayHomeProgramB : public NopayHomeProgram {
 protected:
  void SetUp() override {
    g_setenv("QUELVO_SIM_NOPAY_FLOW", "B", TRUE);
    NopayHomeProgram::SetUp();
    g_unsetenv("QUELVO_SIM_NOPAY_FLOW");
  }
};

TEST_F(NopayHomeProgramB, TheStartRowOpensTheQuizAndItsSkipLeadsToTheRunningCard) {
  const std::string start = npBcTr("b_start_title");
  ASSERT_TRUE(waitFor(named(start), 40s)) << lastTree_;
  ASSERT_TRUE(pressUntil(start, named(npBcTr("q1_title")))) << lastTree_;
  shoot("nopay_sim_b_quiz.png");
  // No picking page in flow B: the quiz stands in for it.
  EXPECT_FALSE(waitFor(named(kNopayPickingRoute), 1s));
  ASSERT_TRUE(pressUntil(npBcTr("quiz_skip_auto"), startsWith(beforeTime("card_free_left"))))
      << lastTree_ << log().substr(0, 3000);
  shoot("nopay_sim_b_running.png");
  EXPECT_TRUE(app_->running());
}

// The simulator's trial in flow B or C: the guest's start row carries that flow's own title.
class NopayHomeProgramFlow : public NopayHomeProgram,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    g_setenv("QUELVO_SIM_NOPAY_FLOW", GetParam(), TRUE);
    NopayHomeProgram::SetUp();
    g_unsetenv("QUELVO_SIM_NOPAY_FLOW");
  }
};

TEST_P(NopayHomeProgramFlow, TheGuestsStartRowNamesTheFlow) {
  const std::string flow = GetParam();
  const std::string title = npBcTr(flow == "B" ? "b_start_title" : "c_start_title");
  ASSERT_TRUE(waitFor(named(title), 40s)) << lastTree_;
  shoot(flow == "B" ? "nopay_sim_b_offer.png" : "nopay_sim_c_offer.png");
  EXPECT_TRUE(app_->running());
}

INSTANTIATE_TEST_SUITE_P(BAndC, NopayHomeProgramFlow, ::testing::Values("B", "C"));

}  // namespace
}  // namespace quelvo
