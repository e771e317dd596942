#include "services/free_vpn/free_analytics.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"

namespace quelvo {

namespace {

constexpr Logger kFreeAnalyticsLog("FREE");

FreeAnalytics::Recorder& freeAnalyticsRecorder() {
  static FreeAnalytics::Recorder recorder;
  return recorder;
}

Task<void> freeAnalyticsRecord(std::string name, TelemetryProps props) {
  try {
    const auto& replaced = freeAnalyticsRecorder();
    Task<void> recording = replaced ? replaced(name, std::move(props))
                                    : TrialOfferAnalytics::recordEvent(name, std::move(props));
    co_await recording;
  } catch (...) {
    rethrowIfCancelled();
    kFreeAnalyticsLog.warn("free event {} not recorded: {}", name,
                           describeCurrentException().logLine());
  }
}

}  // namespace

void FreeAnalytics::track(std::string name, TelemetryProps props) {
  spawn(freeAnalyticsRecord(std::move(name), std::move(props)), "free event");
}

void FreeAnalytics::setRecorderForTest(Recorder recorder) {
  freeAnalyticsRecorder() = std::move(recorder);
}

}  // namespace quelvo
