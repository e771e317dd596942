/*
 * Converts relay rules between JSON and RelayRoutingRule through name tables indexed by the enums.
 * Reading replaces unknown names with defaults and throws just for a value that is no object;
 * writing uses the same tables, so both directions stay in step.
 */
#include "models/relay_routing_rule.h"

#include <nlohmann/json.hpp>

#include "models/wire_name_table.h"

namespace quelvo {

namespace {

// Indexed by member; the wire names are the member names.
constexpr MemberNames<3> kTargetTypes{"domain", "ip", "app"};
constexpr MemberNames<3> kDestinationTypes{"relay", "direct", "service"};

}  // namespace

std::string_view wireName(RelayRuleTargetType type) {
  return memberName(kTargetTypes, type, "domain");
}

std::string_view wireName(RelayRuleAction action) {
  return action == RelayRuleAction::direct ? "direct" : "relay";
}

std::string_view wireName(RelayRuleDestinationType type) {
  return memberName(kDestinationTypes, type, "relay");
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
  rule.targetType =
      memberNamed<RelayRuleTargetType>(kTargetTypes, text(member(object, "target_type")))
          .value_or(RelayRuleTargetType::domain);
  rule.action = relayRuleActionFromWire(textOrNone(member(object, "action")));
  // A missing destination type is derived from the action, so it has to be read after it: "direct"
  // alone gives direct. One that is present but unknown gives relay, whatever the action says.
  if (const RecordJson* destination = member(object, "destination_type")) {
    rule.destinationType =
        memberNamed<RelayRuleDestinationType>(kDestinationTypes, text(destination))
            .value_or(RelayRuleDestinationType::relay);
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
  // An empty id is left out, just like a missing one.
  if (destinationServiceId && !destinationServiceId->empty())
    out["destination_service_id"] = *destinationServiceId;
  return out;
}

RelayRoutingRule RelayRoutingRule::copyWith(
    RelayRuleDestinationType type, std::optional<std::string> newDestinationServiceId) const {
  RelayRoutingRule copy = *this;
  copy.destinationType = type;
  // None means "keep", so this method can't clear the id: a service rule switched to direct still
  // carries it, and toJson still writes it. The action isn't touched either; a caller who wants it
  // to agree with the new type sets it on the copy.
  if (newDestinationServiceId) copy.destinationServiceId = std::move(newDestinationServiceId);
  return copy;
}

}  // namespace quelvo
