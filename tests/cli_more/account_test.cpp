// The account commands of the real program: devices (list, revoke, approve) and profile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli_world.h"
#include "fakes/unsigned_jwt.h"

namespace quelvovpn::test {
namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using ::testing::HasSubstr;
using json = nlohmann::json;

// Runs the real program's account commands against a fake backend and compares exit codes, printed
// text and the requests the backend recorded. The fixture signs in and registers the device list
// before each test body, and the derived fixture adds one VPN with two protocols for the profile
// command. Tests register further answers before the run that needs them. Answers to questions are
// fed through standard input, and the backend's request log then shows whether a refusal really
// kept a request from being sent.
std::string accountB64(std::string_view text) { return quelvo::fakes::base64UrlEncode(text); }

// The rows grow poorer on purpose: the first is full but has an unreadable time, the second has an
// empty version and no time, and the third lacks most fields and has a blank platform and a name
// in two-byte letters.
const json kDevices = json::array({
    {{"id", 11},
     {"current", true},
     {"login_method", "password"},
     {"platform", "linux"},
     {"app_version", "1.2.92"},
     {"ip", "127.0.0.1"},
     {"device_name", "desk"},
     {"last_seen_at", "not a time"}},
    {{"id", 12},
     {"current", false},
     {"login_method", "qr"},
     {"platform", "android"},
     {"app_version", ""},
     {"ip", "198.51.100.7"},
     {"device_name", "Pixel 8 of a very long name here"}},
    {{"id", 13}, {"current", false}, {"platform", " "}, {"device_name", "Ноутбук на кухне у окна"}},
});

class Account : public ::testing::Test {
 protected:
  // Both steps must precede a run: the program reads the stored tokens at its start, and the list
  // has to be there when it asks.
  Account() {
    world.signIn();
    world.backend->on("GET", "/account/sessions", FakeResponse::success(kDevices));
  }
  CliWorld world;
};

TEST_F(Account, DevicesPrintsTheTableWithThisDeviceMarked) {
  auto r = world.run({"devices"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Missing, empty and blank values print as a dash, except the last-seen time, which stays empty;
  // a time that cannot be read is shown as it came. The cut names fit a limit counted in bytes: 23
  // bytes of the Pixel name are kept, but 22 of the Cyrillic one, since its next letter takes two
  // bytes and would end at 24.
  EXPECT_EQ(
      r.out,
      "  ID  PLATFORM  VERSION  SIGNED IN  FROM          LAST SEEN   NAME\n"
      "* 11  linux     1.2.92   password   127.0.0.1     not a time  desk\n"
      "  12  android   -        qr         198.51.100.7              Pixel 8 of a very long …\n"
      "  13  -         -        -          -                         Ноутбук на к…\n"
      "\n"
      "* this device\n");

  auto j = world.run({"--json", "devices", "list"});
  ASSERT_EQ(j.code, 0);
  const auto list = json::parse(j.out);
  ASSERT_EQ(list.size(), 3u);
  // The backend's first row has eight fields and the output ten, so the program writes its own set
  // of fields and does not echo the reply.
  EXPECT_EQ(list[0].size(), 10u);
  // Names are shortened for the table only.
  EXPECT_EQ(list[1]["device_name"], "Pixel 8 of a very long name here");
}

TEST_F(Account, RevokeAsksOnlyForThisDevice) {
  world.backend->on("DELETE", "/account/sessions/12", FakeResponse::success());
  world.backend->on("DELETE", "/account/sessions/11", FakeResponse::success());

  // No input is given, so a question here would meet the end of standard input; success shows that
  // none was needed for another device.
  auto other = world.run({"devices", "revoke", "12"});
  EXPECT_EQ(other.code, 0);
  EXPECT_EQ(other.err, "Device 12 signed out.\n");

  auto declined = world.run({"devices", "revoke", "11"}, "n\n");
  EXPECT_EQ(declined.code, 1);
  EXPECT_THAT(
      declined.err,
      HasSubstr("That is this device. Signing it out will end this session. Continue? [y/N] "));
  EXPECT_THAT(declined.err, HasSubstr("quelvovpn: cancelled\n"));
  // The DELETE route is registered, so an empty log means the program stopped at the question.
  EXPECT_TRUE(world.backend->requests("DELETE", "/account/sessions/11").empty());

  EXPECT_EQ(world.run({"devices", "revoke", "11", "--yes"}).code, 0);
  // Exactly one: the declined run sent nothing and the --yes run sent its request once.
  EXPECT_EQ(world.backend->requests("DELETE", "/account/sessions/11").size(), 1u);
}

TEST_F(Account, BadDeviceArgumentsFailWithoutARequest) {
  world.backend->clearRequests();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"devices", "revoke", "abc"}, "\"abc\" is not a device id"},
      {{"devices", "revoke"}, "give the id of the device to sign out (see `quelvovpn devices`)"},
      {{"devices", "approve"}, "give the code shown on the other machine"},
      {{"devices", "frob"}, "unknown devices command \"frob\""},
  };
  for (const auto& [args, error] : cases) {
    auto r = world.run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "quelvovpn: " + error + "\n");
  }
  // Covers all four runs: the arguments are checked before even the device list is fetched.
  EXPECT_EQ(world.backend->requestCount(), 0u);
}

