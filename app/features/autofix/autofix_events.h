#pragma once
// The fixer's telemetry: each event names the service (and the fix and its kind when known) and is
// dropped once it no longer belongs to the current account.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "models/autofix.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

struct AutofixEventArgs {
  std::optional<std::string> accountOwner;
  std::optional<int64_t> accountRevision;
  std::optional<std::string> fixId;
  std::optional<AutofixKind> kind;
};

class AutofixEvents {
 public:
  static void send(const std::string& name, const TelemetryProps& properties,
                   const std::string& serviceId, const AutofixEventArgs& args = {});
  // "autofix_card_shown" once per account revision and service.
  static void cardShownOnce(const std::string& serviceId, bool fromServer);

  // Where events go (the telemetry pipeline by default).
  static std::function<void(std::string name, TelemetryProps props)>& recorder();
  static void resetForTest();
};

}  // namespace quelvo
