// The real program as a user runs it: isolated HOME and PATH, the fake daemon on a Unix socket.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_daemon.h"
#include "run_binary.h"

namespace quelvovpn::test {
namespace {

using quelvo::fakes::DaemonAnswer;
using quelvo::fakes::FakeDaemon;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test runs the program and checks its exit code, standard output and standard error
// separately. Tests that need a particular reply register it with `daemon->on`, call `run`, which
// names the fixture's socket, and then may read back the requests the daemon recorded. Tests of
// usage, unknown commands, a bad settings file or a missing daemon call `program.run` directly, so
// they name no socket or choose their own. The two watch tests start the program in the
// background, wait for its subscription, signal it and collect the outcome with `finish`.
std::string usageStart() {
  return "quelvovpn -- QuelvoVPN from the command line\n\nUsage:\n  quelvovpn <command> [flags]\n";
}

// Serves as the daemon's reply to both connect and status, and the JSON test compares the
// program's output with it whole. Changing a value here therefore changes the expected text in
// several tests.
const nlohmann::json kConnected = {
    {"state", "connected"},
    {"service", "1485"},
    {"service_name", "Amsterdam 1"},
    {"protocol", "wireguard"},
    {"endpoint", "203.0.113.5:51820"},
    {"location", "Amsterdam, NL"},
    {"interface", "quelvo0"},
    {"local_ips", {"10.66.0.2/32"}},
    {"dns", {"1.1.1.1", "8.8.8.8"}},
    {"mtu", 1420},
    {"rx_bytes", 1536},
    {"tx_bytes", 1048576},
    {"kill_switch", true},
    {"signed_in", true},
    {"email", "a@b.cd"},
};

// Pads every label to the longest one plus two spaces. With "kill switch" (11 characters) as the
// longest, "MTU" gets ten spaces and all values start after 13 characters.
std::string block(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::size_t width = 0;
  for (const auto& [label, value] : lines) width = std::max(width, label.size());
  std::string out;
  for (const auto& [label, value] : lines)
    out += fmt::format("{:<{}}{}\n", label, width + 2, value);
  return out;
}

// GoogleTest builds a new fixture for each test, so answers, recorded requests and tunnel state do
// not carry over from one test to the next.
class Binary : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the daemon outlives `program`.
  std::unique_ptr<FakeDaemon> daemon = FakeDaemon::started();
  Program program;

