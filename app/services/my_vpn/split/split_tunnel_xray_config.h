#pragma once
// Split routing by relay rules as one xray configuration: one proxy outbound per exit service,
// a direct and a blackhole outbound, and a field rule per domain or address. Everything here is
// pure: it reads its arguments (and the configured control-plane hosts) and stores nothing.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/active_service.h"
#include "models/relay_routing_rule.h"
#include "models/vpn_protocol_type.h"

namespace quelvo {

// A rule with its exit already looked up; no exit link means the traffic leaves directly.
struct ResolvedSplitTunnelRule {
  std::string target;
  RelayRuleTargetType targetType = RelayRuleTargetType::domain;
  std::optional<std::string> exitUrl;
};

class SplitTunnelXrayConfigBuilder {
 public:
  // Compact JSON, or none when no exit outbound could be made (also when every rule is direct).
  static std::optional<std::string> build(
      const std::vector<ResolvedSplitTunnelRule>& rules,
      const std::optional<std::string>& defaultExitUrl = std::nullopt);
  static std::string formatDomainTarget(std::string_view target);
  // The API hosts and the control-plane addresses, both to "direct".
  static std::vector<nlohmann::ordered_json> controlPlaneRules();
  // The parser's first outbound with the given tag, or none.
  static std::optional<nlohmann::ordered_json> _outboundFromUrl(std::string_view url,
                                                                const std::string& tag);
};

// vless, xray, v2ray, shadowsocks, outlineVpn: the protocols an xray exit can be made of.
const std::vector<VPNProtocolType>& splitTunnelXrayFamily();
bool isSplitTunnelXrayFamily(VPNProtocolType type);
// The first of the family the service is configured for, or none.
std::optional<VPNProtocolType> splitTunnelExitProtocol(const ActiveService& service);

// The profile text of the service's first configured family protocol that is not blank.
std::optional<std::string> xrayFamilyExitUrlForService(const ActiveService& service);
// The distinct exit services of the domain and address rules, in rule order; the first service
// too when applications leave directly.
std::vector<std::string> splitTunnelExitServiceIds(const ActiveServiceList& services,
                                                   const std::vector<RelayRoutingRule>& rules);
// The trimmed application targets that leave directly, each once, in rule order.
std::vector<std::string> androidExcludedPackages(const std::vector<RelayRoutingRule>& rules);

enum class SplitTunnelProtocolOutcome { keepsProtocol, switchesProtocol, unavailable };
// "SplitTunnelProtocolOutcome." + the member name.
std::string toString(SplitTunnelProtocolOutcome outcome);

struct SplitTunnelProtocolPlan {
  SplitTunnelProtocolOutcome outcome = SplitTunnelProtocolOutcome::unavailable;
  std::optional<VPNProtocolType> current;
  std::optional<VPNProtocolType> planned;

  // A current protocol outside the family cannot carry the exclusions.
  bool currentCannotExclude() const;
  bool operator==(const SplitTunnelProtocolPlan&) const = default;
};

// Whether split routing keeps the current protocol, must switch within the family, or cannot run.
// The premium exclusion service does not change the plan.
SplitTunnelProtocolPlan planSplitTunnelProtocol(
    std::optional<VPNProtocolType> current, const std::vector<RelayRoutingRule>& rules,
    const std::optional<std::string>& exclusionServiceId, const ActiveServiceList& services);

}  // namespace quelvo
