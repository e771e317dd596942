// What `connect` sends for each mix of flags and settings, what it prints, and its time limit.
#include <gtest/gtest.h>

#include <future>

#include "app_fixture.h"
#include "fakes/fake_daemon.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/report_error.h"

namespace quelvovpn::test {
namespace {

using quelvo::fakes::DaemonAnswer;
using quelvo::fakes::FakeDaemon;

// Calls the connect command in-process against the fake daemon and checks the request parameters,
// the printed text or the returned error. `SetUp` registers a default answer and points the app at
// the daemon's socket, and `sent` runs one pair of settings and arguments and returns what went
// out. The last two tests need an answer that never comes, so they run the command on a second
// thread. They wait until the daemon has the request before they move the clock or cancel the
// context.
class Connect : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any successful reply will do for the tests that look only at the request. Other tests
    // replace it with their own `on` call.
    daemon->on("connect",
               DaemonAnswer::ok(
                   {{"state", "connecting"}, {"protocol", "wireguard"}, {"signed_in", true}}));
    t.app.SocketPath = daemon->socketPath();
  }

  // The params of the one "connect" request sent, or the error's text.
  nlohmann::json sent(const cliconfig::Config& settings, const cliapp::Args& args) {
    // One test calls this many times, and without clearing, the count below would include requests
    // from earlier cases.
    daemon->clearRequests();
    t.app.Config = settings;
    // The error's text becomes a JSON string, so one `want` column can hold either the expected
    // parameters or an expected error.
    if (auto err = cliapp::cmdConnect(t.context(), t.app, args)) return err.text();
    auto requests = daemon->requests("connect");
    // A string never equals an expected object, so a wrong count fails the case and shows the
    // number in the message.
    if (requests.size() != 1) return "requests: " + std::to_string(requests.size());
    return requests[0].params;
  }

  std::unique_ptr<FakeDaemon> daemon = FakeDaemon::started();
  TestApp t;
};

TEST_F(Connect, FlagsWinOverSettingsAndWhatIsNotGivenIsLeftOut) {
  using J = nlohmann::json;
  t.home.write("my.conf", "[Interface]\nPrivateKey = x\n");
  // (1 << 20) + 1 is 1,048,577 bytes, the smallest size past the 1 MiB limit.
  t.home.write("big.conf", std::string((1 << 20) + 1, '#'));
  struct Case {
    cliconfig::Config settings;
    cliapp::Args args;
    J want;
  };
  // `--service` beats the positional name: "amsterdam" with `--service 1485` sends 1485. A blank
  // string or `--mtu 0` counts as not given, so the setting stays: hy2 goes out as hysteria, and
  // MTU 1400 is kept. A list flag replaces only its own list, so `--dns` leaves the routes from
  // the settings alone. A boolean setting of false is still sent, because false differs from
  // unset.
  const std::vector<Case> cases = {
      {{}, {}, J::object()},
      {{.Service = "1485", .Protocol = "wg"}, {}, {{"service", "1485"}, {"protocol", "wireguard"}}},
      {{.Service = "1485"}, {"amsterdam"}, {{"service", "amsterdam"}}},
      {{}, {"amsterdam", "--service", "1485"}, {{"service", "1485"}}},
      {{.Protocol = "hy2"}, {"--protocol", "  "}, {{"protocol", "hysteria"}}},
      {{.Service = "  "}, {"--service", " "}, J::object()},
      {{.DNS = {"9.9.9.9", "1.0.0.1"}, .Routes = {"10.0.0.0/8"}},
       {"--dns", "1.1.1.1"},
       {{"dns", {"1.1.1.1"}}, {"routes", {"10.0.0.0/8"}}}},
      {{},
       {"--route", "10.1.0.0/16", "--exclude=192.168.0.0/16", "--route", "10.2.0.0/16"},
       {{"routes", {"10.1.0.0/16", "10.2.0.0/16"}}, {"exclude_routes", {"192.168.0.0/16"}}}},
      {{.IPv6 = false, .KillSwitch = true},
       {"--ipv6", "--kill-switch=false"},
       {{"ipv6", true}, {"kill_switch", false}}},
      {{.IPv6 = false}, {}, {{"ipv6", false}}},
      {{.MTU = 1400}, {"--mtu", "0"}, {{"mtu", 1400}}},
      {{.MTU = 1400}, {"--mtu", "1280"}, {{"mtu", 1280}}},
      {{.ProxyListenHTTP = "127.0.0.1:8080", .ProxyLANAllow = true},
       {"--proxy-only", "--socks-listen", "127.0.0.1:1080"},
       {{"proxy_only", true},
        {"proxy_listen_socks", "127.0.0.1:1080"},
        {"proxy_listen_http", "127.0.0.1:8080"},
        {"proxy_lan_allow", true}}},
      {{},
       {"--kestrix-mode", "u1", "--accept-company-activity", "3", "--wait", "--no-check"},
       {{"company_activity_version", 3},
        {"kestrix_mode", "u1"},
        {"wait", true},
        {"no_check", true}}},
      {{},
       {"--config-file", t.home.file("my.conf")},
       {{"config_file", t.home.file("my.conf")}, {"config_text", "[Interface]\nPrivateKey = x\n"}}},
      // A profile is small: a file past 1 MiB (or a device that never ends) is refused unread.
      {{},
       {"--config-file", t.home.file("big.conf")},
       t.home.file("big.conf") + ": file too large"},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Brackets make blank arguments visible in a failure message, such as [--service][ ].
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(sent(c.settings, c.args), c.want) << joined;
  }
}

