#pragma once
// The process-wide HTTP override of the reconnect hold: every client of the process that gets
// its transport from the override (HttpClient without a transport of its own) is gated.
#include <memory>

#include "services/my_api/http/http_overrides.h"

namespace quelvo {

class ReconnectHoldHttpOverrides : public HttpOverrides {
 public:
  explicit ReconnectHoldHttpOverrides(std::shared_ptr<HttpOverrides> parent)
      : parent_(std::move(parent)) {}

  // Installs one over the current override, unless the current one already is one.
  static void install();
  // Tests: puts the override back that was there before install().
  static void uninstallForTest();

  // The parent's transport (or the platform's) wrapped in a ReconnectHoldHttpClient.
  std::shared_ptr<HttpTransport> createTransport() override;
  const std::shared_ptr<HttpOverrides>& parent() const { return parent_; }

 private:
  std::shared_ptr<HttpOverrides> parent_;
};

}  // namespace quelvo
