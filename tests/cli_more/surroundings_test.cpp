// The real program's list, routes, split and version commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_world.h"
#include "fakes/unsigned_jwt.h"
#include "fakes/wait.h"

namespace quelvovpn::test {
namespace {

using quelvo::fakes::DaemonAnswer;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

// Matches may overlap, because the search resumes one character after the last hit: "aa" is
// counted twice in "aaa". An empty part would match at every position and give the text's size
// plus one.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Exit code 0 goes together with a message on stderr here: being signed out costs the account
// section only, and the protocols and settings are still printed. The patterns counted below start
// with a line feed and two spaces, so a name counts only at the start of a row. They are prefixes,
// so "quelvo" also takes in longer names that begin with it. That is how fourteen patterns can add
// up to sixteen rows.
TEST(List, SignedOutShowsEveryProtocolAndTheSettingsButOnlyWarns) {
  CliWorld world;
  auto r = world.run({"list"});
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.out, Not(HasSubstr("VPNs on this account")));
  EXPECT_THAT(r.out, HasSubstr("Protocols\n  NAME "));
  // Sixteen rows; the fake daemon knows some of them, the others cannot be checked.
  EXPECT_EQ(count(r.out, "\n  quelvo") + count(r.out, "\n  vless") + count(r.out, "\n  wireguard") +
                count(r.out, "\n  openvpn") + count(r.out, "\n  xray") + count(r.out, "\n  v2ray") +
                count(r.out, "\n  outline-vpn") + count(r.out, "\n  shadowsocks") +
                count(r.out, "\n  hysteria") + count(r.out, "\n  socks5") +
                count(r.out, "\n  ikev2-ipsec") + count(r.out, "\n  strongswan") +
                count(r.out, "\n  softether") + count(r.out, "\n  openconnect"),
            16u);
  EXPECT_THAT(r.out, HasSubstr("the daemon is not running, so this cannot be checked"));
  EXPECT_THAT(r.out, HasSubstr("\nSettings\n  settings file "));
  EXPECT_THAT(r.out, HasSubstr("  signed in as       (not signed in)\n"));
  EXPECT_THAT(r.out, HasSubstr(" (running)\n"));
  // Equality, not a substring: the warning, with its leading blank line, has to be all that
  // reaches stderr.
  EXPECT_EQ(r.err, "\ncould not read the account: not signed in: run `quelvovpn login`\n");

  auto json = world.run({"--json", "list"});
  EXPECT_EQ(json.code, 0);
  EXPECT_EQ(json::parse(json.out)["protocols"].size(), 16u);
  // With --json the same signed-out state puts nothing on stderr, so a script that reads both
  // streams still gets plain JSON.
  EXPECT_EQ(json.err, "");

  // Asking for the services alone leaves nothing else to show, so the missing sign-in turns from a
  // warning into exit code 3. The request count covers the three runs above together: without a
  // session none of them contacts the backend.
  auto services = world.run({"list", "--services"});
  EXPECT_EQ(services.code, 3);
  EXPECT_EQ(world.backend->requestCount(), 0u);
}

TEST(List, AnAccountThatCannotBeReadFailsOnlyTheListingOfVPNsAlone) {
  CliWorld world;
  world.signIn();
  // The status is 200, so a check of the status alone would take this reply for a good one. The
  // failure has to come from parsing the body. The fake is given the path without the "/api" that
  // the error message shows.
  world.backend->on("GET", "/services/active",
                    FakeResponse::text(200, "<html>captive portal</html>", "text/html"));
  // The exit code depends on what else was asked for. Services alone have nothing left to print
  // and give 1. A plain list, or services together with settings, still has a section to show and
  // gives 0. The error text is expected on stderr in all three cases.
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"list", "--services"}, 1}, {{"list"}, 0}, {{"list", "--services", "--settings"}, 0}};
  for (const auto& c : cases) {
    // The three cases have 2, 1 and 3 arguments, so the size alone tells which one failed.
    SCOPED_TRACE(c.args.size());
    auto r = world.run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_THAT(r.err, HasSubstr("GET /api/services/active: the backend's reply is not JSON\n"));
  }
}