TEST_F(Connect, PrintsTheOutcomeOfTheRequest) {
  using J = nlohmann::json;
  struct Case {
    J reply;
    cliapp::Args args;
    std::string printed;
  };
  // The name comes from the service name, the service number or the location, whichever the reply
  // has, and becomes "the VPN" when it has none of them. One proxy listener is enough for the
  // proxy line, and the other then shows as off. With `--wait` the advice to use it is left out.
  const std::vector<Case> cases = {
      {{{"state", "connected"},
        {"service_name", "Amsterdam 1"},
        {"location", "NL"},
        {"protocol", "wireguard"}},
       {},
       "Connected to Amsterdam 1 over wireguard.\n"},
      {{{"state", "connected"},
        {"service", "1485"},
        {"protocol", "vless"},
        {"proxy_listen_socks", "127.0.0.1:1080"}},
       {},
       "Connected to 1485 over vless.\nProxy listening \u2014 SOCKS5: 127.0.0.1:1080  HTTP: off "
       "(mode: tunnel + proxy)\n"},
      {{{"state", "connected"},
        {"location", "Amsterdam, NL"},
        {"protocol", "vless"},
        {"proxy_only", true},
        {"proxy_listen_http", "127.0.0.1:8080"}},
       {},
       "Connected to Amsterdam, NL over vless.\nProxy listening \u2014 SOCKS5: off  HTTP: "
       "127.0.0.1:8080 (mode: proxy-only)\n"},
      {{{"state", "connecting"}, {"protocol", "wireguard"}},
       {},
       "Connecting to the VPN over wireguard...\nRun `quelvovpn status` to see whether it came up, "
       "or use --wait.\n"},
      {{{"state", "reconnecting"}, {"protocol", "wireguard"}},
       {"--wait"},
       "Connecting to the VPN over wireguard...\n"},
  };
  for (const auto& c : cases) {
    daemon->on("connect", DaemonAnswer::ok(c.reply));
    // The stream keeps its text between cases, so it must be emptied before each one.
    t.out.str("");
    ASSERT_FALSE(cliapp::cmdConnect(t.context(), t.app, c.args));
    EXPECT_EQ(t.out.str(), c.printed);
  }
}

TEST_F(Connect, WaitGivesUpAtItsTimeout) {
  daemon->on("connect", DaemonAnswer::silence());
  auto ctx = t.context();
  // The call blocks until its deadline, so it needs its own thread. The async policy forces that
  // thread; a deferred task would not start until `get`, and the wait below would see no request.
  auto result = std::async(std::launch::async, [&] {
    return cliapp::cmdConnect(ctx, t.app, {"1485", "--wait", "--timeout", "5s"});
  });
  // The clock may move only once the request is out. If it moved before the deadline was set, the
  // deadline would count from the later time and `get` would not return.
  ASSERT_TRUE(daemon->waitForRequests("connect", 1));
  // The test clock jumps the five seconds, so the test does not have to sleep through them.
  t.clock.advance(std::chrono::seconds(5));
  auto err = result.get();
  EXPECT_EQ(err.text(), "read: context deadline exceeded");
  EXPECT_TRUE(base::is(err, base::ErrDeadlineExceeded));
  // A timeout is an ordinary failure with code 1, unlike a cancelled call, which gives 130.
  EXPECT_EQ(cliapp::reportError(ctx, t.app, err), 1);
}

TEST_F(Connect, AnInterruptEndsACallToASilentDaemonThatHasNoLimit) {
  using Command = base::Error (*)(const base::Context&, cliapp::App&, const cliapp::Args&);
  const std::vector<std::pair<std::string, Command>> commands = {{"connect", &cliapp::cmdConnect},
                                                                 {"status", &cliapp::cmdStatus}};
  for (const auto& [method, command] : commands) {
    SCOPED_TRACE(method);
    daemon->on(method, DaemonAnswer::silence());
    auto [ctx, cancel] = base::withCancel(t.context());
    // The context and the function pointer are copied into the task. The rest is held by
    // reference, which is valid because `get` is called within the same loop pass.
    auto result = std::async(std::launch::async, [&, c = ctx, command = command] {
      return command(c, t.app, method == "connect" ? cliapp::Args{"1485"} : cliapp::Args{});
    });
    // Waiting for the request makes the cancellation hit a call that is already blocked on the
    // answer, not one that has yet to start.
    ASSERT_TRUE(daemon->waitForRequests(method, 1));
    cancel();
    EXPECT_EQ(cliapp::reportError(ctx, t.app, result.get()), 130);
  }
}

}  // namespace
}  // namespace quelvovpn::test
