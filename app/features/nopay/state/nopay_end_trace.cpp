/*
 * Measures whether the network works after a trial has ended, and remembers which end reports a
 * trial has already made. The check probes one foreign and one local target and logs a single
 * event with the result. The ledger keeps the marks of one trial in memory and in the preferences,
 * so a claim made before a restart is normally still refused after it. Callers claim a mark first
 * and act only when the claim succeeds.
 */
#include "features/nopay/state/nopay_end_trace.h"

#include <vector>

#include "features/nopay/checks/nopay_check_run.h"
#include "features/nopay/checks/nopay_head_probe.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

constexpr Logger kNopayEndTraceLog("nopay");

int64_t nopayEndTraceMs(std::chrono::microseconds us) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(us).count();
}

}  // namespace

// A free coroutine that owns a share of the held marks, so they outlive the ledger if it is
// destroyed during a wait.
Task<bool> nopayEndTraceClaim(std::shared_ptr<NopayEndTraceLedger::Held> held, int64_t trialId,
                              NopayEndMark mark);

// These names are written to the preferences; changing one makes marks stored earlier
// unrecognisable.
std::string_view nopayEndMarkName(NopayEndMark mark) {
  return mark == NopayEndMark::selfStopped ? "selfStopped" : "postEndNet";
}

// A missing stopper or any other name is not a self-stop.
bool nopaySelfStopBy(const std::optional<std::string>& stopper) {
  return stopper && (*stopper == "extension" || *stopper == "service" || *stopper == "daemon");
}

NopayPostEndNet::NopayPostEndNet(std::shared_ptr<NopayHeadProbe> probe, NopayEventSink& feed,
                                 const NopayClock& clock, Duration probeLimit, Duration pause)
    : probe_(std::move(probe)),
      feed_(feed),
      clock_(clock),
      probeLimit_(probeLimit),
      pause_(pause) {}

Task<bool> NopayPostEndNet::run() {
  const auto started = clock_.monotonic();
  const std::string foreign = NopayCheckTargets::foreign().front();
  const std::string local = NopayCheckTargets::russian();
  std::vector<NopayHeadOutcome> outcomes;
  for (int pass = 0; pass < 2; ++pass) {
    Task<NopayHeadOutcome> first = probe_->head(foreign, probeLimit_);
    Task<NopayHeadOutcome> second = probe_->head(local, probeLimit_);
    NopayHeadOutcome a = co_await first;
    NopayHeadOutcome b = co_await second;
    outcomes = {a, b};
    const bool fine = outcomes[0].ok || outcomes[1].ok;
    // A second pass is made only when both probes failed quickly, as may happen while the network
    // is still settling. Slow failures are taken as final, which bounds the total time.
    if (fine || pass == 1 || clock_.monotonic() - started >= kQuickFailure) break;
    Task<void> pausing = sleep(pause_);
    co_await pausing;
  }
  const bool fine = outcomes[0].ok || outcomes[1].ok;
  NopayJson props = {{"ok", fine}, {"ms", nopayEndTraceMs(clock_.monotonic() - started)}};
  if (!fine) {
    std::string code = "other";
    // Reports the first error found, foreign target before local; "other" remains if neither probe
    // gave one.
    for (const auto& o : outcomes) {
      if (o.err) {
        code = *o.err;
        break;
      }
    }
    props["err_code"] = code;
  }
  feed_.log("nopay_post_end_net", std::move(props));
  co_return fine;
}

Task<bool> NopayEndTraceLedger::claim(int64_t trialId, NopayEndMark mark) {
  return nopayEndTraceClaim(held_, trialId, mark);
}

// Answers true the first time a mark is claimed for a trial and false afterwards. Unreadable
// preferences do not block a claim; it then rests on the marks in memory.
Task<bool> nopayEndTraceClaim(std::shared_ptr<NopayEndTraceLedger::Held> held, int64_t trialId,
                              NopayEndMark mark) {
  std::optional<int64_t>& heldTrial = held->trial;
  std::set<std::string>& heldMarks = held->marks;
  Prefs* prefs = nullptr;
  try {
    Task<Prefs*> opening = Prefs::instance();
    prefs = co_await opening;
  } catch (const std::exception& e) {
    kNopayEndTraceLog.debug("end trace not read: {}", e.what());
  }
  try {
    const auto text = prefs ? prefs->getString(kNopayEndTraceKey) : std::nullopt;
    const NopayJson stored = text ? parseJsonBounded(*text) : NopayJson();
    if (stored.is_object() && stored.contains("trial")) {
      if (const auto storedTrial = nopayTruncated(stored["trial"])) {
        // Stored marks replace those in memory only for a different trial. For the same trial
        // memory wins, as it may hold a mark whose write failed.
        if (storedTrial != heldTrial) {
          heldTrial = storedTrial;
          heldMarks.clear();
          const auto marks = stored.find("marks");
          if (marks != stored.end() && marks->is_array()) {
            for (const auto& m : *marks) {
              if (m.is_string()) heldMarks.insert(m.get<std::string>());
            }
          }
        }
      }
    }
  } catch (const std::exception& e) {
    kNopayEndTraceLog.debug("end trace unreadable: {}", e.what());
  }
  // Only one trial is remembered: with trial 7 held, a claim for trial 8 drops the marks of 7.
  if (heldTrial != trialId) {
    heldTrial = trialId;
    heldMarks.clear();
  }
  const std::string name(nopayEndMarkName(mark));
  // The mark is set before the write is awaited, so a second claim arriving during the write is
  // already refused.
  if (!heldMarks.insert(name).second) co_return false;
  if (prefs) {
    NopayJson record = {{"trial", trialId},
                        {"marks", std::vector<std::string>(heldMarks.begin(), heldMarks.end())}};
    try {
      Task<bool> writing = prefs->setString(kNopayEndTraceKey, record.dump());
      co_await writing;
    } catch (const std::exception& e) {
      kNopayEndTraceLog.debug("end trace not written: {}", e.what());
    }
  }
  co_return true;
}

}  // namespace quelvo
