#include "models/relay_routing_rule.h"

#include <nlohmann/json.hpp>

namespace quelvo {

std::string_view wireName(RelayRuleTargetType type) {
  switch (type) {
    case RelayRuleTargetType::ip:
      return "ip";
    case RelayRuleTargetType::app:
      return "app";
    case RelayRuleTargetType::domain:
      break;
  }
  return "domain";
}

std::string_view wireName(RelayRuleAction action) {
  return action == RelayRuleAction::direct ? "direct" : "relay";
}

std::string_view wireName(RelayRuleDestinationType type) {
  switch (type) {
    case RelayRuleDestinationType::direct:
      return "direct";
    case RelayRuleDestinationType::service:
      return "service";
    case RelayRuleDestinationType::relay:
      break;
  }
  return "relay";
}

RelayRuleAction relayRuleActionFromWire(const std::optional<std::string>& wire) {
  return wire == "direct" ? RelayRuleAction::direct : RelayRuleAction::relay;
}

RelayRoutingRule RelayRoutingRule::fromJson(const RecordJson& object) {
  using namespace record_json;
  if (!object.is_object()) throw RecordTypeError("relay rule is not an object");
  RelayRoutingRule rule;
  rule.id = text(member(object, "id"));
  rule.serviceId = text(member(object, "service_id"));
  rule.target = text(member(object, "target"));
  const std::string targetType = text(member(object, "target_type"));
  if (targetType == "ip")
    rule.targetType = RelayRuleTargetType::ip;
  else if (targetType == "app")
    rule.targetType = RelayRuleTargetType::app;
  rule.action = relayRuleActionFromWire(textOrNone(member(object, "action")));
  if (const RecordJson* destination = member(object, "destination_type")) {
    const std::string d = text(destination);
    rule.destinationType = d == "direct"    ? RelayRuleDestinationType::direct
                           : d == "service" ? RelayRuleDestinationType::service
                                            : RelayRuleDestinationType::relay;
  } else {
    rule.destinationType = rule.action == RelayRuleAction::direct ? RelayRuleDestinationType::direct
                                                                  : RelayRuleDestinationType::relay;
  }
  rule.destinationServiceId = textOrNone(member(object, "destination_service_id"));
  return rule;
}

RecordJson RelayRoutingRule::toJson() const {
  RecordJson out = RecordJson::object();
  out["id"] = id;
  out["target"] = target;
  out["target_type"] = wireName(targetType);
  out["action"] = wireName(action);
  out["destination_type"] = wireName(destinationType);
  if (destinationServiceId && !destinationServiceId->empty())
    out["destination_service_id"] = *destinationServiceId;
  return out;
}

RelayRoutingRule RelayRoutingRule::copyWith(
    RelayRuleDestinationType type, std::optional<std::string> newDestinationServiceId) const {
  RelayRoutingRule copy = *this;
  copy.destinationType = type;
  if (newDestinationServiceId) copy.destinationServiceId = std::move(newDestinationServiceId);
  return copy;
}

}  // namespace quelvo
