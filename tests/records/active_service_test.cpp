/*
 * Checks the ActiveService record: reading it from JSON, writing it back byte for byte, the rules
 * for odd values and the properties it derives, such as guest, external or paired. The fixtures at
 * the top are exact written forms, so they serve as input and as expected output. Most odd values
 * are tolerated and fall back to a default, but a few members are strict and throw
 * RecordTypeError. Equality looks at the id alone, which is why the tests compare contents through
 * sameFields or the written text.
 */
#include "models/active_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "foundation/base64.h"
#include "foundation/scheduler.h"
#include "foundation/sha256.h"

namespace quelvo {
namespace {

// Lets a RecordTypeError pass through to the caller, which the test of strict members relies on.
ActiveService activeServiceRead(const std::string& text) {
  return ActiveService::fromJson(RecordJson::parse(text));
}

// Builds a protocol entry whose config sits in an artefact bundle as base64, together with its
// SHA-256. Leaving the digest empty computes the matching one; passing the hash of another text
// gives a bundle that looks right but fails its check.
std::string kestrixBundleProtocol(const std::string& configJson, std::string digest = {}) {
  // The digest covers the config text itself, not its base64 form.
  if (digest.empty()) digest = sha256Hex(configJson);
  const std::string content = base64Encode(configJson);
  return R"({"id":"quelvo-kestrix","name":"Kestrix","artifact_contract_version":"1","client_artifact_bundle":)"
         R"({"schema_version":"1","artifacts":[{"kind":"config_json","schema_version":"1","encoding":"base64",)"
         R"("content_base64":")" +
         content +
         R"(","media_type":"application/json","file_name":"quelvo-config.json",)"
         R"("sha256":")" +
         digest + R"("}]},"artefacts":{}})";
}

// The members written even for a bare service. It is also the exact output expected from reading
// an object that holds nothing but the id 7, so the defaults and the key order are fixed here.
const std::string kMinimal =
    R"({"service_tier":"personal","id":"7","vpn_tier":"personal","split_tunneling":false,"location":"",)"
    R"("ipv6_available":false,"ipv4_disable_available":false,"ipv4_enabled":true,"ipv6_enabled":false,)"
    R"("date_renews":"","auto_renew":false,"access":"owner","relay_enabled":false,"relay_billing_supported":false})";

// Carries values that a careless reader or writer would alter: an empty lang, -1 among the hourly
// figures, a price kept as the text "2.50", and a time with six decimals next to others with
// three. The key order is the one toJson must produce.
const std::string kEveryField =
    R"({"configuration_version":"v3","configuration_summary":true,"service_tier":"shared","id":"101",)"
    R"("vpn_tier":"shared","split_tunneling":true,"shared_app_presets":[{"id":"p1","name":"Browsers",)"
    R"("packages":["/usr/bin/firefox","flatpak:org.gnome.Epiphany"],"destination":"102",)"
    R"("labels":{"/usr/bin/firefox":"Firefox","flatpak:org.gnome.Epiphany":"Web"}}],"location":"Amsterdam",)"
    R"("server_region":"eu-west","flag":"nl","country_names":[{"lang":"en","name":"Netherlands"}],)"
    R"("city_names":[{"lang":"en","name":"Amsterdam"},{"lang":"","name":"Amsterdam"}],"label":"Work",)"
    R"("ipv4":"203.0.113.7","ipv6":"2001:db8::7","ipv6_available":true,"ipv4_disable_available":true,)"
    R"("ipv4_enabled":false,"ipv6_enabled":true,"dns_servers":["1.1.1.1","9.9.9.9"],)"
    R"("config_base64":"W0ludGVyZmFjZV0=","qr_base64":"iVBORw==","protocols":[{"artefact_kinds":["peer1_conf"],)"
    R"("id":"wireguard","name":"WireGuard","display_name":"WireGuard","client_protocol":"wireguard",)"
    R"("artefacts":{"peer1_conf":"W0ludGVyZmFjZV0=","client_url_txt":"dmxlc3M6Ly8="}}],"protocol_id":"wireguard",)"
    R"("selected_protocol_id":"quelvo-kestrix","date_renews":"2026-02-01","paid_until":"2026-02-01T00:00:00Z",)"
    R"("billing_mode":"subscription","auto_renew":true,"billing_issue":"card_declined","access_until":"2026-03-01",)"
    R"("trial_until":"2026-01-08","access":"guest","shared_by":"owner@example.com","share_id":17,)"
    R"("corporate_organization_id":"org-1","corporate_company_name":"Acme","relay_enabled":true,)"
    R"("relay_billing_supported":true,"relay_status":"active","relay_location":"Frankfurt",)"
    R"("relay_entry_city_id":"fra","relay_ipv4":"198.51.100.2","relay_protocols":[{"id":"vless","name":"VLESS",)"
    R"("artefacts":{}}],"relay_addon_price":"2.50","relay_currency":"USD","provisioning":{)"
    R"("started_at":"2026-01-01T00:00:00.000Z","elapsed_seconds":120,"received_at":"2026-01-01T00:02:00.000Z",)"
    R"("eta_seconds":600,"overdue_after_seconds":1800,"overdue":false,"sibling_ready_available":true,)"
    R"("sibling_region":"eu-central"},"share_load":{"guests":3,"guests_today":1,"measured":true,"now_pct":40,)"
    R"("peak_24h_pct":90,"fresh":true,"yellow_pct":60,"red_pct":85,"hourly":[10,-1,30],"max_invitations":5,)"
    R"("kestrix_key_limit":10,"kestrix_key_window_hours":24,"kestrix_keys_used":2,)"
    R"("kestrix_count_semantics":"distinct_non_revoked_keys_rolling_24h"},"connection_health":{"needs_fix":true,)"
    R"("reason":"tunnel_dead","failures":4,"last_failure_at":"2026-01-01T10:00:00.000Z","last_fix":{)"
    R"("fix_id":"f1","status":"no_solution","kind":"change_ip","at":"2026-01-01T11:00:00.000Z"}},)"
    R"("split_exit":{"state":"down","entry":"77","via":"78","others_exit":true},"operation":{)"
    R"("kind":"change_location","since":"2026-01-01T09:00:00.000123Z","phase":"starting_services"},)"
    R"("is_ru_auto_pair_entry":true,"paired_exit_service_id":205,"entry_kind":"pair","entry_free_forever":true,)"
    R"("entry_speed_limit_mbps":50,"entry_city":"moscow","entry_city_mode":"auto"})";