  Outcome run(std::vector<std::string> args) {
    // The socket goes in front, so {"status"} runs as `--socket <path> status`. The vector was
    // taken by value, and the caller's case table stays unchanged.
    args.insert(args.begin(), {"--socket", daemon->socketPath()});
    return program.run(args);
  }
};

TEST_F(Binary, UsageGoesToStandardOutputForNoArgumentsAndHelp) {
  // The first element spells out its type so that the braced list can be deduced as a list of
  // string vectors. The last two cases show that help placed before anything else gives the
  // general usage, and that what follows it is not checked.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"help"}, {"-h"}, {"--help", "connect"}, {"help", "--bogus"}}) {
    auto o = program.run(args);
    EXPECT_EQ(o.code, 0);
    EXPECT_THAT(o.out, StartsWith(usageStart()));
    EXPECT_THAT(o.out, HasSubstr("\nVPN:\n  list               list the VPNs on the account, the "
                                 "protocols, and the settings\n"
                                 "  connect            bring a tunnel up\n"));
    EXPECT_THAT(o.out,
                HasSubstr("Run \"quelvovpn <command> --help\" for the flags of one command.\n"));
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(Binary, ACommandsHelpIsPrintedOnceAndExitsZero) {
  // Three commands expect the "Usage of <name>:" heading, which is the flag set's default; the
  // others have a usage text of their own.
  const struct {
    std::string command;
    std::string usage;
  } cases[] = {
      {"login", "Usage: quelvovpn login "},
      {"logout", "Usage of logout:"},
      {"devices", "Usage:\n  quelvovpn devices [list]"},
      {"list", "Usage: quelvovpn list "},
      {"connect", "Usage: quelvovpn connect "},
      {"disconnect", "Usage of disconnect:"},
      {"status", "Usage of status:"},
      {"profile", "Usage: quelvovpn profile "},
      {"routes", "Usage:\n  quelvovpn routes [list]"},
      {"split", "Usage: quelvovpn split "},
      {"config", "Usage:\n  quelvovpn config show"},
  };
  for (const auto& c : cases) {
    for (const std::string flag : {"--help", "-h", "-help"}) {
      SCOPED_TRACE(c.command + " " + flag);
      auto o = run({c.command, flag});
      EXPECT_EQ(o.code, 0);
      // The two streams are joined because this test fixes what is printed and how often, but not
      // on which stream.
      const std::string printed = o.out + o.err;
      EXPECT_THAT(printed, StartsWith(c.usage));
      // The search starts at index 1 to skip the expected match at 0, so any hit means the usage
      // was printed twice.
      EXPECT_EQ(printed.find(c.usage, 1), std::string::npos) << printed;
      // This is the text of the error that the flag parser returns for a help flag. It steers
      // control inside the program and must not reach the user.
      EXPECT_THAT(printed, ::testing::Not(HasSubstr("help requested")));
    }
  }
}

TEST_F(Binary, AnUnknownCommandPrintsTheErrorAndUsageOnStandardError) {
  auto o = program.run({"frobnicate", "now"});
  // An unknown command exits with 2, while a bad flag or argument to a known command exits with 1.
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_THAT(o.err, StartsWith("quelvovpn: unknown command \"frobnicate\"\n\n" + usageStart()));

  // Command names are exact.
  EXPECT_EQ(program.run({"Status"}).code, 2);
}

TEST_F(Binary, AnInvalidSettingsFileWinsOverAnUnknownCommand) {
  program.dir().write("bad.json", "{not json");
  auto o = program.run({"--config", program.dir().file("bad.json"), "frobnicate"});
  // Exit code 1 instead of 2 shows that the settings are read before the command name is looked
  // up. The message is matched only up to the colon, which leaves the parser's own detail free to
  // vary.
  EXPECT_EQ(o.code, 1);
  EXPECT_THAT(o.err,
              StartsWith("quelvovpn: " + program.dir().file("bad.json") + " is not valid JSON: "));
}

TEST_F(Binary, ConnectSendsTheGivenChoicesAndPrintsTheConnectedLine) {
  // The reply says wireguard while the command line asks for vless2. The printed line must follow
  // the reply, so it reports what the daemon did and not what was requested.
  daemon->on("connect", DaemonAnswer::ok(kConnected));
  auto o =
      run({"connect", "amsterdam", "--protocol", "vless2", "--dns", "1.1.1.1,8.8.8.8", "--ipv6"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Connected to Amsterdam 1 over wireguard.\n");
  auto requests = daemon->requests("connect");
  // An assertion that stops the test, because the next check reads the first element.
  ASSERT_EQ(requests.size(), 1u);
  // The raw line is compared as text, which also fixes the key order and the absence of options
  // that were not given. The alias vless2 goes out as vless-xhttp, and the comma-separated DNS
  // value becomes an array.
  EXPECT_EQ(
      requests[0].line,
      R"({"id":"1","method":"connect","params":{"service":"amsterdam","protocol":"vless-xhttp",)"
      R"("dns":["1.1.1.1","8.8.8.8"],"ipv6":true}})");
}

TEST_F(Binary, ConnectRefusesBadInputBeforeTheDaemonHearsOfIt) {
  struct Case {
    std::vector<std::string> args;
    std::string lastLine;
  };
  const std::vector<Case> cases = {
      {{"connect", "--kill-switch=ture"},
       "quelvovpn: invalid boolean value \"ture\" for -kill-switch: parse error\n"},
      {{"connect", "new", "york"},
       "quelvovpn: unexpected argument \"york\" (a name with spaces needs quotes)\n"},
      {{"connect", "--protocol", "carrier-pigeon"},
       "quelvovpn: unknown protocol \"carrier-pigeon\"; known protocols are: "},
      {{"connect", "--config-file", "/nonexistent/my.conf"},
       "quelvovpn: open /nonexistent/my.conf: no such file or directory\n"},
      {{"status", "now"}, "quelvovpn: status takes no arguments, got \"now\"\n"},
      {{"disconnect", "--force"}, "quelvovpn: flag provided but not defined: -force\n"},
  };
  for (const auto& c : cases) {
    auto o = run(c.args);
    // The failure message reads the second argument, so each case needs at least two.
    EXPECT_EQ(o.code, 1) << c.args[1];
    EXPECT_EQ(o.out, "");
    // A flag error prints its message and the usage before the final prefixed line. The last
    // "quelvovpn: " marks where that line begins, and the comparison is by prefix because the list
    // of protocols follows in one case.
    EXPECT_THAT(o.err.substr(o.err.rfind("quelvovpn: ")), StartsWith(c.lastLine));
  }
  // `run` pointed every case at a live daemon, so a count of zero means the input was refused
  // before any request, not that the daemon was out of reach.
  EXPECT_EQ(daemon->requestCount(), 0u);

  // A flag error shows the command's usage with its flag list.
  auto o = run({"connect", "--kill-switch=ture"});
  // Here the start of the output is checked: the parser's message without the program name, then
  // the usage.
  EXPECT_THAT(o.err, StartsWith("invalid boolean value \"ture\" for -kill-switch: parse error\n"
                                "Usage: quelvovpn connect [<vpn>] [flags]\n"));
  EXPECT_THAT(o.err, HasSubstr("\nFlags:\n  -accept-company-activity int\n"));
  EXPECT_THAT(
      o.err,
      HasSubstr("  -timeout duration\n    \thow long to wait with --wait (default 1m30s)\n"));
}

TEST_F(Binary, StatusPrintsTheAlignedBlock) {
  daemon->on("status", DaemonAnswer::ok(kConnected));
  auto o = run({"status"});
  EXPECT_EQ(o.code, 0) << o.err;
  // The VPN line joins name and number, and the DNS list is joined with commas. Traffic is scaled
  // by 1024: 1536 bytes give 1.5 KiB and 1048576 bytes give 1.0 MiB. The reply has no start time,
  // so no "connected for" line is expected.
  EXPECT_EQ(o.out, block({{"state", "connected"},
                          {"account", "a@b.cd"},
                          {"VPN", "Amsterdam 1 (1485)"},
                          {"location", "Amsterdam, NL"},
                          {"protocol", "wireguard"},
                          {"server", "203.0.113.5:51820"},
                          {"interface", "quelvo0"},
                          {"address", "10.66.0.2/32"},
                          {"DNS", "1.1.1.1, 8.8.8.8"},
                          {"MTU", "1420"},
                          {"kill switch", "on"},
                          {"traffic", "1.5 KiB in, 1.0 MiB out"}}));
}

TEST_F(Binary, JsonAnywhereGivesOneIndentedDocument) {
  daemon->on("status", DaemonAnswer::ok(kConnected));
  std::string first;
  // In the third form `--json` still counts after `--`, although the command's own flag parser
  // would treat it there as a plain argument.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", "status"},
                                               {"status", "--json"},
                                               {"status", "--", "--json"}}) {
    auto o = run(args);
    EXPECT_EQ(o.code, 0) << o.err;
    // Checked as text because the parsed comparison below does not see indentation or key order.
    EXPECT_THAT(o.out, StartsWith("{\n  \"state\": \"connected\",\n"));
    EXPECT_EQ(nlohmann::json::parse(o.out), kConnected);
    // The first run sets the reference, and the later ones must match it byte for byte.
    if (first.empty()) first = o.out;
    EXPECT_EQ(o.out, first);
  }
}

TEST_F(Binary, WatchPrintsEachStatusUntilInterrupted) {
  program.start({"--socket", daemon->socketPath(), "status", "--watch"});
  // The change must come after the subscription exists; otherwise the first status could already
  // show it and no separate change would be printed.
  ASSERT_TRUE(daemon->waitForSubscribers(1));
  daemon->setTunnel("connecting", "wireguard", "1485");
  // The disconnected blocks have no kill switch line, so this text can only come from the block
  // for the change. Signalling before it appears could cut that block off.
  ASSERT_TRUE(program.waitForOutput("kill switch  off\n")) << program.outSoFar();
  program.signal(SIGINT);
  auto o = program.finish();
  EXPECT_EQ(o.code, 130);
  EXPECT_EQ(o.err, "cancelled\n");
  const std::string disconnected =
      "state    disconnected\naccount  not signed in (run `quelvovpn login`)\n";
  // The status, the subscription's own answer, then the change.
  EXPECT_THAT(o.out, StartsWith(disconnected + disconnected + "state        connecting\n"));
  const auto methods = daemon->methods();
  EXPECT_EQ(methods, (std::vector<std::string>{"status", "events"}));
  // The id continues from the status request, so both requests share one count.
  EXPECT_EQ(daemon->requests("events")[0].idText(), "2");
}

TEST_F(Binary, ATerminationSignalAlsoCancels) {
  program.start({"--socket", daemon->socketPath(), "status", "--watch", "--json"});
  ASSERT_TRUE(daemon->waitForSubscribers(1));
  program.signal(SIGTERM);
  auto o = program.finish();
  // SIGTERM gives the same code as SIGINT, 130, and not 128 + 15 = 143.
  EXPECT_EQ(o.code, 130);
  EXPECT_EQ(o.err, "cancelled\n");
}

TEST_F(Binary, NoDaemonExitsFourWithTheHint) {
  const std::string socket = program.dir().file("nobody.sock");
  auto o = program.run({"--socket", socket, "status"});
  EXPECT_EQ(o.code, 4);
  EXPECT_EQ(o.err,
            "quelvovpn: the QuelvoVPN daemon is not running: start it with `sudo quelvovpnd`\n");

  // The same failure now gets a different hint: with systemctl available it names the service,
  // before that the daemon's own binary.
  program.tool("systemctl");
  o = program.run({"disconnect", "--socket=" + socket});
  EXPECT_EQ(o.code, 4);
  EXPECT_EQ(o.err,
            "quelvovpn: the QuelvoVPN daemon is not running: start it with `sudo systemctl start "
            "quelvovpnd`\n");

  // The socket from the environment when neither the option nor the settings name one.
  program.env("QUELVOVPN_SOCKET", daemon->socketPath());
  // No socket is given on the command line here, so success means the one from the environment was
  // used.
  EXPECT_EQ(program.run({"status"}).code, 0);
}

TEST_F(Binary, DaemonRefusalsMapToTheirExitCodes) {
  struct Case {
    std::string code;
    int exit;
  };
  for (const auto& c :
       std::vector<Case>{{"permission_denied", 6}, {"not_signed_in", 3}, {"no_such_protocol", 5}}) {
    daemon->on("connect", DaemonAnswer::error(c.code, "refused: " + c.code));
    // `up` is another name for connect, as the answer registered for "connect" reaches it. Codes 6
    // and 3 belong to particular refusals, and 5 is what the third one gets.
    auto o = run({"up", "--service", "1485"});
    EXPECT_EQ(o.code, c.exit) << c.code;
    EXPECT_EQ(o.err, "quelvovpn: refused: " + c.code + "\n");
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(Binary, DisconnectOfNothingIsNoFailure) {
  auto o = run({"down"});
  EXPECT_EQ(o.code, 0);
  // The note goes to standard error with exit code 0, so a script can disconnect without checking
  // first.
  EXPECT_EQ(o.err, "Nothing was connected.\n");
  EXPECT_EQ(o.out, "");

  daemon->setTunnel("connected", "wireguard", "1485");
  o = run({"disconnect", "--json"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(daemon->state(), "disconnected");

  // The tunnel is down again after the previous step, so this repeats the first case, and `-q`
  // must silence the note.
  o = run({"-q", "disconnect"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err + o.out, "");
}

}  // namespace
}  // namespace quelvovpn::test