std::string surroundingsB64(std::string_view s) { return quelvo::fakes::base64UrlEncode(s); }

// The table form and the JSON form are checked on the same two services: the table shortens and
// decorates the names, the JSON gives them as the backend sent them.
TEST(List, ServicesShowTheirNamesCutOnCharactersAndTheConnectedMark) {
  CliWorld world;
  world.signIn();
  // Byte 31 of the name and byte 19 of the location fall inside a two-byte character.
  const std::string longName = "Zürich Hauptbahnhof über denéé Gleis";
  // The second service leaves out location, address and renewal date, so the table must cope with
  // absent fields. Its tier is " Shared " with blanks and a capital, yet it has to print as
  // SHARED, so the tier is normalised before it is compared or shown.
  world.backend->on(
      "GET", "/services/active",
      FakeResponse::success(json::array(
          {{{"id", "1485"},
            {"label", longName},
            {"location", "Zürich, Schweiz, Übersee"},
            {"ipv4", "203.0.113.10"},
            {"date_renews", "2027-06-30T10:00:00Z"},
            {"vpn_tier", "personal"},
            {"protocols",
             {{{"id", "vless"},
               {"artefacts", {{"client_url_txt", surroundingsB64("vless://a@b:443")}}}}}}},
           {{"id", "1486"},
            {"label", "Team"},
            {"vpn_tier", " Shared "},
            {"protocols", json::array()}}})));
  // The tunnel state comes from the daemon and the list from the backend. The id "1485" is what
  // links the two and earns the first row its mark.
  world.daemon->setTunnel("connected", "vless", "1485");

  auto r = world.run({"list", "--services", "--protocols"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("VPNs on this account\n  ID    NAME "));
  // Counted from one, "den" ends at byte 30 and the next "é" takes bytes 31 and 32, so it is
  // dropped whole and the ellipsis follows 30 bytes of text. In the location "Ü" takes bytes 19
  // and 20, so 18 bytes stay, the blank after the comma included.
  EXPECT_THAT(r.out, HasSubstr("* 1485  Zürich Hauptbahnhof über den…  Zürich, Schweiz, …  "
                               "203.0.113.10  2027-06-30  vless\n"));
  // The two leading blanks stand where the connected row has its "* ", which keeps the ids in one
  // column.
  EXPECT_THAT(r.out, HasSubstr("  1486  Team · SHARED "));
  EXPECT_THAT(r.out, Not(HasSubstr("Settings")));
  // Only the protocols the account offers.
  EXPECT_THAT(r.out, HasSubstr("\n  vless "));
  EXPECT_THAT(r.out, Not(HasSubstr("\n  wireguard ")));

  // The runs above did ask the backend. Without this reset the zero below could not show that the
  // settings alone need no account request.
  world.backend->clearRequests();
  auto settings = world.run({"list", "--settings"});
  EXPECT_THAT(settings.out, ::testing::StartsWith("Settings\n"));
  EXPECT_EQ(world.backend->requestCount(), 0u);

  auto j = world.run({"--json", "list", "--services"});
  // Neither the cut nor the tier suffix may leak into the JSON: the first name comes back in full
  // and the second is "Team" without "· SHARED". An empty protocol list stays an empty array and
  // does not vanish.
  const auto rows = json::parse(j.out)["services"];
  EXPECT_EQ(rows[0]["name"], longName);
  EXPECT_EQ(rows[0]["connected"], true);
  EXPECT_EQ(rows[1]["name"], "Team");
  EXPECT_EQ(rows[1]["protocols"], json::array());
}

TEST(List, AnAccountWithOnlyTheFreeTariffSaysSo) {
  CliWorld world;
  world.signIn();
  // The empty list is a good answer, not a failure. It is the second reply, the active free
  // tariff, that decides what the section says.
  world.backend->on("GET", "/services/active", FakeResponse::success(json::array()));
  world.backend->on("GET", "/free-vpn/capabilities", FakeResponse::success({{"status", "ACTIVE"}}));
  auto r = world.run({"list", "--services"});
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.out, HasSubstr("VPNs on this account\n  FREE VPN is active on this account"));
  auto j = world.run({"--json", "list", "--services"});
  // The whole document is compared, so an empty "services" key beside the flag would fail the
  // test.
  EXPECT_EQ(json::parse(j.out), json({{"has_free_vpn", true}}));
}

