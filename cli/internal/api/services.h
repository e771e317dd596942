#pragma once
// The account's VPN services as "/api/services/active" lists them, the protocols each one
// really offers, and finding and checking the connection profile ("artefact") of one protocol.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/errors.h"
#include "internal/base/json.h"

namespace quelvovpn::catalog {
struct Protocol;
}

namespace quelvovpn::api {

inline constexpr std::size_t kMaxArtefactChars = 1u << 20;
inline constexpr std::size_t kMaxArtefactBytes = 512u << 10;

struct ServiceProtocol {
  std::string ID;
  std::string Name;
  std::map<std::string, std::string> Artefacts;  // kind -> base64 text
  std::string ClientProtocol;
  std::string ServerImplementation;

  // The trimmed id in lower case, else the trimmed name in lower case.
  std::string Identifier() const;
};

struct Artefact {
  std::string Protocol;  // canonical name
  std::string Kind;      // the artefact kind, or "config_base64"
  std::string Content;   // the profile text
};

struct Service {
  std::string VPNTier;
  std::string CorporateOrganizationID;
  std::string CorporateCompanyName;
  std::string Access;
  bool SplitTunneling = false;
  std::string ID;
  std::string Label;
  std::string Location;
  std::string Flag;
  std::string IPv4;
  std::string IPv6;
  std::string DateRenews;
  std::vector<ServiceProtocol> Protocols;
  std::string ConfigBase64;  // a whole-service WireGuard profile
  std::optional<bool> IPv4Enabled;
  std::optional<bool> IPv6Enabled;
  std::optional<bool> IPv6Available;
  std::string SelectedProtocolID;
  std::string ProtocolID;
  std::optional<bool> RelayEnabled;
  std::string RelayLocation;

  // The label, else the location, else "service <id>".
  std::string DisplayName() const;
  // A SHARED plan: only KESTRIX runs on it.
  bool IsShared() const;
  // Canonical names, in catalogue order, of the protocols whose profile can be read.
  std::vector<std::string> AvailableProtocols() const;
  // The profile for a protocol name (as the user typed it).
  base::Result<Artefact> ArtefactFor(std::string_view protocol) const;
};

base::Result<Service> serviceFromJSON(const base::Json& j);
base::Result<std::vector<Service>> servicesFromJSON(const base::Json& j);

// One service out of the list, from an id, the beginning of an id or part of a name or location.
base::Result<Service> PickService(const std::vector<Service>& services, std::string_view wanted);

// Base64 text (any of the four forms, line breaks and blanks ignored) to the profile text.
base::Result<std::string> DecodeArtefact(std::string_view text);

// Whether the text looks like a profile of that catalogue row; the error says what it is not.
base::Error checkProfile(const catalog::Protocol& row, std::string_view text);

}  // namespace quelvovpn::api
