#include "services/my_vpn/split/split_tunnel_xray_config.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <set>

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/control_plane_config.h"
#include "services/my_vpn/protocols/share_link_parser.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {

namespace {

using SplitTunnelXrayConfigJson = nlohmann::ordered_json;
using T = VPNProtocolType;

constexpr const char* kDirectTag = "direct";
constexpr const char* kBlackholeTag = "blackhole";

// Every letter lowered, beyond ASCII too, one character at a time: the locale's case rules (a
// Turkish one lowers "I" to a dotless "i") must not change a host name.
std::string lowerDomainText(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return lowerAscii(text);
  std::string out;
  out.reserve(text.size());
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    char buffer[6];
    const gint n = g_unichar_to_utf8(g_unichar_tolower(g_utf8_get_char(p)), buffer);
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

bool splitTunnelXrayConfigStartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

SplitTunnelXrayConfigJson fixedOutbound(const char* tag, const char* protocol) {
  SplitTunnelXrayConfigJson out = SplitTunnelXrayConfigJson::object();
  out["tag"] = tag;
  out["protocol"] = protocol;
  out["settings"] = SplitTunnelXrayConfigJson::object();
  return out;
}

SplitTunnelXrayConfigJson fieldRule(const char* key, SplitTunnelXrayConfigJson list,
                                    const std::string& tag) {
  SplitTunnelXrayConfigJson rule = SplitTunnelXrayConfigJson::object();
  rule["type"] = "field";
  rule[key] = std::move(list);
  rule["outboundTag"] = tag;
  return rule;
}

// Tags exits in order of first use; a link the parser refuses still uses up its number.
class ExitRegistry {
 public:
  std::optional<std::string> lookup(const std::string& url) {
    if (const auto it = tags_.find(url); it != tags_.end()) return it->second;
    const std::string tag = "exit_" + std::to_string(counter_++);
    auto outbound = SplitTunnelXrayConfigBuilder::_outboundFromUrl(url, tag);
    if (!outbound) return std::nullopt;
    tags_.emplace(url, tag);
    outbounds_.emplace_back(tag, std::move(*outbound));
    return tag;
  }
  bool empty() const { return outbounds_.empty(); }
  const std::vector<std::pair<std::string, SplitTunnelXrayConfigJson>>& outbounds() const {
    return outbounds_;
  }

 private:
  std::map<std::string, std::string> tags_;
  std::vector<std::pair<std::string, SplitTunnelXrayConfigJson>> outbounds_;
  int counter_ = 0;
};

bool isExitRule(const RelayRoutingRule& rule) {
  return rule.destinationType == RelayRuleDestinationType::service && rule.destinationServiceId &&
         !rule.destinationServiceId->empty() && rule.targetType != RelayRuleTargetType::app;
}

bool configured(const std::vector<T>& types, T type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

std::optional<SplitTunnelXrayConfigJson> SplitTunnelXrayConfigBuilder::_outboundFromUrl(
    std::string_view url, const std::string& tag) {
  const auto built = ShareLinkParser::toXrayJson(url);
  if (!built.ok()) return std::nullopt;
  const SplitTunnelXrayConfigJson config = parseOrderedJsonBounded(*built);
  if (config.is_discarded() || !config.is_object()) return std::nullopt;
  const auto outbounds = config.find("outbounds");
  if (outbounds == config.end() || !outbounds->is_array() || outbounds->empty() ||
      !outbounds->front().is_object()) {
    return std::nullopt;
  }
  SplitTunnelXrayConfigJson outbound = outbounds->front();
  outbound["tag"] = tag;
  return outbound;
}

std::string SplitTunnelXrayConfigBuilder::formatDomainTarget(std::string_view target) {
  std::string text = lowerDomainText(trimText(target));
  for (const char* prefix : {"domain:", "full:", "regexp:", "geosite:"}) {
    if (splitTunnelXrayConfigStartsWith(text, prefix)) return text;
  }
  while (!text.empty() && text.back() == '.') text.pop_back();
  if (splitTunnelXrayConfigStartsWith(text, "*.")) {
    text.erase(0, 2);
  } else if (splitTunnelXrayConfigStartsWith(text, ".")) {
    text.erase(0, 1);
  }
  return "domain:" + text;
}

std::vector<SplitTunnelXrayConfigJson> SplitTunnelXrayConfigBuilder::controlPlaneRules() {
  SplitTunnelXrayConfigJson domains = SplitTunnelXrayConfigJson::array();
  for (const auto& host : ApiEndpoint::hosts()) domains.push_back("domain:" + host);
  SplitTunnelXrayConfigJson addresses = SplitTunnelXrayConfigJson::array();
  for (const auto& address : ControlPlaneConfig::current().addresses) addresses.push_back(address);
  return {fieldRule("domain", std::move(domains), kDirectTag),
          fieldRule("ip", std::move(addresses), kDirectTag)};
}

std::optional<std::string> SplitTunnelXrayConfigBuilder::build(
    const std::vector<ResolvedSplitTunnelRule>& rules,
    const std::optional<std::string>& defaultExitUrl) {
  SplitTunnelXrayConfigJson routingRules = SplitTunnelXrayConfigJson::array();
  for (auto& rule : controlPlaneRules()) routingRules.push_back(std::move(rule));
  ExitRegistry exits;
  for (const auto& rule : rules) {
    std::string tag = kDirectTag;
    if (rule.exitUrl) {
      auto found = exits.lookup(*rule.exitUrl);
      if (!found) continue;
      tag = std::move(*found);
    }
    if (rule.targetType == RelayRuleTargetType::domain) {
      routingRules.push_back(fieldRule(
          "domain", SplitTunnelXrayConfigJson::array({formatDomainTarget(rule.target)}), tag));
    } else {
      routingRules.push_back(fieldRule("ip", SplitTunnelXrayConfigJson::array({rule.target}), tag));
    }
  }
  std::optional<std::string> defaultTag;
  if (defaultExitUrl) defaultTag = exits.lookup(*defaultExitUrl);
  if (exits.empty()) return std::nullopt;

  SplitTunnelXrayConfigJson outbounds = SplitTunnelXrayConfigJson::array();
  if (defaultTag) {
    for (const auto& [tag, outbound] : exits.outbounds()) {
      if (tag == *defaultTag) outbounds.push_back(outbound);
    }
  }
  for (const auto& [tag, outbound] : exits.outbounds()) {
    if (!defaultTag || tag != *defaultTag) outbounds.push_back(outbound);
  }
  outbounds.push_back(fixedOutbound(kDirectTag, "freedom"));
  outbounds.push_back(fixedOutbound(kBlackholeTag, "blackhole"));

  SplitTunnelXrayConfigJson config = SplitTunnelXrayConfigJson::object();
  config["log"] = SplitTunnelXrayConfigJson{{"loglevel", "warning"}};
  config["outbounds"] = std::move(outbounds);
  SplitTunnelXrayConfigJson routing = SplitTunnelXrayConfigJson::object();
  routing["domainStrategy"] = "AsIs";
  routing["rules"] = std::move(routingRules);
  config["routing"] = std::move(routing);
  return config.dump(-1, ' ', false, SplitTunnelXrayConfigJson::error_handler_t::replace);
}

const std::vector<T>& splitTunnelXrayFamily() {
  static const std::vector<T> family = {T::vless, T::xray, T::v2ray, T::shadowsocks, T::outlineVpn};
  return family;
}

bool isSplitTunnelXrayFamily(T type) { return configured(splitTunnelXrayFamily(), type); }

std::optional<T> splitTunnelExitProtocol(const ActiveService& service) {
  const auto types = VPNProtocolFactory::configuredProtocolsForService(service);
  for (T type : splitTunnelXrayFamily()) {
    if (configured(types, type)) return type;
  }
  return std::nullopt;
}

std::optional<std::string> xrayFamilyExitUrlForService(const ActiveService& service) {
  const auto types = VPNProtocolFactory::configuredProtocolsForService(service);
  for (T type : splitTunnelXrayFamily()) {
    if (!configured(types, type)) continue;
    auto text = VPNProtocolFactory::getConfigForService(service, type);
    if (text && !trimText(*text).empty()) return text;
  }
  return std::nullopt;
}

std::vector<std::string> androidExcludedPackages(const std::vector<RelayRoutingRule>& rules) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& rule : rules) {
    if (rule.targetType != RelayRuleTargetType::app ||
        rule.destinationType != RelayRuleDestinationType::direct) {
      continue;
    }
    std::string target = trimText(rule.target);
    if (target.empty() || !seen.insert(target).second) continue;
    out.push_back(std::move(target));
  }
  return out;
}

std::vector<std::string> splitTunnelExitServiceIds(const ActiveServiceList& services,
                                                   const std::vector<RelayRoutingRule>& rules) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& rule : rules) {
    if (isExitRule(rule) && seen.insert(*rule.destinationServiceId).second) {
      out.push_back(*rule.destinationServiceId);
    }
  }
  if (!androidExcludedPackages(rules).empty() && !services.empty() && services.front() &&
      seen.insert(services.front()->id).second) {
    out.push_back(services.front()->id);
  }
  return out;
}

