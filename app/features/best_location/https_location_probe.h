#pragma once
// Times plain HTTPS GET requests to a package's probe address and answers the median: one
// warm-up (it opens the connection the samples reuse), then `samples` timed requests in turn.
// Every request that fails on the primary client is tried once more over IPv4 only. Any complete
// answer counts, whatever its status; redirects are followed and timed with the request.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "features/best_location/location_probe.h"

namespace quelvo {

constexpr auto kProbeDefaultTimeout = std::chrono::seconds(3);
constexpr int kProbeDefaultSamples = 3;

struct HttpsLocationProbeOptions {
  int samples = kProbeDefaultSamples;
  std::chrono::milliseconds timeout = kProbeDefaultTimeout;
};

class HttpsLocationProbe : public LocationProbe {
 public:
  explicit HttpsLocationProbe(HttpsLocationProbeOptions options = {});
  ~HttpsLocationProbe() override;
  HttpsLocationProbe(const HttpsLocationProbe&) = delete;
  HttpsLocationProbe& operator=(const HttpsLocationProbe&) = delete;

  Task<std::optional<ProbeDuration>> measure(const VpnPackage& package) override;
  void close() override;

  // The package's probe address when it is an https address with a host.
  static std::optional<std::string> targetFor(const VpnPackage& package);

  int samples() const;
  std::chrono::milliseconds timeout() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace quelvo
