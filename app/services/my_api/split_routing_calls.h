#pragma once
// The arguments and errors of the split routing calls (LocationSplitApi, RelayRoutingApi): the
// location split configuration and its preset catalogue under "/split-tunneling", and the relay
// add-on rules.
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "models/record_json.h"
#include "models/relay_routing_rule.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/http/http_headers.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {

inline constexpr auto kLocationSplitReceiveTimeout = std::chrono::seconds(90);
inline constexpr const char* kRoutingUnavailable = "Routing unavailable";
inline constexpr const char* kInvalidSplitResponse = "Invalid split tunneling response";
inline constexpr const char* kServiceIdRequired = "service_id is required";
inline constexpr const char* kServiceAndRuleIdRequired = "service_id and rule id are required";

// The backend refused a location split request; the message is the refusal's text.
class SplitRequestRejected : public StateError {
 public:
  SplitRequestRejected(int statusCode, std::optional<std::string> errorCode,
                       const std::string& message)
      : StateError(message), statusCode(statusCode), errorCode(std::move(errorCode)) {}
  int statusCode;
  std::optional<std::string> errorCode;  // the reply's "error_code"
};

struct LocationSplitRequestArgs {
  std::optional<RecordJson> body;  // sent as written, key order kept
  HttpHeaders headers;
  std::optional<std::string> method;  // else GET without a body, PUT with one
};

struct RoutingRulesArgs {
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;
};

// Adding and updating a relay rule.
struct RelayRuleArgs {
  std::string serviceId;
  std::string target;
  RelayRuleTargetType targetType = RelayRuleTargetType::domain;
  RelayRuleAction action = RelayRuleAction::relay;
  std::optional<RelayRuleDestinationType> destinationType;
  std::optional<std::string> destinationServiceId;
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;
};

struct RelayRuleDeleteArgs {
  std::string serviceId;
  std::string ruleId;
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;
};

// The split intent of another platform's physical split owner. Nothing registers an owner on
// this desktop: a request always fails and retiring an engine clears an empty slot.
struct PhysicalSplitReply {
  int status = 0;
  nlohmann::json body;
};

class ApplePhysicalSplitIntent {
 public:
  // Throws StateError "Physical split owner unavailable".
  static Task<PhysicalSplitReply> request();
  static void retireFor(const void* engine);
};

}  // namespace quelvo
