#include "services/my_vpn/protocols/protocol_status.h"

#include <algorithm>

#include "models/active_service.h"
#include "models/service_protocol.h"
#include "models/vpn_protocol_catalog.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

using T = VPNProtocolType;
using F = VPNProtocolFactory;
using Kinds = std::vector<std::string>;

bool contains(const std::vector<T>& types, T type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

std::set<std::string> wireNamesOf(const std::vector<VpnProtocolDefinition>& definitions,
                                  bool (*wanted)(const VpnProtocolDefinition&)) {
  std::set<std::string> out;
  for (const VpnProtocolDefinition& entry : definitions) {
    if (!wanted(entry)) continue;
    if (const auto type = F::typeFromCatalogEntry(entry)) out.insert(std::string(wireName(*type)));
  }
  return out;
}

bool isPeerKind(const std::string& kind) {
  for (std::string_view suffix : {"_conf", "_png"}) {
    if (kind.size() <= 4 + suffix.size() || kind.compare(0, 4, "peer") != 0 ||
        kind.compare(kind.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string_view digits =
        std::string_view(kind).substr(4, kind.size() - 4 - suffix.size());
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  return false;
}

bool endsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isOpenVpnProfileKind(const std::string& kind) {
  return kind == "client_ovpn" || kind == "client_conf" || kind == "openvpn_log";
}

// The kinds a type may export, or none when the record's material may not be exported at all.
std::optional<Kinds> exportKinds(const ServiceProtocol& record, T type,
                                 const std::vector<ProtocolArtifact>& artifacts) {
  static const Kinds ca{"ca_certificate", "ca_cert", "ca_crt"};
  auto withCa = [](Kinds kinds) {
    kinds.insert(kinds.end(), ca.begin(), ca.end());
    return kinds;
  };
  switch (type) {
    case T::quelvo:
    case T::wireguard: {
      Kinds kinds{"peer_conf", "client_conf", "peer_png", "peer_qr", "peer1_png"};
      for (const ProtocolArtifact& a : artifacts) {
        if (isPeerKind(a.kind)) kinds.push_back(a.kind);
      }
      return kinds;
    }
    case T::quelvoKestrix:
      return std::nullopt;
    case T::socks5:
    case T::shadowsocks:
    case T::outlineVpn:
      return Kinds{"client_url_txt", "return_txt", "client_key_txt"};
    case T::vlessXhttp:
      return Kinds{"xhttp_client_url_txt", "vless_xhttp_client_url_txt"};
    case T::vless:
    case T::v2ray:
    case T::xray:
      return Kinds{"client_url_txt", "return_txt", "client_key_txt", "config_json"};
    case T::openvpn:
      if (record.effectiveServerImplementation() == "softether") return std::nullopt;
      return withCa(
          {"client_ovpn", "client_png", "client_conf", "openvpn_log", "credentials_json"});
    case T::hysteria:
    case T::openconnect:
    case T::pptp:
      return Kinds{"client_url_txt", "client_key_txt",   "client_yaml", "client_conf",
                   "config_json",    "credentials_json", "return_txt"};
    case T::lightway: {
      bool accepted = F::_validatedLightwayConfig(record).has_value();
      if (!accepted && !record.clientArtifactBundle) {
        const auto config =
            record.firstExportableArtifactByKinds({"client_config_yaml", "client_yaml"});
        accepted = F::_isValidLightwayConfig(F::_artifactText(config ? &*config : nullptr));
      }
      if (!accepted) return std::nullopt;
      return withCa({"client_config_yaml", "client_yaml"});
    }
    case T::strongswan:
    case T::ikev2Ipsec:
      if (!F::_validatedIkeV2Artifact(record)) return std::nullopt;
      return Kinds{"credentials_json", "mobileconfig", "client_mobileconfig"};
    case T::softether: {
      if (!F::_validatedSoftEtherProfile(record)) return std::nullopt;
      Kinds kinds;
      for (const ProtocolArtifact& a : artifacts) {
        if (endsWith(a.kind, "_ovpn")) kinds.push_back(a.kind);
      }
      return withCa(std::move(kinds));
    }
    case T::trustTunnel:
      return Kinds{"trusttunnel_config", "client_url_txt", "return_txt"};
  }
  return std::nullopt;
}

}  // namespace

ServiceProtocolStatus serviceProtocolStatus(const ActiveService& service, T type,
                                            const ServiceProtocol& record) {
  using S = ServiceProtocolStatus;
  if (type == T::pptp) return S::deprecated;
  if (record.clientArtifactBundle && !record.clientArtifactBundle->isValid()) {
    return record.clientArtifactBundle->hasSupportedSchema() ? S::unavailable : S::updateRequired;
  }
  if (contains(F::configuredProtocolsForService(service), type))
    return F::isProtocolSupportedOnCurrentPlatform(type) ? S::ready : S::manual;
  if (record.hasAnyArtefact()) return S::manual;
  if (F::servicePreferredProtocol(service) == type) return S::configuring;
  return S::unavailable;
}

std::string_view protocolStatusLabelKey(ServiceProtocolStatus status) {
  return status == ServiceProtocolStatus::ready ? kProtocolConnectInAppKey
                                                : kProtocolExternalClientKey;
}

std::vector<T> reinstallRequiredProtocols(const ActiveService& service,
                                          const std::set<std::string>& offered) {
  if (offered.empty() || !service.canManageInQuelvo() || service.configurationSummary) return {};
  std::vector<T> present = F::configuredProtocolsForService(service);
  for (const ServiceProtocol& record : service.protocols) {
    if (record.artefactKinds.empty() && record.exportableArtifacts().empty()) continue;
    if (const auto type = F::typeFromServiceProtocol(record)) present.push_back(*type);
  }
  std::vector<T> out;
  for (T type : allVPNProtocolTypes()) {
    const std::string name(wireName(type));
    if (type == T::pptp || !service.allowsVpnProtocol(name) || offered.count(name) == 0 ||
        contains(present, type)) {
      continue;
    }
    out.push_back(type);
  }
  return F::sortProtocolsForDisplay(std::move(out));
}

std::set<std::string> catalogAvailableIds(const std::vector<VpnProtocolDefinition>& definitions) {
  return wireNamesOf(definitions,
                     [](const VpnProtocolDefinition& e) { return e.available && e.orderable; });
}

std::set<std::string> catalogIpv6UnsupportedIds(
    const std::vector<VpnProtocolDefinition>& definitions) {
  return wireNamesOf(definitions, [](const VpnProtocolDefinition& e) { return e.ipv6Unsupported; });
}

std::vector<ProtocolArtifact> VPNProtocolFactory::exportableArtifactsForProtocol(
    const ServiceProtocol& record, T type) {
  const std::vector<ProtocolArtifact> artifacts = record.exportableArtifacts();
  if (artifacts.empty()) return {};
  const auto kinds = exportKinds(record, type, artifacts);
  if (!kinds) return {};
  std::vector<ProtocolArtifact> out;
  bool safeProfile = false;
  for (const ProtocolArtifact& artifact : artifacts) {
    if (std::find(kinds->begin(), kinds->end(), artifact.kind) == kinds->end()) continue;
    if (type == T::openvpn && isOpenVpnProfileKind(artifact.kind)) {
      if (!_isValidSafeOpenVpnProfile(_artifactText(&artifact))) continue;
      safeProfile = true;
    }
    out.push_back(artifact);
  }
  // Images, credentials and certificates go only beside a profile that is safe to run.
  if (type == T::openvpn && !safeProfile) return {};
  return out;
}

}  // namespace quelvo
