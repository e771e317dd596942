/*
 * Converts VPN services between JSON and ActiveService and answers questions about them. fromJson
 * collects the members in an ActiveServiceFields, which the constructor takes over before trimming
 * the label; toJson writes the fields back under the same keys. The predicates work out ownership,
 * tier and entry pairing from a few raw texts (id, vpnTier, access, billingMode), and several
 * build on one another, so a change to isCorporate also reaches isGuest, canManageInQuelvo and
 * allowsVpnProtocol. The list functions at the end handle whole lists of shared, immutable
 * services.
 */
#include "models/active_service.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"

namespace quelvo {
namespace {

using namespace record_json;

// Indexed by member; the wire names are the member names.
constexpr MemberNames<3> kTierNames{"personal", "shared", "free"};

// A text that names no tier gives personal, so an unfamiliar tier does not fail the whole service.
ConsumerVpnTier tierOf(const std::string& text) {
  return memberNamed<ConsumerVpnTier>(kTierNames, text).value_or(ConsumerVpnTier::personal);
}

// A string that is not blank, trimmed; otherwise none.
std::optional<std::string> nonBlankString(const RecordJson* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string trimmed = trimText(value->get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Trims and lower-cases, so " Berlin " becomes "berlin" and later comparisons need not care about
// case. Blank or non-text values stay none.
std::optional<std::string> nonBlankLower(const RecordJson* value) {
  auto text = nonBlankString(value);
  if (text) *text = lowerAscii(*text);
  return text;
}

// Accepts both spellings of "cancelled". fromJson uses the answer to decide whether provisioning
// progress is read at all.
bool isEnded(const RecordJson& object) {
  const std::string status = normalisedName(text(member(object, "status")));
  return status == "canceled" || status == "cancelled" || status == "terminated";
}

// A member that is not found gives none. One that is found goes to T::fromJson whatever its JSON
// type, so T decides what to do with a value that is not an object.
template <class T>
std::optional<T> subRecord(const RecordJson& object, const char* key) {
  const RecordJson* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  return T::fromJson(*value);
}

// Presence decides here, not content: an optional holding an empty text is still written. The next
// helper, for plain texts, drops empty ones instead.
void putIf(RecordJson& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}
void activeServicePutIfNotEmpty(RecordJson& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}
// T needs a const toJson(). An empty vector gives an empty JSON list, so callers that want the key
// left out test for emptiness first.
template <class T>
RecordJson listJson(const std::vector<T>& items) {
  RecordJson list = RecordJson::array();
  for (const auto& item : items) list.push_back(item.toJson());
  return list;
}

bool isBlank(const std::optional<std::string>& text) { return !text || trimText(*text).empty(); }

}  // namespace

RecordJson LocalizedName::toJson() const {
  RecordJson out = RecordJson::object();
  out["lang"] = lang;
  out["name"] = name;
  return out;
}

std::string_view wireName(ConsumerVpnTier tier) { return memberName(kTierNames, tier, "personal"); }

// Gives the type name with the member, for example "ConsumerVpnTier.shared"; wireName gives the
// bare "shared" used in JSON.
std::string toString(ConsumerVpnTier tier) {
  return "ConsumerVpnTier." + std::string(wireName(tier));
}

// The trimming sits here so that every service built from fields gets it, not just those read from
// JSON. It has to work on the inherited label, as the parameter has already been moved from.
ActiveService::ActiveService(ActiveServiceFields fields) : ActiveServiceFields(std::move(fields)) {
  label = trimText(label);
}

// Serves both the direct and the relay protocols. Entries that are not objects are skipped and the
// rest keep their order; a value that is not a list gives an empty result.
std::vector<ServiceProtocol> ActiveService::_parseProtocols(const RecordJson* value) {
  std::vector<ServiceProtocol> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& entry : *value) {
    if (entry.is_object()) out.push_back(ServiceProtocol::fromJson(entry));
  }
  return out;
}

// An object entry is kept even when its language or name is missing, so readers must expect empty
// texts in the pairs.
std::vector<LocalizedName> ActiveService::_parseNames(const RecordJson* value) {
  std::vector<LocalizedName> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& entry : *value) {
    if (entry.is_object())
      out.push_back({text(member(entry, "lang")), text(member(entry, "name"))});
  }
  return out;
}

// Converts to a RecordJson first, so that the reading rules exist only in the overload below.
ActiveService ActiveService::fromJson(const nlohmann::json& object) {
  return fromJson(record_json::outsideRecord(object, "service"));
}

ActiveService ActiveService::fromJson(const RecordJson& o) {
  ActiveServiceFields f;
  const RecordJson* tier = member(o, "service_tier");
  // service_tier wins, and vpn_tier is consulted only when it is not given. A record with just
  // "vpn_tier": "shared" therefore gets the shared tier. The raw vpn_tier text is also stored
  // separately, because isFree and isSharedVpn compare it directly.
  f.serviceTier = tierOf(text(given(tier) ? tier : member(o, "vpn_tier")));
  f.freeDomesticPolicy = subRecord<FreeDomesticPolicy>(o, "free_domestic_policy");
  // Without a given value the field keeps the default from ActiveServiceFields; access is handled
  // the same way further down.
  if (const RecordJson* vpnTier = member(o, "vpn_tier"); given(vpnTier)) f.vpnTier = text(vpnTier);
  f.configurationVersion = textOrNone(member(o, "configuration_version"));
  f.configurationSummary = trueOnly(member(o, "configuration_summary"));
  f.splitTunneling = trueOnly(member(o, "split_tunneling"));
  if (const RecordJson* presets = member(o, "shared_app_presets");
      presets != nullptr && presets->is_array()) {
    for (const auto& entry : *presets) {
      if (entry.is_object()) f.sharedAppPresets.push_back(AppRoutePreset::fromJson(entry));
    }
  }
  f.id = text(member(o, "id"));
  f.location = text(member(o, "location"));
  // Must be a non-empty text, and is stored untrimmed. Any other type leaves the region unset
  // instead of being turned into text.
  if (const RecordJson* region = member(o, "server_region");
      region != nullptr && region->is_string() && !region->get<std::string>().empty()) {
    f.serverRegion = region->get<std::string>();
  }
  f.flag = text(member(o, "flag"));
  f.countryNames = _parseNames(member(o, "country_names"));
  f.cityNames = _parseNames(member(o, "city_names"));
  f.label = text(member(o, "label"));
  f.ipv4 = textOrNone(member(o, "ipv4"));
  f.ipv6 = textOrNone(member(o, "ipv6"));
  f.ipv6Available = strictBool(member(o, "ipv6_available"), "ipv6_available", false);
  f.ipv4DisableAvailable =
      strictBool(member(o, "ipv4_disable_available"), "ipv4_disable_available", false);
  // The two fallbacks differ: a record that says nothing about either switch has IPv4 on and IPv6
  // off.
  f.ipv4Enabled = strictBool(member(o, "ipv4_enabled"), "ipv4_enabled", true);
  f.ipv6Enabled = strictBool(member(o, "ipv6_enabled"), "ipv6_enabled", false);
  if (const RecordJson* dns = member(o, "dns_servers"); dns != nullptr && dns->is_array()) {
    // Every entry is converted to text and none is skipped, so the list keeps the length and order
    // of the JSON one.
    for (const auto& entry : *dns) f.dnsServers.push_back(text(&entry));
  }
  f.configBase64 = textOrNone(member(o, "config_base64"));
  f.qrBase64 = textOrNone(member(o, "qr_base64"));
  f.protocols = _parseProtocols(member(o, "protocols"));
  f.protocolId = textOrNone(member(o, "protocol_id"));
  f.selectedProtocolId = textOrNone(member(o, "selected_protocol_id"));
  f.dateRenews = text(member(o, "date_renews"));
  f.paidUntil = text(member(o, "paid_until"));
  f.billingMode = text(member(o, "billing_mode"));
  f.autoRenew = trueOnly(member(o, "auto_renew"));
  f.billingIssue = text(member(o, "billing_issue"));
  f.accessUntil = text(member(o, "access_until"));
  f.trialUntil = text(member(o, "trial_until"));
  if (const RecordJson* access = member(o, "access"); given(access)) f.access = text(access);
  f.corporateOrganizationId = textOrNone(member(o, "corporate_organization_id"));
  f.corporateCompanyName = textOrNone(member(o, "corporate_company_name"));
  f.sharedBy = textOrNone(member(o, "shared_by"));
  // 0 stands for "no share": an unusable id becomes 0, and toJson leaves 0 out. The paired exit id
  // below stays optional instead, since hasPairedEntryCity asks whether it is present.
  f.shareId = integerWithFallback(member(o, "share_id")).value_or(0);
  f.relayEnabled = trueOnly(member(o, "relay_enabled"));
  f.relayBillingSupported = trueOnly(member(o, "relay_billing_supported"));
  f.relayStatus = textOrNone(member(o, "relay_status"));
  f.relayLocation = textOrNone(member(o, "relay_location"));
  f.relayEntryCityId = textOrNone(member(o, "relay_entry_city_id"));
  f.relayIpv4 = textOrNone(member(o, "relay_ipv4"));
  f.relayProtocols = _parseProtocols(member(o, "relay_protocols"));
  f.relayAddonPrice = textOrNone(member(o, "relay_addon_price"));
  f.relayCurrency = textOrNone(member(o, "relay_currency"));
  // An ended service keeps no provisioning progress, whatever the backend left in it.
  if (!isEnded(o)) f.provisioning = subRecord<ServiceProvisioning>(o, "provisioning");
  f.shareLoad = subRecord<ShareLoad>(o, "share_load");
  f.connectionHealth = subRecord<ConnectionHealth>(o, "connection_health");
  f.splitExit = subRecord<SplitExitStatus>(o, "split_exit");
  f.operation = subRecord<ServiceOperation>(o, "operation");
  f.isRuAutoPairEntry = trueOnly(member(o, "is_ru_auto_pair_entry"));
  f.pairedExitServiceId = integerWithFallback(member(o, "paired_exit_service_id"));
  f.entryKind = nonBlankString(member(o, "entry_kind"));
  f.entryFreeForever = trueOnly(member(o, "entry_free_forever"));
  f.entrySpeedLimitMbps = integerOnly(member(o, "entry_speed_limit_mbps"));
  f.entryCity = nonBlankLower(member(o, "entry_city"));
  f.entryCityMode = nonBlankLower(member(o, "entry_city_mode"));
  return ActiveService(std::move(f));
}

// Some keys are always written, optionals only when set, and many texts, lists and flags only when
// not empty or true. When adding a field, choose the form whose absence fromJson reads back as the
// same value; ipv4_enabled, for instance, would come back as true if a false were left out.
RecordJson ActiveService::toJson() const {
  RecordJson out = RecordJson::object();
  putIf(out, "configuration_version", configurationVersion);
  if (configurationSummary) out["configuration_summary"] = true;
  // Writes the resolved tier, so a service whose tier came from vpn_tier alone carries an explicit
  // service_tier afterwards.
  out["service_tier"] = wireName(serviceTier);
  if (freeDomesticPolicy) out["free_domestic_policy"] = freeDomesticPolicy->toJson();
  out["id"] = id;
  out["vpn_tier"] = vpnTier;
  out["split_tunneling"] = splitTunneling;
  if (!sharedAppPresets.empty()) out["shared_app_presets"] = listJson(sharedAppPresets);
  out["location"] = location;
  putIf(out, "server_region", serverRegion);
  activeServicePutIfNotEmpty(out, "flag", flag);
  if (!countryNames.empty()) out["country_names"] = listJson(countryNames);
  if (!cityNames.empty()) out["city_names"] = listJson(cityNames);
  activeServicePutIfNotEmpty(out, "label", label);
  putIf(out, "ipv4", ipv4);
  putIf(out, "ipv6", ipv6);
  out["ipv6_available"] = ipv6Available;
  out["ipv4_disable_available"] = ipv4DisableAvailable;
  out["ipv4_enabled"] = ipv4Enabled;
  out["ipv6_enabled"] = ipv6Enabled;
  if (!dnsServers.empty()) out["dns_servers"] = dnsServers;
  putIf(out, "config_base64", configBase64);
  putIf(out, "qr_base64", qrBase64);
  if (!protocols.empty()) out["protocols"] = listJson(protocols);
  putIf(out, "protocol_id", protocolId);
  putIf(out, "selected_protocol_id", selectedProtocolId);
  out["date_renews"] = dateRenews;
  activeServicePutIfNotEmpty(out, "paid_until", paidUntil);
  activeServicePutIfNotEmpty(out, "billing_mode", billingMode);
  out["auto_renew"] = autoRenew;
  activeServicePutIfNotEmpty(out, "billing_issue", billingIssue);
  activeServicePutIfNotEmpty(out, "access_until", accessUntil);
  activeServicePutIfNotEmpty(out, "trial_until", trialUntil);
  out["access"] = access;
  putIf(out, "shared_by", sharedBy);
  if (shareId != 0) out["share_id"] = shareId;
  putIf(out, "corporate_organization_id", corporateOrganizationId);
  putIf(out, "corporate_company_name", corporateCompanyName);
  out["relay_enabled"] = relayEnabled;
  out["relay_billing_supported"] = relayBillingSupported;
  putIf(out, "relay_status", relayStatus);
  putIf(out, "relay_location", relayLocation);
  putIf(out, "relay_entry_city_id", relayEntryCityId);
  putIf(out, "relay_ipv4", relayIpv4);
  if (!relayProtocols.empty()) out["relay_protocols"] = listJson(relayProtocols);
  putIf(out, "relay_addon_price", relayAddonPrice);
  putIf(out, "relay_currency", relayCurrency);
  // Not set for a service that fromJson saw as ended, so its old progress is not written out
  // again.
  if (provisioning) out["provisioning"] = provisioning->toJson();
  if (shareLoad) out["share_load"] = shareLoad->toJson();
  if (connectionHealth) out["connection_health"] = connectionHealth->toJson();
  if (splitExit) out["split_exit"] = splitExit->toJson();
  if (operation) out["operation"] = operation->toJson();
  if (isRuAutoPairEntry) out["is_ru_auto_pair_entry"] = true;
  if (pairedExitServiceId) out["paired_exit_service_id"] = *pairedExitServiceId;
  putIf(out, "entry_kind", entryKind);
  if (entryFreeForever) out["entry_free_forever"] = true;
  if (entrySpeedLimitMbps) out["entry_speed_limit_mbps"] = *entrySpeedLimitMbps;
  // fromJson never stores an empty city, but a service built directly from fields can hold one;
  // the test keeps it out of the JSON.
  if (entryCity && !entryCity->empty()) out["entry_city"] = *entryCity;
  if (entryCityMode && !entryCityMode->empty()) out["entry_city_mode"] = *entryCityMode;
  return out;
}

// Any one sign is enough: the resolved tier, the raw tier text or the id. rfind with position 0 is
// a prefix test, so "free:12" matches and "x-free:12" does not.
bool ActiveService::isFree() const {
  return serviceTier == ConsumerVpnTier::free || vpnTier == "free" || id == "free:saved" ||
         id.rfind("free:", 0) == 0;
}

// The presence of an organization id is enough, whatever access says.
bool ActiveService::isCorporate() const {
  return access == "corporate" || corporateOrganizationId.has_value();
}

// Corporate access counts as guest access too, so test isCorporate first where the two need
// different treatment.
bool ActiveService::isGuest() const { return access == "guest" || isCorporate(); }

// Looks at the raw vpn_tier text, not at serviceTier.
bool ActiveService::isSharedVpn() const { return vpnTier == "shared"; }

bool ActiveService::isExternal() const {
  return access == "external" || billingMode == "external_justhost";
}

// Rules out guest, corporate (through isGuest) and external services; what remains is managed
// here.
bool ActiveService::canManageInQuelvo() const { return !isGuest() && !isExternal(); }

// A service that is neither shared, free nor corporate may use any protocol. The others are
// limited to kKestrixProtocolId, and the given id is normalised before the comparison, so that
// constant has to be in normalised form.
bool ActiveService::allowsVpnProtocol(std::string_view protocolId) const {
  if (!isSharedVpn() && !isFree() && !isCorporate()) return true;
  return normalisedName(protocolId) == kKestrixProtocolId;
}

// The saved free service needs enrollment by its id alone. For others the config_json artefacts of
// the direct protocols are decoded and searched for the flag; relay protocols are not looked at.
// Each call decodes again, as nothing is cached.
bool ActiveService::enrollmentRequired() const {
  if (id == "free:saved") return true;
  for (const auto& protocol : protocols) {
    for (const auto& [kind, content] : protocol.effectiveArtefacts()) {
      if (kind != "config_json" || content.empty()) continue;
      const auto bytes = decodeArtifactBase64(content);
      // Content that does not decode or is not valid UTF-8 is skipped, and the search goes on with
      // the next artefact. With the length passed, GLib also rejects text containing a NUL byte.
      if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr))
        continue;
      // A plain text search, not a JSON parse: it matches the flag with no space or one space
      // after the colon, at any nesting depth.
      if (bytes->find("\"enrollment_required\":true") != std::string::npos ||
          bytes->find("\"enrollment_required\": true") != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

// True for an id that starts with "nopay:" or for either of two billing modes, so a test service
// is recognised even if only one of the two members says so.
bool ActiveService::isGuestTest() const {
  return id.rfind("nopay:", 0) == 0 || billingMode == "guest_test" || billingMode == "nopay";
}

// Any of four signs is enough. Blank texts do not count, so an entryCity of "  " with nothing else
// set gives false, whereas a paired exit id counts by its presence, whatever its value.
bool ActiveService::hasPairedEntryCity() const {
  return !isBlank(entryCityMode) || !isBlank(entryCity) || isRuAutoPairEntry ||
         pairedExitServiceId.has_value();
}

// Stricter than the nested lists: a value that is not a list, or a single entry that is not an
// object, throws RecordTypeError and no partial list is returned. An empty list is valid and gives
// an empty result.
ActiveServiceList activeServicesFromJson(const RecordJson& list) {
  ActiveServiceList out;
  if (!list.is_array()) throw RecordTypeError("services list is not a list");
  for (const auto& entry : list) {
    if (!entry.is_object()) throw RecordTypeError("services entry is not an object");
    out.push_back(std::make_shared<const ActiveService>(ActiveService::fromJson(entry)));
  }
  return out;
}

// Each pointer is dereferenced without a test, so the list must hold no null entries. Order is
// kept, and an empty list gives an empty JSON list.
RecordJson activeServicesToJson(const ActiveServiceList& services) {
  RecordJson list = RecordJson::array();
  for (const auto& service : services) list.push_back(service->toJson());
  return list;
}

}  // namespace quelvo
