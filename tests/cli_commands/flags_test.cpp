// The flag parser of every command, walked through a table of argument lists.
#include "internal/cliapp/flags.h"

#include <gtest/gtest.h>

#include <sstream>

#include "internal/base/times.h"

namespace quelvovpn::cliapp {
namespace {

// A flag set with one flag of each kind, and its state as one line.
struct Probe {
  // Must come before `fs`, which receives this stream in its initializer; members are built in the
  // order they are declared.
  std::ostringstream err;
  FlagSet fs{"probe", err};
  std::string service;
  std::int64_t mtu = 0;
  // These have three states: unset prints as nothing, which the expected lines show as "ipv6=
  // ks=", and otherwise true or false.
  optionalBool ipv6, killSwitch;
  bool wait = false;
  // Ninety seconds, printed as 1m30s in the state line and in the usage.
  std::chrono::nanoseconds timeout = std::chrono::seconds(90);
  stringList dns;

  // Ties each flag to a member, so parsing changes this object directly and `state` can read the
  // result without asking the flag set for anything but the positional arguments.
  Probe() {
    fs.String(service, "service", "which VPN");
    fs.Int(mtu, "mtu", "tunnel MTU");
    fs.Var(ipv6, "ipv6", "route IPv6");
    fs.Var(killSwitch, "kill-switch", "block leaks");
    fs.Bool(wait, "wait", "wait until up");
    fs.Duration(timeout, "timeout", "how long to wait");
    fs.Var(dns, "dns", "DNS servers");
  }

