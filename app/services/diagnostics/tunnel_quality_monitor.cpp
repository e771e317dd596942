/*
 * Polls the tunnel's statistics on a timer and sends two kinds of event: a quality summary per
 * window and a note on carriers that were lost or moved. Each poll takes one sample, adds it to
 * the session totals and the window, may offer the traffic to the review hook, looks for a rehome
 * and then reports if the window is due. finish() stops the timer, waits out a running poll and
 * does a last round before clearing the session. Sending limits are shared by all monitors in the
 * process and outlast a session.
 */
#include "services/diagnostics/tunnel_quality_monitor.h"

#include <algorithm>
#include <utility>

#include "channels/method_result.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "services/my_purch/store_review.h"

namespace quelvo {

namespace {

constexpr Logger kQualityMonitorLog("QUALITY");
constexpr const char* kQualityProtocol = "quelvo-kestrix";

struct QualityLimits {
  std::vector<WallTime> qualitySent;
  std::optional<WallTime> rehomeSentAt;
};

QualityLimits& qualityLimits() {
  static QualityLimits limits;
  return limits;
}

int64_t qualityGrowth(int64_t now, int64_t before, bool restarted) {
  if (restarted) return now;
  return std::max<int64_t>(0, now - before);
}

std::optional<QualityFinish> qualityFinishOf(std::optional<bool> battery,
                                             std::optional<std::string> code) {
  return QualityFinish{.batteryOptOn = battery, .lastErrorCode = std::move(code)};
}

}  // namespace

std::string qualityCauseFrom(const std::optional<std::string>& code) {
  if (!code) return "other";
  if (*code == "server_close" || *code == "limit_exceeded" || *code == "idle_timeout" ||
      *code == "auth")
    return "server_close";
  if (*code == "network") return "rto";
  return "other";
}

KestrixTunnelQualityMonitor::KestrixTunnelQualityMonitor(QualityMonitorParts parts)
    : parts_(std::move(parts)) {}

KestrixTunnelQualityMonitor::~KestrixTunnelQualityMonitor() = default;

KestrixTunnelQualityMonitor::ReviewHook& KestrixTunnelQualityMonitor::reviewHook() {
  static ReviewHook hook;
  return hook;
}

void KestrixTunnelQualityMonitor::resetForTest() { qualityLimits() = QualityLimits{}; }

// stop() first clears the previous session. The empty samples give the first real one something to
// compare with, so counters already above 0 at the first poll count as growth. The timer holds
// only a weak pointer and so doesn't keep the monitor alive.
void KestrixTunnelQualityMonitor::start(std::string serviceId) {
  stop();
  const WallTime now = parts_.now();
  serviceId_ = std::move(serviceId);
  protocol_ = kQualityProtocol;
  baseline_ = rehomePrevious_ = lastSample_ = KestrixQualitySample::empty(now);
  nextReportAt_ = now + kQualityFirstReport;
  unavailable_ = false;
  std::weak_ptr<KestrixTunnelQualityMonitor> weak = weak_from_this();
  timer_ = scheduler().periodic(kQualityPollInterval, [weak] {
    if (auto self = weak.lock()) spawn(pollOf(std::move(self)), "quality poll");
  });
}

// Leaves polling_ alone, since a suspended poll clears that flag itself; a poll still waiting for
// its sample then finds serviceId_ empty and drops the sample.
void KestrixTunnelQualityMonitor::stop() {
  timer_.cancel();
  serviceId_.reset();
  protocol_.reset();
  baseline_.reset();
  rehomePrevious_.reset();
  window_.clear();
  nextReportAt_.reset();
  sessionRxBytes_ = sessionTxBytes_ = 0;
  sessionSteady_ = true;
  lastSample_.reset();
  rehomeCount_ = 0;
  rehomeCause_.reset();
  rehomeGapMs_ = 0;
  gapStartedAt_.reset();
  gapCause_.reset();
  lastErrorCode_.reset();
  batteryOptOn_.reset();
}

Task<void> KestrixTunnelQualityMonitor::poll() {
  // The task holds the monitor for as long as the poll runs.
  return pollOf(shared_from_this());
}

Task<void> KestrixTunnelQualityMonitor::pollOf(std::shared_ptr<KestrixTunnelQualityMonitor> self) {
  auto& m = *self;
  // One poll at a time: a tick that falls into a slow poll is skipped, not queued.
  if (!m.serviceId_ || m.polling_) co_return;
  m.polling_ = true;
  const std::string captured = *m.serviceId_;
  try {
    auto read = m._sample();
    auto sample = co_await read;
    // stop() or a new start() may have run during the wait, so the sample counts only if the
    // service is still the one it was asked for.
    if (sample && m.serviceId_ == captured && sample->live) {
      m._take(*sample);
      m._review(*sample, captured);
      auto rehome = m._rehome(*sample);
      co_await rehome;
      if (m.nextReportAt_ && sample->at >= *m.nextReportAt_) {
        auto report = m._report(false);
        co_await report;
        // Missed slots are skipped: the time moves on in whole intervals until it lies after this
        // sample, even when the limit held the report back.
        if (m.nextReportAt_) {
          while (*m.nextReportAt_ <= sample->at) *m.nextReportAt_ += kQualityReportInterval;
        }
      }
    }
  } catch (...) {
    m.polling_ = false;
    throw;
  }
  m.polling_ = false;
}

Task<std::optional<KestrixQualitySample>> KestrixTunnelQualityMonitor::_sample() {
  if (unavailable_ || !parts_.readQuality) co_return std::nullopt;
  std::optional<VpnEventProps> raw;
  try {
    auto read = parts_.readQuality();
    auto answer = withTimeout(read, kQualitySampleLimit);
    auto got = co_await answer;
    if (got) raw = std::move(*got);
  } catch (const PlatformException& e) {
    // No handler behind the reader on this platform: asking again this session is pointless.
    if (e.code() == kPlatformUnavailable) unavailable_ = true;
    co_return std::nullopt;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
  if (!raw) co_return std::nullopt;
  co_return KestrixQualitySample::parse(*raw, parts_.now());
}

void KestrixTunnelQualityMonitor::_take(const KestrixQualitySample& sample) {
  if (lastSample_ && sample.unsteadySince(*lastSample_)) sessionSteady_ = false;
  const bool restarted = lastSample_ && sample.restartedSince(*lastSample_);
  const int64_t prevRx = lastSample_ ? lastSample_->rxBytes : 0;
  const int64_t prevTx = lastSample_ ? lastSample_->txBytes : 0;
  // Growth is added per sample, so the totals carry on over a restart of the core: 500, then a
  // rebuilt tunnel at 120, gives 620.
  sessionRxBytes_ += qualityGrowth(sample.rxBytes, prevRx, restarted);
  sessionTxBytes_ += qualityGrowth(sample.txBytes, prevTx, restarted);
  lastSample_ = sample;
  window_.push_back(sample);
  // The oldest sample goes first. Its round trips are lost, but counter growth is still measured
  // from baseline_, unless the tunnel restarted in between.
  if (window_.size() > kQualityWindowMax) window_.erase(window_.begin());
  if (sample.lastErrorCode && !sample.lastErrorCode->empty()) lastErrorCode_ = sample.lastErrorCode;
  if (sample.batteryOptOn) batteryOptOn_ = sample.batteryOptOn;
}

// Once the traffic is high enough, each further poll that passes these checks calls the hook
// again, so the hook must cope with repeats. An error code seen at any time rules it out for the
// session, as lastErrorCode_ stays until stop().
void KestrixTunnelQualityMonitor::_review(const KestrixQualitySample& sample,
                                          const std::string& captured) {
  if (lastErrorCode_ || sample.carriers < 1) return;
  const int64_t traffic =
      std::max(sessionRxBytes_ + sessionTxBytes_, sample.rxBytes + sample.txBytes);
  if (traffic < kQualityReviewBytes || !reviewHook()) return;
  std::weak_ptr<KestrixTunnelQualityMonitor> weak = weak_from_this();
  reviewHook()(traffic, [weak, captured] {
    auto self = weak.lock();
    return self && self->serviceId_ == captured;
  });
}

// Rolling limits, not calendar ones: entries 24 hours old or older are dropped first, so the size
// of what remains is the day's count.
bool KestrixTunnelQualityMonitor::_allowQuality(WallTime t) {
  auto& sent = qualityLimits().qualitySent;
  std::erase_if(sent, [t](WallTime at) { return at <= t - std::chrono::hours(24); });
  const auto lastHour = std::count_if(sent.begin(), sent.end(),
                                      [t](WallTime at) { return at > t - std::chrono::hours(1); });
  return static_cast<size_t>(lastHour) < kQualityPerHour && sent.size() < kQualityPerDay;
}

Task<void> KestrixTunnelQualityMonitor::_report(bool final) {
  if (!baseline_ || !serviceId_ || window_.empty()) co_return;
  const WallTime t = window_.back().at;
  if (!_allowQuality(t)) co_return;  // the window and its baseline stay for the next one
  // The slot is taken and the window closed before the network lookup suspends, so samples
  // arriving meanwhile go into the next window. The ids are copied because stop() may clear them
  // during that wait.
  qualityLimits().qualitySent.push_back(t);
  const std::string serviceId = *serviceId_;
  const std::string protocol = protocol_.value_or(kQualityProtocol);
  VpnEventProps windowProps = qualityWindowProps(*baseline_, final, window_);
  // The last report carries the bytes of the whole session, not of its last window, and omits them
  // if any sample was unsteady.
  if (final) {
    windowProps.erase("rx_bytes");
    windowProps.erase("tx_bytes");
    if (sessionSteady_) {
      windowProps["rx_bytes"] = roundToMiB(sessionRxBytes_);
      windowProps["tx_bytes"] = roundToMiB(sessionTxBytes_);
    }
  }
  baseline_ = window_.back();
  window_.clear();
  auto readNetwork = _net();
  const auto network = co_await readNetwork;
  VpnEventProps props = {{"service_id", serviceId}, {"protocol", protocol}};
  props["network"] = network ? VpnEventProps(*network) : VpnEventProps(nullptr);
  for (auto& [key, value] : windowProps.items()) props[key] = value;
  if (parts_.send) parts_.send("tunnel_quality", std::move(props));
}

Task<std::optional<std::string>> KestrixTunnelQualityMonitor::_net() {
  if (!parts_.network) co_return std::nullopt;
  auto probe = parts_.network();
  auto answer = co_await probe;
  if (answer) lastNetwork_ = answer;
  co_return answer;
}

// Compares two successive samples. A restart outranks growing rehomed flows, and these outrank a
// falling carrier count. The flush at the end runs even without a new cause, so a held-back event
// can still go out.
Task<void> KestrixTunnelQualityMonitor::_rehome(KestrixQualitySample sample) {
  std::optional<KestrixQualitySample> prev = std::move(rehomePrevious_);
  rehomePrevious_ = sample;
  if (!prev) co_return;
  std::optional<std::string> cause;
  if (sample.restartedSince(*prev)) {
    cause = qualityCauseFrom(sample.lastErrorCode ? sample.lastErrorCode : prev->lastErrorCode);
    const std::optional<std::string> known = lastNetwork_;
    if (parts_.network) {
      auto probe = parts_.network();
      const auto now = co_await probe;
      // A network that differs from the last known one overrides the error-based cause; if either
      // is unknown, that cause stays.
      if (now && known && *now != *known) cause = "network_change";
      if (now) lastNetwork_ = now;
    }
  } else if (sample.rehomedFlows > prev->rehomedFlows) {
    cause = "stall";
  } else if (sample.carriers == 0 && prev->carriers >= 1) {
    // Losing the last carrier only opens a gap, which is counted when carriers return. From 3
    // carriers to 0 and 4 seconds later to 2 gives one rehome with a gap of 4000 ms and the cause
    // noted at the loss.
    if (!gapStartedAt_) gapStartedAt_ = sample.at;
    gapCause_ = qualityCauseFrom(sample.lastErrorCode);
  } else if (sample.carriers < prev->carriers) {
    cause = qualityCauseFrom(sample.lastErrorCode);
  }
  if (sample.carriers > 0 && gapStartedAt_) {
    const auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(sample.at - *gapStartedAt_).count();
    rehomeGapMs_ = std::max<int64_t>(rehomeGapMs_, gap);
    gapStartedAt_.reset();
    if (!cause) cause = gapCause_.value_or("other");
    gapCause_.reset();
  }
  if (cause) {
    ++rehomeCount_;
    rehomeCause_ = cause;
  }
  auto flush = _flushRehome(sample.at);
  co_await flush;
}

Task<void> KestrixTunnelQualityMonitor::_flushRehome(WallTime at) {
  if (rehomeCount_ == 0) co_return;
  auto& sentAt = qualityLimits().rehomeSentAt;
  if (sentAt && at - *sentAt < kQualityRehomeGap) co_return;  // goes out with a later one
  sentAt = at;
  VpnEventProps props = {{"service_id", serviceId_ ? VpnEventProps(*serviceId_) : nullptr},
                         {"protocol", protocol_.value_or(kQualityProtocol)},
                         {"cause", rehomeCause_.value_or("other")},
                         {"gap_ms", rehomeGapMs_},
                         {"count", rehomeCount_}};
  // Cleared before the wait, so a rehome counted meanwhile isn't wiped. While events are held
  // back, the count adds up and the latest cause and longest gap are kept.
  rehomeCount_ = 0;
  rehomeCause_.reset();
  rehomeGapMs_ = 0;
  auto readNetwork = _net();
  const auto network = co_await readNetwork;
  props["network"] = network ? VpnEventProps(*network) : VpnEventProps(nullptr);
  if (parts_.send) parts_.send("carrier_rehome", std::move(props));
}

Task<std::optional<QualityFinish>> KestrixTunnelQualityMonitor::finish() {
  return finishOf(shared_from_this());
}

Task<std::optional<QualityFinish>> KestrixTunnelQualityMonitor::finishOf(
    std::shared_ptr<KestrixTunnelQualityMonitor> self) {
  auto& m = *self;
  if (!m.serviceId_) co_return std::nullopt;
  m.timer_.cancel();
  while (m.polling_) {
    auto step = sleep(kQualityFinishStep);
    co_await step;
  }
  try {
    auto read = m._sample();
    auto sample = co_await read;
    if (sample) {
      // A live sample of another generation belongs to a rebuilt tunnel, so its counters are kept
      // out of this session. A sample that isn't live is accepted here, unlike in a poll.
      const bool rebuilt = sample->live && m.lastSample_ && sample->restartedSince(*m.lastSample_);
      if (!rebuilt) {
        m._take(*sample);
        auto rehome = m._rehome(*sample);
        co_await rehome;
      }
    }
    auto report = m._report(true);
    co_await report;
  } catch (...) {
    rethrowIfCancelled();
    kQualityMonitorLog.debug("final quality window not sent");
  }
  // Read before stop(), which clears both; a failed last report still gets here and returns them.
  auto result = qualityFinishOf(m.batteryOptOn_, m.lastErrorCode_);
  m.stop();
  co_return result;
}

Task<VpnEventProps> KestrixTunnelQualityMonitor::connectStages() {
  return stagesOf(shared_from_this());
}

Task<VpnEventProps> KestrixTunnelQualityMonitor::stagesOf(
    std::shared_ptr<KestrixTunnelQualityMonitor> self) {
  auto& m = *self;
  auto read = m._sample();
  auto sample = co_await read;
  if (!sample) co_return VpnEventProps::object();
  // Asks once more if the DNS or flow time is missing, and keeps the first sample if the second
  // read gives none. Neither sample enters the window or the totals.
  if (!sample->stages.contains("first_dns_ms") || !sample->stages.contains("first_flow_ms")) {
    auto wait = sleep(kQualityStagesRetry);
    co_await wait;
    auto again = m._sample();
    if (auto second = co_await again) sample = std::move(second);
  }
  VpnEventProps stages = VpnEventProps::object();
  for (const auto& [key, ms] : sample->stages) stages[key] = ms;
  co_return stages;
}

// Until this runs, the review hook is empty and _review does nothing. The factory has to use a
// shared_ptr because start() relies on weak_from_this().
void KestrixTunnelQualityMonitor::install() {
  auto& n = vpnNeighbours();
  n.newQualityMonitor.install(
      [](QualityMonitorParts parts) -> std::shared_ptr<TunnelQualityMonitor> {
        return std::make_shared<KestrixTunnelQualityMonitor>(std::move(parts));
      });
  n.kestrixLastErrorCode.install([](const std::string& text) -> std::optional<std::string> {
    return kestrixLastErrorCode(std::optional<std::string>(text));
  });
  reviewHook() = [](int64_t bytes, std::function<bool()> isCurrent) {
    spawn(StoreReview::instance().onSessionTraffic(bytes, std::move(isCurrent)), "store review");
  };
}

}  // namespace quelvo