// Adds what the other fixtures lack: a domestic policy for a free service and two protocols with
// bundles, one complete with a matching digest and one with an unexpected schema version and no
// artifacts. Both bundles must come back unchanged when written, whether or not they can be used.
std::string freeWithPolicy() {
  return R"({"service_tier":"free","free_domestic_policy":{"version":"ru-1","country_code":"RU",)"
         R"("direct_domains":["gosuslugi.ru","ya.ru"]},"id":"free:ru","vpn_tier":"free","split_tunneling":false,)"
         R"("location":"Moscow","ipv6_available":false,"ipv4_disable_available":false,"ipv4_enabled":true,)"
         R"("ipv6_enabled":false,"protocols":[)" +
         kestrixBundleProtocol(R"({"enrollment_required": true})") +
         R"(,{"id":"wg","name":"wg","artifact_contract_version":"1","client_artifact_bundle":{)"
         R"("schema_version":"__version_mismatch__","artifacts":[]},"artefacts":{}}],"protocol_id":"quelvo-kestrix",)"
         R"("date_renews":"","auto_renew":false,"access":"owner","relay_enabled":false,"relay_billing_supported":false})";
}

TEST(ActiveServiceRecord, WrittenFormsReadBackAndWriteTheSameBytes) {
  ScopedFakeScheduler clock;
  for (const std::string& fixture : {kMinimal, kEveryField, freeWithPolicy()}) {
    // Shows the first 60 characters in a failure, enough to tell the fixtures apart without
    // printing them whole.
    SCOPED_TRACE(fixture.substr(0, 60));
    const ActiveService service = activeServiceRead(fixture);
    EXPECT_EQ(service.toJson().dump(), fixture);
    // Uses sameFields because the equality operator would pass for two records that share nothing
    // but their id.
    EXPECT_TRUE(ActiveService::fromJson(service.toJson()).sameFields(service));
  }
}

// An absent tier reads as personal and absent access as owner. IPv4 starts out enabled and IPv6
// disabled.
TEST(ActiveServiceRecord, AnObjectWithOnlyAnIdIsAPersonalOwnedService) {
  const ActiveService s = activeServiceRead(R"({"id":7})");
  EXPECT_EQ(s.id, "7");
  EXPECT_EQ(s.serviceTier, ConsumerVpnTier::personal);
  EXPECT_EQ(s.vpnTier, "personal");
  EXPECT_EQ(s.access, "owner");
  EXPECT_TRUE(s.ipv4Enabled);
  EXPECT_FALSE(s.ipv6Enabled);
  EXPECT_TRUE(s.protocols.empty());
  EXPECT_EQ(s.toJson().dump(), kMinimal);
}

