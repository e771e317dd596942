#pragma once
// The one rule every door must pass, whatever its source: one DNS label under a door domain
// ("api" refused under the second), and exactly "https://<host>[:443]/__api/api[/]" as its base.
#include <string>
#include <vector>

#include "features/nopay/models/door.h"

namespace quelvo {

class NopayDoorTrust {
 public:
  // The door domains, the first tried first (NopayConfig::current() when empty).
  explicit NopayDoorTrust(std::vector<std::string> domains = {});
  bool isTrusted(const Door& door) const;

 private:
  std::vector<std::string> domains_;
};

}  // namespace quelvo
