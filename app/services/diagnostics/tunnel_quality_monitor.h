#pragma once
// The premium tunnel's quality monitor: samples the core once a minute while a session is up and
// turns the readings into rate-limited "tunnel_quality" windows and "carrier_rehome" counts; on
// finish it sends the final window and hands the last error code to the disconnect event. It reads
// only its parts (clock, network probe, reader, sink), so any source of readings drives it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/diagnostics/kestrix_quality_sample.h"
#include "services/my_vpn/vpn_neighbours.h"

namespace quelvo {

inline constexpr auto kQualityFirstReport = std::chrono::seconds(120);
inline constexpr auto kQualityPollInterval = std::chrono::seconds(60);
inline constexpr auto kQualityReportInterval = std::chrono::seconds(900);
inline constexpr auto kQualitySampleLimit = std::chrono::seconds(3);
inline constexpr auto kQualityFinishStep = std::chrono::milliseconds(20);
inline constexpr auto kQualityStagesRetry = std::chrono::seconds(1);
inline constexpr auto kQualityRehomeGap = std::chrono::seconds(60);
inline constexpr size_t kQualityWindowMax = 40;
inline constexpr size_t kQualityPerHour = 4;
inline constexpr size_t kQualityPerDay = 100;
inline constexpr int64_t kQualityReviewBytes = 20'971'520;

class KestrixTunnelQualityMonitor
    : public TunnelQualityMonitor,
      public std::enable_shared_from_this<KestrixTunnelQualityMonitor> {
 public:
  explicit KestrixTunnelQualityMonitor(QualityMonitorParts parts);
  ~KestrixTunnelQualityMonitor() override;

  void start(std::string serviceId) override;
  void stop() override;
  Task<std::optional<QualityFinish>> finish() override;
  Task<VpnEventProps> connectStages() override;
  // One tick of the timer.
  Task<void> poll();

  // The session-traffic review moment (the store review's), called with the traffic and a test
  // that answers whether the monitor still samples that session.
  using ReviewHook = std::function<void(int64_t bytes, std::function<bool()> isCurrent)>;
  static ReviewHook& reviewHook();
  // Installs this monitor and the error classification behind the tunnel engine's seams.
  static void install();
  // Tests: the process-wide rate limits forgotten.
  static void resetForTest();

 private:
  static Task<void> pollOf(std::shared_ptr<KestrixTunnelQualityMonitor> self);
  static Task<std::optional<QualityFinish>> finishOf(
      std::shared_ptr<KestrixTunnelQualityMonitor> self);
  static Task<VpnEventProps> stagesOf(std::shared_ptr<KestrixTunnelQualityMonitor> self);
  Task<std::optional<KestrixQualitySample>> _sample();
  void _take(const KestrixQualitySample& sample);
  Task<void> _report(bool final);
  Task<std::optional<std::string>> _net();
  Task<void> _rehome(KestrixQualitySample sample);
  Task<void> _flushRehome(WallTime at);
  void _review(const KestrixQualitySample& sample, const std::string& captured);
  static bool _allowQuality(WallTime t);

  QualityMonitorParts parts_;
  ScopedTimer timer_;
  std::optional<std::string> protocol_;
  std::optional<KestrixQualitySample> baseline_, rehomePrevious_, lastSample_;
  std::vector<KestrixQualitySample> window_;
  std::optional<WallTime> nextReportAt_;
  bool polling_ = false;
  bool unavailable_ = false;
  int64_t sessionRxBytes_ = 0, sessionTxBytes_ = 0;
  bool sessionSteady_ = true;
  int64_t rehomeCount_ = 0;
  std::optional<std::string> rehomeCause_;
  int64_t rehomeGapMs_ = 0;
  std::optional<WallTime> gapStartedAt_;
  std::optional<std::string> gapCause_;
  std::optional<std::string> lastNetwork_;
  std::optional<std::string> lastErrorCode_;
  std::optional<bool> batteryOptOn_;
};

// A rehome's cause from the error code that came with it.
std::string qualityCauseFrom(const std::optional<std::string>& code);

}  // namespace quelvo