TEST(Routes, ChangesGoToTheDaemonAsGiven) {
  CliWorld world;
  auto none = world.run({"routes", "add"});
  EXPECT_EQ(none.err, "quelvovpn: give at least one destination, for example 10.0.0.0/8\n");
  // The daemon was dialled first; its thread may count the connection after the program ended.
  EXPECT_TRUE(quelvo::fakes::waitUntil([&] { return world.daemon->connectionCount() >= 1u; }));
  // The wait accepts one connection or more. This equality then also rejects a second one that has
  // been counted by now.
  EXPECT_EQ(world.daemon->connectionCount(), 1u);

  // The argument holds a comma and a part that is no network, and it must reach the daemon as one
  // unchanged string: the command line neither splits nor checks destinations. "rm" on the command
  // line becomes the daemon's "routes.remove".
  EXPECT_EQ(world.run({"routes", "rm", "10.0.0.0/8,x", "--exclude"}).code, 0);
  const auto sent = world.daemon->requests("routes.remove");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].params, json({{"destinations", {"10.0.0.0/8,x"}}, {"exclude", true}}));

  // The second route has no "via" and no "interface", and its exclude flag is what puts "(outside
  // the tunnel)" into the VIA column. The first has no "source".
  world.daemon->on(
      "routes.list",
      DaemonAnswer::ok(json::array(
          {{{"destination", "0.0.0.0/0"}, {"via", "10.66.0.1"}, {"interface", "quelvo0"}},
           {{"destination", "192.168.0.0/16"}, {"exclude", true}, {"source", "settings"}}})));
  auto list = world.run({"routes"});
  // Column widths follow the longest cell: "(outside the tunnel)" has 20 characters, so VIA takes
  // 22 with the two-blank gap. The first row ends in blanks because INTERFACE is padded although
  // the SOURCE after it is empty.
  EXPECT_EQ(list.out,
            "DESTINATION     VIA                   INTERFACE  SOURCE\n"
            "0.0.0.0/0       10.66.0.1             quelvo0    \n"
            "192.168.0.0/16  (outside the tunnel)             settings\n");
  EXPECT_EQ(world.run({"routes", "frob"}).err, "quelvovpn: unknown routes command \"frob\"\n");
  // Routes live in the daemon, so its absence is an error with its own code, 4, unlike in the
  // version command below.
  EXPECT_EQ(world.run({"routes"}, "", /*withoutDaemon=*/true).code, 4);
}

// The full record as the backend keeps it. The command prints a smaller form without
// network_count, app_presets, app_destinations and others_explicit, and the tests below use
// exactly these fields to notice a lost value. In the nested lists the outermost brace is the
// array and the next one the object.
const json kSplit = {
    {"revision", 41},
    {"entry_service_id", "1485"},
    {"others", "direct"},
    {"presets", {{{"id", "country:RU"}, {"name", "Russia"}, {"network_count", 9120}}}},
    {"rules", {{{"preset_id", "country:RU"}, {"destination", "direct"}}}},
    {"app_presets",
     {{{"id", "games"}, {"name", "Games"}, {"packages", {"steam"}}, {"destination", "direct"}}}},
    {"app_destinations", {"steam"}},
    {"others_explicit", true},
};