TEST(ActiveServiceRecord, ReadingRules) {
  struct Case {
    const char* json;
    std::function<bool(const ActiveService&)> holds;
  };
  // A given service_tier wins and a null one is taken from vpn_tier, yet isFree is also true when
  // vpn_tier alone says free. Ids given as text are converted, but "seventeen" gives 0 and is not
  // written, and "x" leaves the paired exit unset. A cancelled or terminated status, whatever its
  // case or padding, discards the provisioning block, while an empty block on an active service is
  // kept. Blocks of the wrong shape are dropped without failing the record.
  const Case cases[] = {
      {R"({"service_tier":"shared","vpn_tier":"free"})",
       [](auto& s) { return s.serviceTier == ConsumerVpnTier::shared && s.isFree(); }},
      {R"({"service_tier":null,"vpn_tier":"free"})",
       [](auto& s) { return s.serviceTier == ConsumerVpnTier::free; }},
      {R"({"share_id":"17"})", [](auto& s) { return s.shareId == 17; }},
      {R"({"share_id":"seventeen"})",
       [](auto& s) { return s.shareId == 0 && !s.toJson().contains("share_id"); }},
      {R"({"paired_exit_service_id":"x"})", [](auto& s) { return !s.pairedExitServiceId; }},
      {R"({"paired_exit_service_id":"205"})", [](auto& s) { return s.pairedExitServiceId == 205; }},
      {R"({"ipv6_enabled":null,"ipv4_enabled":null})",
       [](auto& s) { return !s.ipv6Enabled && s.ipv4Enabled; }},
      {R"({"server_region":""})", [](auto& s) { return !s.serverRegion; }},
      {R"({"server_region":5})", [](auto& s) { return !s.serverRegion; }},
      {R"({"entry_city":"  MosCow ","entry_city_mode":"   "})",
       [](auto& s) { return s.entryCity == "moscow" && !s.entryCityMode; }},
      {R"({"entry_kind":" Pair "})", [](auto& s) { return s.entryKind == "Pair"; }},
      {R"({"entry_speed_limit_mbps":"50"})", [](auto& s) { return !s.entrySpeedLimitMbps; }},
      {R"({"status":" CANCELLED ","provisioning":{"elapsed_seconds":5}})",
       [](auto& s) { return !s.provisioning; }},
      {R"({"status":"terminated","provisioning":{}})", [](auto& s) { return !s.provisioning; }},
      {R"({"status":"active","provisioning":{}})",
       [](auto& s) { return s.provisioning.has_value(); }},
      {R"({"provisioning":"soon","share_load":[],"operation":{"kind":""},"split_exit":{"state":"up","entry":"1"}})",
       [](auto& s) { return !s.provisioning && !s.shareLoad && !s.operation && !s.splitExit; }},
      {R"({"label":"  Work \n"})", [](auto& s) { return s.label == "Work"; }},
      {R"({"protocols":{"id":"wg"}})", [](auto& s) { return s.protocols.empty(); }},
      {R"({"protocols":[{"id":"wg"},"vless",{"id":"x"}]})",
       [](auto& s) { return s.protocols.size() == 2; }},
      {R"({"country_names":[{"name":"France"},"fr"]})",
       [](auto& s) { return s.countryNames.size() == 1 && s.countryNames[0].lang.empty(); }},
      {R"({"dns_servers":[1,"9.9.9.9"],"configuration_summary":"true","auto_renew":1})",
       [](auto& s) {
         // Servers are converted to text, so 1 becomes "1", but the two flags want a real true:
         // neither the string "true" nor the number 1 switches them on.
         return s.dnsServers == std::vector<std::string>{"1", "9.9.9.9"} &&
                !s.configurationSummary && !s.autoRenew;
       }},
      {R"({"shared_app_presets":[{"id":"p","packages":[" a ","a","","b","a "],"destination":"0123"},7]})",
       [](auto& s) {
         // Packages are trimmed before duplicates are removed: " a ", "a", "", "b" and "a " leave
         // a and b in the order first seen. The destination "0123" is not accepted and becomes
         // empty, and the stray 7 in the list adds no preset.
         return s.sharedAppPresets.size() == 1 &&
                s.sharedAppPresets[0].packages == std::vector<std::string>{"a", "b"} &&
                s.sharedAppPresets[0].destination.empty();
       }},
      {R"({"free_domestic_policy":{"version":"1","country_code":"ru","direct_domains":[]}})",
       [](auto& s) { return !s.freeDomesticPolicy; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_TRUE(c.holds(activeServiceRead(c.json)));
  }
}

TEST(ActiveServiceRecord, AWrongStrictTypeFailsTheRecordAndTheWholeList) {
  // For these members a wrong type is an error rather than a default. A null is still fine for
  // ipv4_enabled and ipv6_enabled, as the reading rules show, but text, a number or an object is
  // not.
  for (const char* bad : {
           R"({"ipv6_enabled":"true"})",
           R"({"ipv4_enabled":1})",
           R"({"ipv6_available":"false"})",
           R"({"ipv4_disable_available":{}})",
           R"({"protocols":[{"artefact_kinds":"peer1_conf"}]})",
           R"({"shared_app_presets":[{"id":5}]})",
           R"({"shared_app_presets":[{"packages":"a"}]})",
       }) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(activeServiceRead(bad), RecordTypeError);
    // Places a good record in front of the bad one to show that the list fails as a whole: the
    // caller gets no shortened list.
    EXPECT_THROW(activeServicesFromJson(RecordJson::parse(std::string("[{\"id\":1},") + bad + "]")),
                 RecordTypeError);
  }
  // An item that is no object fails the list too, unlike the lists inside a record, such as
  // protocols, where it is skipped.
  EXPECT_THROW(activeServicesFromJson(RecordJson::parse(R"([{"id":1},"2"])")), RecordTypeError);
  // The list keeps the order of the input and is not sorted by id.
  EXPECT_EQ(activeServicesFromJson(RecordJson::parse(R"([{"id":2},{"id":1}])"))[1]->id, "1");
}

TEST(ActiveServiceRecord, DerivedTests) {
  struct Case {
    const char* json;
    bool free, corporate, guest, external, manage, guestTest, paired, allowsWireguard;
  };
  // The columns follow the struct: free, corporate, guest, external, manage, guest test, paired,
  // WireGuard. A corporate service counts as a guest too, and guests and external services cannot
  // be managed here. A free id prefix is enough to make a service free. WireGuard is refused for
  // free, shared and corporate services, but allowed for a personal one held as a guest. Each of
  // the three pairing members is enough by itself to mark a paired entry city.
  const Case cases[] = {
      // json                                                      fr  co  gu  ex  mg  gt  pa  wg
      {R"({"id":"1"})", 0, 0, 0, 0, 1, 0, 0, 1},
      {R"({"id":"free:saved"})", 1, 0, 0, 0, 1, 0, 0, 0},
      {R"({"id":"free:de"})", 1, 0, 0, 0, 1, 0, 0, 0},
      {R"({"id":"2","service_tier":"free"})", 1, 0, 0, 0, 1, 0, 0, 0},
      {R"({"id":"3","vpn_tier":"shared"})", 0, 0, 0, 0, 1, 0, 0, 0},
      {R"({"id":"4","access":"guest"})", 0, 0, 1, 0, 0, 0, 0, 1},
      {R"({"id":"5","corporate_organization_id":"o"})", 0, 1, 1, 0, 0, 0, 0, 0},
      {R"({"id":"6","access":"corporate"})", 0, 1, 1, 0, 0, 0, 0, 0},
      {R"({"id":"7","billing_mode":"external_justhost"})", 0, 0, 0, 1, 0, 0, 0, 1},
      {R"({"id":"8","access":"external"})", 0, 0, 0, 1, 0, 0, 0, 1},
      {R"({"id":"nopay:9"})", 0, 0, 0, 0, 1, 1, 0, 1},
      {R"({"id":"10","billing_mode":"guest_test"})", 0, 0, 0, 0, 1, 1, 0, 1},
      {R"({"id":"11","billing_mode":"nopay"})", 0, 0, 0, 0, 1, 1, 0, 1},
      {R"({"id":"12","entry_city_mode":"auto"})", 0, 0, 0, 0, 1, 0, 1, 1},
      {R"({"id":"13","is_ru_auto_pair_entry":true})", 0, 0, 0, 0, 1, 0, 1, 1},
      {R"({"id":"14","paired_exit_service_id":3})", 0, 0, 0, 0, 1, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const ActiveService s = activeServiceRead(c.json);
    EXPECT_EQ(s.isFree(), c.free);
    EXPECT_EQ(s.isCorporate(), c.corporate);
    EXPECT_EQ(s.isGuest(), c.guest);
    EXPECT_EQ(s.isExternal(), c.external);
    EXPECT_EQ(s.canManageInQuelvo(), c.manage);
    EXPECT_EQ(s.isGuestTest(), c.guestTest);
    EXPECT_EQ(s.hasPairedEntryCity(), c.paired);
    EXPECT_EQ(s.allowsVpnProtocol("wireguard"), c.allowsWireguard);
    // Holds for every row, so this protocol is allowed even where WireGuard is not, and the name
    // is compared trimmed and without regard to case.
    EXPECT_TRUE(s.allowsVpnProtocol("  Quelvo-KESTRIX "));
  }
}

TEST(ActiveServiceRecord, EnrolmentIsReadFromTheConfigArtefact) {
  // Builds the plain form, with the config directly under artefacts and without a bundle, schema
  // version or digest.
  const auto flat = [](const std::string& content) {
    return activeServiceRead(
        R"({"id":"1","protocols":[{"id":"quelvo-kestrix","artefacts":{"config_json":")" + content +
        R"("}}]})");
  };
  // This free service has no protocols at all and still asks for enrolment, so the answer here
  // does not come from a config.
  EXPECT_TRUE(activeServiceRead(R"({"id":"free:saved"})").enrollmentRequired());
  EXPECT_TRUE(flat(base64Encode(R"({"a":1,"enrollment_required":true})")).enrollmentRequired());
  EXPECT_FALSE(flat(base64Encode(R"({"enrollment_required":false})")).enrollmentRequired());
  // Content that cannot be decoded counts as no enrolment and does not throw.
  EXPECT_FALSE(flat("not*base64").enrollmentRequired());
  // The decoded bytes do contain the words being looked for, but they start with bytes that are
  // not valid UTF-8. The text is rejected before its content can count, so searching the raw bytes
  // would give the wrong answer.
  EXPECT_FALSE(flat(base64Encode("\xff\xfe\"enrollment_required\":true")).enrollmentRequired());
  // The same flag inside a bundle with a matching digest is found, which makes the tampered case
  // after it differ in the digest alone.
  const std::string bundled = R"({"id":"1","protocols":[)" +
                              kestrixBundleProtocol(R"({"enrollment_required": true})") + "]}";
  EXPECT_TRUE(activeServiceRead(bundled).enrollmentRequired());
  // A bundle whose digest does not match is not valid as a whole and gives no artefacts.
  const std::string tampered =
      kestrixBundleProtocol(R"({"enrollment_required": true})", sha256Hex("other"));
  EXPECT_FALSE(
      activeServiceRead(R"({"id":"1","protocols":[)" + tampered + "]}").enrollmentRequired());
}