TEST_F(Account, ApproveSendsTheCodeTrimmedInUpperCase) {
  world.backend->on(
      "GET", "/device-link/info",
      FakeResponse::success({{"platform", "windows"}, {"app_version", ""}, {"ip", "203.0.113.9"}}));
  world.backend->on("POST", "/device-link/approve", FakeResponse::success());

  // The argument carries spaces and lower case, yet both the lookup and the answer below must
  // carry AB12.
  auto declined = world.run({"devices", "approve", "  ab12 "}, "n\n");
  // Declining is a completed answer here and exits with 0, unlike a declined revoke, which exits
  // with 1.
  ASSERT_EQ(declined.code, 0) << declined.err;
  EXPECT_THAT(declined.err,
              HasSubstr("A windows device running - is asking to sign in, from 203.0.113.9.\n"));
  // The prompt ends without a line break, and piped input is not echoed, so the result follows on
  // the same line.
  EXPECT_THAT(declined.err, HasSubstr("Approve it? [y/N] Declined.\n"));
  EXPECT_EQ(world.backend->requests("/device-link/info")[0].param("code"), "AB12");
  // Declining is sent to the backend too, on the approve route with "deny" set, so the log holds
  // one entry per run and the approval below is at index 1.
  EXPECT_EQ(world.backend->requests("/device-link/approve")[0].json(),
            json({{"code", "AB12"}, {"deny", true}}));

  auto approved = world.run({"devices", "approve", "ab12", "--yes"});
  EXPECT_EQ(approved.code, 0);
  EXPECT_THAT(approved.err, HasSubstr("Approved.\n"));
  EXPECT_EQ(world.backend->requests("/device-link/approve")[1].json(),
            json({{"code", "AB12"}, {"deny", false}}));
}

