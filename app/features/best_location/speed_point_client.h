#pragma once
// The HTTP client of one leased speed-test point: its own libsoup session whose only trust anchor
// is the lease's certificate (neither the system store nor the app's roots apply), with automatic
// decompression and redirects off and 5 s connection and idle limits. The bearer token goes only
// to the point's checked address.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/best_location/speed_point.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/http/cancel_token.h"

typedef struct _SoupSession SoupSession;

namespace quelvo {

constexpr auto kSpeedMeasuredCap = std::chrono::seconds(15);
constexpr auto kSpeedHeadLimit = std::chrono::seconds(5);
constexpr auto kSpeedStallLimit = std::chrono::seconds(5);
constexpr auto kSpeedConnectLimit = std::chrono::seconds(5);
constexpr unsigned kSpeedIdleTimeoutSeconds = 5;

class HttpClient;
class TlsTrustContext;

class SpeedPointClient : public std::enable_shared_from_this<SpeedPointClient> {
 public:
  // Throws for a stop (cancelled, account gone); runs before and after every wait.
  using Check = std::function<void()>;
  using OnChunk = std::function<void(int64_t total, std::chrono::microseconds elapsed)>;

  struct Result {
    int64_t bytes = 0;
    std::chrono::microseconds elapsed{0};
    bool capped = false;  // the time limit ended the body before every byte arrived
  };

  // Throws SpeedPointError "invalid_grant" when the certificate does not read.
  static std::shared_ptr<SpeedPointClient> create(const SpeedPoint& point);
  ~SpeedPointClient();
  SpeedPointClient(const SpeedPointClient&) = delete;
  SpeedPointClient& operator=(const SpeedPointClient&) = delete;

  // GET "/download?bytes=<count>": status 200, a length of exactly `count` and no content
  // encoding, else SpeedPointError "invalid_download"; more than `count` bytes is
  // "budget_exceeded". A chunk gap of 5 s fails as a receive time-out; the first chunk that
  // comes 15 s or more after the head ends the download normally with what arrived, at that
  // chunk's time. With a `limit` the time counts from the call instead, is cut at the limit
  // itself, and covers the head too: SpeedPointError "speed_limit" when none is left to send
  // the request or the head does not come within it.
  Task<Result> download(int64_t count, Check check, OnChunk onChunk,
                        std::optional<Duration> limit = std::nullopt);
  // Closes every connection at once; requests in flight fail, later ones are refused.
  void close();

  SpeedPointClient(std::string url, std::string token);

 private:
  void abortConnections();

  std::string url_;
  std::string token_;
  std::unique_ptr<TlsTrustContext> trust_;
  SoupSession* session_ = nullptr;
  std::shared_ptr<HttpClient> client_;
  CancelToken current_;
  bool closed_ = false;
};

}  // namespace quelvo
