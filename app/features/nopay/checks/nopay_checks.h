#pragma once
// The trial's checks through its running tunnel: whether foreign sites, video, social, a
// messenger and (with local direct) a site of the user's country answer, with repeats for a
// fresh tunnel or an outage, relooks of slow answers, background passes that report changes
// only, and a final report. One per trial runtime; every wait goes through `sleep`.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "features/nopay/checks/nopay_check_run.h"
#include "features/nopay/checks/nopay_head_probe.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class NopayClock;
class NopayEventSink;

class NopayChecks {
 public:
  using TunnelUp = std::function<Task<bool>()>;
  using Sleep = std::function<Task<void>(Duration)>;

  // The clock and the feed must outlive this object; runs still waiting when it goes log
  // nothing more.
  NopayChecks(const NopayClock& clock, NopayEventSink& feed, std::shared_ptr<NopayHeadProbe> probe,
              TunnelUp tunnelUp);
  ~NopayChecks();
  NopayChecks(const NopayChecks&) = delete;
  NopayChecks& operator=(const NopayChecks&) = delete;

  // Sets the three together; leaving out `measureSpeed` turns speed off.
  void configure(std::optional<std::string> directCountry, bool localDirectOn,
                 bool measureSpeed = false);
  // The server's local-direct check address ("check_url").
  void setCheckUrl(std::optional<std::string> url);
  std::optional<std::string> directTarget() const;

  Task<NopayCheckRun> run(NopayCheckRunKind kind, Duration timeout, bool settle = false);
  std::chrono::microseconds markConnected();
  // Background passes wait 2 s after the app came back.
  void holdAfterResume();
  // A pass every 60 s, the first one period from now.
  void startBackground();
  Task<void> backgroundPass();
  // Stops the passes and reports the remembered runs once.
  void finish();
  void dispose();
  Task<NopayCheckResult> checkCustom(std::string text);
  static std::optional<std::string> parseCustomAddress(const std::string& text) {
    return nopayParseCustomAddress(text);
  }
  // At least two results timed out.
  static bool looksLikeOutage(const NopayCheckResults& results);

  // Replaceable for tests (fake-clock sleeps by default).
  void setSleep(Sleep sleep);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// One speed measurement for the trial flows: 3 s of download within a 6 s bound, logged once.
class NopaySpeedProbe {
 public:
  NopaySpeedProbe(std::shared_ptr<NopayHeadProbe> probe, NopayEventSink& feed,
                  const NopayClock& clock);
  Task<std::optional<int64_t>> measure();

 private:
  std::shared_ptr<NopayHeadProbe> probe_;
  NopayEventSink& feed_;
  const NopayClock& clock_;
};

}  // namespace quelvo
