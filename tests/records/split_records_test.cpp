// The split routing records: the location split configuration with its presets and rules, the
// application groups, relay rules, split exit status, IP family choice and the built-in presets.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_set>

#include "models/app_route_preset.h"
#include "models/ip_family_preference.h"
#include "models/location_split_config.h"
#include "models/relay_routing_rule.h"
#include "models/split_exit_status.h"
#include "models/split_tunnel_preset.h"
#include "quelvo_build_paths.h"

namespace quelvo {
namespace {

// Every record in these tests is read from JSON text through this call. The dumps they are
// compared with are not in alphabetical order, so the JSON that toJson builds has to keep the
// order in which keys are written, unlike plain nlohmann::json, which sorts them. Moving a key in
// a writer breaks the comparisons even when the data is the same.
RecordJson splitRecordsParse(const std::string& text) { return RecordJson::parse(text); }

// Reads a whole file from the split fixtures in the source tree. A file that cannot be opened
// gives empty text; the check then reports its name, but as an EXPECT it does not stop the test,
// so the caller still gets the empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUELVO_SOURCE_DIR) + "/tests/fixtures/split/" + name);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// One read and one write, so a single string comparison covers the defaults, the conversions and
// the key order together.
std::string written(const std::string& text) {
  return LocationSplitConfig::fromJson(splitRecordsParse(text)).toJson().dump();
}

TEST(LocationSplitConfig, WritesItsFixedKeysAndTheAppListsOnlyWhenRead) {
  // The two app lists are optional: an absent key leaves them unset and out of the written text,
  // while presets and rules are written as empty arrays in the same case.
  const auto empty = LocationSplitConfig::fromJson(splitRecordsParse("{}"));
  EXPECT_FALSE(empty.appDestinations);
  EXPECT_FALSE(empty.appPresets);
  EXPECT_EQ(empty.toJson().dump(),
            R"({"revision":0,"entry_service_id":"","others":"direct","presets":[],"rules":[]})");
  // Null reads like an absent key for these three, so others becomes "direct".
  EXPECT_EQ(written(R"({"others":null,"presets":null,"entry_service_id":null})"),
            R"({"revision":0,"entry_service_id":"","others":"direct","presets":[],"rules":[]})");

  // For the app lists null and absent differ: null counts as read, so the list exists, is empty
  // and is written back as [].
  EXPECT_EQ(written(R"({"app_destinations":null,"app_presets":null})"),
            R"({"revision":0,"entry_service_id":"","others":"direct","presets":[],"rules":[],)"
            R"("app_destinations":[],"app_presets":[]})");
  // Entries are turned into text in place: 42 becomes "42" and null becomes "", so the list keeps
  // its three positions.
  EXPECT_EQ(written(R"({"app_destinations":["1486",42,null]})"),
            R"({"revision":0,"entry_service_id":"","others":"direct","presets":[],"rules":[],)"
            R"("app_destinations":["1486","42",""]})");

  // Entries that are not objects are skipped here, so 3 and "x" vanish and only {} is left, with
  // blank fields. The presets list is stricter: a number in it makes the whole read throw.
  const auto apps =
      LocationSplitConfig::fromJson(splitRecordsParse(R"({"app_presets":[{},3,"x"]})"));
  ASSERT_TRUE(apps.appPresets);
  ASSERT_EQ(apps.appPresets->size(), 1u);
  EXPECT_EQ(apps.appPresets->at(0).toJson().dump(),
            R"({"id":"","name":"","packages":[],"destination":"","labels":{}})");

  // Catalogue fields stay in the record but the configuration carries presets in their short form.
  const auto c = LocationSplitConfig::fromJson(splitRecordsParse(
      R"({"presets":[{"id":"country:RU","name":"Russia","names":{"ru":"Россия"},"network_count":9120}]})"));
  EXPECT_EQ(c.presets.at(0).networkCount, 9120);
  // A language without an entry in names falls back to the plain name, so "de" gives "Russia".
  EXPECT_EQ(c.presets.at(0).localizedName("ru"), "Россия");
  EXPECT_EQ(c.presets.at(0).localizedName("de"), "Russia");
  EXPECT_EQ(c.toJson()["presets"].dump(),
            R"([{"id":"country:RU","name":"Russia","networks":[],"domains":[]}])");
  // The preset's own writer does include names and network_count, so the configuration must not
  // use it for its presets list or its saved text would change.
  EXPECT_EQ(
      c.presets.at(0).toJson().dump(),
      R"({"id":"country:RU","name":"Russia","names":{"ru":"Россия"},"networks":[],"domains":[],"network_count":9120})");
}

TEST(LocationSplitConfig, AValueOfTheWrongTypeMakesTheWholeConfigurationUnreadable) {
  // Each text is well-formed JSON, so the failure comes from the typed read and not from the
  // parser. One bad value at any depth rejects the whole configuration: 3.5 is not cut to 3, and
  // 18446744073709551615, the largest unsigned 64-bit number, is not wrapped. Null is accepted for
  // the presets list itself but not for a preset's name or for an entry of networks.
  const char* unreadable[] = {
      R"([])",
      R"({"revision":"3"})",
      R"({"revision":3.5})",
      R"({"revision":18446744073709551615})",
      R"({"entry_service_id":1485})",
      R"({"others":false})",
      R"({"presets":{}})",
      R"({"presets":[1]})",
      R"({"presets":[{"name":"no id"}]})",
      R"({"presets":[{"id":"a","name":null}]})",
      R"({"presets":[{"id":"a","name":"A","names":{"ru":1}}]})",
      R"({"presets":[{"id":"a","name":"A","networks":["10.0.0.0/8",null]}]})",
      R"({"presets":[{"id":"a","name":"A","domains":"a.ru"}]})",
      R"({"presets":[{"id":"a","name":"A","network_count":"9"}]})",
      R"({"rules":[null]})",
      R"({"rules":[{"preset_id":null,"destination":"direct"}]})",
      R"({"rules":[{"preset_id":"a"}]})",
      R"({"rules":[{"preset_id":"a","destination":1485}]})",
      R"({"app_destinations":"1486"})",
      R"({"app_presets":{}})",
      R"({"app_presets":[{"id":5}]})",
      R"({"app_presets":[{"packages":"a"}]})",
  };
  for (const char* text : unreadable) {
    // The text is printed on failure because a failed EXPECT lets the loop go on, and several rows
    // may fail in one run.
    EXPECT_THROW(LocationSplitConfig::fromJson(splitRecordsParse(text)), RecordTypeError) << text;
  }
}

TEST(LocationSplitConfig, SharedFixturesReadAsEachSideWroteThem) {
  // The desktop's own text comes back byte for byte: the unchanged-save skip relies on it.
  const std::string saved = fixture("desktop_saved.json");
  // dump() ends without a newline while the saved file has one, so it is added before the
  // comparison.
  EXPECT_EQ(written(saved) + "\n", saved);

  const auto reply =
      LocationSplitConfig::fromJson(splitRecordsParse(fixture("backend_reply.json")));
  EXPECT_EQ(reply.revision, 42);
  EXPECT_EQ(reply.presets.at(0).names.at("ru"), "Россия");
  EXPECT_EQ(reply.rules.at(1).destination, "block");
  ASSERT_TRUE(reply.appPresets);
  EXPECT_EQ(reply.appPresets->at(0).packages,
            std::vector<std::string>{"flatpak:com.valvesoftware.Steam"});
  // The search runs over the whole written text, so each of these words must be missing at every
  // depth, in the presets and rules as well as at the top.
  const std::string rewritten = reply.toJson().dump();
  for (const char* dropped :
       {"others_explicit", "countries", "network_count", "priority", "updated_at", "source"}) {
    EXPECT_EQ(rewritten.find(dropped), std::string::npos) << dropped;
  }

  const auto cli = LocationSplitConfig::fromJson(splitRecordsParse(fixture("cli_written.json")));
  // The empty text must have been read from the file, because an absent or null others would have
  // become "direct". It is kept as it is and not replaced by the default.
  EXPECT_EQ(cli.others, "");
  EXPECT_EQ(cli.presets.at(0).localizedName("en"), "Russia");
  EXPECT_FALSE(cli.appDestinations);
  EXPECT_FALSE(cli.appPresets);
}

TEST(AppRoutePreset, PackagesAreCleanedAndOnlyKnownDestinationsStay) {
  const auto p = AppRoutePreset::fromJson(
      splitRecordsParse(R"({"packages":[" a ","a","","b","a "],"destination":"123"})"));
  // Entries are trimmed first, then blanks and repeats are dropped with the first occurrence kept:
  // " a ", "a", "", "b", "a " leaves a, b.
  EXPECT_EQ(p.packages, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.exitServiceId(), "123");
  // Each item is raw JSON, so the quoted ones arrive as strings, and 42 and null as a number and a
  // null. The number is not turned into text here, unlike in app_destinations, and the leading
  // zero of "0123" disqualifies it. "vpn" stays as a destination but names no exit service.
  for (const char* destination : {R"("0123")", "42", R"("elsewhere")", "null", R"("vpn")"}) {
    const auto other = AppRoutePreset::fromJson(
        splitRecordsParse(std::string(R"({"destination":)") + destination + "}"));
    EXPECT_EQ(other.destination, std::string(destination) == R"("vpn")" ? "vpn" : "")
        << destination;
    EXPECT_FALSE(other.exitServiceId()) << destination;
  }
  // Eighteen digits pass and nineteen do not. The refused number would still fit a signed 64-bit
  // integer, so the limit is tighter than that type's range.
  EXPECT_TRUE(AppRoutePreset::isServiceId("123456789012345678"));
  EXPECT_FALSE(AppRoutePreset::isServiceId("1234567890123456789"));
  EXPECT_FALSE(AppRoutePreset::isServiceId(" 123"));
}

TEST(RelayRoutingRule, ReadsLenientlyAndWritesWithoutTheServiceId) {
  struct Case {
    const char* json;
    RelayRuleTargetType target;
    RelayRuleAction action;
    RelayRuleDestinationType destination;
  };
  using T = RelayRuleTargetType;
  using A = RelayRuleAction;
  using D = RelayRuleDestinationType;
  // An absent destination_type follows the action, so a lone "direct" action gives a direct
  // destination. A key that is present but unknown or null gives relay, even beside a direct
  // action. Matching is case-sensitive, so "IP" falls back to domain and "DIRECT" to relay, and a
  // number as the action falls back to relay without throwing.
  const Case cases[] = {
      {R"({"action":"direct"})", T::domain, A::direct, D::direct},
      {R"({})", T::domain, A::relay, D::relay},
      {R"({"action":"direct","destination_type":"other"})", T::domain, A::direct, D::relay},
      {R"({"action":"direct","destination_type":null})", T::domain, A::direct, D::relay},
      {R"({"destination_type":"service","target_type":"ip"})", T::ip, A::relay, D::service},
      {R"({"target_type":"IP","action":"DIRECT"})", T::domain, A::relay, D::relay},
      {R"({"target_type":"app","action":7})", T::app, A::relay, D::relay},
  };
  for (const auto& c : cases) {
    const auto rule = RelayRoutingRule::fromJson(splitRecordsParse(c.json));
    EXPECT_EQ(rule.targetType, c.target) << c.json;
    EXPECT_EQ(rule.action, c.action) << c.json;
    EXPECT_EQ(rule.destinationType, c.destination) << c.json;
  }

  // Numeric ids are read as text. The writer leaves out service_id, and also
  // destination_service_id when it is empty.
  const auto rule = RelayRoutingRule::fromJson(splitRecordsParse(
      R"({"id":17,"service_id":1485,"target":"a.ru","target_type":"domain","destination_service_id":""})"));
  EXPECT_EQ(rule.id, "17");
  EXPECT_EQ(rule.serviceId, "1485");
  EXPECT_EQ(
      rule.toJson().dump(),
      R"({"id":"17","target":"a.ru","target_type":"domain","action":"relay","destination_type":"relay"})");
  const auto moved = rule.copyWith(RelayRuleDestinationType::service, "1486");
  EXPECT_EQ(moved.toJson().dump(),
            R"({"id":"17","target":"a.ru","target_type":"domain","action":"relay",)"
            R"("destination_type":"service","destination_service_id":"1486"})");
  // Leaving out the second argument keeps the stored service id, so going back to relay does not
  // clear it.
  EXPECT_EQ(moved.copyWith(RelayRuleDestinationType::relay).destinationServiceId, "1486");
  EXPECT_EQ(relayRuleActionFromWire(std::nullopt), RelayRuleAction::relay);
  EXPECT_EQ(relayRuleActionFromWire("direct"), RelayRuleAction::direct);
}

TEST(SplitExitStatus, OnlyADownStateWithAnEntryIsAStatus) {
  // Entry is trimmed, and an empty via takes the trimmed entry, which gives "77" for both. The
  // absent exit for the others stays unset and is not written.
  const auto down =
      SplitExitStatus::fromJson(splitRecordsParse(R"({"state":"down","entry":" 77 ","via":""})"));
  ASSERT_TRUE(down);
  EXPECT_EQ(down->entry, "77");
  EXPECT_EQ(down->via, "77");
  EXPECT_FALSE(down->othersExit);
  EXPECT_EQ(down->toJson().dump(), R"({"state":"down","entry":"77","via":"77"})");
  // A state other than down, an entry that is blank once trimmed and a value that is no object
  // give no status, and none of them throws.
  EXPECT_FALSE(SplitExitStatus::fromJson(splitRecordsParse(R"({"state":"up","entry":"77"})")));
  EXPECT_FALSE(SplitExitStatus::fromJson(splitRecordsParse(R"({"state":"down","entry":"  "})")));
  EXPECT_FALSE(SplitExitStatus::fromJson(splitRecordsParse(R"("down")")));
}

TEST(IpFamilyPreference, EveryKeyIsABoolOrNull) {
  const auto p = IpFamilyPreference::fromJson(splitRecordsParse("{}"));
  EXPECT_TRUE(p.ipv4Enabled);
  EXPECT_FALSE(p.ipv6Enabled || p.ipv6Available || p.ipv4DisableAvailable || p.ipFamilyApplying);
  EXPECT_FALSE(p.ipv6Active);
  // Two keys are missing from this text: ipv6_active because it is unset, and ip_family_applying
  // because it is false.
  EXPECT_EQ(
      p.toJson().dump(),
      R"({"ipv4_enabled":true,"ipv6_enabled":false,"ipv6_available":false,"ipv4_disable_available":false})");
  for (const char* text :
       {R"({"ipv6_active":"yes"})", R"({"ipv4_enabled":1})", R"({"ip_family_applying":"true"})"}) {
    EXPECT_THROW(IpFamilyPreference::fromJson(splitRecordsParse(text)), RecordTypeError) << text;
  }

  const auto active = IpFamilyPreference::fromJson(
      splitRecordsParse(R"({"ipv6_active":false,"ip_family_applying":true})"));
  EXPECT_EQ(active.toJson().dump(),
            R"({"ipv4_enabled":true,"ipv6_enabled":false,"ipv6_available":false,)"
            R"("ipv4_disable_available":false,"ipv6_active":false,"ip_family_applying":true})");
  EXPECT_NE(active, p);
  // The two arguments replace the IPv4 and IPv6 switches; the other fields are carried over.
  // Putting the switches back therefore gives a value equal to the original.
  const auto changed = active.copyWith(false, true);
  EXPECT_FALSE(changed.ipv4Enabled);
  EXPECT_TRUE(changed.ipv6Enabled);
  EXPECT_EQ(changed.ipv6Active, false);
  EXPECT_TRUE(changed.ipFamilyApplying);
  EXPECT_EQ(changed.copyWith(true, false), active);
  // Absent and false IPv6 activity are different values.
  std::unordered_set<IpFamilyPreference> seen{
      p, IpFamilyPreference::fromJson(splitRecordsParse(R"({"ipv6_active":false})")), active};
  // The set needs the hash and equality to agree; merging unset with false would leave fewer than
  // three values.
  EXPECT_EQ(seen.size(), 3u);
}

TEST(SplitTunnelPreset, ThreeTablesSearchedInOrder) {
  std::vector<size_t> sizes;
  for (const auto& p : oneClickSplitTunnelPresets()) sizes.push_back(p.targets.size());
  // Pins the order of the one-click presets and their target counts, so adding or removing one
  // target fails here.
  EXPECT_EQ(sizes, (std::vector<size_t>{47, 27, 22, 5}));
  EXPECT_EQ(generalSplitTunnelPresets().size(), 3u);
  EXPECT_EQ(russianSplitTunnelPresets().size(), 5u);

  const auto youtube = findSplitTunnelPreset("youtube");
  ASSERT_TRUE(youtube);
  EXPECT_EQ(youtube->nameKey, "split_tunnel_preset_youtube_name");
  EXPECT_EQ(youtube->targets.back(), "ggpht.com");
  EXPECT_EQ(findSplitTunnelPreset("ozon")->targets.size(), 3u);
  // The name key cannot be built from the id: here the id contains "marketplaces" and the key does
  // not.
  EXPECT_EQ(findSplitTunnelPreset("ru_banks_marketplaces_direct")->nameKey,
            "split_tunnel_preset_ru_banks_direct_name");
  EXPECT_EQ(findSplitTunnelPreset("lan_corporate_direct")->targets.at(3), "*.local");
  // The lookup takes the exact id, so the prefixed form is not found although "ozon" alone is.
  EXPECT_FALSE(findSplitTunnelPreset("custom:ozon"));
  EXPECT_FALSE(findSplitTunnelPreset(""));
}

}  // namespace
}  // namespace quelvo
