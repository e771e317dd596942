// The command-line client against the local simulator, as a new user tries it: sign in with the
// demo account, look at the devices, switch split routing off, sign out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "cli_world.h"
#include "quelvo_build_paths.h"

namespace quelvovpn::test {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

// Runs the simulator as a child process for as long as the object lives. The environment file it
// writes is the sign that it is ready, and also tells where its backend and its daemon socket are.
class Simulator {
 public:
  Simulator() {
    const std::string bin = QUELVO_BINARY_DIR "/bin/quelvo-sim";
    std::vector<std::string> args = {bin, "--env-file", dir_.file("sim.env"), "--socket",
                                     dir_.file("sim.sock")};
    std::vector<char*> argv;
    // The pointers refer into the strings of args, so args must not change or go away before the
    // spawn. The list has to end in a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Only standard output is silenced; standard error is inherited, so the simulator's complaints
    // appear in the test's log.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // Start-up of another process: real time, outside anything under test.
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir_.file("sim.env")); ++i) {
      // At most 1000 rounds of 10 ms, about ten seconds. If the file never appears the map stays
      // empty, which the tests catch by asserting that the API address is set.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(dir_.file("sim.env"));
    for (std::string line; std::getline(in, line);) {
      // Split at the first "=", so a value may contain more of them; a line without one is
      // skipped.
      if (const auto eq = line.find('='); eq != std::string::npos)
        env_[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  ~Simulator() {
    // Must come before the kill: after a failed spawn the id is -1, and a signal sent to -1 goes
    // to every process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string env(const std::string& name) const { return env_.count(name) ? env_.at(name) : ""; }

 private:
  // Members are destroyed after the destructor's body, so the simulator has been stopped and
  // reaped before its directory is removed.
  TempDir dir_;
  pid_t pid_ = -1;
  std::map<std::string, std::string> env_;
};

TEST(Simulator, TheDemoAccountSignsInAndUsesTheAccountCommands) {
  Simulator sim;
  ASSERT_FALSE(sim.env("QUELVOVPN_API_BASES").empty());
  CliWorld user;
  // Points the command at the simulator's backend and daemon socket, in place of the fakes that
  // CliWorld brings along.
  user.env("QUELVOVPN_API_BASES", sim.env("QUELVOVPN_API_BASES"))
      .socket(sim.env("QUELVOVPN_SOCKET"));

  auto login =
      user.run({"login", "--email", "demo@quelvovpn.test", "--password-stdin"}, "demo1234\n");
  ASSERT_EQ(login.code, 0) << login.err;
  EXPECT_THAT(login.err, HasSubstr("The daemon has the session and can bring tunnels up."));

  auto devices = user.run({"devices"});
  ASSERT_EQ(devices.code, 0) << devices.err;
  EXPECT_THAT(devices.out, HasSubstr("Pixel 8"));
  EXPECT_THAT(devices.out, HasSubstr("\n* 9"));  // this session, marked
  // The simulator keeps its state between commands, so the device seen above must be gone from the
  // next listing.
  EXPECT_EQ(user.run({"devices", "revoke", "7001"}).code, 0);
  EXPECT_THAT(user.run({"devices"}).out, ::testing::Not(HasSubstr("Pixel 8")));

  auto off = user.run({"split", "off"});
  ASSERT_EQ(off.code, 0) << off.err;
  const auto saved = json::parse(off.out);
  EXPECT_EQ(saved["entry_service_id"], "");
  // Printed in the reduced form; that the desktop's keys stay on the server is the cross-client
  // test's to show.
  EXPECT_FALSE(saved.contains("app_destinations"));

  // The company's copy of Amsterdam is told apart by its own name.
  auto list = user.run({"list", "--services"});
  EXPECT_THAT(list.out, HasSubstr("1485  Amsterdam, Netherlands"));
  EXPECT_THAT(list.out, HasSubstr("9001  Work VPN"));
  // rfind with position 0 tests only the start of the text, so 0 means that the output begins with
  // "[Interface]".
  EXPECT_EQ(user.run({"profile", "1485", "--protocol", "wireguard"}).out.rfind("[Interface]", 0),
            0u);

  EXPECT_EQ(user.run({"logout"}).code, 0);
  // Signed out again, the same command that worked above exits with 3.
  EXPECT_EQ(user.run({"devices"}).code, 3);
}

TEST(Simulator, TheDaemonRefusesAConnectWithoutSessionServiceOrOfferedProtocol) {
  Simulator sim;
  ASSERT_FALSE(sim.env("QUELVOVPN_API_BASES").empty());
  CliWorld user;
  user.env("QUELVOVPN_API_BASES", sim.env("QUELVOVPN_API_BASES"))
      .socket(sim.env("QUELVOVPN_SOCKET"));
  // Both the exit code and the state are checked, so a status command that fails does not pass for
  // a closed tunnel.
  auto disconnected = [&] {
    auto status = user.run({"status", "--json"});
    return status.code == 0 && json::parse(status.out).value("state", "") == "disconnected";
  };

  // This has to come before the login below, as it needs a daemon that has no session yet.
  auto signedOut = user.run({"connect", "amsterdam"});
  EXPECT_EQ(signedOut.code, 3) << signedOut.err;
  EXPECT_THAT(signedOut.err, HasSubstr("hand the daemon a session first"));
  EXPECT_TRUE(disconnected());

  ASSERT_EQ(
      user.run({"login", "--email", "demo@quelvovpn.test", "--password-stdin"}, "demo1234\n").code,
      0);
  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  // These are refused with a session in hand and exit with 5, not the 3 of a missing session. A
  // bare connect fails only because this account has several VPNs to choose from.
  const std::vector<Refusal> refusals = {
      {{"connect", "atlantis"}, "no VPN matches atlantis"},
      {{"connect", "amsterdam", "--protocol", "shadowsocks"},
       "Amsterdam does not offer shadowsocks"},
      {{"connect"}, "this account has 5 VPNs; name one with --service"},
  };
  for (const auto& r : refusals) {
    auto refused = user.run(r.args);
    EXPECT_EQ(refused.code, 5) << r.message;
    EXPECT_THAT(refused.err, HasSubstr(r.message));
    EXPECT_TRUE(disconnected()) << r.message;
  }

  // The examples of the help texts.
  const std::vector<std::vector<std::string>> examples = {
      {"connect", "--service", "1485", "--protocol", "vless2", "--dns", "9.9.9.9", "--wait"},
      {"connect", "amsterdam", "--protocol", "vless2", "--wait"},
      {"connect", "--service", "1485", "--dns", "9.9.9.9", "--exclude", "192.168.0.0/16", "--wait"},
  };
  for (const auto& args : examples) {
    auto example = user.run(args);
    EXPECT_EQ(example.code, 0) << example.err;
    // The text stops before the protocol's name, because the third example leaves the choice of
    // protocol open.
    EXPECT_THAT(example.out, HasSubstr("Connected to Amsterdam over "));
    // Each example has to start from a closed tunnel, and so do the steps after the loop.
    EXPECT_EQ(user.run({"disconnect"}).code, 0);
    EXPECT_TRUE(disconnected());
  }

  auto connected = user.run({"connect", "amsterdam", "--protocol", "vless", "--wait"});
  ASSERT_EQ(connected.code, 0) << connected.err;
  auto status = json::parse(user.run({"status", "--json"}).out);
  EXPECT_EQ(status.value("service", ""), "1485");
  EXPECT_EQ(status.value("protocol", ""), "vless");
  EXPECT_EQ(status.value("endpoint", ""), "203.0.113.10:443");  // where the VLESS link points
  EXPECT_EQ(user.run({"disconnect"}).code, 0);
  // The same VPN over another protocol: the address stays but the port changes from 443 to 51820,
  // so the endpoint follows the chosen protocol's profile.
  ASSERT_EQ(user.run({"connect", "amsterdam", "--protocol", "wireguard", "--wait"}).code, 0);
  EXPECT_EQ(json::parse(user.run({"status", "--json"}).out).value("endpoint", ""),
            "203.0.113.10:51820");
  EXPECT_EQ(user.run({"disconnect"}).code, 0);
}

// An example of a help text: the command's arguments, or, for "printf '%s' "$VAR" | quelvovpn
// ...", the arguments and the password on standard input.
struct Example {
  // The example as the help shows it, without indentation, optional parts and description, for the
  // failure message.
  std::string line;
  std::vector<std::string> args;
  bool passwordOnInput = false;
};

// The examples a user can paste: indented lines that run quelvovpn with nothing left to fill in
// (an optional part in brackets is left out; a line with a <placeholder> or "..." is a usage).
std::vector<Example> examplesIn(const std::string& help) {
  std::vector<Example> found;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) != 0) continue;
    // The space before the bracket goes with it: "quelvovpn login [--qr]" becomes "quelvovpn
    // login".
    line = std::regex_replace(line, std::regex(" ?\\[[^\\]]*\\]"), "");
    // Removes the indentation, and a description set off from the command by three or more spaces.
    line = std::regex_replace(line, std::regex("^ +| {3,}.*$"), "");
    // Copied before the pipe is cut off below, so the message still shows the whole line.
    Example e{line};
    static const std::regex piped(R"(^printf '%s' "\$[A-Z_]+" \| (quelvovpn .*)$)");
    if (std::smatch m; std::regex_match(line, m, piped)) {
      e.passwordOnInput = true;
      // The match refers into this same string, so it must not be used again once the string has
      // been replaced.
      line = m[1];
    }
    if (line.rfind("quelvovpn ", 0) != 0 || line.find('<') != std::string::npos ||
        line.find("...") != std::string::npos)
      continue;
    // Words are split at whitespace alone, without a shell's quoting, so an example with a quoted
    // argument containing spaces would come out wrong.
    std::istringstream words(line.substr(std::string("quelvovpn ").size()));
    for (std::string w; words >> w;) e.args.push_back(w);
    found.push_back(std::move(e));
  }
  return found;
}

TEST(Simulator, EveryExampleOfTheHelpTextsRunsForAnAccountWithOneVpn) {
  Simulator sim;
  ASSERT_FALSE(sim.env("QUELVOVPN_API_BASES").empty());
  CliWorld user;
  user.env("QUELVOVPN_API_BASES", sim.env("QUELVOVPN_API_BASES"))
      .socket(sim.env("QUELVOVPN_SOCKET"))
      .workIn(user.dir().file(""));
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before any command reads it. The commands run in this directory and find it by its bare name.
  std::ofstream(user.dir().file("my.conf"))
      << "[Interface]\nPrivateKey = aGVsbG8=\nAddress = 10.8.0.2/32\n\n[Peer]\n"
         "PublicKey = d29ybGQ=\nEndpoint = 203.0.113.10:51820\nAllowedIPs = 0.0.0.0/0\n";

  const auto general = user.run({});
  ASSERT_EQ(general.code, 0);
  std::vector<Example> examples = examplesIn(general.out);
  std::istringstream commands(general.out);
  for (std::string line; std::getline(commands, line);) {
    // A row of the command list: two spaces, a name in small letters, then at least three spaces
    // before the description.
    static const std::regex command("^  ([a-z]+) {3,}.*$");
    if (std::smatch m; std::regex_match(line, m, command)) {
      const auto help = user.run({m[1], "--help"});
      EXPECT_EQ(help.code, 0) << m[1];
      // Both streams are searched, because a command's help may go to standard error, as login's
      // does.
      for (auto& e : examplesIn(help.out + help.err)) examples.push_back(std::move(e));
    }
  }
  // Signed in first, by the login's own example.
  std::stable_partition(examples.begin(), examples.end(),
                        [](const Example& e) { return e.args.front() == "login"; });
  // Guards the loop against passing on nothing: if the layout of the help changed and the patterns
  // stopped matching, too few examples would be found.
  ASSERT_GE(examples.size(), 10u);
  ASSERT_EQ(examples.front().args.front(), "login");

  // Taken by value, since the arguments are edited before the run.
  for (auto e : examples) {
    for (auto& a : e.args) {
      // The help's sample address is exchanged for a demo account with a single VPN, so a connect
      // that names no service can succeed.
      if (a == "you@example.com") a = "second@quelvovpn.test";
    }
    // What a user types at a question ("Sign out every other device?") is yes.
    const auto r = user.run(e.args, e.passwordOnInput ? "second1234" : "y\n");
    EXPECT_EQ(r.code, 0) << e.line << "\n" << r.err;
    if (e.args.front() == "connect") {
      EXPECT_THAT(r.out, ::testing::ContainsRegex("^Conn")) << e.line;
      // Closes the tunnel so that the next example does not start with one already up.
      user.run({"disconnect"});
    }
  }
}

}  // namespace
}  // namespace quelvovpn::test
