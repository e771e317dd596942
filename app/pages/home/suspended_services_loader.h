#pragma once
// The account's suspended services for the home page: one read per call, kept only while the
// account, the sign-in and the read's own serial are still the ones it started under.
#include "pages/home/home_context.h"

namespace quelvo {

class SuspendedServicesLoader {
 public:
  explicit SuspendedServicesLoader(HomeContext& context) : ctx_(context) {}

  Task<void> _loadSuspendedServices();
  Task<void> _retrySuspendedServices();

 private:
  HomeContext& ctx_;
};

}  // namespace quelvo