class Split : public ::testing::Test {
 protected:
  // The PUT handler sends the request body back, so what a command prints after a change derives
  // from what it sent. Nothing is stored: a later GET still answers kSplit.
  Split() {
    world.signIn();
    world.backend->on("GET", "/split-tunneling", FakeResponse::success(kSplit));
    world.backend->on("PUT", "/split-tunneling",
                      [](const FakeRequest& r) { return FakeResponse::success(r.json()); });
  }
  // The body of the newest PUT. It needs at least one such request, since back() on an empty list
  // is undefined. That is why the tests assert the exit code before they call it.
  json sent() const { return world.backend->requests("PUT", "/split-tunneling").back().json(); }
  CliWorld world;
};

TEST_F(Split, OffKeepsEverythingTheReducedRecordDoesNotKnow) {
  auto r = world.run({"split", "off"});
  ASSERT_EQ(r.code, 0) << r.err;
  json expected = kSplit;
  // The one field that "off" changes. The command has to send the record it read with only the
  // entry emptied; a body built from the reduced form would drop the app routes.
  expected["entry_service_id"] = "";
  EXPECT_EQ(sent(), expected);  // the same revision, the app routes and the preset's count
  // The answer is printed in the reduced form only.
  EXPECT_EQ(
      r.out,
      R"({"revision":41,"entry_service_id":"","presets":[{"id":"country:RU","name":"Russia"}],)"
      R"("rules":[{"preset_id":"country:RU","destination":"direct"}],"others":"direct"})"
      "\n");
}

// A round trip: the printed form lacks the fields it does not know, so apply must take them from
// the record the backend holds. Sending the file as it stands would erase them.
TEST_F(Split, WhatShowPrintsCanBeAppliedAsItStands) {
  auto shown = world.run({"split", "show"});
  ASSERT_EQ(shown.code, 0) << shown.err;
  world.dir().write("shown.json", shown.out);
  auto applied = world.run({"split", "apply", world.dir().file("shown.json")});
  ASSERT_EQ(applied.code, 0) << applied.err;
  EXPECT_EQ(applied.out, shown.out);
  EXPECT_EQ(sent(), kSplit);  // nothing changed, nothing of the desktop's lost
}

TEST_F(Split, ApplyReplacesWhatTheFileSaysAndKeepsTheDesktopsFields) {
  // The preset brings "countries", which the stored one lacks, and leaves out "network_count",
  // which the stored one has. The checks below want both in the body, so a preset is merged field
  // by field and not replaced as a whole.
  world.dir().write("split.json",
                    R"({"revision": 41, "entry_service_id": "1486", "others": "1486",
                        "presets": [{"id": "country:RU", "name": "Russia", "countries": ["RU"]}],
                        "rules": [{"preset_id": "country:RU", "destination": "1485"}]}
                    )");
  auto r = world.run({"split", "apply", world.dir().file("split.json")});
  ASSERT_EQ(r.code, 0) << r.err;
  const json body = sent();
  EXPECT_EQ(body["entry_service_id"], "1486");
  EXPECT_EQ(body["others"], "1486");
  EXPECT_EQ(body["rules"], json::parse(R"([{"preset_id": "country:RU", "destination": "1485"}])"));
  EXPECT_EQ(body["presets"][0]["countries"], json({"RU"}));
  EXPECT_EQ(body["presets"][0]["network_count"], 9120);
  EXPECT_EQ(body["app_presets"], kSplit["app_presets"]);
  EXPECT_EQ(body["app_destinations"], kSplit["app_destinations"]);
  EXPECT_EQ(body["others_explicit"], true);
}

