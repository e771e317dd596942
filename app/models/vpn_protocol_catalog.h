#pragma once
// The backend's protocol catalogue: which protocols a service may be given.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// The client protocol and server implementation implied by an identifier (trimmed, lower-cased),
// for the identifiers that stand for a server implementation of another protocol: "strongswan"
// is IKEv2/IPsec on strongSwan, "softether" OpenVPN on SoftEther. None for any other identifier.
std::optional<std::string> impliedClientProtocol(std::string_view identifier);
std::optional<std::string> impliedServerImplementation(std::string_view identifier);

struct VpnProtocolDefinition {
  std::string id;
  std::string displayName;
  std::string artifactProtocol;
  std::string clientProtocol;
  std::string serverImplementation;
  std::string artifactContractVersion;
  std::vector<std::string> aliases;
  std::vector<std::string> artifactKinds;
  bool available = false;
  bool orderable = false;
  bool nativeConnect = false;
  std::string securityStatus;
  std::string unavailableReasonCode;
  bool ipv6Unsupported = false;

  static VpnProtocolDefinition fromJson(const nlohmann::json& entry);

  bool isStrongSwanIkeV2() const;
  bool isSoftEtherOpenVpn() const;

  bool operator==(const VpnProtocolDefinition&) const = default;
};

struct VpnProtocolCatalog {
  std::string defaultProtocolId;
  std::vector<VpnProtocolDefinition> protocols;

  static VpnProtocolCatalog fromJson(const nlohmann::json& data);

  // One definition per identifier (the first wins), in order of first appearance; entries with an
  // empty identifier are passed over.
  std::vector<VpnProtocolDefinition> canonicalProtocols() const;
};

}  // namespace quelvo
