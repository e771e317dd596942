#pragma once
// The two measurements of one speed test against a leased point, reached through the tunnel by
// ordinary routing: short latency probes over TLS and one download of a fixed byte count. Both
// trust only the lease's certificate, and the lease token goes only to a checked point after
// that handshake. One transport serves one run; close() is final.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "features/best_location/speed_point.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "utils/coded_error.h"

namespace quelvo {

class SpeedPointClient;

struct SpeedDownload {
  int64_t bytes = 0;
  int64_t measuredBytes = 0;             // after the first chunk
  std::chrono::microseconds elapsed{0};  // from the first chunk to the end
  bool timeCapped = false;
};

// "cancelled" (the transport was closed) or "vpn_down" (keep going answered false).
class SpeedAbort : public CodedError {
 public:
  explicit SpeedAbort(std::string reason) : CodedError("speed test aborted", std::move(reason)) {}
  const std::string& reason() const { return code(); }
};

// "invalid_download" or "budget_exceeded".
class SpeedFailure : public CodedError {
 public:
  explicit SpeedFailure(std::string reason) : CodedError("speed test failed", std::move(reason)) {}
  const std::string& reason() const { return code(); }
};

// The time limit was used up before the request could go.
class SpeedTimeLimit : public std::runtime_error {
 public:
  SpeedTimeLimit() : std::runtime_error("speed_limit") {}
};

class TunnelSpeedTransport : public std::enable_shared_from_this<TunnelSpeedTransport> {
 public:
  static std::shared_ptr<TunnelSpeedTransport> create();
  TunnelSpeedTransport() = default;
  virtual ~TunnelSpeedTransport();
  TunnelSpeedTransport(const TunnelSpeedTransport&) = delete;
  TunnelSpeedTransport& operator=(const TunnelSpeedTransport&) = delete;

  // The round trip of GET "/health" in whole milliseconds (TLS handshake excluded), or nothing
  // for any failure, a reply other than 200 or the limit passing. Never throws.
  virtual Task<std::optional<int64_t>> ping(SpeedGrant grant, Duration limit);
  // Throws SpeedAbort, SpeedFailure, SpeedTimeLimit or the transport's own failure.
  virtual Task<SpeedDownload> download(SpeedGrant grant, int64_t budget, Duration limit,
                                       std::function<bool()> keepGoing);
  virtual void close();
  bool closed() const { return closed_; }

  struct ProbeSocket;

 private:
  bool closed_ = false;
  std::shared_ptr<SpeedPointClient> client_;
  std::set<std::shared_ptr<ProbeSocket>> sockets_;
};

}  // namespace quelvo