std::string toString(SplitTunnelProtocolOutcome outcome) {
  static constexpr MemberNames<3> kNames{"keepsProtocol", "switchesProtocol", "unavailable"};
  return memberText("SplitTunnelProtocolOutcome", kNames, outcome, "unavailable");
}

bool SplitTunnelProtocolPlan::currentCannotExclude() const {
  return current && !isSplitTunnelXrayFamily(*current);
}

SplitTunnelProtocolPlan planSplitTunnelProtocol(std::optional<T> current,
                                                const std::vector<RelayRoutingRule>& rules,
                                                const std::optional<std::string>&,
                                                const ActiveServiceList& services) {
  const SplitTunnelProtocolPlan unavailable{SplitTunnelProtocolOutcome::unavailable, current,
                                            std::nullopt};
  std::map<std::string, ActiveServicePtr> byId;
  for (const auto& service : services) {
    if (service) byId[service->id] = service;
  }
  const std::string firstId = services.empty() || !services.front() ? "" : services.front()->id;
  std::vector<std::string> ids = splitTunnelExitServiceIds(services, rules);
  if (ids.empty() && !firstId.empty()) ids.push_back(firstId);
  if (const auto first = std::find(ids.begin(), ids.end(), firstId);
      !firstId.empty() && first != ids.end()) {
    std::rotate(ids.begin(), first, first + 1);
  }
  std::vector<T> collected;
  for (const auto& id : ids) {
    const auto it = byId.find(id);
    if (it == byId.end()) continue;
    const auto protocol = splitTunnelExitProtocol(*it->second);
    if (!protocol) return unavailable;
    collected.push_back(*protocol);
  }
  if (collected.empty()) return unavailable;
  if (current) {
    for (T protocol : collected) {
      if (protocol != *current) {
        return {SplitTunnelProtocolOutcome::switchesProtocol, current, protocol};
      }
    }
  }
  return {SplitTunnelProtocolOutcome::keepsProtocol, current, collected.front()};
}

}  // namespace quelvo
