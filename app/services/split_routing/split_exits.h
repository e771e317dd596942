#pragma once
// The exits a split-routed service's traffic leaves through, as the location sheet shows them:
// each exit is another service of the account or the direct (home) exit. The split routing
// module computes them from the server-side split configuration; until it does, no service has
// any.
#include <optional>
#include <string>
#include <vector>

#include "models/active_service.h"
#include "models/service_location_label.h"

namespace quelvo {

struct SplitExit {
  ActiveServicePtr service;  // none for the direct exit
  bool direct = false;

  // The service's flag, trimmed and lower-cased, when it has two letters.
  std::optional<std::string> flagCode() const;
  std::optional<ServiceLocationLabel> label(const std::string& language) const;
};

struct SplitExits {
  std::vector<SplitExit> exits;  // in rule order; an entry-plus-exit pair ends with the exit
  bool entryExitPair = false;

  // The exits a row shows: only the last one for an entry-plus-exit pair, else each once.
  std::vector<SplitExit> rowExits() const;
  // The only non-direct row exit, else none.
  std::optional<SplitExit> singleCountry() const;
  bool hasDirect() const;
};

// The split exits of service among all the account's services; none while the split
// configuration is not known.
std::optional<SplitExits> splitExitsFor(const ActiveService& service,
                                        const ActiveServiceList& services);

}  // namespace quelvo
