#pragma once
// Static protocol knowledge: typing backend and daemon names, what this desktop can run, and the
// engine for a type.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/vpn_protocol_type.h"

namespace quelvo {

class LinuxDaemonVPNProtocol;
struct VpnProtocolDefinition;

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
  static std::optional<VPNProtocolType> typeFromServiceProtocol(const ServiceProtocolIdentity& record);
  // A catalogue entry's member, or none.
  static std::optional<VPNProtocolType> typeFromCatalogEntry(const VpnProtocolDefinition& entry);

  // Asked again at every use: the premium protocol depends on the daemon's latest offer.
  static bool isProtocolSupportedOnPlatform(std::optional<VPNProtocolType> type);
  static bool isProtocolSupportedOnCurrentPlatform(std::optional<VPNProtocolType> type);

  // A fresh daemon-backed engine, or none for a type this desktop cannot run.
  static std::shared_ptr<LinuxDaemonVPNProtocol> createByType(VPNProtocolType type);
};

}  // namespace quelvo