  std::string state() const {
    std::string args;
    // The separator keeps the arguments apart, so `a -- --wait -x` reads as a|--wait|-x.
    for (const auto& a : fs.args()) args += (args.empty() ? "" : "|") + a;
    return "service=" + service + " mtu=" + std::to_string(mtu) + " ipv6=" + ipv6.String() +
           " ks=" + killSwitch.String() + " wait=" + (wait ? "true" : "false") +
           " timeout=" + base::formatDuration(timeout) + " dns=" + dns.String() + " args=" + args;
  }
};

// The state of an untouched probe. It is also the expected result when a flag only restates its
// default, as `--service=` and `--wait=false` do.
constexpr const char* kDefaults = "service= mtu=0 ipv6= ks= wait=false timeout=1m30s dns= args=";

struct Case {
  std::vector<std::string> args;
  std::string want;  // the state, or the error's text
};

TEST(FlagParser, ParsesEachArgumentListAsTheCommonRulesSay) {
  // Base prefixes: 0x10 is 16, 0o17 and 017 are both 1 * 8 + 7 = 15, and 0b101 is 5. 08 fails
  // because a leading zero means octal, which has no digit 8. 9223372036854775808 is 2^63, one
  // past the largest value, and is reported as out of range, not as a parse error. A boolean never
  // takes the next argument: `--ipv6 false` sets true and leaves "false" as a positional argument.
  // Only the tri-state flags are shown taking on and off.
  const std::vector<Case> cases = {
      {{}, kDefaults},
      // Flags before or after the positional argument, one or two dashes, "=" or the next argument.
      {{"amsterdam", "--service", "x"},
       "service=x mtu=0 ipv6= ks= wait=false timeout=1m30s dns= args=amsterdam"},
      {{"--service", "x", "amsterdam"},
       "service=x mtu=0 ipv6= ks= wait=false timeout=1m30s dns= args=amsterdam"},
      {{"-service=x"}, "service=x mtu=0 ipv6= ks= wait=false timeout=1m30s dns= args="},
      {{"--service="}, kDefaults},
      {{"--service", "-weird"},
       "service=-weird mtu=0 ipv6= ks= wait=false timeout=1m30s dns= args="},
      {{"--service", "a", "--service", "b"},
       "service=b mtu=0 ipv6= ks= wait=false timeout=1m30s dns= args="},
      // Integers with base prefixes and separators.
      {{"--mtu", "1420"}, "service= mtu=1420 ipv6= ks= wait=false timeout=1m30s dns= args="},
      {{"--mtu=0x10"}, "service= mtu=16 ipv6= ks= wait=false timeout=1m30s dns= args="},
      {{"--mtu", "0o17"}, "service= mtu=15 ipv6= ks= wait=false timeout=1m30s dns= args="},
      {{"--mtu", "017"}, "service= mtu=15 ipv6= ks= wait=false timeout=1m30s dns= args="},
      {{"--mtu", "0b101"}, "service= mtu=5 ipv6= ks= wait=false timeout=1m30s dns= args="},
      {{"--mtu", "1_000"}, "service= mtu=1000 ipv6= ks= wait=false timeout=1m30s dns= args="},
      {{"--mtu", "-5"}, "service= mtu=-5 ipv6= ks= wait=false timeout=1m30s dns= args="},
      {{"--mtu", "12abc"}, "invalid value \"12abc\" for flag -mtu: parse error"},
      {{"--mtu", "08"}, "invalid value \"08\" for flag -mtu: parse error"},
      {{"--mtu", "0x"}, "invalid value \"0x\" for flag -mtu: parse error"},
      {{"--mtu", "1__0"}, "invalid value \"1__0\" for flag -mtu: parse error"},
      {{"--mtu", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -mtu: value out of range"},
      {{"--mtu"}, "flag needs an argument: -mtu"},
      {{"amsterdam", "--service"}, "flag needs an argument: -service"},
      // Plain booleans take a value only after "=".
      {{"--wait", "true"}, "service= mtu=0 ipv6= ks= wait=true timeout=1m30s dns= args=true"},
      {{"--wait=false"}, kDefaults},
      {{"-wait=T"}, "service= mtu=0 ipv6= ks= wait=true timeout=1m30s dns= args="},
      {{"--wait=yes"}, "invalid boolean value \"yes\" for -wait: parse error"},
      // Tri-state booleans: unset, true or false; an unknown value is an error, never a quiet
      // false.
      {{"--ipv6", "false"},
       "service= mtu=0 ipv6=true ks= wait=false timeout=1m30s dns= args=false"},
      {{"--ipv6=false"}, "service= mtu=0 ipv6=false ks= wait=false timeout=1m30s dns= args="},
      {{"--ipv6=off", "--kill-switch=on"},
       "service= mtu=0 ipv6=false ks=true wait=false timeout=1m30s dns= args="},
      {{"--ipv6="}, "service= mtu=0 ipv6=true ks= wait=false timeout=1m30s dns= args="},
      {{"--kill-switch=ture"}, "invalid boolean value \"ture\" for -kill-switch: parse error"},
      {{"--kill-switch=False"},
       "service= mtu=0 ipv6= ks=false wait=false timeout=1m30s dns= args="},
      // Durations with units.
      {{"--timeout", "1m30s"}, kDefaults},
      {{"--timeout=2m", "x"}, "service= mtu=0 ipv6= ks= wait=false timeout=2m0s dns= args=x"},
      {{"--timeout", "90"}, "invalid value \"90\" for flag -timeout: parse error"},
      // Lists collect; blanks and empty pieces are dropped.
      {{"--dns", " 1.1.1.1, ,8.8.8.8 ", "--dns", "9.9.9.9"},
       "service= mtu=0 ipv6= ks= wait=false timeout=1m30s dns=1.1.1.1,8.8.8.8,9.9.9.9 args="},
      // "--" ends the flags; a lone "-" is an argument.
      {{"a", "--", "--wait", "-x"},
       "service= mtu=0 ipv6= ks= wait=false timeout=1m30s dns= args=a|--wait|-x"},
      {{"-", "b"}, "service= mtu=0 ipv6= ks= wait=false timeout=1m30s dns= args=-|b"},
      // Rejections.
      {{"--nope"}, "flag provided but not defined: -nope"},
      {{"x", "-nope=1"}, "flag provided but not defined: -nope"},
      {{"---mtu", "5"}, "bad flag syntax: ---mtu"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"-h"}, "flag: help requested"},
      {{"x", "--help"}, "flag: help requested"},
  };
  for (const auto& c : cases) {
    // Each row gets its own probe, since values and lists from an earlier row would otherwise
    // remain.
    Probe p;
    auto err = parseFlags(p.fs, c.args);
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    // Errors and states share one column, so a row that expects an error also fails when parsing
    // succeeds. Messages name a known or unknown flag with one dash even if it was typed with two.
    EXPECT_EQ(err ? err.text() : p.state(), c.want) << joined;
  }
}

TEST(FlagParser, AFailurePrintsItsMessageThenTheUsage) {
  Probe p;
  // The usage callback writes to the same stream as the parser, so one string shows both texts and
  // their order.
  p.fs.setUsage([&] { p.err << "Usage: probe\n"; });
  auto err = parseFlags(p.fs, {"--mtu", "x"});
  EXPECT_EQ(p.err.str(), "invalid value \"x\" for flag -mtu: parse error\nUsage: probe\n");

  Probe help;
  help.fs.setUsage([&] { help.err << "Usage: probe\n"; });
  // Asking for help returns its own error value and prints the usage alone, with no message in
  // front. Callers can tell it from a real mistake by comparing with `ErrHelp`.
  EXPECT_EQ(parseFlags(help.fs, {"-help"}), ErrHelp);
  EXPECT_EQ(help.err.str(), "Usage: probe\n");
}

TEST(FlagParser, TheDefaultUsageListsFlagsInNameOrderWithNonZeroDefaults) {
  Probe p;
  // No usage callback was set, so this prints the built-in text.
  p.fs.usage();
  const std::string text = p.err.str();
  // `rfind` with position 0 can match only at the very start, so the result 0 means "begins with".
  // The dns flag was registered last but is listed first, which shows the sorting.
  EXPECT_EQ(text.rfind("Usage of probe:\n  -dns list\n    \tDNS servers\n  -ipv6\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("  -timeout duration\n    \thow long to wait (default 1m30s)\n"),
            std::string::npos)
      << text;
  // The line break directly after the description shows that a default of zero is not mentioned.
  EXPECT_NE(text.find("  -mtu int\n    \ttunnel MTU\n"), std::string::npos) << text;
}

TEST(FlagParser, PositionalLimitNamesTheExtraArguments) {
  struct Limit {
    std::vector<std::string> args;
    // How many positional arguments the command accepts.
    std::size_t n;
    std::string want;  // empty: no error
  };
  // The message names only the arguments past the limit: with a limit of 1, "a b c" reports "b c".
  // With a limit of 0 it takes another form, which starts with the flag set's name and quotes them
  // all.
  const std::vector<Limit> cases = {
      {{"amsterdam"}, 1, ""},
      {{"new", "york"}, 1, "unexpected argument \"york\" (a name with spaces needs quotes)"},
      {{"a", "b", "c"}, 1, "unexpected argument \"b c\" (a name with spaces needs quotes)"},
      {{}, 0, ""},
      {{"x", "y"}, 0, "probe takes no arguments, got \"x y\""},
  };
  for (const auto& c : cases) {
    Probe p;
    // The limit is checked against the arguments left by parsing, so parsing must come first and
    // succeed.
    ASSERT_FALSE(parseFlags(p.fs, c.args));
    auto err = maxArgs(p.fs, c.n);
    EXPECT_EQ(err ? err.text() : "", c.want);
  }
}

TEST(FlagParser, IntegersCoverTheWholeSignedRange) {
  // The smallest value has a magnitude one larger than INT64_MAX, so code that reads the digits as
  // a positive signed number and then negates it would reject or overflow it.
  EXPECT_EQ(*parseFlagInt("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(*parseFlagInt("9223372036854775807"), INT64_MAX);
  // An underscore may follow the base prefix directly: 1 * 16 + 15 = 31. Without a prefix, a
  // leading underscore is refused, as the `_1` case shows.
  EXPECT_EQ(*parseFlagInt("0x_1F"), 31);
  EXPECT_EQ(*parseFlagInt("0"), 0);
  EXPECT_EQ(parseFlagInt("-9223372036854775809").error().text(), "value out of range");
  EXPECT_EQ(parseFlagInt("_1").error().text(), "parse error");
  // A sign with no digits after it is not a number.
  EXPECT_EQ(parseFlagInt("+").error().text(), "parse error");
}

}  // namespace
}  // namespace quelvovpn::cliapp