// Each file breaks a different rule: an unknown field, a second document, text that ends early, a
// wrong type and too much data. The user is signed in, so the zero requests at the end come from
// checking the file first and not from a missing session.
TEST_F(Split, ABadFileFailsBeforeAnyRequest) {
  world.dir().write("extra.json", R"({"revision": 1, "app_presets": []})");
  world.dir().write("two.json", R"({"revision": 1} {"revision": 2})");
  // The text is 15 characters long, so the parser meets its end at column 16, where it wanted the
  // next key.
  world.dir().write("broken.json", R"({"revision": 1,)");
  world.dir().write("type.json", R"({"revision": "1"})");
  // The string is 3 MiB long and only 2 MiB, or 2097152 bytes, are read. The parser therefore sees
  // an unclosed string and reports column 2097153, one past the last byte it got.
  world.dir().write("huge.json", R"({"others": ")" + std::string(3u << 20, 'a') + R"("})");
  // The expected texts are matched as parts of stderr, so two of them may be fragments: the type
  // error stops before the field's name and the missing file's message leaves out its beginning.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"split", "apply", world.dir().file("extra.json")},
       "quelvovpn: unknown field \"app_presets\"\n"},
      {{"split", "apply", world.dir().file("two.json")},
       "quelvovpn: expected one routing configuration\n"},
      {{"split", "apply", world.dir().file("broken.json")},
       "quelvovpn: parse error at line 1, column 16: syntax error while parsing object key - "
       "unexpected end of input; "
       "expected string literal\n"},
      {{"split", "apply", world.dir().file("type.json")},
       "quelvovpn: cannot unmarshal string into field"},
      {{"split", "apply", world.dir().file("missing.json")}, "no such file or directory\n"},
      {{"split", "apply", world.dir().file("huge.json")},
       "quelvovpn: parse error at line 1, column 2097153: syntax error while parsing value - "
       "invalid string: missing closing quote\n"},  // read up to 2 MiB only
      {{"split", "apply"}, "quelvovpn: a routing configuration file is required\n"},
      {{"split", "frob"}, "quelvovpn: unknown split command\n"},
  };
  for (const auto& [args, error] : cases) {
    auto r = world.run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr(error));
  }
  EXPECT_EQ(world.backend->requestCount(), 0u);

  // A bare "split" is a request for help and ends with 0, while an unknown word after it is an
  // error and ends with 1.
  auto usage = world.run({"split"});
  EXPECT_EQ(usage.code, 0);
  EXPECT_EQ(
      usage.out,
      "Usage: quelvovpn split show | apply <config.json> | off\n"
      "Connect to the selected entry with: quelvovpn connect --service ID --protocol kestrix\n");
}

TEST(Version, TheDaemonIsOptionalAndAnOtherProtocolIsAWarning) {
  CliWorld world;
  // The version is known without the daemon, so its absence is reported as a plain line and the
  // exit code stays 0.
  auto alone = world.run({"version"}, "", /*withoutDaemon=*/true);
  EXPECT_EQ(alone.code, 0);
  EXPECT_EQ(alone.out, "quelvovpn 1.2.92 (linux), control protocol 1\ndaemon not running\n");

  world.daemon->on("version",
                   DaemonAnswer::ok({{"protocol", 2}, {"daemon", "2.0.0"}, {"privileged", true}}));
  auto newer = world.run({"-V"});
  // The warning belongs to stdout here, after a blank line, and it names both numbers because
  // either side may be the older one.
  EXPECT_EQ(newer.out,
            "quelvovpn 1.2.92 (linux), control protocol 1\n"
            "daemon 2.0.0, control protocol 2\n"
            "\n"
            "warning: this command line speaks control protocol 1 and the daemon speaks 2; update "
            "whichever is older\n");
  auto j = world.run({"--json", "--version"});
  // The text is compared byte by byte: keys in alphabetical order, two blanks of indent and a line
  // feed at the end. The warning becomes a key of the object, so the output stays one valid
  // document.
  EXPECT_EQ(
      j.out,
      "{\n  \"daemon\": \"2.0.0\",\n  \"daemon_privileged\": true,\n  \"daemon_protocol\": 2,\n"
      "  \"install\": \"linux\",\n  \"protocol\": 1,\n  \"version\": \"1.2.92\",\n"
      "  \"warning\": \"this command line speaks control protocol 1 and the daemon speaks 2; "
      "update whichever is "
      "older\"\n}\n");
}

}  // namespace
}  // namespace quelvovpn::test
