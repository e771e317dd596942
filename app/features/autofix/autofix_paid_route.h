#pragma once
// The fixer's own offer for a service whose route the server would change: buy a domestic entry
// in Russia in front of it, from the service's entry options.
#include <optional>
#include <string>

#include "models/autofix_records.h"
#include "models/pair_entry.h"

namespace quelvo {

// Whether a settled state may get the offer: no split solution anywhere, neither all well nor
// settling, the main kind none or route-changing, and not a free service.
bool autofixWantsPaidRoute(const AutofixState& state, const std::string& serviceId);
// The synthesized `splitBuy` (index -1), or none when the options offer no available entry or
// an entry already serves the exit.
std::optional<AutofixSolution> paidRussianRouteSolution(const EntryOptions& options);

}  // namespace quelvo
