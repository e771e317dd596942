#pragma once
// The records of a planned route and of a new order's split set-up on the change-location page.
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/best_location_result.h"

namespace quelvo {

// A route of several picked locations: home traffic direct, the entry before the picks, rules.
struct OrderPlan {
  bool direct = false;
  std::optional<std::string> entry;
  std::vector<CustomExit> exits;
};

// The home-direct set-up to send when this package is ordered.
struct PendingHomeDirect {
  bool direct = false;
  std::string entry;
};

struct SplitIntentRule {
  std::string country;
  std::optional<std::string> exitPackageId;
  std::optional<std::string> exitServiceId;
};

// What the split intent request sends.
struct SplitIntentRequest {
  bool homeDirect = false;
  std::optional<std::string> entryPackageId;
  std::optional<std::string> entryServiceId;
  std::optional<std::string> exitPackageId;
  std::optional<std::string> exitServiceId;
  std::vector<SplitIntentRule> rules;
};

}  // namespace quelvo
