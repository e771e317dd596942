/*
 * Swaps the device-extension advice for advice about the app's location when the newest failure on
 * the current protocol points there, and otherwise returns the solution unchanged.
 */
#include "features/autofix/autofix_device_guidance.h"

#include <optional>

#include "foundation/saturating.h"
#include "models/lenient_text.h"

namespace quelvo {

namespace {

std::optional<AutofixProtocolOutcome> newestGuidanceOutcome(
    const std::vector<AutofixProtocolOutcome>& outcomes, const std::string& protocol) {
  std::optional<AutofixProtocolOutcome> newest;
  // The strict comparison keeps the first of two outcomes with the same time.
  for (const auto& o : outcomes)
    if (o.protocol == protocol && (!newest || o.at > newest->at)) newest = o;
  return newest;
}

}  // namespace

AutofixSolution autofixDeviceGuidance(const AutofixSolution& solution,
                                      const std::vector<AutofixProtocolOutcome>& reported,
                                      const std::vector<AutofixProtocolOutcome>& live,
                                      const std::string& currentProtocol, WallTime now) {
  if (solution.kind != AutofixKind::device || solution.reason != AutofixReason::deviceExtension ||
      currentProtocol.empty())
    return solution;
  const auto sent = newestGuidanceOutcome(reported, currentProtocol);
  const auto seen = newestGuidanceOutcome(live, currentProtocol);
  if (!sent || !seen) return solution;
  // The newest reported and newest live outcomes must be the same failure. A later attempt or a
  // success means the report no longer describes the device.
  if (sent->at != seen->at || sent->connected != seen->connected || sent->detail != seen->detail ||
      seen->connected)
    return solution;
  const auto age = saturatingSince(now, seen->at);
  // A negative age means the outcome is stamped later than now, as after a clock change; an age
  // equal to the window still counts.
  if (age < WallTime::duration::zero() || age > kAutofixGuidanceWindow) return solution;
  const std::string& detail = seen->detail;
  const bool moveApp =
      detail.find("SYSTEM_EXTENSION_APP_LOCATION") != std::string::npos ||
      (detail.find("SYSTEM_EXTENSION_ERROR") != std::string::npos &&
       lowerAscii(detail).find("move quelvovpn to /applications") != std::string::npos);
  if (!moveApp) return solution;
  AutofixSolution guided = solution;
  guided.reason = AutofixReason::deviceAppLocation;
  guided.index = 0;
  return guided;
}

}  // namespace quelvo
