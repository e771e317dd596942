// The settings file, its path and the environment overlay.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/cliconfig/config.h"
#include "temp_dir.h"

using namespace quelvovpn;
using quelvovpn::test::ScopedEnv;
using quelvovpn::test::TempDir;

// Checks which settings file gets picked, how a configuration is written and read back, and how
// environment variables are laid over it. The path test builds one environment up and down step by
// step, so its expectations depend on the order of the set and unset calls. The file tests go
// through Save and Load on real files and compare exact text and permission bits. The overlay test
// fills a Config by hand as if it had been loaded, then calls Env() on it and looks at which
// fields changed.
TEST(SettingsPath, ChoosesFlagThenEnvironmentThenUserFile) {
  TempDir home;
  ScopedEnv env;
  // HOME points into the temporary directory, and the variables that outrank it are cleared,
  // because a value from the developer's shell would otherwise decide the path.
  env.set("HOME", home.path())
      .unset("QUELVOVPN_HOME")
      .unset("XDG_CONFIG_HOME")
      .unset("QUELVOVPN_CONFIG");
  const std::string user = home.path() + "/.config/quelvovpn/config.json";
  // No file anywhere (assuming no system file on the test machine): the user path to create.
  if (!base::fileExists(cliconfig::kSystemConfigPath)) {
    EXPECT_EQ(cliconfig::Path(""), user);
  }
  // Once the user file exists it wins even where a system file is present, so the next check needs
  // no guard.
  home.write(".config/quelvovpn/config.json", "{}");
  EXPECT_EQ(cliconfig::Path(""), user);
  EXPECT_EQ(cliconfig::Path("/x/given.json"), "/x/given.json");
  // From here each variable outranks the one set before it. XDG_CONFIG_HOME gets "/quelvovpn"
  // appended, while QUELVOVPN_HOME is used as the directory itself.
  env.set("XDG_CONFIG_HOME", home.path() + "/xdg");
  EXPECT_EQ(cliconfig::userDir(), home.path() + "/xdg/quelvovpn");
  env.set("QUELVOVPN_HOME", home.path() + "/qh");
  EXPECT_EQ(cliconfig::userDir(), home.path() + "/qh");
  env.set("QUELVOVPN_CONFIG", "/from/env.json");
  // A path named by variable or flag comes back as given: the test never creates these files.
  EXPECT_EQ(cliconfig::Path(""), "/from/env.json");
  EXPECT_EQ(cliconfig::Path("/flag.json"), "/flag.json");
  // No user directory at all: the system file.
  env.unset("QUELVOVPN_CONFIG").unset("QUELVOVPN_HOME").unset("XDG_CONFIG_HOME").unset("HOME");
  EXPECT_EQ(cliconfig::userDir(), "");
  EXPECT_EQ(cliconfig::Path(""), cliconfig::kSystemConfigPath);
}

TEST(SettingsFile, SavesPrivatelyInFieldOrderAndLoadsBack) {
  TempDir dir;
  const std::string path = dir.file("sub/dir/config.json");
  cliconfig::Config c;
  c.Socket = "/tmp/s.sock";
  c.APIBase = "https://api.example/api";
  c.DNS = {"1.1.1.1", "8.8.8.8"};
  // An explicit false must be told apart from unset: kill_switch appears in the expected text,
  // while fields left alone, such as IPv6, do not.
  c.KillSwitch = false;
  c.MTU = 1380;
  c.DevicePolicies = {{"", "aa:bb", "direct"}};
  // Save returns an error, so false means success. It also has to create the missing sub/dir.
  ASSERT_FALSE(cliconfig::Save(path, c));
  // Keys follow the record's own order, not that of the assignments: Socket is set first but
  // written after kill_switch. The empty first member of the device policy is left out.
  EXPECT_EQ(dir.read("sub/dir/config.json"),
            "{\n  \"api_base\": \"https://api.example/api\",\n  \"dns\": [\n    \"1.1.1.1\",\n    "
            "\"8.8.8.8\"\n  ],\n"
            "  \"mtu\": 1380,\n  \"kill_switch\": false,\n  \"socket\": \"/tmp/s.sock\",\n"
            "  \"device_policies\": [\n    {\n      \"match\": \"aa:bb\",\n      \"route\": "
            "\"direct\"\n    }\n  ]\n}\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, which stat returns in the same field.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.file("sub/dir").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No temporary sibling may stay behind after a successful save.
  EXPECT_FALSE(base::fileExists(path + ".tmp"));
  auto back = cliconfig::Load(path);
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*back, c);
  // An empty record writes an empty object.
  ASSERT_FALSE(cliconfig::Save(path, {}));
  EXPECT_EQ(dir.read("sub/dir/config.json"), "{}\n");
}

