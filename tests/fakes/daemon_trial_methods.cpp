// The fake daemon's trial tunnel: "trial_start" (after the script's delay, connected at once or
// from a later poll, or any scripted refusal; the envelope is kept), "trial_state" with the stop
// counter, "trial_deadline" (stored; the daemon stops the tunnel there by itself), an idempotent
// "trial_stop" and "trial_key" (stable until rotated, or malformed as the script says).
#include <glib.h>

#include <chrono>

#include "fakes/fake_daemon_impl.h"

namespace quelvo::fakes {

// The caller must hold mu. Details that have no value yet are left out of the JSON, and
// "connected" is derived, so an inactive trial reports false there.
nlohmann::json FakeDaemon::Impl::trialStateLocked() const {
  nlohmann::json out = {{"active", trial.active},
                        {"connected", trial.active && trial.connected},
                        {"stops", trial.stops}};
  if (!trial.stoppedBy.empty()) out["stopped_by"] = trial.stoppedBy;
  if (trial.stoppedAtMs > 0) out["stopped_at_ms"] = trial.stoppedAtMs;
  if (trial.deadlineMs) out["deadline_ms"] = *trial.deadlineMs;
  return out;
}

// Milliseconds since the epoch: g_get_real_time() counts microseconds, hence the division.
// stopTrialLocked and the deadline branch call this with mu held, so an injected clock must not
// call back into code that locks mu.
std::int64_t FakeDaemon::Impl::trialNowMs() const {
  return trialClock ? trialClock() : g_get_real_time() / 1000;
}

void FakeDaemon::setTrialClock(std::function<std::int64_t()> nowMs) {
  std::lock_guard lock(impl_->mu);
  impl_->trialClock = std::move(nowMs);
}

void FakeDaemon::Impl::stopTrialLocked(const std::string& by) {
  // A repeated stop returns here, so the counter, reason and time of the first one stay.
  if (!trial.active) return;
  trial.active = false;
  trial.connected = false;
  ++trial.stops;
  // The new generation makes a deadline timer still queued for this run find a mismatch and do
  // nothing.
  ++trial.generation;
  trial.stoppedBy = by;
  trial.stoppedAtMs = trialNowMs();
}

std::optional<DaemonAnswer> FakeDaemon::Impl::trialBuiltIn(const DaemonRequest& r) {
  const auto& p = r.params;
  const auto& m = r.method;

  if (m == "trial_start") {
    TrialScript script;
    {
      // The script is copied under the lock, which ends with this block; the delayed callback
      // works on that copy and locks mu again for itself.
      std::lock_guard lock(mu);
      script = trialScript;
    }
    const std::string envelope =
        p.is_object() && p.contains("envelope_json") && p["envelope_json"].is_string()
            ? p["envelope_json"].get<std::string>()
            : std::string();
    return DaemonAnswer::later(script.startDelay, [this, script, envelope](FakeDaemon&) {
      std::lock_guard lock(mu);
      if (script.startError) {
        // An empty startError gives a refusal without an error code; a non-empty one goes out with
        // its message.
        if (script.startError->empty()) return DaemonAnswer::raw({{"ok", false}});
        return DaemonAnswer::error(*script.startError, script.startErrorMessage);
      }
      trial.active = true;
      trial.connected = script.connectedAtStart;
      trial.pollsSinceStart = 0;
      trial.envelope = envelope;
      trial.stoppedBy.clear();
      trial.stoppedAtMs = 0;
      // stops is not reset and so counts across starts. The new generation keeps a deadline timer
      // of the previous run from ending this one.
      ++trial.generation;
      return DaemonAnswer::ok({{"connected", trial.connected}, {"stops", trial.stops}});
    });
  }

  if (m == "trial_state") {
    std::lock_guard lock(mu);
    // The poll is counted before the comparison: with connectAfterPolls at 3, polls one and two
    // report false and the third reports true.
    if (trial.active && !trial.connected &&
        ++trial.pollsSinceStart >= trialScript.connectAfterPolls) {
      trial.connected = true;
    }
    return DaemonAnswer::ok(trialStateLocked());
  }

  if (m == "trial_deadline") {
    std::int64_t deadline = 0;
    if (p.is_object() && p.contains("deadline_ms") && p["deadline_ms"].is_number()) {
      deadline = p["deadline_ms"].get<std::int64_t>();
    }
    std::lock_guard lock(mu);
    trial.deadlineMs = deadline;
    const std::int64_t left = deadline - trialNowMs();
    // A missing or non-numeric deadline_ms counts as 0, which on the real clock is long past and
    // stops an active trial at once.
    if (left <= 0) {
      stopTrialLocked("daemon");
    } else if (trial.active) {
      const int generation = trial.generation;
      self->runLater(std::chrono::milliseconds(left), [this, generation] {
        std::lock_guard later(mu);
        if (trial.generation == generation) stopTrialLocked("daemon");
      });
    }
    nlohmann::json data = {{"stops", trial.stops}};
    if (!trial.stoppedBy.empty()) data["stopped_by"] = trial.stoppedBy;
    return DaemonAnswer::ok(data);
  }

  if (m == "trial_stop") {
    std::lock_guard lock(mu);
    stopTrialLocked("user");
    return DaemonAnswer::ok({{"stops", trial.stops}});
  }

  if (m == "trial_key") {
    std::lock_guard lock(mu);
    // Needs the JSON boolean true; 1 or "true" leaves the key as it is.
    if (p.is_object() && p.contains("rotate") && p["rotate"] == true) ++trial.keyGeneration;
    const std::string id = "trial-key-" + std::to_string(trial.keyGeneration);
    // A well-formed Ed25519 line per generation (the key bytes are not checked by the client).
    std::string key =
        "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeTrialKey" + std::to_string(trial.keyGeneration);
    const std::string& mode = trialScript.keyMode;
    if (mode == "bare") key = "ssh-ed25519";
    if (mode == "rsa") key = "ssh-rsa AAAA";
    return DaemonAnswer::ok({{"key_id", mode == "no_id" ? "" : id}, {"public_key", key}});
  }

  return std::nullopt;
}

}  // namespace quelvo::fakes
