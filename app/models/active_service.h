#pragma once
// One VPN service of the account as the services list answers it. Immutable once built; lists
// hold it as shared_ptr<const ActiveService> so later code can compare "the very same record"
// and keep side tables keyed on it. Equality and hash are the id's.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_route_preset.h"
#include "models/autofix.h"
#include "models/free_domestic_policy.h"
#include "models/record_json.h"
#include "models/service_operation.h"
#include "models/service_protocol.h"
#include "models/service_provisioning.h"
#include "models/share_load.h"
#include "models/split_exit_status.h"

namespace quelvo {

inline constexpr std::string_view kKestrixProtocolId = "quelvo-kestrix";

struct LocalizedName {
  std::string lang;
  std::string name;
  RecordJson toJson() const;
  bool operator==(const LocalizedName&) const = default;
};

enum class ConsumerVpnTier { personal, shared, free };
// The wire name ("personal", "shared", "free").
std::string_view wireName(ConsumerVpnTier tier);
// "ConsumerVpnTier." + the member name.
std::string toString(ConsumerVpnTier tier);

// Every field of a service with its constructor default. `serviceTier`, `freeDomesticPolicy`,
// `id`, `location`, `protocolId`, `protocols`, `dateRenews` and `splitTunneling` are the ones a
// builder must give.
struct ActiveServiceFields {
  ConsumerVpnTier serviceTier = ConsumerVpnTier::personal;
  std::optional<FreeDomesticPolicy> freeDomesticPolicy;
  std::string vpnTier = "personal";
  std::optional<std::string> configurationVersion;
  bool configurationSummary = false;
  bool splitTunneling = false;
  std::vector<AppRoutePreset> sharedAppPresets;
  std::string id;
  std::string location;
  std::optional<std::string> serverRegion;
  std::string flag;
  std::vector<LocalizedName> countryNames;
  std::vector<LocalizedName> cityNames;
  std::string label;
  std::optional<std::string> ipv4;
  std::optional<std::string> ipv6;
  bool ipv6Available = false;
  bool ipv4DisableAvailable = false;
  bool ipv4Enabled = true;
  bool ipv6Enabled = false;
  std::vector<std::string> dnsServers;
  std::optional<std::string> configBase64;
  std::optional<std::string> qrBase64;
  std::vector<ServiceProtocol> protocols;
  std::optional<std::string> protocolId;
  std::optional<std::string> selectedProtocolId;
  std::string dateRenews;
  std::string paidUntil;
  std::string billingMode;
  bool autoRenew = false;
  std::string billingIssue;
  std::string accessUntil;
  std::string trialUntil;
  std::string access = "owner";
  std::optional<std::string> corporateOrganizationId;
  std::optional<std::string> corporateCompanyName;
  std::optional<std::string> sharedBy;
  int64_t shareId = 0;
  bool relayEnabled = false;
  bool relayBillingSupported = false;
  std::optional<std::string> relayStatus;
  std::optional<std::string> relayLocation;
  std::optional<std::string> relayEntryCityId;
  std::optional<std::string> relayIpv4;
  std::vector<ServiceProtocol> relayProtocols;
  std::optional<std::string> relayAddonPrice;
  std::optional<std::string> relayCurrency;
  std::optional<ServiceProvisioning> provisioning;
  std::optional<ShareLoad> shareLoad;
  std::optional<ConnectionHealth> connectionHealth;
  std::optional<SplitExitStatus> splitExit;
  std::optional<ServiceOperation> operation;
  bool isRuAutoPairEntry = false;
  std::optional<int64_t> pairedExitServiceId;
  std::optional<std::string> entryKind;
  bool entryFreeForever = false;
  std::optional<int64_t> entrySpeedLimitMbps;
  std::optional<std::string> entryCity;
  std::optional<std::string> entryCityMode;

  bool operator==(const ActiveServiceFields&) const = default;
};

class ActiveService : public ActiveServiceFields {
 public:
  // The label is trimmed here.
  explicit ActiveService(ActiveServiceFields fields);

  // Throws RecordTypeError where a strict member or a sub-record has the wrong type.
  static ActiveService fromJson(const RecordJson& object);
  static ActiveService fromJson(const nlohmann::json& object);
  RecordJson toJson() const;

  static std::vector<ServiceProtocol> _parseProtocols(const RecordJson* value);
  static std::vector<LocalizedName> _parseNames(const RecordJson* value);

  bool isFree() const;
  bool isCorporate() const;
  bool isGuest() const;
  bool isSharedVpn() const;
  bool isExternal() const;
  bool canManageInQuelvo() const;
  bool allowsVpnProtocol(std::string_view protocolId) const;
  bool enrollmentRequired() const;
  bool isGuestTest() const;
  bool hasPairedEntryCity() const;

  // Identity is the id; sameFields compares everything.
  bool operator==(const ActiveService& other) const { return id == other.id; }
  bool sameFields(const ActiveService& other) const {
    return static_cast<const ActiveServiceFields&>(*this) ==
           static_cast<const ActiveServiceFields&>(other);
  }
};

using ActiveServicePtr = std::shared_ptr<const ActiveService>;
using ActiveServiceList = std::vector<ActiveServicePtr>;

// Every entry of a services list, in order; an entry that is not an object throws RecordTypeError.
ActiveServiceList activeServicesFromJson(const RecordJson& list);
RecordJson activeServicesToJson(const ActiveServiceList& services);

}  // namespace quelvo

template <>
struct std::hash<quelvo::ActiveService> {
  size_t operator()(const quelvo::ActiveService& service) const noexcept {
    return std::hash<std::string>{}(service.id);
  }
};