// Equality, hash and set membership follow the id, so two readings of one service with different
// labels are the same service. Code that needs to notice a changed label has to ask sameFields.
TEST(ActiveServiceRecord, IdentityIsTheId) {
  const ActiveService a = activeServiceRead(R"({"id":"5","label":"one"})");
  const ActiveService b = activeServiceRead(R"({"id":"5","label":"two"})");
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a.sameFields(b));
  // Equal records must have equal hashes, or an unordered set could hold the same service twice.
  EXPECT_EQ(std::hash<ActiveService>{}(a), std::hash<ActiveService>{}(b));
  std::unordered_set<ActiveService> set{a, b};
  EXPECT_EQ(set.size(), 1u);
  // The other direction: an equal label does not make two services equal when the ids differ.
  EXPECT_NE(a, activeServiceRead(R"({"id":"6","label":"one"})"));
  EXPECT_EQ(toString(ConsumerVpnTier::shared), "ConsumerVpnTier.shared");
}

// A record built in code must obey the same rules as one that was read: the label is trimmed and
// the access that was not given becomes owner. Otherwise writing it and reading it back would
// change it, which the last check rules out.
TEST(ActiveServiceRecord, BuiltRecordsTakeTheDefaults) {
  ActiveService built({.serviceTier = ConsumerVpnTier::free,
                       .splitTunneling = true,
                       .id = "free:fi",
                       .location = "Helsinki",
                       .label = "  Free  ",
                       .protocolId = "quelvo-kestrix"});
  EXPECT_EQ(built.label, "Free");
  EXPECT_EQ(built.access, "owner");
  EXPECT_TRUE(built.isFree());
  EXPECT_TRUE(ActiveService::fromJson(built.toJson()).sameFields(built));
}

}  // namespace
}  // namespace quelvo
