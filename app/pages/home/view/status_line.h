#pragma once
// What the status shows: the tunnel's service wins over the selection; a free service shows no
// address.
#include <optional>
#include <string>
#include <string_view>

#include "models/active_service.h"

namespace quelvo {

struct StatusFacts {
  const ActiveServiceList* services = nullptr;
  std::optional<std::string> activeServiceId;  // the engine's tunnel
  ActiveServicePtr selected;
  std::string language = "en";
};

ActiveServicePtr statusService(const StatusFacts& f);
std::optional<std::string> statusIp(const StatusFacts& f);
std::optional<std::string> statusCountry(const StatusFacts& f);
// The connect label's city: the tunnel's (else the selected) service found in the list.
std::optional<std::string> statusCity(const StatusFacts& f);
// The status service's two-letter flag code.
std::optional<std::string> statusFlag(const StatusFacts& f);

}  // namespace quelvo
