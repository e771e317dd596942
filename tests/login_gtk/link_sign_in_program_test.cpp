// The real program against quelvo-sim, driven as a screen reader would (AT-SPI over the test's
// private bus): the QR tile opens the QR page, the simulator's site link page approves the code it
// shows, and the program ends signed in on its home. Saves login_qr_real_program.png.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/http/http_client.h"
#include "support/simulator_process.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Debian's python3-pyatspi belongs to the system's interpreter.
std::string python() {
  return g_file_test("/usr/bin/python3", G_FILE_TEST_IS_EXECUTABLE) ? "/usr/bin/python3"
                                                                    : "python3";
}

// The accessible names in the program's tree (pressing the first object named `press`, if given);
// nothing when the reader could not run.
std::optional<std::vector<std::string>> names(int pid, const std::string& busAddress,
                                              const std::string& press = {}) {
  const std::string script = std::string(QUELVO_SOURCE_DIR) + "/tests/visuals_gtk/atspi_tree.py";
  std::vector<std::string> args{python(), script, std::to_string(pid)};
  if (!press.empty()) args.insert(args.end(), {"--press", press});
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
  std::optional<std::vector<std::string>> result;
  if (ran && g_spawn_check_wait_status(status, nullptr)) {
    result.emplace();
    std::istringstream in(out ? out : "");
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string role, name;
      std::getline(fields, role, '\t');
      std::getline(fields, name, '\t');
      result->push_back(name);
    }
  }
  g_free(out);
  return result;
}

TEST(LinkSignInProgram, TheQrPageEndsSignedInAfterTheSimulatorsLinkPageApproves) {
  const char* display = g_getenv("DISPLAY");
  if (!display) GTEST_SKIP() << "no display (run under xvfb-run)";
  if (std::system((python() + " -c 'import pyatspi' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "python3-pyatspi is missing";
  std::string why;
  auto bus = desktop_session::PrivateBus::start(&why);
  if (!bus) GTEST_SKIP() << why;
  testing::SimulatorProcess sim;
  const std::string dir = bus->directory();
  const std::string program = std::string(QUELVO_BINARY_DIR) + "/bin/quelvo_desktop";
  std::map<std::string, std::string> env{
      {"DBUS_SESSION_BUS_ADDRESS", bus->address()},
      {"QUELVO_TEST_MODE", "1"},
      {"GDK_BACKEND", "x11"},
      {"HOME", dir},
      {"XDG_DATA_HOME", dir + "/data"},
      {"XDG_CONFIG_HOME", dir + "/config"},
      {"XDG_CACHE_HOME", dir + "/cache"},
  };
  for (const char* name : {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET"}) {
    if (!sim.env(name).empty()) env[name] = sim.env(name);
  }
  // The bus has no activation: the accessibility bus that the program and the reader meet on is
  // started by hand.
  const std::string launcher = "/usr/libexec/at-spi-bus-launcher";
  if (!g_file_test(launcher.c_str(), G_FILE_TEST_IS_EXECUTABLE))
    GTEST_SKIP() << "at-spi-bus-launcher is missing";
  desktop_session::ChildProcess a11y(
      {launcher, "--launch-immediately"},
      {{"DBUS_SESSION_BUS_ADDRESS", bus->address()}, {"DISPLAY", display}, {"HOME", dir}});
  desktop_session::ChildProcess app(
      {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program, dir + "/desktop.log"}, env);
  std::string lastTree = "(no tree)";
  auto shows = [&](const std::function<bool(const std::string&)>& match, std::string* found) {
    const auto tree = names(app.pid(), bus->address());
    if (!tree) return false;
    lastTree.clear();
    for (const auto& n : *tree) lastTree += n + " | ";
    for (const auto& n : *tree)
      if (match(n)) {
        if (found) *found = n;
        return true;
      }
    return false;
  };
  auto named = [](const std::string& want) {
    return [want](const std::string& n) { return n == want; };
  };

  // The signed-out start opens the login page; its QR tile opens the QR page.
  const std::string tile = tr("login_qr_button");
  ASSERT_TRUE(desktop_session::pollUntil([&] { return shows(named(tile), nullptr); }, 30s))
      << lastTree;
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        names(app.pid(), bus->address(), tile);
        return shows(named(tr("login_qr_title")), nullptr);
      },
      20s));
  std::string code;
  const std::regex userCode("[A-Z2-9]{4}-[A-Z2-9]{4}");
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        return shows([&](const std::string& n) { return std::regex_match(n, userCode); }, &code);
      },
      20s));

  // Someone opens the link on another device; the simulator approves it for the demo account.
  const std::string base = sim.desktopBase();
  const std::string origin = base.substr(0, base.find('/', base.find("://") + 3));
  BaseOptions options;
  options.validateStatus = acceptEveryStatus;
  options.responseType = ResponseType::Text;
  HttpClient browser(options);
  Task<HttpResponse> approval = browser.get(origin + "/link?code=" + code);
  ASSERT_TRUE(runMainLoopUntil([&] { return approval.done(); }));
  ASSERT_EQ(approval.get().status, 200);

  // At its next poll the program signs in and closes the QR and login pages: the home shows the
  // account.
  EXPECT_TRUE(desktop_session::pollUntil(
      [&] {
        return shows(named("demo@quelvovpn.test"), nullptr) &&
               !shows(named(tr("login_qr_title")), nullptr);
      },
      30s));
  const std::string shot = std::string(QUELVO_BINARY_DIR) + "/login_qr_real_program.png";
  g_remove(shot.c_str());
  const std::string cmd =
      "import -display '" + std::string(display) + "' -window root '" + shot + "' 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(app.running());
}

}  // namespace
}  // namespace quelvo
