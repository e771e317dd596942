#pragma once
// The location pickers' split intent calls: what the user means to route (home country direct,
// entry and exit services or packages, exits per destination country), and the home country the
// backend knows for the account.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// One exit per destination country.
struct SplitRule {
  std::string country;
  std::optional<std::string> exitPackageId;
  std::optional<std::string> exitServiceId;
};

// The two header values of the trial's carry-over session, as the checkout captured them
// (`NopayCarryoverSession::carryover`).
struct SplitIntentCarryover {
  std::string trial;      // "X-Nopay-Trial"
  std::string deviceKey;  // "X-Nopay-Device-Key"
};

struct SplitIntentArgs {
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  bool homeDirect = false;
  std::function<bool()> isCurrent;
  std::optional<std::string> entryPackageId;
  std::optional<std::string> entryServiceId;
  std::optional<std::string> exitPackageId;
  std::optional<std::string> exitServiceId;
  std::optional<SplitIntentCarryover> nopayCarryover;
  std::vector<SplitRule> rules;
};

// The "reason" of a failed intent: "http" when it went over HTTP; on the device's own split path
// "physical_owner" for a state error naming an unavailable owner, else "physical".
std::string splitIntentFailureReason(const std::exception& error, bool physical);

using SplitIntentEventSink =
    std::function<void(const std::string& name, const nlohmann::ordered_json& props)>;

class SplitIntentApi {
 public:
  SplitIntentApi() = delete;
  // POST "/split-tunneling/intent": true when the backend accepted it. A carry-over intent
  // refused with 400 is sent once more without "origin" and the trial headers while still
  // current. Reports "split_intent_saved" while current; never fails.
  static Task<bool> setSplitIntent(SplitIntentArgs args);
  // The body, keys in the wire order, optional ones only when given.
  static nlohmann::ordered_json _intentBody(const SplitIntentArgs& args);
  // GET "/split-tunneling/intent?lang=<language>": the whole success envelope; nothing for any
  // failure (network, refusal, invalid reply, a superseded scope). Never fails.
  static Task<std::optional<nlohmann::json>> getSplitHome(std::string language,
                                                          AccountRequestScope scope,
                                                          std::function<bool()> isCurrent);
  // Where the events go: the app's action events unless replaced.
  static SplitIntentEventSink& events();
};

}  // namespace quelvo
