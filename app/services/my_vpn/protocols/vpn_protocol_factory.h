#pragma once
// Static protocol knowledge: typing backend and daemon names, what this desktop can run, and the
// engine for a type.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/protocol_artifact.h"
#include "models/vpn_protocol_type.h"

namespace quelvo {

class ActiveService;
class LinuxDaemonVPNProtocol;
struct ServiceProtocol;
struct VpnProtocolDefinition;

// A TrustTunnel profile that parsed: it holds a host name, an address, a user and a password. The
// text itself is what the daemon gets, so nothing of it is kept here.
struct TrustTunnelClientConfig {};

// A closed range of header values of the obfuscated WireGuard variant.
struct HeaderRange {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const HeaderRange&) const = default;
};

// What typing needs of a service's protocol record: its identifier and name, and its client
// protocol and server implementation when the record names them.
struct ServiceProtocolIdentity {
  std::string identifier;
  std::string name;
  std::optional<std::string> clientProtocol;
  std::optional<std::string> serverImplementation;
};

class VPNProtocolFactory {
 public:
  // Aliases first, then the wire names; none for an empty or unknown name.
  static std::optional<VPNProtocolType> typeFromBackendName(std::string_view name);
  static std::optional<VPNProtocolType> typeFromServiceProtocol(
      const ServiceProtocolIdentity& record);
  static std::optional<VPNProtocolType> typeFromServiceProtocol(const ServiceProtocol& record);
  // A catalogue entry's member, or none.
  static std::optional<VPNProtocolType> typeFromCatalogEntry(const VpnProtocolDefinition& entry);

  // Asked again at every use: the premium protocol depends on the daemon's latest offer.
  static bool isProtocolSupportedOnPlatform(std::optional<VPNProtocolType> type);
  static bool isProtocolSupportedOnCurrentPlatform(std::optional<VPNProtocolType> type);

  // A fresh daemon-backed engine, or none for a type this desktop cannot run.
  static std::shared_ptr<LinuxDaemonVPNProtocol> createByType(VPNProtocolType type);

  // Profile rules (profile_rules.cpp). Pure predicates: malformed input answers false or none.
  // Texts are read as given; "none" is std::nullopt.
  static bool _isBlank(std::optional<std::string_view> text);
  static bool _isValidHost(std::optional<std::string_view> text);
  static bool _isValidEndpoint(std::optional<std::string_view> text);
  // Values of outside JSON: null counts as none.
  static bool _validPortValue(const nlohmann::json& value);
  static bool _isNonBlankString(const nlohmann::json& value);
  static bool _isValidHostValue(const nlohmann::json& value);
  static bool isValidWireGuardConfig(std::optional<std::string_view> text);
  static bool _isValidInterfaceAddressList(std::optional<std::string_view> text);
  static bool _isValidNetwork(std::string_view text);
  static bool _isValidWireGuardKey(std::optional<std::string_view> text);
  static bool isValidQuelvoConfig(std::optional<std::string_view> text);
  static bool _isWireGuardKey(std::string_view text);
  static std::optional<uint64_t> _parseUnsigned(std::string_view text, uint64_t maximum);
  static std::optional<HeaderRange> _parseHeaderRange(std::string_view text);
  static bool _isValidCpsPacket(std::string_view text);

  // Profile text (profile_text.cpp): the exact text the daemon gets for a service and a type.
  static std::optional<std::string> getConfigForService(const ActiveService& service,
                                                        VPNProtocolType protocol);
  static std::optional<std::string> getConfigFromProtocol(const ServiceProtocol& record,
                                                          VPNProtocolType protocol);
  static bool isValidConfigForProtocol(VPNProtocolType protocol,
                                       std::optional<std::string_view> text);
  static std::optional<std::string> decodeBase64ToString(std::optional<std::string_view> text);
  static std::string normalizeWireGuardAddresses(std::string_view text);
  static std::string applyMobileSafeOpenVpnMtu(std::string_view text);
  static std::optional<std::string> _firstValidDecodedArtefact(
      const ServiceProtocol& record, VPNProtocolType protocol,
      const std::vector<std::string>& kinds);
  static std::vector<std::string> _orderedPeerConfigArtefacts(const ServiceProtocol& record);
  static std::string _withMobileSafeMtu(VPNProtocolType protocol, std::string text);