TEST(SettingsFile, MissingIsEmptyAndBadContentsNameTheFile) {
  TempDir dir;
  // A missing file is not an error: it loads as a default Config.
  auto missing = cliconfig::Load(dir.file("none.json"));
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, cliconfig::Config{});

  dir.write("mtu.json", R"({"mtu":"1400"})");
  auto bad = cliconfig::Load(dir.file("mtu.json"));
  ASSERT_FALSE(bad.ok());
  // The quoted "1400" is refused rather than converted, and the message names both the field and
  // the type it wanted.
  EXPECT_EQ(bad.error().text(),
            dir.file("mtu.json") +
                " is not valid JSON: cannot unmarshal string into field Config.mtu of type int64");

  for (const char* text : {"[1]", "not json", "", R"({"dns":"1.1.1.1"})", R"({"ipv6":"true"})"}) {
    dir.write("x.json", text);
    auto r = cliconfig::Load(dir.file("x.json"));
    ASSERT_FALSE(r.ok()) << text;
    // rfind with position 0 tests for a prefix, as the parser's own words after it differ from
    // text to text.
    EXPECT_EQ(r.error().text().rfind(dir.file("x.json") + " is not valid JSON: ", 0), 0u)
        << r.error().text();
  }
  // Unknown keys are ignored.
  dir.write("extra.json", R"({"future_key":{"a":1},"service":"ams"})");
  EXPECT_EQ(cliconfig::Load(dir.file("extra.json"))->Service, "ams");
  // A read failure other than a missing file.
  auto unreadable = cliconfig::Load(dir.path());
  // A directory exists but cannot be read as a file, so it must give an error instead of passing
  // for missing settings.
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().text().rfind("read " + dir.path() + ": ", 0), 0u)
      << unreadable.error().text();
}

TEST(SettingsEnvironment, OverlaysVariablesThatCount) {
  ScopedEnv env;
  env.set("QUELVOVPN_API", "https://other.example/api")
      .set("QUELVOVPN_SERVICE", "")  // empty does not count
      .set("QUELVOVPN_PROTOCOL", "no-such-protocol")
      .set("QUELVOVPN_DNS", " 9.9.9.9, ,1.1.1.1 ")
      .set("QUELVOVPN_IPV6", "T")
      .set("QUELVOVPN_KILL_SWITCH", "yes")  // not a plain boolean: ignored
      .set("QUELVOVPN_MTU", "99999")        // no range check
      .unset("QUELVOVPN_PROXY_ONLY")
      .set("QUELVO_PROXY_ONLY", "false")
      .set("QUELVOVPN_PROXY_LAN_ALLOW", "maybe")  // does not count, so the fallback does
      .set("QUELVO_PROXY_LAN_ALLOW", "1")
      .set("QUELVOVPN_PROXY_LISTEN_SOCKS", "127.0.0.1:1080")
      .set("QUELVO_PROXY_LISTEN_SOCKS", "ignored:1")
      .unset("QUELVOVPN_ROUTES")
      .unset("QUELVOVPN_EXCLUDE_ROUTES")
      .unset("QUELVOVPN_SOCKET")
      .unset("QUELVOVPN_LOG_LEVEL")
      .unset("QUELVOVPN_AUTO_CONNECT")
      .unset("QUELVOVPN_PROXY_LISTEN_HTTP")
      .unset("QUELVO_PROXY_LISTEN_HTTP")
      .unset("QUELVOVPN_POLICY_MODE")
      .set("QUELVO_POLICY_MODE", "strict");
  cliconfig::Config c;
  // Service and Routes have no variable that counts, so these values must outlive the overlay.
  // KillSwitch does too, since "yes" is ignored.
  c.Service = "from-file";
  c.KillSwitch = true;
  c.Routes = {"10.0.0.0/8"};
  c.Env();
  EXPECT_EQ(c.APIBase, "https://other.example/api");
  EXPECT_EQ(c.Service, "from-file");
  EXPECT_EQ(c.Protocol, "no-such-protocol");
  EXPECT_EQ(c.DNS, (std::vector<std::string>{"9.9.9.9", "1.1.1.1"}));
  EXPECT_EQ(c.Routes, (std::vector<std::string>{"10.0.0.0/8"}));
  EXPECT_EQ(c.IPv6, true);
  EXPECT_EQ(c.KillSwitch, true);
  EXPECT_EQ(c.MTU, 99999);
  EXPECT_EQ(c.ProxyOnly, false);
  EXPECT_EQ(c.ProxyLANAllow, true);
  // When both spellings hold a usable value, the QUELVOVPN_ one wins over QUELVO_.
  EXPECT_EQ(c.ProxyListenSocks, "127.0.0.1:1080");
  EXPECT_EQ(c.PolicyMode, "strict");
  // "12x" is dropped as a whole, not read as 12, so the value from the first Env() call stays.
  env.set("QUELVOVPN_MTU", "12x");
  c.Env();
  EXPECT_EQ(c.MTU, 99999);
}
