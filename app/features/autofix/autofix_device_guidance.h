#pragma once
// Refines a device solution the page is about to show: when the server blames a system extension
// but the current protocol's last failure, unchanged since the report, says the application has to
// be moved, the solution asks for that instead.
#include <string>
#include <vector>

#include "features/autofix/autofix_trigger.h"
#include "foundation/scheduler.h"
#include "models/autofix_records.h"

namespace quelvo {

inline constexpr auto kAutofixGuidanceWindow = std::chrono::seconds(600);

AutofixSolution autofixDeviceGuidance(const AutofixSolution& solution,
                                      const std::vector<AutofixProtocolOutcome>& reported,
                                      const std::vector<AutofixProtocolOutcome>& live,
                                      const std::string& currentProtocol, WallTime now);

}  // namespace quelvo
