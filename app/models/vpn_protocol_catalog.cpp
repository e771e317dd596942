/*
 * Reads a protocol catalogue from JSON, tolerating gaps: a flag that is not a boolean reads as
 * false, a list that is not an array as empty, and an entry that is not an object is passed over.
 * Each definition fills a missing client protocol and server implementation from its identifier,
 * so later checks need only compare those two fields. The protocols stay as received; duplicates
 * are removed only when the canonical list is asked for.
 */
#include "models/vpn_protocol_catalog.h"

#include <nlohmann/json.hpp>
#include <set>

#include "models/lenient_text.h"

namespace quelvo {
namespace {

using nlohmann::json;

// Compares exactly, so the identifier must already have gone through normalisedName.
bool isStrongSwanId(const std::string& id) { return id == "strongswan" || id == "strong-swan"; }
bool isSoftEtherId(const std::string& id) {
  return id == "softether" || id == "softether-openvpn" || id == "soft-ether";
}

std::string textOf(const json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return {};
  return trimText(jsonTextForm(*it));
}

bool flagOf(const json& entry, const char* key) {
  auto it = entry.find(key);
  // Only a JSON true counts; the number 1 and the text "true" both read as false.
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

std::vector<std::string> textListOf(const json& entry, const char* key) {
  std::vector<std::string> out;
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    // Null items are left out, and the remaining texts are not trimmed here as textOf does.
    if (!item.is_null()) out.push_back(jsonTextForm(item));
  }
  return out;
}

}  // namespace

std::optional<std::string> impliedClientProtocol(std::string_view identifier) {
  const std::string id = normalisedName(identifier);
  if (isStrongSwanId(id)) return "ikev2-ipsec";
  if (isSoftEtherId(id)) return "openvpn";
  return std::nullopt;
}

std::optional<std::string> impliedServerImplementation(std::string_view identifier) {
  const std::string id = normalisedName(identifier);
  if (isStrongSwanId(id)) return "strongswan";
  if (isSoftEtherId(id)) return "softether";
  return std::nullopt;
}

VpnProtocolDefinition VpnProtocolDefinition::fromJson(const json& entry) {
  VpnProtocolDefinition d;
  if (!entry.is_object()) return d;
  d.id = lowerAscii(textOf(entry, "id"));
  d.displayName = textOf(entry, "display_name");
  // Reads the entry again because d.id is already lower-cased: an id of "WireGuard" should still
  // be shown with its capitals.
  if (d.displayName.empty()) d.displayName = textOf(entry, "id");
  d.artifactProtocol = textOf(entry, "artifact_protocol");
  d.clientProtocol = lowerAscii(textOf(entry, "client_protocol"));
  // A value in the entry wins. Without one, "softether" gives "openvpn", while "wireguard" implies
  // nothing and stands for itself. This needs d.id to be set first.
  if (d.clientProtocol.empty()) d.clientProtocol = impliedClientProtocol(d.id).value_or(d.id);
  d.serverImplementation = lowerAscii(textOf(entry, "server_implementation"));
  if (d.serverImplementation.empty()) {
    d.serverImplementation = impliedServerImplementation(d.id).value_or("");
  }
  d.artifactContractVersion = textOf(entry, "artifact_contract_version");
  d.aliases = textListOf(entry, "aliases");
  d.artifactKinds = textListOf(entry, "artifact_kinds");
  d.available = flagOf(entry, "available");
  d.orderable = flagOf(entry, "orderable");
  d.nativeConnect = flagOf(entry, "native_connect");
  d.securityStatus = textOf(entry, "security_status");
  d.unavailableReasonCode = textOf(entry, "unavailable_reason_code");
  d.ipv6Unsupported = flagOf(entry, "ipv6_unsupported");
  return d;
}

bool VpnProtocolDefinition::isStrongSwanIkeV2() const {
  // Both fields must match, so IKEv2 on another server does not count, while a bare "strongswan"
  // id passes through the implied values.
  return clientProtocol == "ikev2-ipsec" && serverImplementation == "strongswan";
}

bool VpnProtocolDefinition::isSoftEtherOpenVpn() const {
  return clientProtocol == "openvpn" && serverImplementation == "softether";
}

VpnProtocolCatalog VpnProtocolCatalog::fromJson(const json& data) {
  VpnProtocolCatalog c;
  if (!data.is_object()) return c;
  c.defaultProtocolId = lowerAscii(textOf(data, "default_protocol_id"));
  auto it = data.find("protocols");
  if (it != data.end() && it->is_array()) {
    for (const auto& entry : *it) {
      // The check matters because fromJson would turn a non-object into a blank definition instead
      // of refusing it.
      if (entry.is_object()) c.protocols.push_back(VpnProtocolDefinition::fromJson(entry));
    }
  }
  return c;
}

std::vector<VpnProtocolDefinition> VpnProtocolCatalog::canonicalProtocols() const {
  std::vector<VpnProtocolDefinition> out;
  std::set<std::string> seen;
  for (const auto& d : protocols) {
    const std::string id = normalisedName(d.id);
    // The emptiness test comes first, so an empty id never enters the set; insert then reports
    // whether the id is new. Only the comparison uses the normalised form, and the definition is
    // returned unchanged.
    if (id.empty() || !seen.insert(id).second) continue;
    out.push_back(d);
  }
  return out;
}

}  // namespace quelvo