TEST_F(Account, RevokeOthersAndRevokeAllAreTheSame) {
  world.backend->on("POST", "/account/sessions/revoke-others",
                    FakeResponse::success({{"revoked", 2}}));
  for (const char* sub : {"revoke-others", "revoke-all"}) {
    // A "no" must cancel with exit code 1, while the "Yes" below shows that the answer's case does
    // not matter.
    EXPECT_EQ(world.run({"devices", sub}, "no\n").code, 1);
    auto r = world.run({"devices", sub}, "Yes\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr("Signed out 2 device(s). This one is still signed in.\n"));
  }
  const auto sent = world.backend->requests("/account/sessions/revoke-others");
  // Four runs but two requests: one for each subcommand, from its confirmed run.
  ASSERT_EQ(sent.size(), 2u);
  // The stored refresh token travels as a cookie; rt-1 is the value that signIn() wrote.
  EXPECT_EQ(sent[0].cookie("refresh_token"), "rt-1");
}

TEST_F(Account, DevicesNeedsASession) {
  // The fixture's own world is already signed in, so this test needs a second one without tokens.
  CliWorld signedOut;
  // The subcommand is unknown as well, yet the missing session is reported, with its own exit code
  // 3: the session is checked first.
  auto r = signedOut.run({"devices", "frob"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "quelvovpn: not signed in: run `quelvovpn login`\n");
}

const std::string kWireGuard = "[Interface]\nPrivateKey = abc=\nAddress = 10.0.0.2/32\n";
const std::string kVless = "vless://uuid@203.0.113.1:443?security=reality#x";

// Wraps a protocol list in the one VPN these tests use; its id and label are what the selection
// and the error texts refer to.
json serviceWith(json protocols) {
  return {{"id", "1485"},
          {"label", "Amsterdam"},
          {"location", "Amsterdam, NL"},
          {"protocols", std::move(protocols)}};
}

class Profile : public Account {
 protected:
  // The base constructor has already signed in. WireGuard is listed before VLESS so that the
  // reply's order differs from the catalogue's, and the artefacts are base64, as the program has
  // to decode them.
  Profile() {
    world.backend->on(
        "GET", "/services/active",
        FakeResponse::success(json::array({serviceWith(
            {{{"id", "wireguard"}, {"artefacts", {{"peer_conf", accountB64(kWireGuard)}}}},
             {{"id", "vless"}, {"artefacts", {{"client_url_txt", accountB64(kVless)}}}}})})));
  }
};

TEST_F(Profile, TheFirstProtocolInCatalogueOrderIsPrinted) {
  auto r = world.run({"profile"});
  ASSERT_EQ(r.code, 0) << r.err;
  // VLESS comes second in the reply but is printed, so the choice does not follow the reply's
  // order.
  EXPECT_EQ(r.out, kVless + "\n");

  // A partial name in lower case finds Amsterdam, "wg" stands for wireguard, and with --json the
  // content goes to standard output, so --out creates no file.
  auto j = world.run(
      {"--json", "profile", "amster", "--protocol", "wg", "--out", world.dir().file("never")});
  ASSERT_EQ(j.code, 0) << j.err;
  // The content has lost the final line break that the stored profile has; the file written by
  // --out in the next test ends with one.
  EXPECT_EQ(json::parse(j.out),
            json({{"service", "1485"},
                  {"protocol", "wireguard"},
                  {"artefact", "peer_conf"},
                  {"content", "[Interface]\nPrivateKey = abc=\nAddress = 10.0.0.2/32"}}));
  EXPECT_FALSE(std::filesystem::exists(world.dir().file("never")));
}

TEST_F(Profile, WritingOverAnOpenFileMakesItPrivate) {
  const std::string path = world.dir().file("wg.conf");
  const std::string link = world.dir().file("link.conf");
  // The link may be made before its target exists; the loop creates the target before each run.
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  const std::string profile = "[Interface]\nPrivateKey = abc=\nAddress = 10.0.0.2/32\n";
  // The path as given, and a link to it: the file itself is written, never replaced.
  for (const std::string& out : {path, link}) {
    SCOPED_TRACE(out);
    // Each round starts again from a readable file with other contents, so the second cannot pass
    // on what the first left behind.
    world.dir().write("wg.conf", "old and long contents that must not survive\n");
    ::chmod(path.c_str(), 0644);
    struct stat before {};
    ::stat(path.c_str(), &before);

    auto r = world.run({"profile", "--protocol", "wireguard", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(world.dir().read("wg.conf"), profile);
    EXPECT_EQ(CliWorld::modeOf(path), 0600u);
    struct stat after {};
    ::stat(path.c_str(), &after);
    // The same inode means the file was written in place; writing a temporary file and renaming it
    // over the old one would change it.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
  // A new file is created private.
  const std::string fresh = world.dir().file("new.conf");
  // No chmod is involved here, so the mode is the one the program itself gives a new file.
  ASSERT_EQ(world.run({"profile", "--protocol", "wireguard", "--out", fresh}).code, 0);
  EXPECT_EQ(world.dir().read("new.conf"), profile);
  EXPECT_EQ(CliWorld::modeOf(fresh), 0600u);
  // A file that cannot be opened is an error.
  auto r = world.run(
      {"profile", "--protocol", "wireguard", "--out", world.dir().file("missing/dir/x.conf")});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("no such file or directory"));
}

TEST_F(Profile, ChoosingFailuresNameWhatIsMissing) {
  // A known protocol that the VPN lacks and an unknown word get different errors, and a name that
  // matches nothing lists what could have been chosen.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"profile", "--protocol", "hysteria"}, "this VPN does not offer Hysteria 2"},
      {{"profile", "--protocol", "nope"}, "unknown protocol \"nope\""},
      {{"profile", "berlin"}, "no VPN matches \"berlin\" (have: 1485 Amsterdam)"},
      {{"profile", "a", "b"}, "unexpected argument \"b\" (a name with spaces needs quotes)"},
  };
  for (const auto& [args, error] : cases) {
    auto r = world.run(args);
    EXPECT_EQ(r.code, 1) << error;
    EXPECT_EQ(r.err, "quelvovpn: " + error + "\n");
  }
}

}  // namespace
}  // namespace quelvovpn::test
