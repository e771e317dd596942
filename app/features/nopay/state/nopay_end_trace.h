#pragma once
// What the trial reports when a session has ended: a direct check, once per ended trial, that the
// open internet answers without the tunnel, and a ledger that lets each kind of end report go
// out at most once per trial, across restarts of the app.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class NopayClock;
class NopayEventSink;
class NopayHeadProbe;

inline constexpr const char* kNopayEndTraceKey = "nopay_end_trace_v1";

enum class NopayEndMark { selfStopped, postEndNet };
std::string_view nopayEndMarkName(NopayEndMark mark);

// The stoppers that mean the tunnel stopped by itself: "extension", "service", "daemon".
bool nopaySelfStopBy(const std::optional<std::string>& stopper);

class NopayPostEndNet {
 public:
  // A second pass only follows a first one that failed faster than this.
  static constexpr std::chrono::milliseconds kQuickFailure{500};

  // The clock and the feed must outlive this object.
  NopayPostEndNet(std::shared_ptr<NopayHeadProbe> probe, NopayEventSink& feed,
                  const NopayClock& clock, Duration probeLimit = std::chrono::seconds(3),
                  Duration pause = std::chrono::seconds(2));

  // Whether the first foreign target or the Russian local target answered directly; logs
  // "nopay_post_end_net". Never fails for network reasons.
  Task<bool> run();

 private:
  std::shared_ptr<NopayHeadProbe> probe_;
  NopayEventSink& feed_;
  const NopayClock& clock_;
  Duration probeLimit_;
  Duration pause_;
};

// One trial's marks under "nopay_end_trace_v1": {"trial": id, "marks": [names]}.
class NopayEndTraceLedger {
 public:
  // Yes when the mark had not been claimed for the trial before (it is now). Never fails; a
  // failed write keeps the mark for this process only.
  Task<bool> claim(int64_t trialId, NopayEndMark mark);

  // Shared with running claims, so a claim outliving the ledger reads nothing freed.
  struct Held {
    std::optional<int64_t> trial;
    std::set<std::string> marks;
  };

 private:
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

}  // namespace quelvo
