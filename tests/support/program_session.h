// The real desktop program on a display, an accessibility bus and a session bus of its own,
// against a spawned quelvo-sim, read and pressed as a screen reader would (AT-SPI through the
// scripts under tests/). A test fixture derives from ProgramSession, starts its simulator in
// SetUp between startBus() and startProgram(), and reads the program's tree with names().
#pragma once

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "foundation/scheduler.h"
#include "quelvo_build_paths.h"
#include "support/simulator_process.h"

namespace quelvo::testing {

inline constexpr const char* kAtspiLauncher = "/usr/libexec/at-spi-bus-launcher";

// Debian's python3-pyatspi belongs to the system's interpreter.
inline std::string atspiPython() {
  return g_file_test("/usr/bin/python3", G_FILE_TEST_IS_EXECUTABLE) ? "/usr/bin/python3"
                                                                    : "python3";
}

// Runs a script of tests/ with the bus; its standard output, or nothing when it failed.
inline std::optional<std::string> runScript(const std::string& script,
                                            std::vector<std::string> args,
                                            const std::string& busAddress) {
  args.insert(args.begin(), {atspiPython(), std::string(QUELVO_SOURCE_DIR) + "/tests/" + script});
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
inline bool nameOwned(const std::string& address, const char* name,
                      std::chrono::milliseconds limit) {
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

class ProgramSession : public ::testing::Test {
 protected:
  // Reads of a tree that changed under the walk, before one is given up.
  static constexpr int kTreeReadAttempts = 5;
  using Match = std::function<bool(const std::string&)>;

  // Skips the test where the display, the AT-SPI reader or the bus launcher is missing; else
  // starts the private session bus. False when the test is skipped.
  bool startBus() {
    using namespace std::chrono_literals;
    if (!g_getenv("DISPLAY")) {
      skip("no display (run under xvfb-run)");
      return false;
    }
    if (std::system((atspiPython() + " -c 'import pyatspi' 2>/dev/null").c_str()) != 0) {
      skip("python3-pyatspi is missing");
      return false;
    }
    if (!g_file_test(kAtspiLauncher, G_FILE_TEST_IS_EXECUTABLE)) {
      skip("at-spi-bus-launcher is missing");
      return false;
    }
    std::string why;
    bus_ = desktop_session::PrivateBus::start(&why);
    if (!bus_) {
      skip(why);
      return false;
    }
    return true;
  }

  // The program's own X server and accessibility bus, then the program, with the simulator's
  // environment names that it passes on.
  void startProgram(const SimulatorProcess& sim, const std::vector<const char*>& simNames) {
    using namespace std::chrono_literals;
    const std::string dir = bus_->directory();
    // The clicks and keys a test sends go through the X server to the window with the focus,
    // and the screen tests running beside it map windows on the suite's display: the program,
    // its accessibility bus and the scripts get a display of their own.
    ASSERT_TRUE(startDisplay(dir + "/display")) << "the test's own X server did not start";
    // The bus has no activation: the accessibility bus that the program and the reader meet on
    // is started by hand.
    a11y_ = std::make_unique<desktop_session::ChildProcess>(
        std::vector<std::string>{kAtspiLauncher, "--launch-immediately"},
        std::map<std::string, std::string>{
            {"DBUS_SESSION_BUS_ADDRESS", bus_->address()}, {"DISPLAY", display_}, {"HOME", dir}});
    // The program looks for the accessibility bus once, when it starts: it must be there first.
    ASSERT_TRUE(nameOwned(bus_->address(), "org.a11y.Bus", 10s))
        << "the accessibility bus did not start";
    env_ = {
        {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
        {"QUELVO_TEST_MODE", "1"},
        {"GDK_BACKEND", "x11"},
        {"HOME", dir},
        {"XDG_DATA_HOME", dir + "/data"},
        {"XDG_CONFIG_HOME", dir + "/config"},
        {"XDG_CACHE_HOME", dir + "/cache"},
    };
    for (const char* name : simNames) {
      // The simulator's env file quotes a value with the shell's single quotes.
      std::string value = sim.env(name);
      if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        value = value.substr(1, value.size() - 2);
      if (!value.empty()) env_[name] = value;
    }
    app_ = std::make_unique<desktop_session::ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program(),
                                 dir + "/desktop.log"},
        env_);
  }

  void TearDown() override {
    app_.reset();
    a11y_.reset();
    if (savedDisplay_) g_setenv("DISPLAY", savedDisplay_->c_str(), TRUE);
    xvfb_.reset();
  }

  static std::string program() { return std::string(QUELVO_BINARY_DIR) + "/bin/quelvo_desktop"; }

  // The accessible names in the program's tree (then pressing the control named press, if any);
  // empty when it could not be read. A walk that meets an object the program has just taken away
  // fails; it is read again, since an empty list would read as a tree without the page.
  std::vector<std::string> names(const std::string& press = {}) {
    std::vector<std::string> args{std::to_string(app_->pid())};
    if (!press.empty()) args.insert(args.end(), {"--press", press});
    std::vector<std::string> out;
    std::optional<std::string> text;
    for (int attempt = 0; attempt < kTreeReadAttempts && !text; ++attempt)
      text = runScript("visuals_gtk/atspi_tree.py", args, bus_->address());
    lastTree_ = "(the tree could not be read)";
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
  std::optional<std::string> waitFor(const Match& match,
                                     std::chrono::milliseconds limit = std::chrono::seconds(30)) {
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
  static Match named(const std::string& want) {
    return [want](const std::string& n) { return n == want; };
  }
  // Presses the control named name until a name matching shown appears.
  bool pressUntil(const std::string& name, const Match& shown,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return desktop_session::pollUntil(
        [&] {
          names(name);
          const auto now = names();
          return std::any_of(now.begin(), now.end(), shown);
        },
        limit);
  }
  // The whole screen of the program's display, saved under the build folder.
  void shoot(const char* shotName) {
    const std::string shot = std::string(QUELVO_BINARY_DIR) + "/" + shotName;
    g_remove(shot.c_str());
    const std::string cmd =
        "import -display '" + display_ + "' -window root '" + shot + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // What the program wrote to its standard error.
  std::string desktopLog() const {
    std::string log;
    gchar* text = nullptr;
    if (g_file_get_contents((bus_->directory() + "/desktop.log").c_str(), &text, nullptr,
                            nullptr)) {
      log = text;
      g_free(text);
    }
    return log;
  }

  std::string display_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<desktop_session::PrivateBus> bus_;
  std::unique_ptr<desktop_session::ChildProcess> a11y_;
  std::unique_ptr<desktop_session::ChildProcess> app_;
  std::string lastTree_ = "(no tree)";

 private:
  static void skip(const std::string& why) { GTEST_SKIP() << why; }
  bool startDisplay(const std::string& numberFile) {
    using namespace std::chrono_literals;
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
    // Everything the test starts (the bus launcher, the program, the scripts, the shots) takes it.
    g_setenv("DISPLAY", display_.c_str(), TRUE);
    return true;
  }

  std::optional<std::string> savedDisplay_;
  std::unique_ptr<desktop_session::ChildProcess> xvfb_;
};

}  // namespace quelvo::testing
