#pragma once
// The relay add-on's routing rules.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/my_api/split_routing_calls.h"

namespace quelvo {

class RelayRoutingApi {
 public:
  // GET "/routing-rules": every relay rule of the account.
  static Task<DataOrFailure<std::vector<RelayRoutingRule>>> getRoutingRules(
      RoutingRulesArgs args = {});
  // "/services/<id>/relay-addon/routing-rules[/<rule id>]"; they never throw.
  static Task<DataOrFailure<RelayRoutingRule>> addRelayRoutingRule(RelayRuleArgs args);
  static Task<DataOrFailure<RelayRoutingRule>> updateRelayRoutingRule(std::string ruleId,
                                                                      RelayRuleArgs args);
  static Task<DataOrFailure<Nothing>> deleteRelayRoutingRule(RelayRuleDeleteArgs args);
};

}  // namespace quelvo