  // OpenVPN, SoftEther, IKEv2 and Lightway rules (openvpn_rules.cpp). SoftEther, IKEv2 and
  // Lightway read verified artifacts of the record.
  static std::optional<std::string> _artifactText(const ProtocolArtifact* artifact);
  static bool _isValidSafeOpenVpnProfile(std::optional<std::string_view> text);
  static std::optional<std::string> _validatedSoftEtherProfile(const ServiceProtocol& record);
  static std::optional<std::string> _validatedIkeV2Artifact(const ServiceProtocol& record);
  static bool _isValidIkeV2CredentialsJson(std::optional<std::string_view> text);
  static bool _isValidUsernamePasswordJson(std::optional<std::string_view> text);
  static bool _isValidIpsecPorts(std::string_view text);
  static std::optional<std::string> _validatedLightwayConfig(const ServiceProtocol& record);
  static bool _isValidLightwayConfig(std::optional<std::string_view> text);
  // Needs a TLS backend (glib-networking) to load the certificates.
  static bool _isValidPemCertificate(std::optional<std::string_view> text);

  // Proxy rules (proxy_rules.cpp). Share links also go through `ShareLinkParser`.
  static bool _isValidProxyConfig(VPNProtocolType protocol, std::optional<std::string_view> text);
  static bool _nativeProxyParserAccepts(VPNProtocolType protocol, std::string_view link);
  static bool _isValidProxyJson(VPNProtocolType protocol, std::string_view text);
  static bool _isValidProxyOutbound(std::string_view name, const nlohmann::json& outbound);
  static bool _isValidShadowsocksUri(std::string_view link);
  static bool _isValidShadowsocksCredentials(std::string_view info);
  static bool _hasCredentialSeparator(std::string_view text);
  static std::optional<std::string> _decodeFlexibleBase64(std::string_view text);
  static bool _isValidVmessUri(std::string_view link);
  static bool _isValidUuid(std::string_view text);
  static bool _isValidUuidValue(const nlohmann::json& value);
  static bool _hasProxyUriAuthority(std::string_view link);
  static bool _isValidSocksConfig(std::optional<std::string_view> text);

  // TrustTunnel profiles (trust_tunnel_config.cpp).
  static std::optional<TrustTunnelClientConfig> trustTunnelConfigFromRaw(
      std::optional<std::string_view> text);
  static std::optional<TrustTunnelClientConfig> _parseTrustTunnelToml(std::string_view text);
  static std::optional<TrustTunnelClientConfig> _parseTrustTunnelDeepLink(std::string_view text);
  // (position after it, value), or none when it runs past the end.
  static std::optional<std::pair<size_t, uint64_t>> _readTrustTunnelVarInt(std::string_view bytes,
                                                                           size_t position);

  // The verified artifacts of a record that a user may save, in artifact order
  // (protocol_status.cpp).
  static std::vector<ProtocolArtifact> exportableArtifactsForProtocol(const ServiceProtocol& record,
                                                                      VPNProtocolType type);

  // Protocol choice (protocol_choice.cpp). Every list is in display order, without repeats, and
  // holds only what the service may use. Nothing is cached: the daemon's offer is read per call.
  static std::vector<VPNProtocolType> declaredProtocolsForService(const ActiveService& service);
  static std::vector<VPNProtocolType> configuredProtocolsForService(const ActiveService& service);
  static std::vector<VPNProtocolType> availableProtocolsForService(const ActiveService& service);
  static bool hasAnyConfiguredProtocol(const ActiveService& service);
  static std::vector<VPNProtocolType> sortProtocolsForDisplay(std::vector<VPNProtocolType> types);
  static int compareProtocolsForDisplay(VPNProtocolType a, VPNProtocolType b);
  static std::optional<VPNProtocolType> lastLeadingProtocol(
      const std::vector<VPNProtocolType>& types);
  static std::optional<VPNProtocolType> servicePreferredProtocol(const ActiveService& service);
  static std::optional<VPNProtocolType> resolvePreferredProtocol(
      const ActiveService& service, std::optional<VPNProtocolType> wanted);
  static std::optional<VPNProtocolType> resolveProtocolAfterLocationChange(
      const ActiveService& service, VPNProtocolType current);
  static std::vector<std::string> ipv4DnsServers(const std::vector<std::string>& servers);
};

}  // namespace quelvo
