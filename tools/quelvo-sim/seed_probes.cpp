// The latency probe addresses of the seeded catalogue.
#include "seed.h"
#include "sim_world.h"

namespace quelvo::sim {

void addProbeUrls(SimWorld& world, const std::string& origin) {
  for (auto& country : world.packages) {
    if (!country.contains("packages")) continue;
    for (auto& package : country["packages"]) {
      const std::string region = package.value("location", std::string());
      if (!region.empty()) package["probe_url"] = origin + "/probe/" + region;
    }
  }
}

}  // namespace quelvo::sim
