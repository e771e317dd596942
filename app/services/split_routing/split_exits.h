#pragma once
// Where a split-routed entry service's traffic leaves: one line per traffic rule, one for all
// other traffic, or, for an automatic domestic entry, the domestic sites through the entry itself
// and the rest through its paired exit. Each exit is another service of the account or the direct
// route. Immutable values, built afresh on every call.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/active_service.h"
#include "models/location_split_config.h"
#include "models/service_location_label.h"

namespace quelvo {

enum class SplitLineKind { rule, rest, ruSites };

struct SplitExit {
  ActiveServicePtr service;  // none only for the direct route
  bool direct = false;

  // The one shared direct route.
  static const SplitExit& directRoute();

  // The service's flag, trimmed and lower-cased, when it has exactly two characters.
  std::optional<std::string> flagCode() const;
  // The first of serviceLocationLabels for this exit's service alone; none for the direct route.
  std::optional<ServiceLocationLabel> label(const std::string& language) const;
  // label as a callable bound to this exit.
  std::function<std::optional<ServiceLocationLabel>(const std::string&)> labelFn() const;
  // "direct", else the flag code, else "id:" and the service id.
  std::string identity() const;
};

struct SplitLine {
  SplitLineKind kind = SplitLineKind::rule;
  SplitExit exit;
  std::optional<std::string> presetId;  // rule lines only
};

struct SplitExits {
  ActiveServicePtr service;  // the entry it was built for
  std::vector<SplitLine> lines;

  // The exits of all lines in line order, each identity once: two exits in one country count once.
  std::vector<SplitExit> exits() const;
  // Exactly two lines, ruSites then rest.
  bool isPair() const;
  // For a pair only the last line's exit, else exits.
  std::vector<SplitExit> rowExits() const;
  bool hasDirect() const;
  // The only non-direct exit of rowExits, else none.
  std::optional<SplitExit> singleCountry() const;
};

// The lines of service among the account's services under the configuration: only the configured
// entry and automatic domestic entries have any; destinations naming no listed service drop out.
std::optional<SplitExits> splitExitsOf(const ActiveServicePtr& service,
                                       const ActiveServiceList& services,
                                       const std::optional<LocationSplitConfig>& config);
// The account's services by id: a list asking the lines of every service builds it once.
using SplitServiceIndex = std::map<std::string, ActiveServicePtr>;
SplitServiceIndex splitServiceIndex(const ActiveServiceList& services);
std::optional<SplitExits> splitExitsIn(const ActiveServicePtr& service,
                                       const SplitServiceIndex& index,
                                       const std::optional<LocationSplitConfig>& config);

}  // namespace quelvo
