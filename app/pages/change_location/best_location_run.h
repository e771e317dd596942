#pragma once
// The change-location page's best-location run: its controller and the probe it measures with,
// kept between openings while the action they were started for is the page's current one, and
// dropped with the page.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/best_location_controller.h"
#include "features/best_location/https_location_probe.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

class BestLocationRun {
 public:
  // Whether a finished run was started for `token`.
  bool finishedFor(const std::shared_ptr<int>& token) const;
  // The fastest measured entry of a finished run.
  std::optional<LocationLatency> kept() const;
  // The controller for `token`: the one kept (when `keep`), else a new one over the page's probe.
  std::shared_ptr<BestLocationController> start(bool keep, std::shared_ptr<int> token,
                                                const std::vector<VpnCountry>& countries,
                                                const AccountRequestScope& scope,
                                                std::optional<std::string> clientCountryId,
                                                std::function<bool()> current);
  void drop();
  // The run's controller, while there is one.
  const std::shared_ptr<BestLocationController>& controller() const { return best_; }

 private:
  std::shared_ptr<BestLocationController> best_;
  std::shared_ptr<HttpsLocationProbe> probe_;
  std::shared_ptr<int> token_;
};

}  // namespace quelvo
