// The real command-line sign-in and the real desktop start against the fake backend, with known
// secret values in what the backend hands out and in the error texts it answers with. Every log
// line and every telemetry body must be free of them.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_commands/run_binary.h"
#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "quelvo_build_paths.h"

namespace quelvo {
namespace {

using desktop_session::ChildProcess;
using desktop_session::pollUntil;
using fakes::FakeBackend;
using fakes::FakeRequest;
using fakes::FakeResponse;

constexpr char kEmail[] = "scan.owner+vpn@mail.example.org";
constexpr char kPassword[] = "Hunter2-Scan-Password";
constexpr char kCookie[] = "rf7Qk2Zx9Lm4Np8Vt3Wc6Yb1";

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Secrets {
  std::vector<std::pair<std::string, std::string>> values;  // name, value

  // One line per secret found in `text`, naming where.
  std::string foundIn(const std::string& where, const std::string& text) const {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      for (const auto& [name, value] : values) {
        if (line.find(value) != std::string::npos)
          out += where + " holds the " + name + ": " + line + "\n";
      }
    }
    return out;
  }
};

// Error texts such as a backend or a proxy might send back, quoting what it was given.
std::string echoingRefusal(const std::string& bearer) {
  return std::string("request for ") + kEmail + " refused: Authorization: Bearer " + bearer +
         " password=" + kPassword + " Cookie: refresh_token=" + kCookie;
}

TEST(SecretScan, NoSecretReachesALogLineOrATelemetryBody) {
  const std::string bearer = fakes::makeUnsignedJwt(kEmail, 3600);
  const Secrets secrets{{{"bearer token", bearer},
                         {"refresh cookie", kCookie},
                         {"password", kPassword},
                         {"e-mail address", kEmail}}};
  auto backend = FakeBackend::started();
  backend->on("POST", "/sign-in",
              FakeResponse::success({{"token", bearer}})
                  .setCookie(std::string("refresh_token=") + kCookie + "; Path=/; HttpOnly"));
  backend->on("POST", "/events", FakeResponse::success());
  backend->setFallback(
      [bearer](const FakeRequest&) { return FakeResponse::refusal(500, echoingRefusal(bearer)); });

  // The command-line client signs in with the password on its standard input.
  quelvovpn::test::Program cli;
  cli.dir().write("password", kPassword);
  cli.env("QUELVOVPN_API_BASES", backend->origin())
      .env("QUELVOVPN_SOCKET", cli.dir().file("no-daemon.sock"))
      .stdinFrom(cli.dir().file("password"));
  const auto login = cli.run({"login", "--email", kEmail, "--password-stdin"});
  EXPECT_EQ(login.code, 0) << login.err;
  ASSERT_EQ(backend->requests("POST", "/sign-in").size(), 1u);
  // What it prints: the address only in the confirmation it shows its user.
  std::string shown = login.out + login.err;
  const std::string confirmation = std::string("Signed in as ") + kEmail;
  ASSERT_NE(shown.find(confirmation), std::string::npos) << shown;
  shown.erase(shown.find(confirmation), confirmation.size());
  std::string leaks = secrets.foundIn("the command-line output", shown);
  // A call refused with the echoing error text.
  const auto devices = cli.run({"devices"});
  EXPECT_NE(devices.code, 0);
  leaks += secrets.foundIn("the command-line error", devices.err);
  EXPECT_EQ(leaks, "");

  // The desktop starts against the same backend with the same session: the refresh and the
  // account answer, every other call gets the echoing refusal.
  const char* display = g_getenv("DISPLAY");
  if (!display) GTEST_SKIP() << "no display (run under xvfb-run)";
  std::string why;
  auto bus = desktop_session::PrivateBus::start(&why);
  if (!bus) GTEST_SKIP() << why;
  const std::string dir = bus->directory();
  const std::string log = dir + "/desktop.log";
  const std::string program = std::string(QUELVO_BINARY_DIR) + "/bin/quelvo_desktop";
  // The desktop holds the same session in its file store (there is no keyring on this bus).
  const std::string support = dir + "/data/com.quelvovpn.desktop";
  g_mkdir_with_parents(support.c_str(), 0700);
  std::ofstream(support + "/session.json")
      << nlohmann::json{{"access_token", bearer}, {"refresh_token", kCookie}}.dump();
  backend->on("POST", "/refresh-token",
              FakeResponse::success({{"access_token", bearer}})
                  .setCookie(std::string("refresh_token=") + kCookie + "; Path=/; HttpOnly"));
  backend->on("GET", "/account/info",
              FakeResponse::success({{"email", kEmail}, {"client_id", "client-1"}}));
  const std::map<std::string, std::string> env{
      {"DBUS_SESSION_BUS_ADDRESS", bus->address()},
      {"QUELVO_TEST_MODE", "0"},  // as a user runs it: telemetry on
      {"GDK_BACKEND", "x11"},
      {"NO_AT_BRIDGE", "1"},
      {"HOME", dir},
      {"XDG_DATA_HOME", dir + "/data"},
      {"XDG_CONFIG_HOME", dir + "/config"},
      {"XDG_CACHE_HOME", dir + "/cache"},
      {"QUELVOVPN_SOCKET", dir + "/no-daemon.sock"},
      {"QUELVO_API_BASES", backend->apiBase()},
      {"QUELVO_SITE_BASES", backend->origin()},
      {"QUELVO_UPDATE_BASES", backend->origin() + "," + backend->origin()},
  };
  {
    ChildProcess app({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program, log}, env);
    ASSERT_TRUE(
        pollUntil([&] { return readAll(log).find("start steps done") != std::string::npos; },
                  std::chrono::seconds(30)))
        << readAll(log);
    // The start's calls have been refused with the echoing text by now; give their reports a
    // moment to be written and sent, and the session its refresh (either may come first).
    pollUntil(
        [&] {
          return !backend->requests("POST", "/events").empty() &&
                 !backend->requests("POST", "/refresh-token").empty();
        },
        std::chrono::seconds(10));
  }
  const std::string desktopLog = readAll(log);
  leaks.clear();
  // The desktop did use the session: the refresh carried the cookie.
  const auto refreshes = backend->requests("POST", "/refresh-token");
  ASSERT_FALSE(refreshes.empty()) << desktopLog;
  EXPECT_EQ(refreshes[0].cookie("refresh_token"), kCookie);
  EXPECT_NE(desktopLog.find("start steps done"), std::string::npos);
  leaks += secrets.foundIn("the desktop log", desktopLog);
  for (const auto& r : backend->requests("POST", "/events"))
    leaks += secrets.foundIn("a telemetry body", r.body);
  EXPECT_EQ(leaks, "");
}

}  // namespace
}  // namespace quelvo
