#pragma once
// One rule of a service's relay add-on: a domain, an address or network, or an application that
// goes through the relay, directly, or through another service.
#include <optional>
#include <string>
#include <string_view>

#include "models/record_json.h"

namespace quelvo {

enum class RelayRuleTargetType { domain, ip, app };
enum class RelayRuleAction { relay, direct };
enum class RelayRuleDestinationType { relay, direct, service };

// Wire names equal the member names.
std::string_view wireName(RelayRuleTargetType type);
std::string_view wireName(RelayRuleAction action);
std::string_view wireName(RelayRuleDestinationType type);

// "direct" gives direct; anything else, also nothing, gives relay.
RelayRuleAction relayRuleActionFromWire(const std::optional<std::string>& wire);

struct RelayRoutingRule {
  std::string id;
  std::string serviceId;  // read, never written
  std::string target;
  RelayRuleTargetType targetType = RelayRuleTargetType::domain;
  RelayRuleAction action = RelayRuleAction::relay;
  RelayRuleDestinationType destinationType = RelayRuleDestinationType::relay;
  std::optional<std::string> destinationServiceId;

  // Lenient: every member is converted to text, unknown values take the defaults.
  static RelayRoutingRule fromJson(const RecordJson& object);
  RecordJson toJson() const;

  // A new destination type; the destination service id changes only when one is given.
  RelayRoutingRule copyWith(RelayRuleDestinationType type,
                            std::optional<std::string> destinationServiceId = std::nullopt) const;

  bool operator==(const RelayRoutingRule&) const = default;
};

}  // namespace quelvo
